// A reverse checkout at a table-service till: the reopened order goes back
// to its table at once (the table this user's, its lines on the ordering
// screen, the map out of the way), and the table's bill is sent and paid
// again the way a table's bill is paid.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "OrderingScreenFixture.h"
#include "checkout/CheckoutWindow.h"
#include "checkout/RefundStore.h"
#include "checkout/RefundWindow.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "dining/TableBill.h"
#include "dining/TableMap.h"
#include "dining/TableStore.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "platform/Modal.h"
#include "printing/Printouts.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Answers every modal run with `handler` while it lives.
struct Answering {
    explicit Answering(modal::Handler handler) { modal::SetHandler(std::move(handler)); }
    ~Answering() { modal::SetHandler(nullptr); }
};

bool Is(QDialog *d, const char *cls) { return QLatin1String(d->metaObject()->className()) == QLatin1String(cls); }

class TableReverse : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        ConnectRefundCommands();
        ASSERT_TRUE(printers.isValid());
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        TillSession &s = Session();
        s.UserNo = QStringLiteral("0000");  // the administrator of a new database
        s.UserName = S("管理员");
        s.ServiceMode = S("中餐模式");
        s.ShopMode = S("餐饮模式");
        s.SyncMode = 0;
        s.CurrentTable.clear();
        s.CurrentTableBillNo.clear();
        Exec(S("delete from th"));
        for (const char *t : {"1号台", "2号台"})
            Exec(S("insert into th (bh,th,qu,rs,zt,ddzt) values (:bh,:th,'大厅',2,'','空闲')"),
                 {{"bh", QString::fromLatin1(*t == '1' ? "001" : "002")}, {"th", S(t)}});
        // 1号台's bill for two guests, paid in cash: its dishes went to the kitchen
        InsertInto(dm->conn, QStringLiteral("yy"),
                   {{"dh", kBill},
                    {"rqs", "20261212"},
                    {"jzsj", QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))},
                    {"pcname", "POS1"},
                    {"zdje", 45.0},
                    {"ssje", 45.0},
                    {"sdje", 45.0},
                    {"zsje", 0.0},
                    {"zfs1", S("现金")},
                    {"zfm1", 45.0},
                    {"zfs2", QString()},
                    {"zfm2", 0.0},
                    {"skr", S("管理员")},
                    {"qjbs", 0},
                    {"jsbs", 0},
                    {"hyk", QString()},
                    {"zdjf", 0.0},
                    {"xjtk", 0.0},
                    {"yxmj", 0},
                    {"tcce", 0.0},
                    {"zsl", 2.0},
                    {"zfs", 2},
                    {"scbh", "001"},
                    {"xsfs", S("堂食")},
                    {"th", S("1号台")},
                    {"rs", 2}});
        int n = 0;
        for (const auto &[mc, jg] : {std::pair{"牛肉饭", 20.0}, std::pair{"牛肉面", 25.0}}) {
            const QString sx = QStringLiteral("0%1").arg(++n);
            AddLine(sx, S(mc), 1, jg,
                    {{"id", kBill + sx},
                     {"qr", S("已落单")},
                     {"dh", kBill},
                     {"dh2", QStringLiteral("D1")},
                     {"bh", QStringLiteral("10000") + QString::number(n)},
                     {"dj", jg},
                     {"dj2", jg},
                     {"fs", 1},
                     {"th", S("1号台")},
                     {"zcsc", S("已送厨")},
                     {"tcsel", 0},
                     {"tcsl", 1.0},
                     {"zdjf", 0.0}});
        }
    }
    void TearDown() override {
        qt->modeSwitchTimer->stop();
        Session().ServiceMode.clear();
        Session().CurrentTable.clear();
        Session().OrderFlow.clear();
        qunsetenv("QUILLA_PRINTER_DIR");
        OrderingScreenTest::TearDown();
    }
    QString Lock(const char *th) { return Scalar(S("select trim(ddzt) from th where th=:th"), {{"th", S(th)}}); }
    QTemporaryDir printers;
    const QString kBill = QStringLiteral("202612120001");
};

