// The print stations: codes, moves, renames over the four product columns,
// the delete refusal, queue rows, two tills adding at once, and the window.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <thread>

#include "backoffice/PrintStations.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"

namespace {
// The sync mode defaults to 1, under which a write queues upload rows; tests that want an empty
// queue pass 2. The second and third strings end up in fdid and fd of a new station, which is why
// the add test reads "001总店" back.
stations::Writer Writer(unsigned syncMode = 1) { return {QStringLiteral("POS1"), QStringLiteral("001"), QStringLiteral("总店"), syncMode}; }
}  // namespace

class PrintStationTest : public DbTest {
protected:
    // The tests compare the whole content of cpw and DataUpload, so a single row left by the base
    // setup would break their expectations. The deletes therefore come after DbTest::SetUp().
    void SetUp() override {
        DbTest::SetUp();
        GrantSessionUserEveryRight();  // the windows check the user's right where they write
        Exec(QStringLiteral("delete from cpw"));
        Exec(QStringLiteral("delete from zcp"));
        Exec(QStringLiteral("delete from DataUpload"));
    }
    // Code and name travel in one string, in the format List() returns: "07凉菜" becomes bh "07" and
    // cpw "凉菜". The first two characters are always taken as the code. The rows go straight into
    // the table and leave Queue() empty.
    void Stations(const QStringList &codeName) {
        for (const QString &s : codeName)
            Insert(QStringLiteral("cpw"), {{"bh", s.left(2)}, {"cpw", s.mid(2)}, {"fdid", "001"}, {"fd", QStringLiteral("总店")}});
    }
    // string_agg over no rows gives null; coalesce turns that into an empty string, so an empty
    // table compares equal to QString().
    QString List() { return Scalar(QStringLiteral("select coalesce(string_agg(bh||cpw, ',' order by bh),'') from cpw")); }
    // Rows appear in the order they were queued. The inner coalesce matters because joining text
    // with a null gives null and string_agg skips nulls, so a row without a bh would vanish
    // instead of showing as "zcp/全表更新/".
    QString Queue() {
        return Scalar(QStringLiteral("select coalesce(string_agg(TableName||'/'||cz||'/'||coalesce(bh,''), ',' order by id),'') from DataUpload"));
    }
    // The keys of stationsOf are column names of zcp. Station columns the caller doesn't name stay
    // out of the insert.
    void Product(const QString &bh, const QVariantMap &stationsOf) {
        QVariantMap c{{"id", bh}, {"bh", bh}, {"mc", QStringLiteral("商品") + bh}, {"bm", QStringLiteral("热菜")}};
        for (auto it = stationsOf.begin(); it != stationsOf.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("zcp"), c);
    }
};

TEST_F(PrintStationTest, NewCodesFollowTheHighestAndRenumberAfter99) {
    // Gaps are not filled: after 01 and 07 comes 08. Once 99 is taken there is no higher two-digit
    // code, so 03, 50, 99 are renumbered to 01, 02, 03 in code order and the new station gets 04.
    struct Case {
        QStringList before;
        QString code, after;
    } const cases[] = {
        {{}, "01", QStringLiteral("01水吧")},
        {{QStringLiteral("01厨房"), QStringLiteral("07凉菜")}, "08", QStringLiteral("01厨房,07凉菜,08水吧")},
        {{QStringLiteral("03厨房"), QStringLiteral("50凉菜"), QStringLiteral("99面点")}, "04",
         QStringLiteral("01厨房,02凉菜,03面点,04水吧")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.join(',').toStdString());
        Exec(QStringLiteral("delete from cpw"));
        Exec(QStringLiteral("delete from DataUpload"));
        Stations(c.before);
        // The spaces around the name must be gone from the stored row, since List() is compared
        // exactly.
        EXPECT_EQ(stations::AddStation(dm->conn, Writer(), QStringLiteral(" 水吧 ")), c.code);
        EXPECT_EQ(List(), c.after);
        // An add queues the whole-table operation even when nothing was renumbered, but the row
        // still carries the new code.
        EXPECT_EQ(Queue(), QStringLiteral("cpw/全表更新/") + c.code);
        EXPECT_EQ(Scalar(QStringLiteral("select fdid||fd from cpw where bh=:bh"), {{"bh", c.code}}), QStringLiteral("001总店"));
    }
}

