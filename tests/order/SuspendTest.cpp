// Parking the open order (gd row, lines, notes, queue rows, one transaction)
// and taking a held bill up again.
#include <QDateTime>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderFixture.h"
#include "order/Suspend.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Whole seconds only, so the suspend time compares equal as a QDateTime and also matches the text
// 2026-12-12 12:30:15 that the SQL checks expect.
const QDateTime kNoon(QDate(2026, 12, 12), QTime(12, 30, 15));
}  // namespace

// Parks open orders and takes held bills up again on a real database, then reads the tables back
// with SQL. A test seeds lines and notes for a till, calls suspend::ParkOpenOrder, and compares
// the gd row, the qr state and gqsj stamp in cp and cpzfsm, and the rows in DataUpload. Session
// and clock are shared inputs: the till name decides whose order is parked and the clock gives the
// suspend time. Both must therefore be set before the call. Time and till name together identify
// the bill for suspend::ResumeHeldBill.
class SuspendTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        Session().ServiceMode = S("快餐模式");
        Session().ShopMode = S("餐饮模式");
        // Mode 0 keeps DataUpload empty, so tests about the queue have to switch to another mode
        // themselves.
        Session().SyncMode = 0;
        Session().UserName = S("收银员甲");
        Session().StoreId = S("900001");
        // The clock stands at this second until a test moves it. Two parks without a move in
        // between therefore ask for the same suspend time, which the tests on equal times rely on.
        qclock::SetNow(kNoon);
    }
    // Till name and clock outlive the fixture object, so both are reset here; otherwise the next
    // test would start with this one's time or till.
    void TearDown() override {
        Session().TillName = S("POS1");
        qclock::SetNow(QDateTime());
        OrderTest::TearDown();
    }
    // An open line of till `till` (its own id, so two tills may use one sx).
    void TillLine(const QString &till, const QString &sx, const QString &mc, double price, const QVariantMap &extra = {}) {
        // The extra columns are copied first, so id and pcname set below win over entries of the
        // same name. With sx 01 the ids are POS101 and POS201, which do not collide.
        QVariantMap c = extra;
        c["id"] = till + sx;
        c["pcname"] = till;
        Line(sx, sx, mc, price, c);
    }
    void Note(const QString &till, const QString &sx, const QString &zf) {
        // The note is tied to its line by sx and pcname and starts in the open state 未落单, the same
        // state an open line has. Parking must move both together.
        Exec(S("insert into cpzfsm (sx,bh,zfsx,zf,zfje,zfsl,qr,pcname,rqs) values (:sx,:sx,'01',:zf,0,1,'未落单',:p,'20261212')"),
             {{"sx", sx}, {"zf", zf}, {"p", till}});
    }
    // Counts a till's lines in one state: 未落单 is an open order, 挂起 a parked one.
    int Lines(const QString &qr, const QString &till) {
        return Count(S("select count(*) from cp where qr=:qr and pcname=:p"), {{"qr", qr}, {"p", till}});
    }
    int NotesOf(const QString &qr, const QString &till) {
        return Count(S("select count(*) from cpzfsm where qr=:qr and pcname=:p"), {{"qr", qr}, {"p", till}});
    }
    // ParkOpenOrder takes the till from the session, so the name is switched for this one call. It
    // goes back to POS1 afterwards, which makes a later resume bring the lines to POS1.
    suspend::ParkResult ParkAs(const QString &till) {
        Session().TillName = till;
        const suspend::ParkResult r = suspend::ParkOpenOrder();
        Session().TillName = S("POS1");
        return r;
    }
};

