// Member administration rules without windows: card editor checks and save,
// levels, bonus rules, the points exchange and the full-reduction tiers.
#include "backoffice/MemberAdminStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"

namespace {
// Decodes a UTF-8 literal, so Chinese text in the expectations compares by character with what the
// store and the database return.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// Each test starts on the local member database and may switch to a second, remote one. TearDown
// puts the session choice and the data set bindings back, because both are shared state that
// outlives a single test.
class MemberAdminTest : public DbTest {
protected:
    // The base class must run first, since the bindings and session fields set here need its data
    // modules. The clock is pinned to 2026-12-12 09:15:00, which the exchange test later finds in
    // its row as 20261212 and 09:15:00.
    void SetUp() override {
        DbTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 15, 0)));
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().SyncMode = 0;
        BindMemberDataSets(false, false);
    }
    // The remote connection is closed before its database is dropped, because PostgreSQL refuses
    // to drop a database that still has a session. The base teardown comes last, as the steps
    // before it still use the data modules.
    void TearDown() override {
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        if (dmi && dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        if (!remoteDb.isEmpty()) testdb::DropDatabase(remoteDb);
        DbTest::TearDown();
    }
    // Adds a card with 150 points at level 黄金卡 under the session's brand. Entries in extra replace
    // a default of the same key or add a column; without conn the card goes to the local database.
    void Card(const QString &kh, const QVariantMap &extra = {}, TADOConnection *conn = nullptr) {
        QVariantMap c{{"kh", kh}, {"zt", S("正常")}, {"name", S("王五")}, {"cw", S("女士")}, {"jf", 150.0},
                      {"jffa", 1}, {"je", 0.0}, {"hydj", S("黄金卡")}, {"ppid", Session().BrandId}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        InsertInto(conn ? conn : dm->conn, QStringLiteral("hyk"), c);
    }
    // Creates an empty second database and makes it the member database for the rest of the test.
    // The name is stored in remoteDb before the connection is opened, so TearDown still drops the
    // database if opening fails.
    TADOConnection *UseInternetDatabase() {
        remoteDb = testdb::CreateDatabase();
        dmi->connOS->ConnectionString = testdb::ConnectionString(remoteDb);
        dmi->connOS->Open();
        // Binding and session choice are changed together, after the connection is open. From here
        // on the card lookups answer from the remote database, while dm->conn stays local.
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
        return dmi->connOS;
    }
    // Returns the first column of the first row, trimmed. No row and an empty value both come back
    // as an empty string, so a test that must tell them apart has to count rows.
    QString RemoteScalar(const QString &sql) {
        TADOQuery q(dmi->connOS);
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
    }
    // Reads the upload queue in the order it was written, so comparing lists also checks the order
    // of the rows. An empty mc leaves a trailing bar, as in "hyk|添加|8101|".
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
    // Empty as long as the test has created no second database; TearDown drops one only when this
    // is set.
    QString remoteDb;
};

// ---------------------------------------------------------------- cards

TEST_F(MemberAdminTest, CardChecksInTheirOrder) {
    using memberadmin::CardForm;
    // The form values are number, name, level, password and confirmation, in that order. Each
    // refused row breaks one rule only, and a name of a single blank counts as missing.
    struct Case {
        CardForm f;
        const char *oldPassword;
        QString message;
    } cases[] = {
        {{"", S("王五"), S("黄金卡"), "", ""}, "", S("必须填写会员卡号。")},
        {{"8001", " ", S("黄金卡"), "", ""}, "", S("必须填写会员姓名。")},
        {{"8001", S("王五"), "", "", ""}, "", S("必须选择会员等级。")},
        {{"8001", S("王五"), S("黄金卡"), "", ""}, "", QString()},         // no password at all
        {{"8001", S("王五"), S("黄金卡"), "abc1", ""}, "", S("两次输入的密码不一致。")},
        {{"8001", S("王五"), S("黄金卡"), "abc1", "abc1"}, "", QString()},
        {{"8001", S("王五"), S("黄金卡"), "abc1", ""}, "abc1", QString()},  // unchanged needs no confirmation
        {{"8001", S("王五"), S("黄金卡"), "", ""}, "abc1", QString()},      // cleared with an empty confirmation
        {{"8001", S("王五"), S("黄金卡"), "", "abc1"}, "abc1", S("两次输入的密码不一致。")},
    };
    // An empty message means the card is accepted. The password rule depends on the old password:
    // "abc1" without confirmation is refused for a new card but accepted when "abc1" was already
    // stored.
    for (const Case &c : cases)
        EXPECT_EQ(memberadmin::CheckCard(c.f, QString::fromLatin1(c.oldPassword)).message, c.message)
            << c.f.kh.toStdString() << "/" << c.f.password.toStdString() << "/" << c.oldPassword;
}

// The same call changes its answer with the chosen database: 8001 exists locally, but is unknown
// once the internet database is selected. There 8003 does not count either, because it belongs to
// another brand.
TEST_F(MemberAdminTest, DuplicateCardsAreLookedUpWithinTheBrandOnTheInternetDatabase) {
    Card(QStringLiteral("8001"));
    EXPECT_TRUE(memberadmin::CardExists(QStringLiteral("8001")));
    EXPECT_FALSE(memberadmin::CardExists(QStringLiteral("8002")));
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("8003"), {{"ppid", QStringLiteral("other")}}, remote);
    Card(QStringLiteral("8004"), {}, remote);
    EXPECT_FALSE(memberadmin::CardExists(QStringLiteral("8001")));
    EXPECT_FALSE(memberadmin::CardExists(QStringLiteral("8003")));
    EXPECT_TRUE(memberadmin::CardExists(QStringLiteral("8004")));
}