TEST_F(PrintStationTest, MovesSwapWithTheNeighbourAndStopAtTheEnds) {
    Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧"), QStringLiteral("05凉菜")});
    // With true the station moves towards the lower codes, with false towards the higher. The
    // result is the code the station ends up with, or an empty string when there is no neighbour
    // on that side and nothing changes.
    EXPECT_EQ(stations::MoveStation(dm->conn, "01", true), QString());
    EXPECT_EQ(stations::MoveStation(dm->conn, "05", false), QString());
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧,05凉菜"));
    EXPECT_EQ(stations::MoveStation(dm->conn, "01", false), QStringLiteral("02"));
    EXPECT_EQ(List(), QStringLiteral("01水吧,02厨房,05凉菜"));
    // The neighbour is the next existing code, not the code minus one: 05 moves up to 02, and the
    // station displaced from there takes 05. The codes stay put and the names change places.
    EXPECT_EQ(stations::MoveStation(dm->conn, "05", true), QStringLiteral("02"));
    EXPECT_EQ(List(), QStringLiteral("01水吧,02凉菜,05厨房"));
}

TEST_F(PrintStationTest, AFailedMoveLeavesNoStationCodedAa) {
    Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧")});
    // the last of the three swaps fails
    Exec(QStringLiteral("create function no_back() returns trigger language plpgsql as $$ begin "
                        "if old.bh='aa' then raise exception 'refused'; end if; return new; end $$"));
    // During a swap one row is parked under the code 'aa'. The trigger lets other updates through
    // and refuses only the one that takes the row out of 'aa', so the earlier updates have already
    // succeeded and only a rollback can restore the list.
    Exec(QStringLiteral("create trigger no_back before update on cpw for each row execute function no_back()"));
    EXPECT_THROW(stations::MoveStation(dm->conn, "01", false), EDatabaseError);
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧"));
}

TEST_F(PrintStationTest, AStationNamedInAnyProductColumnIsInUse) {
    Stations({QStringLiteral("01厨房")});
    for (const char *column : {"cpw", "cpw2", "cpw3", "cpw4"}) {
        SCOPED_TRACE(column);
        // With the products cleared in each pass, a hit can come only from the column under test.
        Exec(QStringLiteral("delete from zcp"));
        EXPECT_FALSE(stations::StationInUse(dm->conn, QStringLiteral("厨房")));
        Product("100001", {{QString::fromLatin1(column), QStringLiteral("厨房")}});
        EXPECT_TRUE(stations::StationInUse(dm->conn, QStringLiteral("厨房")));
        // A product that names some other station must not count as a use of this one.
        EXPECT_FALSE(stations::StationInUse(dm->conn, QStringLiteral("水吧")));
    }
}

TEST_F(PrintStationTest, RenameReachesAllFourColumnsWithQueueRowsBySyncMode) {
    // Mode 2 renames just as the others do but queues nothing. In modes 1 and 3 the station's row
    // comes first with its code, then a whole-table row for zcp that has no bh.
    struct Case {
        unsigned mode;
        QString queue;
    } const cases[] = {
        {1, QStringLiteral("cpw/修改/02,zcp/全表更新/")},
        {2, QString()},
        {3, QStringLiteral("cpw/修改/02,zcp/全表更新/")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Exec(QStringLiteral("delete from cpw"));
        Exec(QStringLiteral("delete from zcp"));
        Exec(QStringLiteral("delete from DataUpload"));
        Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧")});
        Product("100001", {{"cpw", QStringLiteral("水吧")}, {"cpw3", QStringLiteral("厨房")}});
        Product("100002", {{"cpw", QStringLiteral("厨房")}, {"cpw2", QStringLiteral("水吧")}, {"cpw4", QStringLiteral("水吧")}});
        // Products refer to a station by name, not by code, so the old name is needed to find
        // them. The code picks the row in cpw.
        stations::RenameStation(dm->conn, Writer(c.mode), "02", QStringLiteral("水吧"), QStringLiteral("饮品吧"));
        EXPECT_EQ(List(), QStringLiteral("01厨房,02饮品吧"));
        // concat_ws skips nulls, so "饮品吧/厨房" is cpw and cpw3 of the first product. The other
        // station's name must survive the rename.
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(concat_ws('/',cpw,cpw2,cpw3,cpw4), ',' order by bh) from zcp")),
                  QStringLiteral("饮品吧/厨房,厨房/饮品吧/饮品吧"));
        EXPECT_EQ(Queue(), c.queue);
    }
}