TEST_F(SuspendTest, ParkWritesTheSummaryRowAndParksLinesAndNotes) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18, {{"sl", 2.0}, {"fs", 2}, {"dh2", S("0007")}, {"hyk", S("8001")}});
    TillLine(S("POS1"), S("02"), S("可乐"), 5, {{"dh2", S("0007")}, {"hyk", S("8001")}});
    Note(S("POS1"), S("01"), S("加辣"));
    // Same sx as a line of POS1: a park that selected by sx or state without the till name would
    // take this line along.
    TillLine(S("POS2"), S("01"), S("别的机器"), 9);
    Session().MemberCardNo = S("8001");
    Session().CurrentTable = S("12");

    const suspend::ParkResult r = suspend::ParkOpenOrder();
    ASSERT_TRUE(r.Ok()) << r.error.toStdString();
    EXPECT_EQ(r.gqsj, kNoon);
    EXPECT_EQ(Count(S("select count(*) from gd")), 1);
    EXPECT_EQ(Scalar(S("select th from gd")), S("12"));
    EXPECT_EQ(Scalar(S("select to_char(gqsj,'YYYY-MM-DD HH24:MI:SS') from gd")), S("2026-12-12 12:30:15"));
    // Names are joined with the full-width semicolon; a dish with quantity 2 is still named once.
    EXPECT_EQ(Scalar(S("select spmc from gd")), S("牛肉面；可乐"));
    // Portions are added up, not lines: 2 + 1 = 3. The amount below follows the same way, 2 x 18 +
    // 5 = 41.
    EXPECT_EQ(Scalar(S("select zdxms from gd")), S("3"));
    EXPECT_EQ(Scalar(S("select zdje from gd")).toDouble(), 41);
    EXPECT_EQ(Scalar(S("select xz from gd")), S("快餐挂单"));
    EXPECT_EQ(Scalar(S("select hyk from gd")), S("8001"));
    EXPECT_EQ(Scalar(S("select rqs from gd")), S("20261212"));
    EXPECT_EQ(Scalar(S("select dh2 from gd")), S("0007"));
    EXPECT_EQ(Scalar(S("select pcname from gd")), S("POS1"));
    EXPECT_EQ(Scalar(S("select czr from gd")), S("收银员甲"));
    EXPECT_EQ(Scalar(S("select fdid from gd")), S("900001"));

    EXPECT_EQ(Lines(S("挂起"), S("POS1")), 2);
    EXPECT_EQ(NotesOf(S("挂起"), S("POS1")), 1);
    // Lines and notes must carry exactly the gqsj of the gd row, because a resume is asked for by
    // that time.
    EXPECT_EQ(Count(S("select count(*) from cp where gqsj=(select gqsj from gd)")), 2);
    EXPECT_EQ(Count(S("select count(*) from cpzfsm where gqsj=(select gqsj from gd)")), 1);
    EXPECT_EQ(Lines(S("未落单"), S("POS2")), 1) << "another till's order stays open";
    // Card and table belong to the parked order; left in the session they would pass to the next
    // customer's order.
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_EQ(Count(S("select count(*) from DataUpload")), 0) << "sync mode 0 queues nothing";
}

TEST_F(SuspendTest, NoTableIsEmptyTextAndTableServiceMarksTheKind) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
    // In SQL a NULL compared with '' is not true, so a single NULL among the three columns would
    // make this count 0.
    EXPECT_EQ(Count(S("select count(*) from gd where th='' and hyk='' and dh2=''")), 1) << "empty text, not NULL";

    Session().ServiceMode = S("中餐模式");
    // A minute later, so that the second bill has the newest gqsj and the query below picks it.
    qclock::SetNow(kNoon.addSecs(60));
    TillLine(S("POS1"), S("02"), S("宫保鸡丁"), 28);
    ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
    EXPECT_EQ(Scalar(S("select xz from gd order by gqsj desc limit 1")), S("中餐挂单"));
}

TEST_F(SuspendTest, LineNamesAreCutAtAThousandBytesOnACharacterBoundary) {
    // 50 names of 20 bytes: 50 x 20 + 49 x 2 = 1098 bytes.
    for (int i = 1; i <= 50; ++i)
        TillLine(S("POS1"), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), S("一二三四五六七八九十"), 1);
    ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
    // 45 names with their separators take 45 x 22 = 990 bytes, and five characters of the 46th
    // name fill the remaining 10.
    EXPECT_EQ(gbk::Length(Scalar(S("select spmc from gd"))), 1000);

    struct Case { QStringList names; int bytes; };
    // Second case: A and its separator take 3 bytes, 45 names with separators 990, three more
    // characters 6, together 999; a fourth character would end at 1001. Third case: 2 + 2 + 6 =
    // 10, under the limit and left whole.
    const Case cases[] = {
        {QStringList(50, S("一二三四五六七八九十")), 1000},
        {QStringList{S("A")} + QStringList(50, S("一二三四五六七八九十")), 999},  // byte 1000 is half a character
        {QStringList{S("ab"), S("牛肉面")}, 10},
    };
    for (const Case &c : cases) {
        const QString joined = suspend::JoinNames(c.names);
        EXPECT_EQ(gbk::Length(joined), c.bytes);
        // The length alone would not show a damaged last character; the result must also be a true
        // beginning of the full text.
        EXPECT_TRUE(c.names.join(S("；")).startsWith(joined));
    }
}