// Runs a new card and then a change of its number through each mode. Modes 1 and 3 queue rows and
// modes 0 and 2 queue none, but the local tables must end up the same in all four.
TEST_F(MemberAdminTest, SavingACardQueuesByModeAndARenumberingCarriesLinesAndBills) {
    TADOQuery *ds = dmsz->memberCards;
    struct Case {
        unsigned mode;
        QStringList newCard, renumbered;
    } cases[] = {
        {0, {}, {}},
        {2, {}, {}},
        {1, {S("hyk|添加|8101|")}, {S("hyk|删除|8101|"), S("hyk|修改|8102|")}},
        {3, {S("hyk|添加|8101|")}, {S("hyk|删除|8101|"), S("hyk|修改|8102|")}},
    };
    // All passes share one database, so the tables are emptied first. The checks below read hyk,
    // cp, yy and hykjl without a where clause and rely on there being a single row in each.
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from hyk"));
        Exec(QStringLiteral("delete from DataUpload"));
        Exec(QStringLiteral("delete from cp"));
        Exec(QStringLiteral("delete from yy"));
        Exec(QStringLiteral("delete from hykjl"));
        Session().SyncMode = c.mode;
        // A condition that is never true opens the data set with the columns of hyk but no rows,
        // which is enough to append a card.
        ds->SetSQL(QStringLiteral("select * from hyk where 1=0"));
        ds->Open();
        ds->Append();
        ds->FieldByName(QStringLiteral("kh")).SetAsString(QStringLiteral("8101"));
        ds->FieldByName(QStringLiteral("name")).SetAsString(S("王五"));
        ds->FieldByName(QStringLiteral("ppid")).SetAsString(Session().BrandId);
        // An empty old number marks the card as new, so the queue gets one 添加 row and no deletion.
        memberadmin::SaveCard(ds, QString());
        EXPECT_EQ(Queue(), c.newCard) << c.mode;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk where kh='8101'")), 1);

        Insert(QStringLiteral("cp"), {{"id", QStringLiteral("L1")}, {"sx", QStringLiteral("1")}, {"hyk", QStringLiteral("8101")}});
        Insert(QStringLiteral("yy"), {{"dh", QStringLiteral("D1")}, {"hyk", QStringLiteral("8101")}});
        Insert(QStringLiteral("hykjl"), {{"kh", QStringLiteral("8101")}, {"xz", S("充值")}});
        // Removes the row queued for the new card, so that the next comparison sees only what the
        // renumbering queues.
        Exec(QStringLiteral("delete from DataUpload"));
        ds->SetSQL(QStringLiteral("select * from hyk where kh='8101'"));
        ds->Open();
        ds->Edit();
        ds->FieldByName(QStringLiteral("kh")).SetAsString(QStringLiteral("8102"));
        // The data set already holds 8102, so the old number has to be passed separately. It is
        // needed to find the lines and bills to carry over and to queue the deletion of 8101 ahead
        // of the change to 8102.
        memberadmin::SaveCard(ds, QStringLiteral("8101"));
        EXPECT_EQ(Queue(), c.renumbered) << c.mode;
        EXPECT_EQ(Scalar(QStringLiteral("select kh from hyk")), QStringLiteral("8102"));
        EXPECT_EQ(Scalar(QStringLiteral("select hyk from cp")), QStringLiteral("8102"));
        EXPECT_EQ(Scalar(QStringLiteral("select hyk from yy")), QStringLiteral("8102"));
        // The recharge record keeps the number it was written under, unlike cp and yy, which
        // follow the card to 8102.
        EXPECT_EQ(Scalar(QStringLiteral("select kh from hykjl")), QStringLiteral("8101"));
    }
}

