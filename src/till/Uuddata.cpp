/*
 * Builds the database update window and runs the upgrade from it. The button or the free
 * UpgradeDatabase() leads to the member function, which hands RunUpgrade the session, the chosen
 * mode and the window itself as sink. Progress comes back through the sink methods: log lines go
 * to the left pane, and step names to one of three lists for applied, failed and skipped. FormShow
 * resets the mode and refills the list of steps.
 */
#include "till/Uuddata.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "data/DataModules.h"
#include "till/Uqt.h"
#include "ui/GuardedConnect.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tuddata)

namespace {
// Creates a control as a child of parent, which thereby owns and deletes it, and gives it its
// object name and place.
template <typename W>
W *Make(QWidget *parent, const char *name, const QRect &geometry) {
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// Read-only, and without wrapping so that each logged entry stays on one line.
QPlainTextEdit *MakeList(QWidget *parent, const char *name, const QRect &geometry) {
    auto *m = Make<QPlainTextEdit>(parent, name, geometry);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}
}  // namespace

Tuddata::Tuddata(QWidget *parent) : TForm(parent, QStringLiteral("uddata")) {
    setWindowTitle(QStringLiteral("更新数据库"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetDesignSize(915, 448);

    Memo1 = MakeList(this, "Memo1", QRect(0, 0, 441, 448));
    Memo1->setPlainText(QStringLiteral("更新信息"));

    RzLabel1 = Make<QLabel>(this, "RzLabel1", QRect(452, 10, 220, 20));
    RzLabel1->setText(QStringLiteral("从历史版本开始更新："));
    RzComboBox1 = Make<QComboBox>(this, "RzComboBox1", QRect(452, 34, 150, 28));
    RzComboBox2 = Make<QComboBox>(this, "RzComboBox2", QRect(612, 34, 293, 28));
    RzComboBox2->addItems({QStringLiteral("忽略已成功更新的内容"), QStringLiteral("全部更新")});
    // Set before the signal is connected below, so RzComboBox2Change does not run during
    // construction.
    RzComboBox2->setCurrentIndex(0);
    BitBtn1 = Make<QPushButton>(this, "BitBtn1", QRect(452, 72, 453, 40));
    BitBtn1->setText(QStringLiteral("执行更新数据库"));

    RzLabel2 = Make<QLabel>(this, "RzLabel2", QRect(452, 122, 147, 20));
    RzLabel2->setText(QStringLiteral("更新成功："));
    RzLabel3 = Make<QLabel>(this, "RzLabel3", QRect(605, 122, 147, 20));
    RzLabel3->setText(QStringLiteral("更新失败："));
    RzLabel4 = Make<QLabel>(this, "RzLabel4", QRect(758, 122, 147, 20));
    RzLabel4->setText(QStringLiteral("跳过更新："));
    Memo2 = MakeList(this, "Memo2", QRect(452, 144, 147, 294));
    Memo3 = MakeList(this, "Memo3", QRect(605, 144, 147, 294));
    Memo4 = MakeList(this, "Memo4", QRect(758, 144, 147, 294));

    GuardedConnect(RzComboBox2, &QComboBox::currentIndexChanged, this, [this] { RzComboBox2Change(); });
    OnClick(BitBtn1, this, [this] { BitBtn1Click(); });

    // The main window's "数据库更新" opens this window without waiting.
    if (qt && qt->Button2)
        connect(qt->Button2, &QPushButton::clicked, this, [this] {
            show();
            raise();
        });
}

void Tuddata::FormShow() {
    // move() takes the top left corner, so half of this window's size is subtracted from the main
    // window's centre.
    if (qt && qt->isVisible()) move(qt->frameGeometry().center() - rect().center());
    UpgradeMode = QStringLiteral("忽略已成功更新的内容");
    {
        // The list shows the mode that stands.
        const QSignalBlocker block(RzComboBox2);
        // Signals are blocked because UpgradeMode has already been set to this same entry.
        RzComboBox2->setCurrentIndex(0);
    }
    Memo1->clear();
    RzComboBox1->clear();
    RzComboBox1->addItems(EarlyUpgradeStepNames());
    RzComboBox1->addItem(QStringLiteral("--------"));
    const QStringList early = EarlyUpgradeStepNames();
    for (const QString &name : UpgradeStepNames()) {
        // the latest steps run by themselves only (the list ends before them)
        if (early.contains(name) || name >= QLatin1String("20170403")) continue;
        // 20170221 is put in by hand just before 20170222. Names are compared as text, which for
        // eight-digit names is also their numeric order: 20170402 would be listed, 20170403 not.
        if (name == QLatin1String("20170222")) RzComboBox1->addItem(QStringLiteral("20170221"));
        RzComboBox1->addItem(name);
    }
}

void Tuddata::RzComboBox2Change() { UpgradeMode = RzComboBox2->currentText(); }

void Tuddata::BitBtn1Click() { UpgradeDatabase(); }

// Can be called before the window was ever opened, as get() comes before the first use of uddata.
void AppendUpgradeLog(const QString &text) {
    uddata.get();
    uddata->Memo1->appendPlainText(text.trimmed());
}

// The free form for callers without the window; the UpgradeResult is dropped.
void UpgradeDatabase() {
    uddata.get();
    uddata->UpgradeDatabase();
}

UpgradeResult Tuddata::UpgradeDatabase() {
    UpgradeOptions o;
    o.identity = Session();
    o.mode = UpgradeMode;
    // As the sink, this window receives the calls to Log, ClearLists, Applied, Failed and Skipped.
    o.sink = this;
    o.owner = this;
    o.interactive = true;
    return RunUpgrade(dm->conn, o);
}

void Tuddata::Log(const QString &line) { Memo1->appendPlainText(line.trimmed()); }

// Empties the three step lists only; the log in Memo1 is cleared by FormShow.
void Tuddata::ClearLists() {
    Memo2->clear();
    Memo3->clear();
    Memo4->clear();
}

void Tuddata::Applied(const QString &step) { Memo2->appendPlainText(step); }
void Tuddata::Failed(const QString &step) { Memo3->appendPlainText(step); }
void Tuddata::Skipped(const QString &step) { Memo4->appendPlainText(step); }