// Modes 1 and 3 queue one row each for cp, cpzfsm and gd; modes 0 and 2 queue none.
TEST_F(SuspendTest, SyncModesQueueNothingOrTheThreeRows) {
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        Exec(S("delete from DataUpload"));
        Session().SyncMode = mode;
        // Bills of earlier rounds stay in gd. A later minute for each mode makes max(gqsj) below
        // find the bill of this round.
        qclock::SetNow(kNoon.addSecs(mode * 60));
        // The mode serves as sx, giving ids POS10 to POS13, since the parked lines of earlier
        // rounds still occupy theirs.
        TillLine(S("POS1"), QString::number(mode), S("牛肉面"), 18);
        ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
        if (mode == 1 || mode == 3) {
            // bh stays empty in these rows, hence the closing slash; the bill is identified by mc,
            // which holds its suspend time as text.
            EXPECT_EQ(Scalar(S("select string_agg(TableName||'/'||cz||'/'||bh, ',' order by TableName) from DataUpload")),
                      S("cp/添加/,cpzfsm/添加/,gd/添加/"));
            EXPECT_EQ(Count(S("select count(*) from DataUpload where mc=(select to_char(max(gqsj),'YYYY-MM-DD HH24:MI:SS') from gd)")), 3);
        } else {
            EXPECT_EQ(Count(S("select count(*) from DataUpload")), 0);
        }
    }
}

TEST_F(SuspendTest, AFailureAfterTheSummaryRowLeavesTheOrderOpen) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    Note(S("POS1"), S("01"), S("加辣"));
    Session().MemberCardNo = S("8001");
    Exec(S("create function fail_notes() returns trigger language plpgsql as $$ begin raise exception 'notes locked'; end $$"));
    // The trigger lets the gd insert through and fails on the notes, so the summary row has
    // already been written when the error comes and has to be rolled back.
    Exec(S("create trigger fail_notes before update on cpzfsm for each row execute function fail_notes()"));

    const suspend::ParkResult r = suspend::ParkOpenOrder();
    // Failed is a different kind from SummaryFailed, and each has its own message text.
    EXPECT_EQ(r.kind, suspend::ParkResult::Failed);
    EXPECT_TRUE(r.error.contains(S("notes locked")));
    EXPECT_EQ(Count(S("select count(*) from gd")), 0);
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 1);
    EXPECT_EQ(NotesOf(S("未落单"), S("POS1")), 1);
    EXPECT_EQ(Session().MemberCardNo, S("8001")) << "the order is still on the screen";
    EXPECT_EQ(suspend::ParkErrorText(r.error), S("挂单时发生错误！请重新操作...\r\n错误原因:") + r.error);
}

TEST_F(SuspendTest, AFailedSummaryRowStopsThePark) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    Exec(S("create function fail_gd() returns trigger language plpgsql as $$ begin raise exception 'gd full'; end $$"));
    // Here the very first write fails, which is reported as SummaryFailed.
    Exec(S("create trigger fail_gd before insert on gd for each row execute function fail_gd()"));

    const suspend::ParkResult r = suspend::ParkOpenOrder();
    EXPECT_EQ(r.kind, suspend::ParkResult::SummaryFailed);
    EXPECT_EQ(suspend::SummaryErrorText(r.error), S("挂单发生错误！请重新操作...\r\n错误原因:") + r.error);
    EXPECT_TRUE(r.error.contains(S("gd full")));
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 1);
    // No line may carry a suspend time without a gd row to find it by.
    EXPECT_EQ(Count(S("select count(*) from cp where gqsj is not null")), 0);
}

TEST_F(SuspendTest, AFailingQueueRowDoesNotUndoThePark) {
    Session().SyncMode = 1;
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    // Only the cpzfsm row is refused. An error aborts a PostgreSQL transaction unless a savepoint
    // confines it, so the park survives only if the queue rows are kept apart from it, and from
    // one another: cp and gd still arrive.
    Exec(S("create function fail_queue() returns trigger language plpgsql as $$ begin "
           "if new.TableName='cpzfsm' then raise exception 'queue full'; end if; return new; end $$"));
    Exec(S("create trigger fail_queue before insert on DataUpload for each row execute function fail_queue()"));
    ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
    EXPECT_EQ(Count(S("select count(*) from gd")), 1);
    EXPECT_EQ(Scalar(S("select string_agg(TableName, ',' order by TableName) from DataUpload")), S("cp,gd"));
}

