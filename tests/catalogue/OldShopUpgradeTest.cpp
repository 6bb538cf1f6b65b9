// An old shop through the upgrade. A week of a shop's trade (bills paid in
// cash and by card, refunds in part, twice and whole, a reverse checkout,
// recharges, purchases with one left pending, a stocktake, a write-off,
// shifts, close-outs and daily settlements) is made by the program's own
// functions on the current schema. The same rows are written into a database
// of the old program's last version (made by the upgrade's own steps up to
// it) as that program left them: in its columns, and with the profit of a
// refunded bill as its checkout wrote it, since no refund lowered it then.
// The current upgrade must bring the old database to the same figures as the
// current program made, run again as "全部更新" must change nothing, the
// reports must agree, and an old bill must still refund and reverse.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "catalogue/StockStore.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeStore.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/Schema.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "printing/Printouts.h"
#include "reports/Closeout.h"
#include "reports/DailySettlement.h"
#include "reports/RangeAnalysis.h"
#include "reports/SalesRanking.h"
#include "reports/ShiftHandover.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "support/Cashier.h"
#include "support/ModalScript.h"
#include "support/RefundRun.h"
#include "support/TableDigest.h"
#include "support/TestDb.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }

// The old program's last version: every step of it, none of this program's.
const QString kOldVersion = QStringLiteral("20170403");
const QString kCard = QStringLiteral("8001");

struct ProductRow {
    const char *bh, *mc;
    double jg, cost, stock;
};
const ProductRow kProducts[] = {
    {"800001", "牛肉饭", 18.5, 0, 0},
    {"800002", "可口可乐", 5, 2, 40},
    {"800003", "雪碧", 6, 3, 30},
};

// Columns of every table of a database, in table order.
QMap<QString, QStringList> Columns(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select c.relname, a.attname from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                            "join pg_attribute a on a.attrelid=c.oid and a.attnum>0 and not a.attisdropped "
                            "where n.nspname='public' and c.relkind='r' order by c.relname, a.attnum"));
    q.Open();
    QMap<QString, QStringList> out;
    for (int r = 0; r < q.RecordCount(); ++r) out[q.Value(r, 0).toString()] << q.Value(r, 1).toString();
    return out;
}

QString Rows(TADOConnection *conn, const QString &sql, const QVariantMap &p = {}) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.FieldCount(); ++c) cells << TField(q.Value(r, c)).AsString().trimmed();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