TEST_F(PrintStationTest, AFailedRenameChangesNothing) {
    Stations({QStringLiteral("01厨房")});
    // The trigger below fires per updated row, so without a product naming the station the rename
    // would meet no failure.
    Product("100001", {{"cpw", QStringLiteral("厨房")}});
    Exec(QStringLiteral("create function no_zcp() returns trigger language plpgsql as $$ begin raise exception 'refused'; end $$"));
    Exec(QStringLiteral("create trigger no_zcp before update on zcp for each row execute function no_zcp()"));
    EXPECT_THROW(stations::RenameStation(dm->conn, Writer(), "01", QStringLiteral("厨房"), QStringLiteral("热厨")), EDatabaseError);
    // The refused product update must also undo the new name in cpw and leave no queue row: all
    // the writes stand or fall together.
    EXPECT_EQ(List(), QStringLiteral("01厨房"));
    EXPECT_EQ(Queue(), QString());
}

TEST_F(PrintStationTest, DeleteQueuesItsRowBySyncMode) {
    Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧")});
    stations::DeleteStation(dm->conn, Writer(2), "01");
    EXPECT_EQ(Queue(), QString());
    stations::DeleteStation(dm->conn, Writer(3), "02");
    EXPECT_EQ(Queue(), QStringLiteral("cpw/删除/02"));
    EXPECT_EQ(List(), QString());
}

// Two tills add a station at the same moment: the second draws the same
// code, waits for the first, and draws again.
TEST_F(PrintStationTest, TwoTillsAddingAtOnceGetDifferentCodes) {
    Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧")});
    TADOConnection *other = SecondConnection();
    QString otherCode;
    {
        // This transaction stays open while the second till works, so that till cannot see the
        // inserted 03 and draws the same code.
        DbTransaction first(dm->conn);
        ASSERT_EQ(stations::NextStationCode(dm->conn), QStringLiteral("03"));
        dm->conn->Execute(QStringLiteral("insert into cpw (bh,cpw) values ('03','凉菜')"));
        std::string failure;
        std::thread till2([&] {
            // the same connection text, opened on this thread
            TADOConnection c(QStringLiteral("till2-thread"));
            c.ConnectionString = other->ConnectionString;
            try {
                c.Open();
                // Mode 2 keeps the queue out of this test.
                otherCode = stations::AddStation(&c, Writer(2), QStringLiteral("面点"));
            } catch (const std::exception &e) {
                // An exception leaving a thread's function would end the whole test program, so
                // its text is kept and checked after the join.
                failure = e.what();
            }
            c.Close();
        });
        // the second till's insert of the same code waits for this transaction
        const bool raced = WaitForLockWaits();
        // The commit must come before the join: the second till waits for this transaction, and
        // joining first would leave both waiting forever. The results are read only after the
        // join, when the thread can no longer write them.
        first.Commit();
        till2.join();
        ASSERT_EQ(failure, std::string());
        EXPECT_TRUE(raced) << "the second till did not wait for the first";
    }
    EXPECT_EQ(otherCode, QStringLiteral("04"));
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧,03凉菜,04面点"));
}

// ---------------------------------------------------------------- window

class PrintStationWindowTest : public PrintStationTest {
protected:
    // The stations are inserted before FormShow(), so the window finds them when it opens.
    // FormShow() is called directly and the window need not appear on screen.
    void SetUp() override {
        PrintStationTest::SetUp();
        Session().SyncMode = 1;
        Stations({QStringLiteral("01厨房"), QStringLiteral("02水吧")});
        w = szcpw.get();
        w->FormShow();
    }
    // setText() sends no key events, so the key filter doesn't see these names;
    // NameKeysAndEnterSaves tests that filter.
    void Type(const QString &name) { w->stationEdit->setText(name); }
    void Grab(const QString &file) {
        w->resize(w->sizeHint().expandedTo(QSize(520, 470)));
        w->grab().save(ScreenDir() + QLatin1Char('/') + file);
    }
    // Borrowed from szcpw, which keeps ownership; the fixture must not delete it.
    Tszcpw *w = nullptr;
};