TEST_F(SuspendTest, ResumeBringsBackLinesNotesTableAndCard) {
    Session().SyncMode = 3;
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18, {{"hyk", S("8001")}});
    TillLine(S("POS1"), S("02"), S("可乐"), 5, {{"hyk", S("8001")}});
    Note(S("POS1"), S("01"), S("加辣"));
    Session().MemberCardNo = S("8001");
    Session().CurrentTable = S("A8");
    const suspend::ParkResult park = suspend::ParkOpenOrder();
    ASSERT_TRUE(park.Ok());
    // Drops the 添加 rows queued by the park, so that the check after the resume sees the 删除 rows
    // alone.
    Exec(S("delete from DataUpload"));

    const suspend::ResumeResult r = suspend::ResumeHeldBill(park.gqsj, S("POS1"));
    ASSERT_TRUE(r.resumed);
    EXPECT_EQ(r.th, S("A8"));
    // The park emptied table and card in the session, so these values can only have come back from
    // the held bill.
    EXPECT_EQ(Session().CurrentTable, S("A8"));
    EXPECT_EQ(Session().MemberCardNo, S("8001"));
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 2);
    EXPECT_EQ(NotesOf(S("未落单"), S("POS1")), 1);
    EXPECT_EQ(Count(S("select count(*) from gd")), 0);
    EXPECT_EQ(Scalar(S("select string_agg(TableName||'/'||cz||'/'||mc, ',' order by TableName) from DataUpload")),
              S("cp/删除/2026-12-12 12:30:15,cpzfsm/删除/2026-12-12 12:30:15,gd/删除/2026-12-12 12:30:15"));

    // The first resume removed the gd row. The second call finds no bill, reports that without an
    // error, and leaves the two open lines as they are.
    const suspend::ResumeResult again = suspend::ResumeHeldBill(park.gqsj, S("POS1"));
    EXPECT_FALSE(again.resumed) << "a bill is taken up once";
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 2);
}

TEST_F(SuspendTest, TwoTillsParkingInOneSecondKeepTheirOrdersApart) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    TillLine(S("POS2"), S("01"), S("炒饭"), 15);
    TillLine(S("POS2"), S("02"), S("豆浆"), 3);
    const suspend::ParkResult a = ParkAs(S("POS1"));
    const suspend::ParkResult b = ParkAs(S("POS2"));
    ASSERT_TRUE(a.Ok() && b.Ok());
    EXPECT_EQ(a.gqsj, b.gqsj) << "the same second on two tills";

    // POS1 takes up POS2's bill: only POS2's two lines come, now on POS1.
    ASSERT_TRUE(suspend::ResumeHeldBill(b.gqsj, S("POS2")).resumed);
    // The time alone would match both bills; the till name passed with it keeps POS1's own 牛肉面
    // out.
    EXPECT_EQ(Scalar(S("select string_agg(mc, ',' order by mc) from cp where qr='未落单' and pcname='POS1'")), S("炒饭,豆浆"));
    EXPECT_EQ(Lines(S("挂起"), S("POS1")), 1);
    ASSERT_TRUE(suspend::ResumeHeldBill(a.gqsj, S("POS1")).resumed);
    // Two lines from POS2's bill and one from its own: 2 + 1 = 3.
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 3);
}

// The clock does not move between the three parks. A till that already holds a bill at the current
// second goes on to the next free one, giving 12:30:15, :16 and :17; otherwise a resume by time
// and till would match several bills.
TEST_F(SuspendTest, OneTillNeverReusesASuspendTimeItHolds) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    const suspend::ParkResult first = suspend::ParkOpenOrder();
    TillLine(S("POS1"), S("02"), S("炒饭"), 15);
    const suspend::ParkResult second = suspend::ParkOpenOrder();
    TillLine(S("POS1"), S("03"), S("豆浆"), 3);
    const suspend::ParkResult third = suspend::ParkOpenOrder();
    EXPECT_EQ(first.gqsj, kNoon);
    EXPECT_EQ(second.gqsj, kNoon.addSecs(1));
    EXPECT_EQ(third.gqsj, kNoon.addSecs(2));
    ASSERT_TRUE(suspend::ResumeHeldBill(second.gqsj, S("POS1")).resumed);
    EXPECT_EQ(Scalar(S("select mc from cp where qr='未落单'")), S("炒饭"));
}