// 反结账 of the day's first bill, answered: the bill chosen, 反结账, and 是
// to every box.
int ReverseFirstBill(QDialog *d) {
    if (auto *w = qobject_cast<Ttc *>(d)) {
        dm->refundBills->SetRecNo(1);
        w->billGridClicked();
        w->reverseCheckoutClicked();
    } else if (Is(d, "QMessageBox")) {
        return int(IDYES);
    }
    return 0;
}

}  // namespace

TEST_F(TableReverse, TheReopenedBillIsBackOnItsTableAndIsPaidAgain) {
    // the screen still shows another table's payment, made before
    qt->lastBillMethods->setText(S("上单收款：会员卡:4.5元"));
    qt->lastBillDue->setText(QStringLiteral("4.5"));
    qt->lastBill->show();
    // 功能 › 反结账 from the table map, as the map's 功能 leads there
    const qsizetype logStart = modal::Log().size();
    bool mapShowingAfter = true;
    QString lockWhenTold;
    {
        Answering answers([&](QDialog *d) {
            if (Is(d, "Tzkt")) {
                EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账")));
                mapShowingAfter = d->isVisible();
                return 0;
            }
            // the table is taken with its lines, before the cashier is told
            if (Is(d, "QMessageBox") && modal::Log().last().text.startsWith(S("反结账成功"))) lockWhenTold = Lock("1号台");
            return ReverseFirstBill(d);
        });
        ShowTableMap();
    }
    EXPECT_EQ(lockWhenTold, S("管理员"));
    QStringList said;
    for (const modal::Shown &m : modal::Log().mid(logStart)) said << m.text;
    EXPECT_TRUE(said.contains(S("反结账成功！"))) << qPrintable(said.join('|'));
    EXPECT_FALSE(mapShowingAfter) << "the map steps aside for the table's order";
    EXPECT_EQ(Count(S("select count(*) from yy")), 0);
    EXPECT_EQ(Session().CurrentTable, S("1号台"));
    EXPECT_TRUE(Session().OrderFlow.isEmpty());
    EXPECT_EQ(Lock("1号台"), S("管理员")) << "the table is taken";
    EXPECT_EQ(Lock("2号台"), S("空闲"));
    EXPECT_EQ(qt->checkoutButton->text(), S("送厨"));
    EXPECT_EQ(qt->tableNumber->text(), S("1号台"));
    EXPECT_EQ(Scalar(S("select string_agg(trim(mc)||'/'||trim(qr)||'/'||trim(th), ',' order by sx) from cp")),
              S("牛肉饭/未落单/1号台,牛肉面/未落单/1号台"));
    EXPECT_EQ(dm->orderLines->RecordCount(), 2) << "its lines on the ordering screen";
    // its two dishes as rows, both marked sent; its own figures, not the last payment
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(qt->psp[k]->isHidden());
        EXPECT_EQ(qt->smc[k]->text(), S(k == 1 ? "牛肉饭" : "牛肉面"));
        EXPECT_FALSE(qt->sentMark[k]->isHidden());
        EXPECT_EQ(qt->sentMark[k]->text(), S("已送厨"));
    }
    EXPECT_TRUE(qt->psp[3]->isHidden());
    EXPECT_FALSE(qt->pspzj->isHidden());
    EXPECT_TRUE(qt->lastBill->isHidden()) << "another table's payment is not this table's figures";
    EXPECT_EQ(qt->lineCount->text(), QStringLiteral("2"));
    EXPECT_EQ(qt->orderTotal->text(), QStringLiteral("45"));

    // 送厨: the dishes were sent before, so the order is parked under its table
    // with nothing printed for the kitchen
    {
        Answering answers([](QDialog *) { return 0; });
        ExecOrderFunction(S("送厨"));
    }
    EXPECT_TRUE(QDir(printers.path()).entryList(QDir::Files).isEmpty()) << "no dish is sent twice";
    qt->modeSwitchTimer->stop();
    EXPECT_EQ(Scalar(S("select trim(th)||' '||zdje::numeric(10,2) from gd")), S("1号台 45.00"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());

    // the table on the map, its bill, 结账 paid in cash as due
    QString paidOn;
    {
        Answering answers([&](QDialog *d) {
            if (auto *map = qobject_cast<Tzkt *>(d)) {
                for (QPushButton *b : map->btn)
                    if (b->text() == S("1号台")) {
                        b->click();
                        break;
                    }
            } else if (auto *bill = qobject_cast<Tzktzd *>(d)) {
                paidOn = bill->tableName->text();
                bill->checkoutButton->click();
            } else if (auto *co = qobject_cast<Tjz *>(d)) {
                co->bjz[18]->click();
            }
            return 0;
        });
        ShowTableMap();
    }
    EXPECT_EQ(paidOn, S("餐台：1号台"));
    EXPECT_EQ(Scalar(S("select trim(th)||' '||rs||' '||zdje::numeric(10,2)||' '||trim(zfs1) from yy")),
              S("1号台 2 45.00 现金"));
    EXPECT_NE(Scalar(S("select dh from yy")), kBill) << "settled again under a new number";
    EXPECT_EQ(Count(S("select count(*) from cp where qr='已落单' and dh=(select dh from yy)")), 2);
    EXPECT_EQ(Count(S("select count(*) from cp where qr<>'已落单'")), 0);
    EXPECT_EQ(Count(S("select count(*) from gd")), 0);
    EXPECT_EQ(Lock("1号台"), S("空闲"));
}

