// Two tills in two processes settle orders on one database at the same time.
// The test program runs itself twice as the tills (TwoTillsChild.Settle with
// the database and the till name in the environment).
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QPushButton>
#include <QTemporaryDir>
#include <iostream>

#include "checkout/CheckoutFixture.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"
#include "checkout/CheckoutWindow.h"
#include "platform/Application.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "order/OrderApi.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/Wait.h"

namespace {
constexpr int kOrdersPerTill = 200;
const char *kProducts[] = {"800101", "800102", "800103"};
}  // namespace

// One till: kOrdersPerTill orders of two lines each, every one through the checkout window.
TEST(TwoTillsChild, Settle) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of TwoTills";
    const QString till = qEnvironmentVariable("QUILLA_TILL_NAME");
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    qt.get();
    Session().TillName = till;
    Session().BusinessDate = QStringLiteral("20261212");
    Session().StoreId = QStringLiteral("900001");
    Session().StoreName = QStringLiteral("江南店");
    Session().UserNo = QStringLiteral("0000");
    Session().UserName = QStringLiteral("管理员");
    Session().ShopMode = QStringLiteral("餐饮模式");
    Session().ServiceMode = QStringLiteral("快餐模式");
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().DisplayPort = QStringLiteral("无顾显屏");
    Session().ReceiptPrinter = QStringLiteral("POS58");
    Session().ReceiptCopies = 1;
    Session().SyncMode = 1;  // the bill is queued with the sale
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    prn.get();

    for (int i = 0; i < kOrdersPerTill; ++i) {
        for (int l = 0; l < 2; ++l) {
            const char *bh = kProducts[(i + l) % 3];
            QVariantMap c{{"id", QStringLiteral("%1-%2-%3").arg(till).arg(i).arg(l)},
                          {"sx", QStringLiteral("0%1").arg(l + 1)}, {"bh", QString::fromLatin1(bh)},
                          {"mc", QStringLiteral("商品") + QString::fromLatin1(bh)}, {"sl", double(1 + (i + l) % 3)},
                          {"fs", 1 + (i + l) % 3}, {"dj", 2.5}, {"dj3", 2.5}, {"jg", 2.5 * (1 + (i + l) % 3)},
                          {"js", 0}, {"dbjs", 0}, {"zk", QString()}, {"zke", 0}, {"qr", QStringLiteral("未落单")},
                          {"pcname", till}, {"rqs", QStringLiteral("20261212")}, {"hyj", QStringLiteral("零售价")},
                          {"zkxgdj", QStringLiteral("未改单价")}, {"zkcz", QStringLiteral("零售价")}, {"taocan", QString()},
                          {"ggfs", QStringLiteral("常规规格")}, {"gg", QString()}, {"xsfs", QStringLiteral("堂食")},
                          {"sm", QString()}, {"zcsc", QStringLiteral("未送厨")}};
            InsertInto(dm->conn, QStringLiteral("cp"), c);
        }
        ModalScript script;
        script.Then([](QDialog *d) {
            if (auto *w = qobject_cast<Tjz *>(d)) w->bjz[18]->click();
            return 0;
        });
        RunCheckoutCommand(QStringLiteral("结账"));
        ASSERT_EQ(script.Texts().size(), 1) << "order " << i << ": " << script.Texts().join(" | ").toStdString();
    }
    dm->conn->Close();
}