TEST_F(PrintStationWindowTest, AddRenameAndTheirMessages) {
    ModalScript script;
    Grab(QStringLiteral("szcpw-browse.png"));
    w->addButton->click();
    ASSERT_TRUE(w->Editing());
    EXPECT_FALSE(w->stationGrid->isEnabled());
    EXPECT_TRUE(w->saveButton->isEnabled());
    w->saveButton->click();  // empty name
    Type(QStringLiteral("水吧"));
    // 02 already has this name. The refused save leaves the window in edit mode, so the name can
    // be corrected without pressing add again.
    w->saveButton->click();  // duplicate
    EXPECT_TRUE(w->Editing());
    Type(QStringLiteral("凉菜间"));
    Grab(QStringLiteral("szcpw-edit.png"));
    w->saveButton->click();
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧,03凉菜间"));

    // rename the current (new) station
    w->editButton->click();
    // The added station has become the current row, so edit loads it without a Locate().
    EXPECT_EQ(w->stationEdit->text(), QStringLiteral("凉菜间"));
    Type(QStringLiteral("冷菜"));
    w->saveButton->click();
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧,03冷菜"));
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("必须填写打印位。"), QStringLiteral("此打印位已经存在"),
                                           QStringLiteral("重要提示！如果修改了打印位名称，必须同时修改后台打印设置，否则有可能导致后台不打印！")}));
    // The add queues one row and the rename two, in the order they were done. The two refused
    // saves left nothing here.
    EXPECT_EQ(Queue(), QStringLiteral("cpw/全表更新/03,cpw/修改/03,zcp/全表更新/"));
}

TEST_F(PrintStationWindowTest, DeleteIsRefusedWhileAProductNamesTheStation) {
    Product("100001", {{"cpw3", QStringLiteral("厨房")}});
    ModalScript script;
    // The answers are used up in order: one for the refusal's message box, then one for each
    // confirmation.
    script.Answer(IDOK).Answer(IDNO).Answer(IDYES);
    w->Stations->Locate("bh", "01");
    w->deleteButton->click();  // refused
    w->Stations->Locate("bh", "02");
    w->deleteButton->click();  // "No"
    // After "No" the cursor is still on 02, so the second question names the same station.
    w->deleteButton->click();  // "Yes"
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("有此打印位的商品存在，现在不能删除，请先把所有含有该打印位的商品修改或删除。"),
                                           QStringLiteral("您确定要删除打印位 水吧 吗？"), QStringLiteral("您确定要删除打印位 水吧 吗？")}));
    EXPECT_EQ(script.Captions().mid(0, 2), (QStringList{QStringLiteral("错误"), QStringLiteral("敬告")}));
    EXPECT_EQ(List(), QStringLiteral("01厨房"));
}

TEST_F(PrintStationWindowTest, MoveButtonsKeepTheMovedStationCurrent) {
    ModalScript script;
    w->Stations->Locate("bh", "01");
    w->moveUpButton->click();
    w->moveDownButton->click();
    EXPECT_EQ(List(), QStringLiteral("01水吧,02厨房"));
    // The cursor followed the station from 01 to 02. Had it stayed on 01, the next click would
    // swap again instead of reporting the bottom.
    EXPECT_EQ(w->Stations->FieldByName("cpw").AsString(), QStringLiteral("厨房"));
    w->moveDownButton->click();
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("已经到顶了！"), QStringLiteral("已经到底了！")}));
}

TEST_F(PrintStationWindowTest, NameKeysAndEnterSaves) {
    struct Case {
        QChar key;
        bool passes;
    } const cases[] = {{QChar(u'厨'), true}, {'7', true}, {'a', true}, {'Z', true}, {'\b', true}, {' ', false}, {'-', false}, {'\'', false}};
    // Chinese characters, digits, letters and backspace pass; space, hyphen and quote don't. The
    // character's number is printed on failure because backspace has no visible form.
    for (const Case &c : cases) EXPECT_EQ(w->stationKeyPress(c.key), c.passes) << int(c.key.unicode());
    ModalScript script;
    w->addButton->click();
    Type(QStringLiteral("面点"));
    // Enter is swallowed, hence false, and saves on the way, so edit mode has ended by the next
    // line.
    EXPECT_FALSE(w->stationKeyPress('\r'));
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(List(), QStringLiteral("01厨房,02水吧,03面点"));
}
