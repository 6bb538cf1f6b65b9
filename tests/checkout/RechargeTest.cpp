// Member card recharge: the bonus of the rules, the choice of methods, the
// checks before the question, the booking with its queue rows, failures that
// leave nothing, and the top-up receipt.
#include <QDir>

#include "checkout/CheckoutFixture.h"
#include "checkout/RechargeStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// TearDown puts the member database choice back to the local one, so a case that switches to the
// internet database does not carry that choice into the next.
class RechargeTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        // The booking stamps its movement row from this clock, so rows can be compared as text,
        // with rqs 20261212 and sj 12:30:05, and a receipt can be looked up by the same second.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 30, 5)));
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        // Mode 0 queues nothing; a case that looks at DataUpload sets its own mode before it
        // books.
        Session().SyncMode = 0;
        BindMemberDataSets(false, false);
    }
    void TearDown() override {
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        // The connection must be closed before the drop below, since PostgreSQL refuses a plain
        // drop of a database that still has a session on it.
        if (dmi && dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        if (!remoteDb.isEmpty()) testdb::DropDatabase(remoteDb);
        CheckoutTest::TearDown();
    }
    // Values in extra are written last and win over the defaults, so {{"ppid", "other"}} gives an
    // otherwise usable card of another brand. Without conn the row goes to the local database.
    void Card(const QString &kh, double je, const QVariantMap &extra = {}, TADOConnection *conn = nullptr) {
        QVariantMap c{{"kh", kh}, {"xz", S("普通会员")}, {"zt", S("正常")}, {"name", S("张三")}, {"cw", S("先生")},
                      {"jf", 0.0}, {"jffa", 1}, {"je", je}, {"hydj", S("黄金卡")}, {"drqs", "20301231"},
                      {"ppid", Session().BrandId}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        InsertInto(conn ? conn : dm->conn, QStringLiteral("hyk"), c);
    }
    // One bonus rule of this store: from czje paid upwards the bonus is zsje.
    void Rule(double czje, double zsje) {
        Insert(QStringLiteral("hykczgz"), {{"czje", czje}, {"zsje", zsje}, {"fdid", Session().StoreId}});
    }
    // The total is what the card gains, so 100 paid with a bonus of 20 makes 120. It is worked out
    // once here: a caller who later splits the payment must keep amount1 plus amount2 equal to
    // paid.
    recharge::Request Cash(const QString &card, double paid, double bonus) {
        recharge::Request r;
        r.card = card;
        r.name = S("张三");
        r.cw = S("先生");
        r.method1 = S("现金");
        r.amount1 = paid;
        r.bonus = bonus;
        r.total = paid + bonus;
        return r;
    }
    // Gives one string for each queued row in order of id, so a comparison covers the order of
    // queueing as well as the content. An empty mc leaves a trailing bar, as in "hyk|修改|8001|".
    QStringList Queue() {
        QStringList rows;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select TableName,cz,bh,mc from DataUpload order by id"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            rows << q["TableName"].AsString() + QLatin1Char('|') + q["cz"].AsString() + QLatin1Char('|') +
                        q["bh"].AsString() + QLatin1Char('|') + q["mc"].AsString();
        return rows;
    }
    // Stays empty unless a case creates a second database; TearDown drops it only when a name is
    // set.
    QString remoteDb;
};

TEST_F(RechargeTest, BonusIsThatOfTheHighestThresholdNotAbove) {
    // The rules go in unsorted, so a lookup that merely took the first or last fitting row would
    // give wrong results below.
    Rule(100, 20);
    Rule(50, 5);
    Rule(500, 150);
    // 80 reaches 50 but not 100 and gets 5; bonuses do not add up, so 100 gets 20 and not 25.
    // 499.999 counts as 500 because it is less than a fen short, while 49.99 is a whole fen short
    // of 50 and gets nothing.
    struct Case {
        double amount, bonus;
    } cases[] = {{80, 5}, {100, 20}, {50, 5}, {49.99, 0}, {0, 0}, {499, 20}, {500, 150}, {499.999, 150}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(recharge::BonusFor(c.amount), c.bonus) << c.amount;
}

TEST_F(RechargeTest, ChecksBeforeTheQuestionInOrder) {
    const QString cap = S("为保险起见，单次充值总金额不能超过一万，如果确实需要充值超过一万，请分开多次充值。");
    const QString noBonusRight = S("本次充值可赠送，但您没有充值赠送的权限，所以不能充值。");
    // The total already includes the bonus, and the cap applies to that total: exactly 10000
    // passes and one fen more is refused. The field right is what the callback answers when the
    // check asks for the bonus right.
    struct Case {
        const char *card, *total, *bonus;
        bool right;
        QString refusal;
    } cases[] = {
        {"", "100", "0", true, S("请输入会员卡号查找")},
        {"8001", "0", "0", true, S("请输入充值金额")},
        {"8001", "", "0", true, S("请输入充值金额")},
        {"8001", "10000", "0", true, QString()},
        {"8001", "10000.01", "0", true, cap},
        {"8001", "10000.001", "0", true, QString()},  // less than a fen over
        {"8001", "120", "20", false, noBonusRight},
        {"8001", "120", "20", true, QString()},
        {"8001", "40", "0", false, QString()},  // no bonus needs no bonus right
    };
    for (const Case &c : cases) {
        bool asked = false;
        const QString got = recharge::CheckBeforeQuestion(S(c.card), S(c.total), S(c.bonus), [&] {
            asked = true;
            return c.right;
        });
        EXPECT_EQ(got, c.refusal) << c.card << " " << c.total << " " << c.bonus;
        // The right may be asked for only when there is a bonus, because in the window that
        // question can bring up a message box of its own.
        if (QString::fromUtf8(c.bonus) == QStringLiteral("0")) {
            EXPECT_FALSE(asked);
        }
    }
}

TEST_F(RechargeTest, AThirdMethodReplacesTheLaterOneAndALoneMethodStays) {
    // The position in this list, not the slot a method sits in, decides which of two chosen
    // methods counts as the later one.
    const QStringList order{S("现金"), S("微信"), S("支付宝"), S("银联卡")};
    using M = recharge::Methods;
    // In the third case 微信 sits in the first slot but stands after 现金 in the order, so 支付宝 takes
    // the first slot and 现金 keeps the second. Dropping the first of two methods leaves its slot
    // empty and does not move the second one up. An empty click changes nothing.
    struct Case {
        M before;
        const char *click;
        M after;
    } cases[] = {
        {{S("现金"), ""}, "微信", {S("现金"), S("微信")}},
        {{S("现金"), S("微信")}, "支付宝", {S("现金"), S("支付宝")}},   // 微信 stands later than 现金
        {{S("微信"), S("现金")}, "支付宝", {S("支付宝"), S("现金")}},
        {{S("现金"), ""}, "现金", {S("现金"), ""}},                     // the only method stays
        {{S("现金"), S("微信")}, "现金", {"", S("微信")}},
        {{S("现金"), S("微信")}, "微信", {S("现金"), ""}},
        {{S("现金"), ""}, "", {S("现金"), ""}},
    };
    for (const Case &c : cases) {
        const M got = recharge::Choose(c.before, S(c.click), order);
        EXPECT_EQ(got.first, c.after.first) << c.click;
        EXPECT_EQ(got.second, c.after.second) << c.click;
    }
}

TEST_F(RechargeTest, BookingCreditsTheCardWritesTheMovementAndQueuesByMode) {
    Session().SyncMode = 2;
    Card(QStringLiteral("8001"), 50);
    recharge::Request r = Cash(QStringLiteral("8001"), 80, 5);
    // The 80 paid is split into 30 and 50, so the total of 85 made by Cash still holds: 50 + 85 =
    // 135.
    r.method2 = S("微信");
    r.amount1 = 30;
    r.amount2 = 50;
    const recharge::Booked b = recharge::Book(r);
    EXPECT_DOUBLE_EQ(b.before, 50);
    EXPECT_DOUBLE_EQ(b.after, 135);
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8001'")).toDouble(), 135);
    // The cast to float drops trailing zeros, so amounts read 50 and not 50.00. The card gains 85,
    // the legs add up to 80, and the bonus of 5 stands apart in zsm. A null in any column would
    // make the whole text null.
    EXPECT_EQ(Scalar(QStringLiteral("select xz||'|'||rqs||'|'||to_char(sj,'YYYY-MM-DD HH24:MI:SS')||'|'||name||cw||'|'||"
                                    "czkqe::float||'|'||czkye::float||'|'||czkxf::float||'|'||zfs1||zfm1::float||'|'||"
                                    "zfs2||zfm2::float||'|'||zsm::float||'|'||pcname from hykjl")),
              S("充值|20261212|2026-12-12 12:30:05|张三先生|50|135|85|现金30|微信50|5|POS1"));
    // The new movement is queued before the changed card, and only the movement carries its date
    // in mc.
    EXPECT_EQ(Queue(), (QStringList{S("hykjl|添加|8001|20261212"), S("hyk|修改|8001|")}));

    // mode 0 queues nothing
    Exec(QStringLiteral("delete from DataUpload"));
    Session().SyncMode = 0;
    recharge::Book(Cash(QStringLiteral("8001"), 10, 0));
    EXPECT_TRUE(Queue().isEmpty());
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8001'")).toDouble(), 145);
    // With one method the second leg must hold an empty text and zeros rather than nulls,
    // otherwise the joined text would be null and not "|0|0".
    EXPECT_EQ(Scalar(QStringLiteral("select zfs2||'|'||zfm2::float||'|'||zsm::float from hykjl where czkxf=10")),
              QStringLiteral("|0|0"));
}

TEST_F(RechargeTest, ACardGoneOrOfAnotherBrandOrAFailingWriteLeavesNothing) {
    // With mode 0 the queue would be empty in any case, and the check for an empty queue at the
    // end would show nothing.
    Session().SyncMode = 1;
    // This card exists but belongs to another brand, and booking treats it just like 9999, which
    // does not exist at all.
    Card(QStringLiteral("8002"), 50, {{"ppid", QStringLiteral("other")}});
    Card(QStringLiteral("8003"), 50);
    for (const char *kh : {"8002", "9999"})
        EXPECT_THROW(recharge::Book(Cash(QString::fromLatin1(kh), 100, 0)), memberdb::CardNotChanged) << kh;

    // a failure between the balance and the movement row rolls both back
    Exec(QStringLiteral("create function no_rows() returns trigger language plpgsql as "
                        "$$ begin raise exception 'disk full'; end $$"));
    // The trigger refuses each insert into hykjl, while updates of hyk still go through.
    Exec(QStringLiteral("create trigger no_hykjl before insert on hykjl for each row execute function no_rows()"));
    EXPECT_THROW(recharge::Book(Cash(QStringLiteral("8003"), 100, 20)), EDatabaseError);

    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8002'")).toDouble(), 50);
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8003'")).toDouble(), 50);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykjl")), 0);
    EXPECT_TRUE(Queue().isEmpty());
    // Only the start of the message is compared; the reason passed in appears between the angle
    // brackets.
    EXPECT_TRUE(recharge::ErrorText(QStringLiteral("x")).startsWith(S("充值时发生错误！请尝试重新操作...\r\n错误原因:<x>\r\n")));
}

TEST_F(RechargeTest, TwoTillsRechargingOneCardAreBothCredited) {
    Card(QStringLiteral("8004"), 50);
    // the window showed 50; another till credits 30 before this one books
    TADOConnection *till2 = SecondConnection();
    TADOQuery other(till2);
    other.SetSQL(QStringLiteral("update hyk set je=je+30 where kh='8004'"));
    other.ExecSQL();
    // The request carries no balance, so the booking has to start from the stored one: 50 + 30 =
    // 80 before and 180 after. Working from the 50 shown earlier would end at 150 and lose the
    // other till's credit.
    const recharge::Booked b = recharge::Book(Cash(QStringLiteral("8004"), 100, 0));
    EXPECT_DOUBLE_EQ(b.before, 80);
    EXPECT_DOUBLE_EQ(b.after, 180);
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8004'")).toDouble(), 180);
}

TEST_F(RechargeTest, CardsOnTheInternetDatabaseAreCreditedThereAndTheMovementStaysLocal) {
    remoteDb = testdb::CreateDatabase();
    // The internet connection must point at the new database and be open before the member data
    // sets are bound to it and the card is inserted.
    dmi->connOS->ConnectionString = testdb::ConnectionString(remoteDb);
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
    Card(QStringLiteral("8005"), 50, {}, dmi->connOS);
    Card(QStringLiteral("8005"), 7);  // the local copy is not touched
    // The internet card goes from 50 to 170, paid amount and bonus together. The different local
    // balance of 7 shows at once if the wrong copy is read or changed.
    recharge::Book(Cash(QStringLiteral("8005"), 100, 20));
    TADOQuery q(dmi->connOS);
    q.SetSQL(QStringLiteral("select je from hyk where kh='8005'"));
    q.Open();
    EXPECT_DOUBLE_EQ(q["je"].AsFloat(), 170);
    EXPECT_EQ(Scalar(QStringLiteral("select je from hyk where kh='8005'")).toDouble(), 7);
    EXPECT_EQ(Scalar(QStringLiteral("select czkqe::float||'>'||czkye::float from hykjl")), QStringLiteral("50>170"));

    // the local part failing gives the internet balance back
    Exec(QStringLiteral("create function no_rows() returns trigger language plpgsql as "
                        "$$ begin raise exception 'disk full'; end $$"));
    Exec(QStringLiteral("create trigger no_hykjl before insert on hykjl for each row execute function no_rows()"));
    // Balance and movement lie in two databases here, so rolling back the local one alone would
    // leave the card at 270 with no movement row.
    EXPECT_THROW(recharge::Book(Cash(QStringLiteral("8005"), 100, 0)), EDatabaseError);
    q.Open();
    EXPECT_DOUBLE_EQ(q["je"].AsFloat(), 170);
}

// ---------------------------------------------------------------- receipt

TEST_F(RechargeTest, TopUpReceiptLinesFollowTheMovementRow) {
    // The card is not reset between the cases, so the first goes from 50 to 170 and the second
    // from 170 to 250. The expected balances are therefore taken from what Book returned.
    Card(QStringLiteral("8006"), 50);
    Session().UserName = S("李四");
    const QString sj = QStringLiteral("2026-12-12 12:30:05");
    struct Case {
        const char *name;
        recharge::Request r;
        QStringList legs;
    };
    recharge::Request one = Cash(QStringLiteral("8006"), 100, 20);
    recharge::Request two = Cash(QStringLiteral("8006"), 80, 0);
    two.amount1 = 30.5;
    two.method2 = S("微信");
    two.amount2 = 49.5;
    const Case cases[] = {
        {"one leg with bonus", one, {S("现金:100元"), S("充值赠送金额:20元")}},
        {"two legs, no bonus", two, {S("现金:30.5元"), S("微信:49.5元")}},
    };
    for (const Case &c : cases) {
        // The clock stands still, so both bookings have the same time and till, which is what the
        // receipt is looked up by. Without the delete two rows would match.
        Exec(QStringLiteral("delete from hykjl"));
        const recharge::Booked b = recharge::Book(c.r);
        const printing::PrintDoc doc = prn->BuildTopUpReceipt(sj, QStringLiteral("POS1"));
        QStringList expected{S("   会员充值"), S("充值日期：20261212"), S("会员卡：8006"), S("会员：张三先生"),
                             S("充值金额：") + FloatToStr(c.r.total), S("充值前余额：") + FloatToStr(b.before),
                             S("充值后余额：") + FloatToStr(b.after), S("支付方式：")};
        expected << c.legs << S("操作人：李四") << S("时间：") + sj << printing::SeparatorText();
        EXPECT_EQ(doc.Texts(), expected) << c.name;
        ASSERT_GE(doc.Count(), 5);
        EXPECT_EQ(doc[0].size, 18);
        for (int i = 1; i < doc.Count(); ++i) {
            EXPECT_EQ(doc[i].size, 10) << i;
            EXPECT_EQ(doc[i].bold, i == 4) << c.name << " line " << i;  // only the amount is bold
        }
    }
    // Time and till must both match: an empty till name, a time one second off or another till
    // gives an empty document, not an error.
    EXPECT_TRUE(prn->BuildTopUpReceipt(sj, QString()).IsEmpty());
    EXPECT_TRUE(prn->BuildTopUpReceipt(QStringLiteral("2026-12-12 12:30:06"), QStringLiteral("POS1")).IsEmpty());
    EXPECT_TRUE(prn->BuildTopUpReceipt(sj, QStringLiteral("POS2")).IsEmpty());
}

TEST_F(RechargeTest, TopUpReceiptGoesToTheReceiptPrinter) {
    Card(QStringLiteral("8007"), 0);
    recharge::Book(Cash(QStringLiteral("8007"), 100, 0));
    EXPECT_TRUE(static_cast<bool>(prn->PrintTopUpReceipt(QStringLiteral("2026-12-12 12:30:05"), QStringLiteral("POS1"))));
    const QByteArray bytes = PrinterBytes();
    // The printer gets its text in GBK, so the search has to be for GBK bytes; the UTF-8 form
    // would not be found. Without a bonus its line is left out altogether.
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("充值金额：100"))));
    EXPECT_FALSE(bytes.contains(gbk::Encode(S("充值赠送金额"))));
}