// The new number clashes with a card that already exists, so posting the card fails. Nothing that
// belongs to the renumbering may remain: the line still points to 8201 and no row is queued,
// although mode 1 would queue one.
TEST_F(MemberAdminTest, ARefusedCardLeavesLinesBillsAndQueueAlone) {
    Session().SyncMode = 1;
    Card(QStringLiteral("8201"));
    Card(QStringLiteral("8202"));
    Insert(QStringLiteral("cp"), {{"id", QStringLiteral("L1")}, {"sx", QStringLiteral("1")}, {"hyk", QStringLiteral("8201")}});
    TADOQuery *ds = dmsz->memberCards;
    ds->SetSQL(QStringLiteral("select * from hyk where kh='8201'"));
    ds->Open();
    ds->Edit();
    ds->FieldByName(QStringLiteral("kh")).SetAsString(QStringLiteral("8202"));  // taken meanwhile
    EXPECT_ANY_THROW(memberadmin::SaveCard(ds, QStringLiteral("8201")));
    // The data set stays in edit state after the failure, so the entered values are kept and can
    // be corrected and saved again.
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(Scalar(QStringLiteral("select hyk from cp")), QStringLiteral("8201"));
    EXPECT_TRUE(Queue().isEmpty());
    // Gives up the pending edit, because memberCards is shared and should not be left editing when
    // the test ends.
    ds->Cancel();
}

// ---------------------------------------------------------------- levels

TEST_F(MemberAdminTest, LevelChecks) {
    // The limit of 10 is inclusive: "10" passes, while "10.01" is already refused. Rates with
    // decimals such as "8.85" are accepted.
    struct Case {
        const char *name, *rate;
        QString message;
    } cases[] = {
        {"", "9", S("必须填写会员卡等级。")},
        {"银卡", "", S("必须填写该会员卡等级的折扣率。")},
        {"银卡", "10", QString()},
        {"银卡", "10.5", S("折扣率不能大于10折。")},
        {"银卡", "10.01", S("折扣率不能大于10折。")},
        {"银卡", "8.85", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memberadmin::CheckLevel(S(c.name), S(c.rate)).message, c.message) << c.name << " " << c.rate;
    // 黄金卡 is not inserted by this test or its fixture; it is part of the data the base test
    // database starts with.
    EXPECT_TRUE(memberadmin::LevelExists(dm->conn, S("黄金卡")));
    EXPECT_FALSE(memberadmin::LevelExists(dm->conn, S("银卡")));
}

// The two databases follow different rules. Locally each card with the old level is changed
// whatever its brand, while on the internet database only the cards of the session's brand are.
TEST_F(MemberAdminTest, RenamingALevelCarriesEveryLocalCardAndTheInternetCardsOfTheBrand) {
    Card(QStringLiteral("8301"));
    Card(QStringLiteral("8302"), {{"ppid", QStringLiteral("other")}});
    Card(QStringLiteral("8303"), {{"hydj", S("钻石卡")}});
    // The new name comes first and the old one second. Two of the three cards held 黄金卡, so two now
    // hold 金卡, and the 钻石卡 card is untouched.
    memberadmin::RenameLevelCards(S("金卡"), S("黄金卡"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk where hydj=:h"), {{"h", S("金卡")}}), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select hydj from hyk where kh='8303'")), S("钻石卡"));

    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("8401"), {{"hydj", S("金卡")}}, remote);
    Card(QStringLiteral("8402"), {{"hydj", S("金卡")}, {"ppid", QStringLiteral("other")}}, remote);
    // With the internet database selected one call writes to both sides: 8401 changes remotely,
    // 8402 of the other brand does not, and the two local cards move on from 金卡 to 白金卡.
    memberadmin::RenameLevelCards(S("白金卡"), S("金卡"));
    EXPECT_EQ(RemoteScalar(QStringLiteral("select hydj from hyk where kh='8401'")), S("白金卡"));
    EXPECT_EQ(RemoteScalar(QStringLiteral("select hydj from hyk where kh='8402'")), S("金卡"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk where hydj=:h"), {{"h", S("白金卡")}}), 2);
}

// The local and the remote cards are both consulted. A remote 钻石卡 card of another brand does not
// block the level, and adding one of the session's brand turns the answer to true.
TEST_F(MemberAdminTest, ALevelIsInUseByLocalCardsOrByTheInternetCardsOfTheBrand) {
    Card(QStringLiteral("8501"));
    EXPECT_TRUE(memberadmin::LevelInUse(S("黄金卡")));
    EXPECT_FALSE(memberadmin::LevelInUse(S("钻石卡")));
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("8502"), {{"hydj", S("钻石卡")}, {"ppid", QStringLiteral("other")}}, remote);
    EXPECT_FALSE(memberadmin::LevelInUse(S("钻石卡")));
    Card(QStringLiteral("8503"), {{"hydj", S("钻石卡")}}, remote);
    EXPECT_TRUE(memberadmin::LevelInUse(S("钻石卡")));
}

