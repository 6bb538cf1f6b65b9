#include "BackOfficeFixture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <utility>

#include <gtest/gtest.h>

#include "access/Rights.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "support/ScreenDir.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

namespace {
class PlaceholderForm : public TForm {
public:
    explicit PlaceholderForm(const QString &name) : TForm(nullptr, name) {
        setObjectName(name);
        setStyleSheet(QStringLiteral("PlaceholderForm{background:#fbfcfe;}"));
        auto *l = new QLabel(name + QStringLiteral("（由其它模块提供）"), this);
        l->setObjectName(QStringLiteral("placeholderLabel"));
        l->setGeometry(20, 20, 500, 40);
        l->setStyleSheet(QStringLiteral("QLabel{color:#8a96a3;font-size:18px;}"));
    }
};

// Each N has its own statics and its own pair of functions, so a creator that takes no arguments
// still knows which class name it serves.
template <int N>
struct Slot {
    static inline QWidget *w = nullptr;
    static inline QByteArray name;
    static void Create() {
        if (!w) w = new PlaceholderForm(QString::fromLatin1(name));
        RegisterInstance(name.constData(), w);
    }
    static void Destroy() {
        // The pointer and the registration are cleared before the widget dies, so neither refers
        // to a deleted form and a later Create builds a new one.
        QWidget *old = w;
        w = nullptr;
        RegisterInstance(name.constData(), nullptr);
        if (old) {
            old->close();
            delete old;
        }
    }
};

template <int... I>
void RegisterSlots(const QStringList &classes, std::integer_sequence<int, I...>) {
    // Counts names consumed, not windows registered: a class that already has a creator uses up
    // its slot, which stays unnamed. With 20 names, slots 20 to 39 return at once.
    int n = 0;
    auto one = [&](QByteArray &name, WindowCreator c, WindowDestroyer d) {
        if (n >= classes.size()) return;
        const QString cls = classes[n++];
        if (FindWindowCreator(cls)) return;
        // Must precede RegisterWindow, which receives a pointer into this static buffer.
        name = cls.toLatin1();
        RegisterWindow(name.constData(), c, d);
    };
    (one(Slot<I>::name, &Slot<I>::Create, &Slot<I>::Destroy), ...);
}
}  // namespace

void RegisterPlaceholderForms(const QStringList &classes) {
    // The 40 is a ceiling per call; names beyond it are not registered.
    RegisterSlots(classes, std::make_integer_sequence<int, 40>{});
}

QStringList OtherUnitsForms() {
    return QStringLiteral("Tsztc Tsztcdp Tszuser Tszzffs Tszth Tszpassword Tszpcn Tszqt Tszdy2 Tszcpw Tkrk TksPds TksCl "
                          "TksTh Tyxsz Tszmj Tszhykcz Tszjfdh Tszhykdj Thykczgz")
        .split(QLatin1Char(' '));
}

void BackOfficeTest::SetUp() {
    DbTest::SetUp();
    ASSERT_TRUE(programDir.isValid());
    qputenv("QUILLA_PROGRAM_DIR", programDir.path().toUtf8());
    QFile ini(programDir.filePath(QStringLiteral("set.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    RegisterPlaceholderForms(OtherUnitsForms());
    Exec(QStringLiteral("delete from DataUpload"));
    Session().SyncMode = 0;
    // the logged-in user, with every right
    if (Session().UserNo.trimmed().isEmpty()) Session().UserNo = QStringLiteral("0001");
    const QVariantMap u{{QStringLiteral("u"), Session().UserNo.trimmed()}};
    // The update below needs an existing row to act on.
    if (Count(QStringLiteral("select count(*) from kcuser where bh=:u"), u) == 0)
        Exec(QStringLiteral("insert into kcuser (bh) values (:u)"), u);
    QStringList sets;
    // A prohibition column takes something away when set, so full rights means 0 there and 1 in
    // the others.
    for (const RightDef &r : RightsTable()) sets << r.column + QStringLiteral("=") + (r.prohibition ? QStringLiteral("0") : QStringLiteral("1"));
    Exec(QStringLiteral("update kcuser set %1 where bh=:u").arg(sets.join(QLatin1Char(','))), u);
}

void BackOfficeTest::TearDown() {
    FreeWindow(QStringLiteral("Tszz"));
    FreeWindow(QStringLiteral("Tszzx"));
    FreeWindow(QStringLiteral("Tszxt2"));
    for (const QString &f : OtherUnitsForms()) FreeWindow(f);
    // The environment and the session outlive the test object, so they are reset here to keep them
    // from leaking into the next test.
    qunsetenv("QUILLA_PROGRAM_DIR");
    Session().SyncMode = 0;
    DbTest::TearDown();
}

void BackOfficeTest::Revoke(const QString &operation) {
    const RightDef *r = FindRight(operation);
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_NE(r, nullptr) << qPrintable(operation);
    Exec(QStringLiteral("update kcuser set %1=0 where trim(bh)=:u").arg(r->column), {{QStringLiteral("u"), Session().UserNo}});
}

void BackOfficeTest::SetSyncMode(unsigned mode) { Session().SyncMode = mode; }

int BackOfficeTest::QueueCount(const QString &table) {
    if (table.isEmpty()) return Count(QStringLiteral("select count(*) from DataUpload"));
    return Count(QStringLiteral("select count(*) from DataUpload where TableName=:t"), {{QStringLiteral("t"), table}});
}

// Returns rows in id order as table/cz/bh, for example "kcuser/1/0001", with padding trimmed so
// tests can compare plain strings.
QStringList BackOfficeTest::QueueRows() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select TableName, cz, bh from DataUpload order by id"));
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
        out << q["TableName"].AsString().trimmed() + QLatin1Char('/') + q["cz"].AsString().trimmed() + QLatin1Char('/') +
                   q["bh"].AsString().trimmed();
    return out;
}

void SavePicture(QWidget *w, const QString &file) {
    // Handles pending events first, so queued layout and paint work reaches the picture.
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull()) << qPrintable(file);
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + file + QStringLiteral(".png"))) << qPrintable(file);
}
