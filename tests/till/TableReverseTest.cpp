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
                     {"gqsj", QDateTime(QDate(2026, 12, 12), QTime(11, 30, 0))},  // parked before it was paid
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
    // The rows of the ordering screen: name, and whether marked sent.
    QStringList Rows() {
        QStringList out;
        for (int k = 1; k <= 9; ++k)
            if (!qt->psp[k]->isHidden()) out << qt->smc[k]->text() + (qt->sentMark[k]->isHidden() ? QString() : S("/已送厨"));
        return out;
    }
    QTemporaryDir printers;
    const QString kBill = QStringLiteral("202612120001");
};

// Taps `table` when `d` is the table map; false for another window.
bool ChooseOnMap(QDialog *d, const QString &table) {
    auto *map = qobject_cast<Tzkt *>(d);
    if (!map) return false;
    for (QPushButton *b : map->btn)
        if (b->text() == table) {
            b->click();
            break;
        }
    return true;
}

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
    // other guests sat at the table since: the bill's two come back with it
    Exec(S("update th set rs=5 where th='1号台'"));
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
            if (ChooseOnMap(d, S("1号台"))) return 0;
            if (auto *bill = qobject_cast<Tzktzd *>(d)) {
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

// 1号台 holds the order of new guests: the reversed bill would be a second
// order on it, out of sight behind the first. Refused before anything is
// written; a held bill of another day or table, or a fast-food till, does
// not stand in the way.
TEST_F(TableReverse, ATableHoldingAnotherOrderRefusesTheReverse) {
    const QString refused = S("1号台已有其他账单，请先结账或换台后再反结账。");
    // through 反结账: the cashier is told which table, and nothing is done
    Exec(S("insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号台','2026-12-12 13:00:00','20261212','POS2','D2')"));
    const qsizetype logStart = modal::Log().size();
    {
        Answering answers(ReverseFirstBill);
        ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账"));
    }
    QStringList said;
    for (const modal::Shown &m : modal::Log().mid(logStart)) said << m.text;
    EXPECT_TRUE(said.contains(refused)) << qPrintable(said.join('|'));
    EXPECT_FALSE(said.join('|').contains(S("反结账成功")));
    EXPECT_EQ(Count(S("select count(*) from yy")), 1);
    EXPECT_EQ(Count(S("select count(*) from cp where qr<>'已落单'")), 0);
    EXPECT_TRUE(Session().CurrentTable.isEmpty());

    // the table holding another order or not, by itself
    const struct {
        const char *what;
        const char *mode;
        const char *sql;  // the other order
        bool refused;
    } cases[] = {
        {"new guests' held bill", "中餐模式",
         "insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号台','2026-12-12 13:00:00','20261212','POS2','D2')", true},
        {"dishes being ordered at another till", "中餐模式",
         "insert into cp (id,sx,mc,sl,jg,qr,pcname,rqs,th,zcsc) "
         "values ('X1','01','雪碧',1,6,'未落单','POS2','20261212','1号台','未送厨')", true},
        {"a held bill of yesterday", "中餐模式",
         "insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号台','2026-12-11 13:00:00','20261211','POS2','D2')", false},
        {"another table's held bill", "中餐模式",
         "insert into gd (th,gqsj,rqs,pcname,dh2) values ('2号台','2026-12-12 13:00:00','20261212','POS2','D2')", false},
        {"a fast-food till", "快餐模式",
         "insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号台','2026-12-12 13:00:00','20261212','POS2','D2')", false},
    };
    // the paid bill as it was, and no other order
    const auto paidAgain = [this] {
        Exec(S("delete from gd"));
        Exec(S("delete from cp where pcname='POS2'"));
        Exec(S("update cp set qr='已落单', pcname='POS1', rqs='20261212'"));
        if (Count(S("select count(*) from yy")) == 0)
            Exec(S("insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,skr,qjbs,th) "
                   "values (:dh,'20261212',:t,'POS1',45,45,'现金',45,'管理员',0,'1号台')"),
                 {{"dh", kBill}, {"t", QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))}});
        Exec(S("update th set ddzt='空闲'"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        paidAgain();
        Exec(S(c.sql));
        Session().ServiceMode = S(c.mode);
        EXPECT_EQ(refund::TableTakenProblem(kBill), c.refused ? refused : QString());
        const refund::ReverseDone done = refund::WriteReverse(kBill);
        EXPECT_EQ(done.ok, !c.refused) << qPrintable(done.message);
        if (!c.refused) continue;
        EXPECT_EQ(done.message, refused);
        EXPECT_EQ(Count(S("select count(*) from yy where dh=:dh"), {{"dh", kBill}}), 1) << "the bill stands";
        EXPECT_EQ(Count(S("select count(*) from cp where qr='已落单' and dh=:dh"), {{"dh", kBill}}), 2);
        EXPECT_EQ(Lock("1号台"), S("空闲"));
    }
}

// The till stopped right after a reverse at a table: started again, it is
// back on the table with the reopened dishes as rows, the sent ones marked,
// as the reverse left them; once the order is parked under its table, 加菜
// takes it up again as any table's order, the dishes already in the kitchen
// not listed.
TEST_F(TableReverse, TheReopenedDishesShowAfterARestartUntilTheOrderIsParked) {
    {
        Answering answers(ReverseFirstBill);
        EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账")));
    }
    ASSERT_EQ(Session().CurrentTable, S("1号台"));
    EXPECT_EQ(Rows(), (QStringList{S("牛肉饭/已送厨"), S("牛肉面/已送厨")}));

    // started again: nothing of the session is left, the lines are
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    Session().OrderFlow.clear();
    qt->LoadOrderLinesPage(0, true);
    ASSERT_TRUE(Rows().isEmpty());
    {
        Answering answers([](QDialog *) { return 0; });
        ShowTableMap();
    }
    EXPECT_EQ(Session().CurrentTable, S("1号台"));
    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(Rows(), (QStringList{S("牛肉饭/已送厨"), S("牛肉面/已送厨")}));

    // 送厨 parks it under its table; 加菜 brings it back as a table's order
    {
        Answering answers([](QDialog *) { return 0; });
        ExecOrderFunction(S("送厨"));
    }
    qt->modeSwitchTimer->stop();
    ASSERT_EQ(Scalar(S("select trim(th) from gd")), S("1号台"));
    {
        Answering answers([](QDialog *d) {
            if (auto *bill = qobject_cast<Tzktzd *>(d)) bill->addDishesButton->click();
            else ChooseOnMap(d, S("1号台"));
            return 0;
        });
        ShowTableMap();
    }
    EXPECT_EQ(Session().CurrentTable, S("1号台"));
    EXPECT_EQ(Count(S("select count(*) from cp where qr='未落单'")), 2);
    qt->LoadOrderLinesPage(0);
    EXPECT_TRUE(Rows().isEmpty()) << "the dishes sent before are not listed for 加菜";
}