// ---------------------------------------------------------------- bonus rules

TEST_F(MemberAdminTest, BonusRuleChecksDuplicatesAndQueueRows) {
    struct Case {
        const char *threshold, *bonus;
        QString message;
    } cases[] = {
        {"", "20", S("必须填写充值金额。")},
        {"0", "20", S("充值金额必须大于零。")},
        {"100", "", S("必须填写赠送金额。")},
        {"100", "0", S("赠送金额必须大于零。")},
        {"100", "20", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memberadmin::CheckRule(S(c.threshold), S(c.bonus)).message, c.message) << c.threshold << " " << c.bonus;

    Insert(QStringLiteral("hykczgz"), {{"czje", 100}, {"zsje", 20}});
    // The threshold is compared as a number and not as text, so "100.00" finds the rule stored as
    // 100 while "100.01" does not.
    EXPECT_TRUE(memberadmin::RuleExists(QStringLiteral("100.00")));
    EXPECT_FALSE(memberadmin::RuleExists(QStringLiteral("100.01")));

    // Modes 0 and 2 must leave the queue empty even though the threshold changes from 100 to 200.
    for (unsigned mode : {0u, 2u}) {
        Session().SyncMode = mode;
        memberadmin::QueueRuleSave(dm->conn, QStringLiteral("100"), QStringLiteral("200"));
        EXPECT_TRUE(Queue().isEmpty()) << mode;
    }
    Session().SyncMode = 3;
    // The arguments are the old threshold and the new one. 100 to 200 queues a deletion and an
    // addition, 300 to 300 only an addition, and an empty old value, meaning a new rule, only an
    // addition.
    memberadmin::QueueRuleSave(dm->conn, QStringLiteral("100"), QStringLiteral("200"));
    memberadmin::QueueRuleSave(dm->conn, QStringLiteral("300"), QStringLiteral("300"));
    memberadmin::QueueRuleSave(dm->conn, QString(), QStringLiteral("400"));
    EXPECT_EQ(Queue(), (QStringList{S("hykczgz|删除|100|"), S("hykczgz|添加|200|"), S("hykczgz|添加|300|"),
                                    S("hykczgz|添加|400|")}));
}

// ---------------------------------------------------------------- points exchange

TEST_F(MemberAdminTest, ExchangeTakesPointsWhenTheCardStillHoldsThem) {
    // Mode 2 queues nothing when a card is saved, yet an exchange queues both its own row and the
    // changed card in this mode.
    Session().SyncMode = 2;
    Card(QStringLiteral("8601"));
    // Takes exactly what the card holds: 150 of 150 is allowed and leaves 0.
    const memberadmin::Exchanged r = memberadmin::ExchangePoints({QStringLiteral("8601"), S("雨伞一把"), 150});
    EXPECT_DOUBLE_EQ(r.before, 150);
    EXPECT_DOUBLE_EQ(r.after, 0);
    EXPECT_EQ(Scalar(QStringLiteral("select jf from hyk where kh='8601'")).toDouble(), 0);
    // Joins the whole exchange row into one string. The three numbers are the points before, after
    // and taken, 150, 0 and 150, and the date and time come from the pinned clock.
    EXPECT_EQ(Scalar(QStringLiteral("select xz||'|'||rqs||'|'||to_char(sj,'HH24:MI:SS')||'|'||qjf||'|'||yjf||'|'||djf||'|'||"
                                    "dhsp||'|'||pcname from jfdhjl")),
              S("自由兑换|20261212|09:15:00|150|0|150|雨伞一把|POS1"));
    EXPECT_EQ(Queue(), (QStringList{S("jfdhjl|添加|8601|20261212"), S("hyk|修改|8601|")}));

    // nothing left: 151 is refused with the card's fresh points, nothing written
    Exec(QStringLiteral("update hyk set jf=150 where kh='8601'"));
    try {
        memberadmin::ExchangePoints({QStringLiteral("8601"), S("雨伞一把"), 151});
        // Without this line a missing refusal would go unnoticed, since the catch block with the
        // checks would simply not run.
        FAIL() << "no refusal";
    } catch (const memberadmin::NotEnoughPoints &e) {
        EXPECT_DOUBLE_EQ(e.points, 150);
    }
    // Still one row and two queue entries, both from the first exchange, so the refused one wrote
    // nothing.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from jfdhjl")), 1);
    EXPECT_EQ(Queue().size(), 2);

    // "0" points pass and write a row of 0
    memberadmin::ExchangePoints({QStringLiteral("8601"), S("贴纸"), 0});
    EXPECT_EQ(Scalar(QStringLiteral("select djf from jfdhjl where dhsp=:d"), {{"d", S("贴纸")}}), QStringLiteral("0"));
    EXPECT_EQ(memberadmin::NotEnoughText(QStringLiteral("150")), S("顾客积分只有150分，不够兑换。"));
}

TEST_F(MemberAdminTest, ExchangeReadsPointsFreshAndTreatsEmptyPointsAsNone) {
    // A null value replaces the default of 150 points. Such a card counts as holding 0, so taking
    // 1 is refused and taking 0 goes through.
    Card(QStringLiteral("8701"), {{"jf", QVariant()}});
    Card(QStringLiteral("8702"), {{"ppid", QStringLiteral("other")}});
    Card(QStringLiteral("8703"));
    try {
        memberadmin::ExchangePoints({QStringLiteral("8701"), S("杯子"), 1});
        FAIL();
    } catch (const memberadmin::NotEnoughPoints &e) {
        EXPECT_DOUBLE_EQ(e.points, 0);
    }
    // The card holds 150 points, so the refusal is about its brand. It is reported by a different
    // exception from the one for too few points, even on the local database.
    EXPECT_THROW(memberadmin::ExchangePoints({QStringLiteral("8702"), S("杯子"), 1}), memberdb::CardNotChanged);
    memberadmin::ExchangePoints({QStringLiteral("8701"), S("贴纸"), 0});  // empty counts as 0

    // the window showed 150; a checkout on another till takes 100 away meanwhile
    TADOConnection *till2 = SecondConnection();
    TADOQuery other(till2);
    other.SetSQL(QStringLiteral("update hyk set jf=jf-100 where kh='8703'"));
    other.ExecSQL();
    try {
        memberadmin::ExchangePoints({QStringLiteral("8703"), S("杯子"), 120});
        FAIL();
    } catch (const memberadmin::NotEnoughPoints &e) {
        // 150 less the 100 taken by the other till leaves 50, so 120 is refused with the balance
        // as it is now and not the 150 seen earlier.
        EXPECT_DOUBLE_EQ(e.points, 50);
    }
    // and one that earns points meanwhile is counted from what it holds then
    other.SetSQL(QStringLiteral("update hyk set jf=jf+30 where kh='8703'"));
    other.ExecSQL();
    const memberadmin::Exchanged r = memberadmin::ExchangePoints({QStringLiteral("8703"), S("杯子"), 60});
    // 50 plus the 30 earned gives 80 before, and taking 60 leaves 20. The exchange row must record
    // the same pair.
    EXPECT_DOUBLE_EQ(r.before, 80);
    EXPECT_DOUBLE_EQ(r.after, 20);
    EXPECT_EQ(Scalar(QStringLiteral("select qjf||'>'||yjf from jfdhjl where kh='8703'")), QStringLiteral("80>20"));
}

TEST_F(MemberAdminTest, AFailingExchangeRowLeavesThePoints) {
    Session().SyncMode = 1;
    Card(QStringLiteral("8801"));
    // The trigger makes each insert into jfdhjl fail, so the exchange breaks at its own row while
    // the card itself could still be changed.
    Exec(QStringLiteral("create function no_rows() returns trigger language plpgsql as "
                        "$$ begin raise exception 'disk full'; end $$"));
    Exec(QStringLiteral("create trigger no_jfdhjl before insert on jfdhjl for each row execute function no_rows()"));
    EXPECT_THROW(memberadmin::ExchangePoints({QStringLiteral("8801"), S("杯子"), 50}), EDatabaseError);
    // 150 and not 100: the deduction must not outlive the failed row, and the queue must not
    // announce a change that did not happen.
    EXPECT_EQ(Scalar(QStringLiteral("select jf from hyk where kh='8801'")).toDouble(), 150);
    EXPECT_TRUE(Queue().isEmpty());
}

// On the brand's internet database the exchange goes through its card
// function under a number of its own and is written down there; when the
// exchange's row fails here, that number gives the points back.
TEST_F(MemberAdminTest, OnTheBrandsDatabaseTheExchangeIsWrittenDownThere) {
    // UseInternetDatabase() is not used here, because this test needs a database created with the
    // flag set and with the tables added before the data sets are bound.
    remoteDb = testdb::CreateDatabase(true);
    dmi->connOS->ConnectionString = testdb::ConnectionString(remoteDb);
    dmi->connOS->Open();
    inetdb::CreateTables(dmi->connOS);
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
    // Stops the test at once if the card functions are not there, since the checks below read the
    // records they write.
    ASSERT_TRUE(memberdb::CardFunctions(dmi->connOS));
    Card(QStringLiteral("8901"), {{"fdid", Session().StoreId}}, dmi->connOS);
    const memberadmin::Exchanged r = memberadmin::ExchangePoints({QStringLiteral("8901"), S("雨伞一把"), 100});
    EXPECT_DOUBLE_EQ(r.after, 50);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select jf from hyk where kh='8901'")), QStringLiteral("50"));
    // The move holds the points as a negative number, with the store and the till that took them.
    // Its number dh is checked only for its length of 36.
    EXPECT_EQ(RemoteScalar(QStringLiteral("select xz||'|'||lx||'|'||jf||'|'||fdid||'|'||pcname||'|'||(length(dh)=36) "
                                          "from quilla_card_move")),
              S("兑换|兑换|-100|") + Session().StoreId + S("|POS1|true"));

    // This trigger is created in the local database while the points are taken in the remote one.
    // One local rollback cannot cover both, so the points have to be given back by a second call.
    Exec(QStringLiteral("create function no_rows() returns trigger language plpgsql as "
                        "$$ begin raise exception 'disk full'; end $$"));
    Exec(QStringLiteral("create trigger no_jfdhjl before insert on jfdhjl for each row execute function no_rows()"));
    EXPECT_THROW(memberadmin::ExchangePoints({QStringLiteral("8901"), S("杯子"), 50}), EDatabaseError);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select jf from hyk where kh='8901'")), QStringLiteral("50"));
    // The points given back appear as a move of their own and the failed one is kept. -100, -50
    // and +50 add up to -100, which matches the balance of 50 left from 150.
    EXPECT_EQ(RemoteScalar(QStringLiteral("select string_agg(xz||jf, ',' order by id) from quilla_card_move")),
              S("兑换-100,兑换-50,撤销50"));
}

// ---------------------------------------------------------------- tiers

TEST_F(MemberAdminTest, NextTierIdAndRenumberingAtNinetyNine) {
    // A tier id is drawn inside a transaction, because the draw holds other tills off until the
    // transaction ends.
    auto draw = [this] {
        DbTransaction tx(dm->conn);
        const QString id = memberadmin::DrawTierId(dm->conn);
        tx.Commit();
        return id;
    };
    // Replaces all tiers and gives them the thresholds 100, 200, 300 in list order, so that a
    // renumbered tier can be recognised by its threshold. Braced lists are evaluated from left to
    // right, so n is already raised when mjje reads it.
    auto tiers = [this](const QStringList &ids) {
        Exec(QStringLiteral("delete from yxsz"));
        int n = 0;
        for (const QString &id : ids) Insert(QStringLiteral("yxsz"), {{"id", id}, {"mj", 1}, {"mje", 100 * ++n}, {"mjje", n}});
    };
    tiers({});
    EXPECT_EQ(draw(), QStringLiteral("01"));
    // The next id follows the highest one, so the gap at 03 and 04 stays and 06 is drawn.
    tiers({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05")});
    EXPECT_EQ(draw(), QStringLiteral("06"));
    // After 99 there is no two-digit id left, so the three tiers are first renumbered to 01, 02
    // and 03 in their old order and 04 is drawn.
    tiers({QStringLiteral("03"), QStringLiteral("40"), QStringLiteral("99")});
    EXPECT_EQ(draw(), QStringLiteral("04"));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id||':'||mje::int, ',' order by id) from yxsz")),
              QStringLiteral("01:100,02:200,03:300"));
}

TEST_F(MemberAdminTest, TwoTillsDrawingATierIdWaitForEachOther) {
    Exec(QStringLiteral("delete from yxsz"));
    TADOConnection *till2 = SecondConnection();
    {
        // The other till draws 01 and keeps its transaction open, so its new tier is not yet
        // visible to this till.
        DbTransaction tx2(till2);
        EXPECT_EQ(memberadmin::DrawTierId(till2), QStringLiteral("01"));
        TADOQuery ins(till2);
        ins.SetSQL(QStringLiteral("insert into yxsz (id,mj,mje,mjje) values ('01',1,100,10)"));
        ins.ExecSQL();
        // this till cannot draw while the other holds its draw open
        DbTransaction tx(dm->conn);
        // Turns an endless wait into an error after 200 ms; both connections are driven from this
        // one test, so a real wait would never end. The setting is local to the transaction and
        // must therefore follow its start.
        Exec(QStringLiteral("set local lock_timeout = '200ms'"));
        EXPECT_THROW(memberadmin::DrawTierId(dm->conn), EDatabaseError);
        tx2.Commit();
    }
    // A new transaction is needed, because PostgreSQL accepts no further work in one that has had
    // an error. The draw now sees the committed 01 and returns 02.
    DbTransaction tx(dm->conn);
    EXPECT_EQ(memberadmin::DrawTierId(dm->conn), QStringLiteral("02"));
    tx.Commit();
}

TEST_F(MemberAdminTest, TierDuplicatesAndTheSwitch) {
    Exec(QStringLiteral("delete from yxsz"));
    Insert(QStringLiteral("yxsz"), {{"id", QStringLiteral("01")}, {"mj", 0}, {"mje", 100}, {"mjje", 10}});
    EXPECT_TRUE(memberadmin::TierExists(dm->conn, QStringLiteral("100.00")));
    EXPECT_FALSE(memberadmin::TierExists(dm->conn, QStringLiteral("200")));
    // Each call flips mj, here from 0 to 1 and back to 0. The result is false when no tier has the
    // given id, as with 07.
    EXPECT_TRUE(memberadmin::SwitchTier(dm->conn, QStringLiteral("01")));
    EXPECT_EQ(Scalar(QStringLiteral("select mj from yxsz")), QStringLiteral("1"));
    EXPECT_TRUE(memberadmin::SwitchTier(dm->conn, QStringLiteral("01")));
    EXPECT_EQ(Scalar(QStringLiteral("select mj from yxsz")), QStringLiteral("0"));
    EXPECT_FALSE(memberadmin::SwitchTier(dm->conn, QStringLiteral("07")));
    EXPECT_EQ(memberadmin::TierDuplicateText(QStringLiteral("100")), S("此账单逢满100元减收的优惠方案已经存在；不能重复。"));
}