TEST_F(SuspendTest, ABillClaimedByAnotherConnectionIsNotResumed) {
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18);
    const suspend::ParkResult park = suspend::ParkOpenOrder();
    TADOConnection *other = SecondConnection();
    // The other till claims the bill inside its transaction and commits.
    other->BeginTrans();
    // Deleting the gd row is the claim. The expected count of 1 proves that the parameter matched
    // the stored time, without which the rest of the test would show nothing.
    EXPECT_EQ(other->Execute(S("delete from gd where gqsj=:g and pcname='POS1'"), {{"g", park.gqsj}}), 1);
    other->Execute(S("update cp set qr='未落单',pcname='POS2' where gqsj=:g and qr='挂起'"), {{"g", park.gqsj}});
    other->CommitTrans();

    // With the gd row gone, the resume must stop before it touches the lines, which are now open
    // on POS2.
    const suspend::ResumeResult r = suspend::ResumeHeldBill(park.gqsj, S("POS1"));
    EXPECT_FALSE(r.resumed);
    EXPECT_EQ(Lines(S("未落单"), S("POS1")), 0);
    EXPECT_EQ(Lines(S("未落单"), S("POS2")), 1);
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_EQ(suspend::TakenByOtherText(), S("该账单已被其他收银机解挂。"));
}

// Held bills travel to the internet database and back out of it one by one:
// taking one up removes that bill there, and the store's other held bills stay.
TEST_F(SuspendTest, ResumingOneHeldBillRemovesOnlyItOnTheInternetDatabase) {
    const QString inetName = testdb::CreateDatabase(true);
    TADOConnection inet(QStringLiteral("suspend.internet"));
    inet.ConnectionString = testdb::ConnectionString(inetName);
    inet.Open();
    inetdb::CreateTables(&inet);
    // A fresh engine for each run carries the queued changes from the till's database to the
    // internet one. The store id must equal the fdid of the rows counted below.
    auto replay = [&] {
        ReplayEngine e(dm->conn, &inet);
        ReplayOptions o;
        o.storeId = S("900001");
        return e.Run(o);
    };
    // The table name is put into the text with arg because SQL parameters can stand for values but
    // not for table names.
    auto onInternet = [&](const QString &table) {
        TADOQuery q(&inet);
        q.SetSQL(S("select count(*) from %1 where fdid='900001'").arg(table));
        q.Open();
        return q.Value(0, 0).toInt();
    };

    Session().SyncMode = 1;
    Exec(S("delete from DataUpload"));
    TillLine(S("POS1"), S("01"), S("牛肉面"), 18, {{"fdid", S("900001")}});
    const suspend::ParkResult first = suspend::ParkOpenOrder();
    ASSERT_TRUE(first.Ok());
    qclock::SetNow(kNoon.addSecs(60));
    TillLine(S("POS1"), S("02"), S("可乐"), 5, {{"fdid", S("900001")}});
    const suspend::ParkResult second = suspend::ParkOpenOrder();
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(replay().failures, 0);
    ASSERT_EQ(onInternet(S("gd")), 2);
    ASSERT_EQ(onInternet(S("cp")), 2);

    ASSERT_TRUE(suspend::ResumeHeldBill(second.gqsj, S("POS1")).resumed);
    const ReplayResult r = replay();
    EXPECT_EQ(r.failures, 0) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(onInternet(S("gd")), 1) << "the other held bill stays";
    EXPECT_EQ(onInternet(S("cp")), 1);
    // A count of 1 does not tell which bill was left, so the remaining row is looked up by the
    // first bill's time.
    TADOQuery q(&inet);
    q.SetSQL(S("select count(*) from gd where gqsj=:g"));
    q.Param(S("g"), first.gqsj);
    q.Open();
    EXPECT_EQ(q.Value(0, 0).toInt(), 1);
    // PostgreSQL refuses to drop a database that still has connections, so this one is closed
    // first.
    inet.Close();
    testdb::DropDatabase(inetName);
}