class OldShopUpgrade : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        TillFolders(programDir.path(), printerDir.path());
        TillState();
        prn.get();
        prn->ReadCutterMode();
        Exec(QStringLiteral("delete from zcp"));
        for (const ProductRow &p : kProducts)
            InsertInto(dm->conn, QStringLiteral("zcp"),
                       {{"id", QString::fromUtf8(p.bh)}, {"bh", QString::fromUtf8(p.bh)}, {"mc", S(p.mc)}, {"jg", p.jg},
                        {"tm", QStringLiteral("69") + QString::fromUtf8(p.bh)}, {"dw", S("份")}, {"ggfs", S("常规规格")},
                        {"zkfa", 0}, {"tjhj", p.cost}, {"kc", p.stock}, {"jxc", 0}, {"gq", 0}, {"mrzk", 100}});
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", kCard}, {"name", S("王芳")}, {"cw", S("女士")}, {"xz", S("普通会员")}, {"zt", S("正常")}, {"je", 50.0},
                    {"jf", 0.0}, {"jffa", 1}, {"hydj", S("黄金卡")}, {"drqs", QStringLiteral("20301231")},
                    {"ppid", Session().BrandId}});
    }
    void TearDown() override {
        if (m_old) {
            m_old->Close();
            delete m_old;
        }
        if (!m_oldName.isEmpty()) {
            if (dm) dm->conn->Close();
            testdb::DropDatabase(m_oldName);
        }
        qunsetenv("QUILLA_PROGRAM_DIR");
        qunsetenv("QUILLA_PRINTER_DIR");
        qunsetenv("QUILLA_ONLINE");
        DbTest::TearDown();
    }
    // What a logged-in cashier of this till has.
    void TillState() {
        CashierAtCheckout();
        Session().MemberDbChoice = S("使用本地数据库");
    }
    void Day(const QDate &d, const QTime &t) {
        Session().BusinessDate = d.toString(QStringLiteral("yyyyMMdd"));
        qclock::SetNow(QDateTime(d, t));
    }
    // The lines (product index, quantity) on the open order and settled,
    // in cash or by the card; the bill's number.
    QString Sell(std::initializer_list<std::pair<int, double>> lines, bool byCard = false) {
        int sx = 0;
        double total = 0;
        const QString stamp = qclock::Now().toString(QStringLiteral("yyyyMMddHHmmss"));
        for (const auto &[i, qty] : lines) {
            const ProductRow &p = kProducts[i];
            ++sx;
            const QString sxText = QStringLiteral("%1").arg(sx, 2, 10, QLatin1Char('0'));
            InsertInto(dm->conn, QStringLiteral("cp"),
                       {{"id", stamp + sxText + QString::fromUtf8(p.bh) + QStringLiteral("POS1")}, {"sx", sxText},
                        {"bh", QString::fromUtf8(p.bh)}, {"mc", S(p.mc)}, {"mcr", S(p.mc)}, {"dw", S("份")},
                        {"tm", QStringLiteral("69") + QString::fromUtf8(p.bh)}, {"sl", qty}, {"fs", int(qty)},
                        {"dj", p.jg}, {"dj3", p.jg}, {"jg", p.jg * qty}, {"jg2", p.jg * qty}, {"js", 0}, {"dbjs", 0},
                        {"zk", QString()}, {"zke", 0}, {"qr", S("未落单")}, {"pcname", QStringLiteral("POS1")},
                        {"rqs", Session().BusinessDate}, {"hyj", S("零售价")}, {"zkxgdj", S("未改单价")},
                        {"zkcz", S("零售价")}, {"taocan", QString()}, {"ggfs", S("常规规格")}, {"gg", QString()},
                        {"xsfs", S("堂食")}, {"sm", QString()}, {"zcsc", S("未送厨")}});
            total += p.jg * qty;
        }
        return SettleOpenOrder(total, byCard);
    }
    QString SettleOpenOrder(double total, bool byCard) {
        SaleFacts f;
        f.orderTotal = f.due = f.amount1 = FloatToStr(fen::Round(total));
        f.method1 = byCard ? S("会员卡") : S("现金");
        std::unique_ptr<members::CardBooking> card;
        if (byCard) {
            Session().MemberCardNo = kCard;
            card = std::make_unique<members::CardBooking>(kCard, f);
            f.step = card.get();
        }
        QString dh;
        EXPECT_TRUE(SettleOrder(f, dh)) << script.Texts().join(QLatin1Char('|')).toStdString();
        Session().MemberCardNo.clear();
        // what the old program's checkout left as the bill's profit
        m_checkoutProfit[dh] = Scalar(QStringLiteral("select lirun from yy where dh=:dh"), {{"dh", dh}});
        return dh;
    }
    // Lines `sx` of bill `dh` given back, in cash.
    void GiveBack(const QString &dh, const QMap<QString, double> &lines) {
        QString check;
        const refund::RefundDone d = refundrun::GiveBack(dh, lines, &check);
        ASSERT_TRUE(d.ok) << check.toStdString() << d.message.toStdString();
        m_refunded << dh;
    }
    void Reverse(const QString &dh) {
        const refund::ReverseDone d = refund::WriteReverse(dh);
        ASSERT_TRUE(d.ok) << d.message.toStdString();
    }
    void Recharge(double amount) {
        recharge::Request r;
        r.card = kCard;
        r.name = S("王芳");
        r.method1 = S("现金");
        r.amount1 = amount;
        r.total = amount;
        recharge::Book(r);
    }
    // The shift handed over and the close-out printed, as the evening does.
    void HandOverAndClose(TADOConnection *conn) {
        QString start, end;
        const QString shift = report::BuildShiftRecords(conn, Session(), QStringLiteral("POS1"));
        ASSERT_FALSE(shift.isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        report::SplitInterval(shift, &start, &end);
        ASSERT_TRUE(report::ConfirmShift(conn, Session(), start, end, QStringLiteral("POS1"), false));
        const QString close = report::BuildCloseout(conn, Session(), QStringLiteral("all"));
        ASSERT_FALSE(close.isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        report::SplitInterval(close, &start, &end);
        ASSERT_TRUE(report::MarkCloseoutPrinted(conn, Session(), start, end, false));
    }
    void SettleDay(TADOConnection *conn, const QString &date) {
        ASSERT_GT(report::BuildDailySettlement(conn, Session(), date), 0) << script.Texts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(report::MarkBillsSettled(conn, Session(), date, false));
        ASSERT_GE(report::BuildSalesRanking(conn, Session(), date), 0);
    }

    // A week of trade on this test's database, 2026-12-05 to 2026-12-11; the
    // last evening is left for the test: its shift and close-out not yet made.
    void Week() {
        const QDate first(2026, 12, 5);
        for (int d = 0; d < 7; ++d) {
            const QDate day = first.addDays(d);
            Day(day, QTime(9, 0));
            if (d == 0 || d == 3) Recharge(100);
            if (d == 0) {
                // 可口可乐 bought in; 雪碧 entered but left on the pending list
                ASSERT_TRUE(stock::AddPurchaseLine(S("可口可乐"), 24, 2, QString()).isEmpty());
                ASSERT_EQ(stock::ConfirmPurchases(), 1);
                ASSERT_TRUE(stock::AddPurchaseLine(S("雪碧"), 6, 3, QString()).isEmpty());
            }
            Day(day, QTime(12, 0));
            const QString plain = Sell({{0, 1}, {1, 2}, {2, 1}});
            Day(day, QTime(12, 30));
            const QString card = Sell({{0, 1}, {2, 1}}, true);
            Day(day, QTime(13, 0));
            const QString third = Sell({{1, 3}, {0, 2}});
            Day(day, QTime(15, 0));
            switch (d) {
            case 1:  // one 可口可乐 of two given back
                GiveBack(plain, {{QStringLiteral("02"), 1}});
                break;
            case 2:  // the whole bill given back
                GiveBack(third, {{QStringLiteral("01"), 3}, {QStringLiteral("02"), 2}});
                break;
            case 3:  // given back in two refunds
                GiveBack(plain, {{QStringLiteral("01"), 1}});
                Day(day, QTime(15, 30));
                GiveBack(plain, {{QStringLiteral("03"), 1}});
                break;
            case 4: {  // reversed and settled again without the 雪碧
                Reverse(plain);
                Exec(QStringLiteral("delete from cp where qr=:open and pcname='POS1' and bh='800003'"), {{"open", S("未落单")}});
                const double total = Scalar(QStringLiteral("select sum(jg) from cp where qr=:open and pcname='POS1'"),
                                            {{"open", S("未落单")}})
                                         .toDouble();
                SettleOpenOrder(total, false);
                break;
            }
            case 5:  // 可口可乐 counted 2 short, 雪碧 1 over, one 可口可乐 written off
                stock::BookMovement(stock::Movement::Stocktake, {S("可口可乐"), 62, 0, S("盘点"), QString()});  // 64 in the books
                stock::BookMovement(stock::Movement::Stocktake, {S("雪碧"), 31, 0, S("盘点"), QString()});      // 30
                stock::BookMovement(stock::Movement::WriteOff, {S("可口可乐"), 1, 2, S("过期"), QString()});
                break;
            default:
                break;
            }
            (void)card;
            if (d == 6) return;
            Day(day, QTime(21, 0));
            HandOverAndClose(dm->conn);
            Day(day, QTime(21, 30));
            SettleDay(dm->conn, Session().BusinessDate);
        }
    }

    // A database of the old version with this test's rows as the old program
    // left them; its columns before the upgrade.
    QMap<QString, QStringList> OldShop() {
        m_oldName = testdb::CreateDatabase(true);
        m_old = new TADOConnection(QStringLiteral("oldshop"));
        m_old->ConnectionString = testdb::ConnectionString(m_oldName);
        m_old->Open();
        UpgradeOptions o;
        o.identity = WithStoreDefaults(Session());
        o.interactive = false;
        o.lastStep = kOldVersion;
        const UpgradeResult r = RunUpgrade(m_old, o);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(Rows(m_old, QStringLiteral("select sjkbb from copyright")), kOldVersion);
        const QMap<QString, QStringList> oldColumns = Columns(m_old);
        const QMap<QString, QStringList> now = Columns(dm->conn);
        for (auto it = oldColumns.begin(); it != oldColumns.end(); ++it) {
            const QString &table = it.key();
            if (table == QLatin1String("uddata")) continue;  // the old database's own steps
            QStringList common;
            for (const QString &c : it.value())
                if (now.value(table).contains(c)) common << QLatin1Char('"') + c + QLatin1Char('"');
            TADOQuery read(dm->conn);
            read.SetSQL(QStringLiteral("select coalesce(json_agg(t),'[]')::text from (select %1 from \"%2\") t")
                            .arg(common.join(QLatin1Char(',')), table));
            read.Open();
            m_old->Execute(QStringLiteral("delete from \"%1\"").arg(table));
            m_old->Execute(QStringLiteral("insert into \"%1\" (%2) select %2 from json_populate_recordset(null::\"%1\", cast(:j as json))")
                               .arg(table, common.join(QLatin1Char(','))),
                           {{QStringLiteral("j"), read.Value(0, 0).toString()}});
        }
        // numbers the database gives go on after the copied rows
        TADOQuery ids(m_old);
        ids.SetSQL(QStringLiteral("select table_name, column_name from information_schema.columns "
                                  "where table_schema='public' and is_identity='YES'"));
        ids.Open();
        for (int r = 0; r < ids.RecordCount(); ++r)
            m_old->Execute(QStringLiteral("select setval(pg_get_serial_sequence('\"%1\"','%2'),coalesce(max(\"%2\"),0)+1,false) from \"%1\"")
                               .arg(ids.Value(r, 0).toString(), ids.Value(r, 1).toString()));
        m_old->Execute(QStringLiteral("update copyright set sjkbb=:v"), {{QStringLiteral("v"), kOldVersion}});
        // no refund lowered a bill's profit then
        for (const QString &dh : std::as_const(m_refunded))
            m_old->Execute(QStringLiteral("update yy set lirun=:l where dh=:dh"),
                           {{QStringLiteral("l"), m_checkoutProfit.value(dh)}, {QStringLiteral("dh"), dh}});
        return oldColumns;
    }

    // What the reports read and write, on one database: the last evening's
    // shift, the week's close-outs, every day's settlement and ranking built
    // again, the week's sales and purchase summaries, and the stock. The
    // last day's bills stay open to a reverse checkout.
    QMap<QString, QString> Reports(TADOConnection *conn) {
        Day(QDate(2026, 12, 11), QTime(21, 0));
        EXPECT_FALSE(report::BuildShiftRecords(conn, Session(), QStringLiteral("POS1")).isEmpty())
            << script.Texts().join(QLatin1Char('|')).toStdString();
        for (int d = 0; d < 7; ++d) {
            Day(QDate(2026, 12, 5 + d), QTime(21, 30));
            EXPECT_GT(report::BuildDailySettlement(conn, Session(), Session().BusinessDate), 0) << d;
            EXPECT_GE(report::BuildSalesRanking(conn, Session(), Session().BusinessDate), 0) << d;
        }
        report::BuildSalesRankingRange(conn, Session(), QStringLiteral("20261205"), QStringLiteral("20261211"));
        report::BuildPurchaseSummary(conn, Session(), QStringLiteral("20261205"), QStringLiteral("20261211"));
        QMap<QString, QString> out;
        const QMap<QString, QString> all = tabledigest::Digests(conn);
        for (const char *t : {"syqjjl", "jsgz", "rjs", "xspx", "xspxlj", "krhlj", "fxbm"})
            out.insert(QString::fromLatin1(t), all.value(QString::fromLatin1(t)));
        out.insert(QStringLiteral("stock"), Rows(conn, QStringLiteral("select bh,kc from zcp order by bh")));
        out.insert(QStringLiteral("stocktakes"), Rows(conn, QStringLiteral("select ") + report::StocktakeListColumns() +
                                                                QStringLiteral(" from kPd order by sj")));
        out.insert(QStringLiteral("purchases"), Rows(conn, QStringLiteral("select ") + report::PurchaseListColumns() +
                                                               QStringLiteral(" from kRh order by sj")));
        return out;
    }

    QTemporaryDir programDir, printerDir;
    ModalScript script;
    QMap<QString, QString> m_checkoutProfit;  // bill -> profit its checkout wrote
    QStringList m_refunded;
    QString m_oldName;
    TADOConnection *m_old = nullptr;
};

TEST_F(OldShopUpgrade, AWeekOfAnOldShopKeepsEveryFigureThroughTheUpgradeRunOnceOrAgain) {
    Week();
    if (HasFatalFailure()) return;
    const QMap<QString, QStringList> oldColumns = OldShop();
    if (HasFatalFailure()) return;
    ASSERT_NE(Rows(m_old, QStringLiteral("select sum(lirun) from yy")), Rows(dm->conn, QStringLiteral("select sum(lirun) from yy")))
        << "the old shop's refunded bills keep the profit their checkout wrote";

    // the current upgrade
    {
        UpgradeOptions o;
        o.identity = Session();
        o.interactive = false;
        const UpgradeResult r = RunUpgrade(m_old, o);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(Rows(m_old, QStringLiteral("select sjkbb from copyright")), UpgradeStepNames().constLast());
    }
    // every bill, line, refund, card and movement, stock figure, shift and
    // report row as the current program made them, in the old columns
    {
        QMap<QString, QStringList> compared = oldColumns;
        compared.remove(QStringLiteral("uddata"));
        compared[QStringLiteral("copyright")].removeAll(QStringLiteral("sjkbb"));
        auto digests = [&](TADOConnection *conn) {
            QMap<QString, QString> all = tabledigest::Digests(conn, {}, compared);
            for (const QString &t : all.keys())
                if (!compared.contains(t)) all.remove(t);
            return all;
        };
        EXPECT_EQ(tabledigest::Differences(digests(m_old), digests(dm->conn)), QStringList());
        EXPECT_EQ(Rows(m_old, QStringLiteral("select dh,lirun from yy order by dh")),
                  Rows(dm->conn, QStringLiteral("select dh,lirun from yy order by dh")));
    }
    // every step run again, as "全部更新" after a failed start runs them
    {
        const auto before = tabledigest::Digests(m_old);
        m_old->Execute(QStringLiteral("update copyright set sjkbb=''"));
        UpgradeOptions o;
        o.identity = Session();
        o.interactive = false;
        o.mode = QStringLiteral("全部更新");
        RunUpgrade(m_old, o);
        m_old->Execute(QStringLiteral("update copyright set sjkbb=:v"), {{QStringLiteral("v"), UpgradeStepNames().constLast()}});
        EXPECT_EQ(tabledigest::Differences(before, tabledigest::Digests(m_old)), QStringList());
    }
    // the reports of the upgraded shop are those of the shop made now
    const QMap<QString, QString> old = Reports(m_old);
    const QMap<QString, QString> now = Reports(dm->conn);
    for (auto it = now.begin(); it != now.end(); ++it) EXPECT_EQ(old.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_NE(now.value(QStringLiteral("stocktakes")).indexOf(S("盘亏")), -1);
    EXPECT_NE(now.value(QStringLiteral("purchases")).indexOf(S("未确认")), -1);

    // an old bill refunded and another reversed on the upgraded shop
    // of the last day, not handed over: its card bill and its last cash bill
    const QString cardBill = Rows(m_old, QStringLiteral("select dh from yy where rqs='20261211' and zfs1=:m order by dh limit 1"),
                                  {{QStringLiteral("m"), S("会员卡")}});
    const QString cashBill = Rows(m_old, QStringLiteral("select dh from yy where rqs='20261211' and zfs1=:m order by dh desc limit 1"),
                                  {{QStringLiteral("m"), S("现金")}});
    ASSERT_FALSE(cardBill.isEmpty());
    ASSERT_FALSE(cashBill.isEmpty());
    m_old->Close();
    delete m_old;
    m_old = nullptr;
    testdb::OpenAsTill(m_oldName);
    TillState();
    Day(QDate(2026, 12, 11), QTime(22, 0));
    const QString before = Rows(dm->conn, QStringLiteral("select zdje,lirun from yy where dh=:dh"), {{QStringLiteral("dh"), cashBill}});
    // three 可口可乐 and two 牛肉饭, 52 sold and 46 made: one 可口可乐 gives back 5 less its cost 2
    GiveBack(cashBill, {{QStringLiteral("01"), 1}});
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select zdje::float8,lirun::float8 from yy where dh=:dh"), {{QStringLiteral("dh"), cashBill}}),
              QStringLiteral("47|43"))
        << before.toStdString();
    const double balance = Scalar(QStringLiteral("select je from hyk where kh=:k"), {{"k", kCard}}).toDouble();
    Reverse(cardBill);
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh=:k"), {{"k", kCard}}).toDouble(), balance + 24.5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where dh=:dh"), {{"dh", cardBill}}), 0);
}

}  // namespace