class TwoTillsTest : public CheckoutTest {
protected:
    // Starts the test program as till `name` (TwoTillsChild.Settle).
    QProcess *StartTill(const QString &name, QTemporaryDir *dir) {
        TIniFile(dir->filePath(QStringLiteral("set.ini"))).WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_TILL_DB"), dbName);
        env.insert(QStringLiteral("QUILLA_TILL_NAME"), name);
        env.insert(QStringLiteral("QUILLA_TEST_PGPORT"), QString::number(testdb::Port()));
        env.insert(QStringLiteral("QUILLA_PROGRAM_DIR"), dir->path());
        env.insert(QStringLiteral("QUILLA_PRINTER_DIR"), dir->path());
        env.insert(QStringLiteral("QUILLA_ONLINE"), QStringLiteral("0"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto *p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoTillsChild.Settle")});
        return p;
    }
};

// A till killed (SIGKILL) at a random moment while it sells, again and again:
// every bill that stands has its lines, its stock and its queue rows, and no
// stock was lowered for a sale that did not stand.
TEST_F(TwoTillsTest, ATillKilledWhileSellingLeavesNoHalfSale) {
    for (const char *bh : kProducts)
        Product(QString::fromLatin1(bh), QStringLiteral("商品") + QString::fromLatin1(bh), 2.5, {{"jxc", 1}, {"kms", 0}, {"kc", 10000.0}});
    constexpr int kKills = 6;
    for (int run = 0; run < kKills; ++run) {
        const QString name = QStringLiteral("K%1").arg(run);
        QTemporaryDir dir;
        QProcess *till = StartTill(name, &dir);
        // Let it settle a few bills, then kill it somewhere in the next one.
        const int bills = 1 + run % 3;
        ASSERT_TRUE(POLL_UNTIL(Count("select count(*) from yy where pcname=:p", {{"p", name}}) >= bills ||
                               testwait::Ended(*till)))
            << till->readAll().right(3000).toStdString();
        ASSERT_FALSE(testwait::Ended(*till))
            << "the till ended by itself: " << till->readAll().right(3000).toStdString();
        // somewhere in the next bill: the kill's moment is drawn
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        till->kill();
        ASSERT_TRUE(WAIT_FINISHED(*till, "the killed till"));
        delete till;
    }
    const int bills = Count("select count(*) from yy");
    EXPECT_GE(bills, kKills);
    // Every bill has its lines and its three queue rows; no queue row without a bill.
    EXPECT_EQ(Count("select count(*) from yy y where not exists (select 1 from cp c where c.dh=y.dh)"), 0);
    EXPECT_EQ(Count("select count(*) from yy y where (select count(distinct trim(tablename)) from dataupload d "
                    "where d.bh=y.dh and trim(tablename) in ('yy','cp','cpzfsm'))<>3"),
              0);
    EXPECT_EQ(Count("select count(*) from dataupload d where not exists (select 1 from yy y where y.dh=d.bh)"), 0);
    EXPECT_EQ(Count("select count(*) from cp where qr='已落单' and dh not in (select dh from yy)"), 0);
    // Stock went down by exactly the settled lines.
    for (const char *bh : kProducts) {
        const QVariantMap p{{"bh", QString::fromLatin1(bh)}};
        const double sold = Scalar("select coalesce(sum(sl),0) from cp where bh=:bh and qr='已落单'", p).toDouble();
        EXPECT_DOUBLE_EQ(Scalar("select kc from zcp where bh=:bh", p).toDouble(), 10000 - sold) << bh;
    }
    std::cout << "[ killed  ] " << kKills << " tills, " << bills << " bills stand, "
              << Count("select count(distinct pcname) from cp where qr='未落单'") << " orders left open\n";
}

TEST_F(TwoTillsTest, TwoProcessesSettleAtOnceWithoutSharingANumber) {
    for (const char *bh : kProducts)
        Product(QString::fromLatin1(bh), QStringLiteral("商品") + QString::fromLatin1(bh), 2.5, {{"jxc", 1}, {"kms", 0}, {"kc", 10000.0}});

    QVector<QProcess *> tills;
    QVector<QTemporaryDir *> dirs;
    for (const char *name : {"POS2", "POS3"}) {
        auto *dir = new QTemporaryDir;
        dirs << dir;
        tills << StartTill(QString::fromLatin1(name), dir);
    }
    for (QProcess *p : tills) {
        ASSERT_TRUE(WAIT_FINISHED(*p, "a till"));
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.right(3000).toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.right(3000).toStdString();
        delete p;
    }
    qDeleteAll(dirs);

    EXPECT_EQ(Count("select count(*) from yy"), 2 * kOrdersPerTill);
    EXPECT_EQ(Count("select count(distinct dh) from yy"), 2 * kOrdersPerTill);
    EXPECT_EQ(Count("select count(*) from yy where pcname='POS2'"), kOrdersPerTill);
    EXPECT_EQ(Count("select count(*) from yy where pcname='POS3'"), kOrdersPerTill);
    // The numbers are the serials 0001 to 0400 without a gap.
    EXPECT_EQ(Scalar("select min(dh)||'-'||max(dh) from yy"), "202612120001-202612120400");
    EXPECT_EQ(Scalar("select dhjs from yydhjs where rqs='20261212'"), "400");
    // Every line belongs to a bill of its own till, none is left open.
    EXPECT_EQ(Count("select count(*) from cp where qr<>'已落单'"), 0);
    EXPECT_EQ(Count("select count(*) from cp c join yy y on y.dh=c.dh and y.pcname=c.pcname"), 4 * kOrdersPerTill);
    // Stock went down by exactly what was sold, product by product.
    for (const char *bh : kProducts) {
        const double sold = Scalar("select sum(sl) from cp where bh=:bh", {{"bh", QString::fromLatin1(bh)}}).toDouble();
        EXPECT_GT(sold, 0);
        EXPECT_DOUBLE_EQ(Scalar("select kc from zcp where bh=:bh", {{"bh", QString::fromLatin1(bh)}}).toDouble(), 10000 - sold) << bh;
    }
}