// The reverse takes the table of the reopened lines in its own transaction
// at a table-service till; elsewhere, or without a table, no table is taken.
TEST_F(TableReverse, TheTableIsTakenWithTheReopenedLines) {
    const struct {
        const char *mode;
        const char *th;
        const char *taken;
    } cases[] = {{"中餐模式", "1号台", "1号台"}, {"中餐模式", "", ""}, {"快餐模式", "1号台", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + "/" + c.th);
        Exec(S("update th set ddzt='空闲'"));
        Exec(S("update cp set qr='已落单', dh=:dh, th=:th"), {{"dh", kBill}, {"th", S(c.th)}});
        if (Count(S("select count(*) from yy")) == 0)
            Exec(S("insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,skr,qjbs,th) "
                   "values (:dh,'20261212',:t,'POS1',45,45,'现金',45,'管理员',0,:th)"),
                 {{"dh", kBill}, {"t", QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))}, {"th", S(c.th)}});
        Session().ServiceMode = S(c.mode);
        const refund::ReverseDone done = refund::WriteReverse(kBill);
        ASSERT_TRUE(done.ok) << qPrintable(done.message);
        EXPECT_EQ(done.table, S(c.taken));
        EXPECT_EQ(Lock("1号台"), *c.taken ? S("管理员") : S("空闲"));
        EXPECT_EQ(Lock("2号台"), S("空闲"));
    }
}

// Without a table (即点即结账) the reopened order takes the pay-at-once
// road; a table opened here without dishes gives way to it.
TEST_F(TableReverse, ABillWithoutATableTakesThePayAtOnceRoad) {
    Exec(S("update yy set th=''"));
    Exec(S("update cp set th=''"));
    Session().CurrentTable = S("2号台");
    tables::ForceLock(S("2号台"), S("管理员"));
    {
        Answering answers(ReverseFirstBill);
        EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账")));
    }
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_EQ(Session().OrderFlow, S("即点即结账"));
    EXPECT_EQ(qt->checkoutButton->text(), S("结账"));
    EXPECT_EQ(Lock("2号台"), S("空闲")) << "the table opened before is free again";
    EXPECT_EQ(dm->orderLines->RecordCount(), 2);
}
