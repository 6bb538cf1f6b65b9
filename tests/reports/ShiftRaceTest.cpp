// Two tills in two processes pressing "交接班并登出" again and again while a
// third till sells: every bill marked handed over lies in exactly one printed
// handover, and that handover's rows count it. The test program runs itself
// as the tills (ShiftTillChild.Run with the database, the till name and the
// role in the environment).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "DayFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "reports/SettlementCentreWindow.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "support/TillRace.h"
#include "support/Wait.h"
#include "ui/WindowRegistry.h"

namespace {
constexpr int kSales = 120;
constexpr int kRunMs = 2000;

// The one number a count query of the till's own connection answers.
int CountOnTill(const QString &sql) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    q.Open();
    return q.Value(0, 0).toInt();
}
}  // namespace

// One till doing its part of the race, on the real clock.
TEST(ShiftTillChild, Run) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of ShiftRace";
    const QString role = qEnvironmentVariable("QUILLA_SHIFT_ROLE");
    tillrace::ConnectAsTill(db);
    Session().StoreName = QStringLiteral("江南店");
    Session().UserNo = QStringLiteral("0001");
    Session().ReceiptPrinter = QStringLiteral("Receipt");
    qclock::SetNow(QDateTime());

    if (role == QLatin1String("sell")) {
        // Half the sales, then a pause until a handover has printed them, so
        // that on a loaded machine the tills that hand over are running before
        // the last sale and a second handover has bills of its own.
        auto printed = [] { return CountOnTill(QStringLiteral("select count(*) from syqjjl where qr='已打印'")); };
        for (int i = 0; i < kSales; ++i) {
            if (i == kSales / 2) {
                ASSERT_TRUE(POLL_UNTIL(printed() > 0)) << "no handover printed while the sales waited";
            }
            const QDateTime now = QDateTime::currentDateTime();
            dayfx::AddBill(dm->conn, {.dh = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), .rqs = QStringLiteral("20261212"),
                                      .zdje = 1.0 + i % 7, .jzsj = now.addMSecs(-now.time().msec()),
                                      .pcname = Session().TillName});
            QThread::msleep(kRunMs / kSales);
        }
    } else {
        // the cashier confirms, the login window is left at once, every other box is confirmed
        int logins = 0;
        modal::SetHandler([&logins](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d))
                return box->text() == QStringLiteral("确认交接班？") ? int(IDYES) : int(IDOK);
            if (d->objectName() == QLatin1String("dl")) ++logins;
            return 0;
        });
        EnsureWindow(QStringLiteral("Tyybbzx"));
        yybbzx->CutterSetting = QStringLiteral("不带切刀");
        EnsureWindow(QStringLiteral("Tyybb2"));
        // Handovers while the third till sells, until it has sold everything
        // (however slowly the machine runs the three), and a few at least.
        auto sold = [] { return CountOnTill(QStringLiteral("select count(*) from yy")); };
        QElapsedTimer clock;
        clock.start();
        auto handover = [] {
            yybb2->show();
            yybb2->handoverButton->click();
            yybb2->hide();
        };
        for (int round = 0; round < 3 || sold() < kSales; ++round) {
            ASSERT_LT(clock.elapsed(), testwait::kPatienceMs) << "the selling till did not sell everything";
            handover();
            QThread::msleep(150);  // the pace of the handovers, not a wait for anything
        }
        // and one after the last sale, for the bills sold since this till's last round
        handover();
        modal::SetHandler(nullptr);
        std::printf("handovers logged out: %d\n", logins);
    }
    dm->conn->Close();
}

namespace {

class ShiftRace : public DbTest {
protected:
    QProcess *Start(const QString &name, const QString &role) {
        QDir(m_dir.path()).mkpath(name);
        return tillrace::StartTill(dbName, m_dir.path(), name, QStringLiteral("ShiftTillChild.Run"),
                                   {{QStringLiteral("QUILLA_SHIFT_ROLE"), role},
                                    {QStringLiteral("QUILLA_PRINTER_DIR"), m_dir.path() + QLatin1Char('/') + name}});
    }
    QTemporaryDir m_dir;
};

TEST_F(ShiftRace, EveryHandedOverBillIsInExactlyOnePrintedHandoverThatCountsIt) {
    Exec(QStringLiteral("delete from kcuser where bh='0001'"));
    Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb, jsjb) values ('0001', '管理员', '', '总经理', 1)"));
    QVector<QProcess *> ps{Start(QStringLiteral("POS1"), QStringLiteral("handover")),
                           Start(QStringLiteral("POS2"), QStringLiteral("handover")),
                           Start(QStringLiteral("POS3"), QStringLiteral("sell"))};
    ASSERT_NO_FATAL_FAILURE(tillrace::WaitForTills(ps));
    EXPECT_EQ(Count("select count(*) from yy"), kSales);
    ASSERT_GT(Count("select count(distinct qjsj2) from syqjjl where qr='已打印'"), 1);
    // printed handovers chain without overlapping
    EXPECT_EQ(Count("select count(*) from (select qjsj1, lag(qjsj2) over (order by qjsj1) as prev "
                    "from (select distinct qjsj1,qjsj2 from syqjjl where qr='已打印') h) c where qjsj1 < prev"),
              0);
    // every handed-over bill in exactly one printed handover
    EXPECT_EQ(Count("select count(*) from yy b where qjbs=1 and (select count(*) from "
                    "(select distinct qjsj1,qjsj2 from syqjjl where qr='已打印') h "
                    "where b.jzsj>=h.qjsj1 and b.jzsj<h.qjsj2) <> 1"),
              0);
    // and that handover's rows count it: its bill count, all of them handed over
    EXPECT_EQ(Count("select count(*) from (select distinct qjsj1,qjsj2,zzds from syqjjl where qr='已打印') h "
                    "where h.zzds <> (select count(*) from yy b where b.jzsj>=h.qjsj1 and b.jzsj<h.qjsj2 and b.qjbs=1) "
                    "or h.zzds <> (select count(*) from yy b where b.jzsj>=h.qjsj1 and b.jzsj<h.qjsj2)"),
              0);
    EXPECT_EQ(Count("select count(*) from syqjjl h where qr='已打印' and zds <> (select count(*) from yy b where "
                    "b.jzsj>=h.qjsj1 and b.jzsj<h.qjsj2 and trim(b.pcname)=trim(h.pcname2) and trim(b.rqs)=trim(h.rqs) "
                    "and trim(b.skr)=trim(h.sy))"),
              0);
}

}  // namespace
