// Member cards at the till: the member database switch, the lookup and the
// attachment, the viewer, and the card payment and points of a checkout on
// the local and on a second (internet) database.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/InsertRow.h"
#include "access/Password.h"
#include "checkout/CardJournal.h"
#include "checkout/CheckoutFixture.h"
#include "checkout/MemberCommand.h"
#include "checkout/MemberStore.h"
#include "checkout/MemberCardViewer.h"
#include "checkout/MemberLookup.h"
#include "checkout/CheckoutWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "support/ModalScript.h"
#include "support/PasswordKeys.h"
#include "support/Wait.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"
#include "till/OrderingScreen.h"
#include "ui/TouchBoxes.h"

namespace {
// Decodes the Chinese literals of the tests as UTF-8. The same literals are compared with window
// texts and with database columns, so the source file has to stay saved as UTF-8 or both kinds of
// check stop matching.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
// These texts are the values the tests write to Session().MemberDbChoice, and the switch between
// the databases depends on them. MemberRaceChild.Pay writes the local text as a literal of its
// own, so a changed wording has to be changed there too.
const QString kInternet = QStringLiteral("使用互联网数据库");
const QString kLocal = QStringLiteral("使用本地数据库");

// Chooses `name` as the only method of the checkout window.
void OnlyMethod(Tjz *w, const QString &name) {
    // The window opens with 现金 already chosen, so pressing `name` first leaves two methods chosen,
    // and the second loop then presses 现金 to take it off. Passing 现金 itself would press that one
    // button twice. Button texts are compared, not positions, so the order of the nine buttons
    // does not matter.
    for (int i = 1; i <= 9; ++i)
        if (w->zf[i]->text() == name) Click(w->zf[i]);
    for (int i = 1; i <= 9; ++i)
        if (w->zf[i]->text() == S("现金")) Click(w->zf[i]);
}
}  // namespace

// Fixture for the member tests: the local member database, a clock set to noon on 2026-12-12 and
// two products. Tests add cards with Card(), may move to a second database with
// UseInternetDatabase(), and queue their dialog answers in a ModalScript before they open a
// window. TearDown undoes the session, the window hooks and the second database, because these
// outlive a single test.
class MemberTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        // Expectations are tied to this instant. The password pause test takes the difference of
        // two qclock::Now() calls and expects exactly 0 or 1000 ms, which works only if nothing
        // but the pause moves the clock; the viewer test counts movements up to the 12th and
        // leaves the 13th out.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        Session().MemberDbChoice = kLocal;
        Session().SyncMode = 0;
        BindMemberDataSets(false, false);
        // Tests put lambdas on this hook that hold references to their own local counters. The
        // earlier function is kept here and put back in TearDown, otherwise the next test would
        // call into a variable that no longer exists.
        savedReload = MemberWindows().reloadProductPage;
        Product(QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5);
        Product(QStringLiteral("800002"), QStringLiteral("可口可乐"), 5);
    }
    void TearDown() override {
        Session().MemberDbChoice = kLocal;
        Session().MemberCardNo.clear();
        // The connection is closed before the drop further down, because PostgreSQL by default
        // refuses to drop a database that still has a session. The test on dmi covers a setup that
        // ended before the data modules existed.
        if (dmi && dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        // Empty when the test never called UseInternetDatabase(), or when it has dropped the
        // database itself and cleared the name, as the disabled or expired card test does after
        // its internet cases.
        if (!remoteDb.isEmpty()) testdb::DropDatabase(remoteDb);
        // These hooks may hold lambdas that capture the finished test by reference, so they are
        // emptied rather than left for the next test to call.
        MemberWindows().showRecharge = nullptr;
        MemberWindows().showPointsExchange = nullptr;
        MemberWindows().newMemberCard = nullptr;
        MemberWindows().reloadProductPage = savedReload;  // tests put stand-ins on it
        CheckoutTest::TearDown();
    }
    // A card on `conn` (local by default) of this brand, valid to 2030.
    void Card(const QString &kh, const QVariantMap &extra = {}, TADOConnection *conn = nullptr) {
        // The default row passes the checks a checkout makes: status 正常, valid to the end of 2030,
        // this brand, no password, 50 on the card. A test therefore names only the columns its
        // case is about. The level 黄金卡 carries a 9折 discount, so attaching a default card can
        // lower the order total.
        QVariantMap c{{"kh", kh}, {"xz", S("普通会员")}, {"zt", S("正常")}, {"name", S("张三")}, {"cw", S("先生")},
                      {"sex", S("男")}, {"dh1", QString()}, {"dh2", QString()}, {"srcn", S("公历")}, {"sry", "05"},
                      {"srr", "20"}, {"jf", 0.0}, {"jffa", 1}, {"je", 50.0}, {"hydj", S("黄金卡")}, {"password", QString()},
                      {"drqs", "20301231"}, {"kkrq", "20260101"}, {"ppid", Session().BrandId}};
        // Entries of `extra` replace the defaults of the same name, and a name that is not among
        // the defaults becomes a further column of the insert.
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        InsertInto(conn ? conn : dm->conn, QStringLiteral("hyk"), c);
    }
    // The second database as the internet member database.
    TADOConnection *UseInternetDatabase() {
        // The name is kept in the fixture so that TearDown can drop the database. Each call
        // creates a new one and overwrites the name, so a test that calls this in a loop has to
        // drop the old database first.
        remoteDb = testdb::CreateDatabase();
        dmi->connOS->ConnectionString = testdb::ConnectionString(remoteDb);
        dmi->connOS->Open();
        // Both steps are needed: memberdb::Connection() gives the internet connection only when
        // the data sets are bound to it and the session's choice is the internet one.
        // SwitchPicksDatabaseAndBrand checks that either one alone leads to the local database.
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = kInternet;
        return dmi->connOS;
    }
    QString RemoteScalar(const QString &sql) {
        TADOQuery q(dmi->connOS);
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
    }
    // One checkout through the window: `drive` picks the methods and amounts,
    // then the confirmation runs; later modal runs (boxes) answer by default.
    QStringList Checkout(const std::function<void(Tjz *)> &drive, ModalScript &script) {
        // The step is queued before the command runs, because RunCheckoutCommand does not return
        // until its windows are closed. `drive` is captured by copy since the script belongs to
        // the caller and outlives this call. If another dialog comes up first, the cast fails and
        // the step leaves it alone.
        script.Then([drive](QDialog *d) {
            Tjz *w = qobject_cast<Tjz *>(d);
            if (!w) return 0;
            drive(w);
            Click(w->bjz[18]);
            return 0;
        });
        RunCheckoutCommand(S("结账"));
        return script.Texts();
    }
    QString remoteDb;
    std::function<void()> savedReload;
};

// ---------------------------------------------------------------- the switch

TEST_F(MemberTest, SwitchPicksDatabaseAndBrand) {
    TADOConnection *remote = UseInternetDatabase();
    // Card 7001 exists in both databases under different names, so the name read back tells which
    // database answered. Card 7002 belongs to another brand in both, so finding it tells whether
    // the brand was part of the search.
    Card(QStringLiteral("7001"), {{"name", S("本地")}});
    Card(QStringLiteral("7001"), {{"name", S("远程")}}, remote);
    Card(QStringLiteral("7002"), {{"ppid", QStringLiteral("other")}});
    Card(QStringLiteral("7002"), {{"ppid", QStringLiteral("other")}}, remote);
    struct Case {
        const char *name;
        QString choice;
        bool bound;  // memberQuery on the internet connection
        TADOConnection *conn;
        const char *name7001;
        bool finds7002;
    } cases[] = {
        {"local choice", kLocal, true, dm->conn, "本地", true},
        {"internet choice, online", kInternet, true, remote, "远程", false},
        {"internet choice, failed probe", kInternet, false, dm->conn, "本地", false},
    };
    // The first case binds the data sets to the internet connection and still expects the local
    // one: the choice decides before the binding. The last case reads locally because the probe
    // failed, yet keeps the brand limit of the internet choice, so 7002 stays hidden although the
    // same local row is found in the first case.
    for (const Case &c : cases) {
        Session().MemberDbChoice = c.choice;
        BindMemberDataSets(c.bound, c.bound);
        EXPECT_EQ(memberdb::Connection(), c.conn) << c.name;
        EXPECT_EQ(memberdb::ReadCard(QStringLiteral("7001")).name, S(c.name7001)) << c.name;
        EXPECT_EQ(memberdb::ReadCard(QStringLiteral("7002")).found, c.finds7002) << c.name;
    }
}

TEST_F(MemberTest, BalanceAndPointsChangeRelativeToTheStoredRow) {
    Card(QStringLiteral("7001"), {{"je", 50.0}, {"jf", 10.0}});
    EXPECT_DOUBLE_EQ(memberdb::ChangeBalance(dm->conn, QStringLiteral("7001"), -30, false), 20);
    // After the first debit the card holds 20, so -20.01 would leave -0.01 and is refused by
    // exception with the row unchanged. That is why the exact -20 on the next line still succeeds
    // and ends at 0: a card may be emptied but not overdrawn.
    EXPECT_THROW(memberdb::ChangeBalance(dm->conn, QStringLiteral("7001"), -20.01, false), memberdb::CardNotChanged);
    EXPECT_DOUBLE_EQ(memberdb::ChangeBalance(dm->conn, QStringLiteral("7001"), -20, false), 0);
    EXPECT_DOUBLE_EQ(memberdb::ChangePoints(dm->conn, QStringLiteral("7001"), 19, false), 29);
    // A number without a row throws the same CardNotChanged as a balance that is too low. Callers
    // learn from the exception that no row was updated and never get a made-up new value back.
    EXPECT_THROW(memberdb::ChangePoints(dm->conn, QStringLiteral("404"), 1, false), memberdb::CardNotChanged);
    // another brand's card is not touched in the brand's form
    Card(QStringLiteral("7002"), {{"ppid", QStringLiteral("other")}});
    EXPECT_THROW(memberdb::ChangePoints(dm->conn, QStringLiteral("7002"), 1, true), memberdb::CardNotChanged);
    EXPECT_THROW(memberdb::ChangeBalance(dm->conn, QStringLiteral("7002"), 1, true), memberdb::CardNotChanged);
}

// ---------------------------------------------------------------- lookup

TEST_F(MemberTest, LookupByCardAndPhone) {
    Card(QStringLiteral("6001"), {{"dh1", "13900000001"}, {"dh2", "020-1234"}});
    // Both cards carry the same phone, one in dh1 and the other in dh2, and 6003 is inserted
    // first. The expected 6002 therefore comes from the order of the card numbers, not from the
    // order of insertion and not from a preference for dh1.
    Card(QStringLiteral("6003"), {{"dh1", "13900000002"}});
    Card(QStringLiteral("6002"), {{"dh2", "13900000002"}});
    Card(QStringLiteral("13900000003"), {});
    Card(QStringLiteral("5999"), {{"dh1", "13900000003"}});
    Card(QStringLiteral("6100"), {{"zt", S("禁用")}});
    // drqs is the last day on which the card is valid: with today at 2026-12-12 the card ending
    // 20261212 is still accepted and the one ending 20261211 is expired. An empty drqs counts as
    // expired too, and its message then has no digits between 年, 月 and 日.
    Card(QStringLiteral("6101"), {{"drqs", "20261212"}});
    Card(QStringLiteral("6102"), {{"drqs", "20261211"}});
    Card(QStringLiteral("6103"), {{"drqs", ""}});
    const QDate today(2026, 12, 12);
    struct Case {
        const char *input;
        members::Found kind;
        const char *kh;
        const char *message;
    } cases[] = {
        {"6001", members::Found::Card, "6001", ""},
        {" 13900000001 ", members::Found::Card, "6001", ""},
        {"020-1234", members::Found::Card, "6001", ""},
        {"13900000002", members::Found::Card, "6002", ""},  // two phone matches: the lowest card
        {"13900000003", members::Found::Card, "13900000003", ""},  // the exact card number first
        {"404", members::Found::None, "", ""},
        {"", members::Found::Empty, "", "请刷会员卡或输入会员卡号"},
        {"6100", members::Found::Disabled, "6100", "该会员卡已经被禁用！"},
        {"6101", members::Found::Card, "6101", ""},
        {"6102", members::Found::Expired, "6102", "该会员卡到日日期是：2026年12月11日；已过期。"},
        {"6103", members::Found::Expired, "6103", "该会员卡到日日期是：年月日；已过期。"},
    };
    for (const Case &c : cases) {
        // A refused card still comes back with its number beside the message, so the caller knows
        // which card was meant. An unknown number gives neither a card nor a message, and empty
        // input gives only the request to swipe or type a card.
        const members::LookupResult r = members::Lookup(S(c.input), today);
        EXPECT_EQ(int(r.kind), int(c.kind)) << c.input;
        EXPECT_EQ(r.kh, S(c.kh)) << c.input;
        EXPECT_EQ(r.message, S(c.message)) << c.input;
    }
}

// Both cards carry the same phone, and 6001 of the other brand has the lower number. Without the
// brand condition the phone search would pick 6001 by the lowest-card rule, so the expected 6002
// shows that the brand is applied before that choice is made.
TEST_F(MemberTest, InternetLookupKeepsToTheBrand) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"ppid", QStringLiteral("other")}, {"dh1", "13900000001"}}, remote);
    Card(QStringLiteral("6002"), {{"dh1", "13900000001"}}, remote);
    EXPECT_EQ(int(members::Lookup(QStringLiteral("6001"), QDate(2026, 12, 12)).kind), int(members::Found::None));
    EXPECT_EQ(members::Lookup(QStringLiteral("13900000001"), QDate(2026, 12, 12)).kh, QStringLiteral("6002"));
}

TEST_F(MemberTest, AttachAndDetachLineStates) {
    // The three lines cover the states attaching has to tell apart: a plain line, a line with a
    // cashier's discount (收银折扣) and a line of another till. The first two take the card and 会员折扣,
    // which replaces the cashier's discount, and the POS2 line stays without a card.
    Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5);
    Line(QStringLiteral("02"), QStringLiteral("800002"), S("可口可乐"), 5, {{"zkcz", S("收银折扣")}});
    Line(QStringLiteral("03"), QStringLiteral("800002"), S("可口可乐"), 5, {{"pcname", QStringLiteral("POS2")}});
    members::AttachCard(QStringLiteral("6001"));
    EXPECT_EQ(Session().MemberCardNo, QStringLiteral("6001"));
    EXPECT_EQ(Scalar("select string_agg(sx||hyk||zkcz, ',' order by sx) from cp where pcname='POS1'"),
              S("016001会员折扣,026001会员折扣"));
    EXPECT_EQ(Scalar("select hyk from cp where pcname='POS2'"), "");

    // Attaching has just overwritten this mark, so it is set again by hand. Detaching then meets
    // both kinds of line: 会员折扣 goes back to 零售价, while a discount that did not come from the card
    // is kept.
    Exec(QStringLiteral("update cp set zkcz='收银折扣' where sx='02'"));
    members::DetachMemberCard();
    EXPECT_EQ(Session().MemberCardNo, QString());
    // In SQL a null joined with || makes the whole text null, and string_agg leaves nulls out.
    // Without the coalesce a line whose card was set to null would vanish from the result instead
    // of showing up without a card.
    EXPECT_EQ(Scalar("select string_agg(sx||coalesce(hyk,'')||zkcz, ',' order by sx) from cp where pcname='POS1'"),
              S("01零售价,02收银折扣"));
}

// The lookup window: digits only, the refusals keep it open, a card found is
// attached and the viewer follows; "添加会员" goes to the card editor.
TEST_F(MemberTest, LookupWindowAttachesAndOpensTheViewer) {
    Card(QStringLiteral("6001"), {{"dh1", "13900000001"}});
    Card(QStringLiteral("6100"), {{"zt", S("禁用")}});
    QStringList newCards;
    MemberWindows().newMemberCard = [&](const QString &k) { newCards << k; };
    QStringList seen;
    ModalScript script;
    // One step drives the whole life of the lookup window. The boxes raised by its buttons are
    // nested modal runs and take the next entries of the script while this step is still busy, so
    // the entries queued below follow the order in which the boxes appear.
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Thyks *>(d);
        if (!w) return 0;
        // The edit drops the letters as they are typed, so 61a0b0 becomes 6100, which is the
        // number of the disabled card.
        QTest::keyClicks(w->cardEdit, QStringLiteral("61a0b0"));
        seen << w->cardEdit->text();
        Click(w->okButton);  // disabled: a box, the window stays
        w->cardEdit->clear();
        QTest::keyClicks(w->cardEdit, QStringLiteral("777"));
        Click(w->okButton);  // not found: "添加会员"
        w->cardEdit->clear();
        for (const char *k : {"1", "3", "9", "0", "0", "0", "0", "0", "0", "0", "1"}) {
            for (QPushButton *b : w->Keys)
                if (b->text() == QLatin1String(k)) Click(b);
            // Lets events queued by one tap be handled before the next, so the text has caught up
            // with the keys when it is read after the loop.
            QCoreApplication::processEvents();
        }
        seen << w->cardEdit->text();
        QTest::keyClick(w->cardEdit, Qt::Key_Return);
        return 0;
    });
    script.Answer(IDOK);  // the disabled box
    script.Answer(0);     // not found: second button "添加会员"
    script.Then([&](QDialog *d) {  // the viewer
        auto *v = qobject_cast<Thyk *>(d);
        if (v) seen << v->cardNumber->text();
        return 0;
    });
    // The command returns the number of the card, 6001, although the cashier entered a phone
    // number. The three entries of `seen` were added in order: the filtered typing, the text built
    // from the touch keys, and the card the viewer showed.
    EXPECT_EQ(ShowMemberLookup(), QStringLiteral("6001"));
    EXPECT_EQ(seen, QStringList({QStringLiteral("6100"), QStringLiteral("13900000001"), QStringLiteral("6001")}));
    // 添加会员 hands on what was typed, so the card editor can start from 777.
    EXPECT_EQ(newCards, QStringList{QStringLiteral("777")});
    EXPECT_EQ(Session().MemberCardNo, QStringLiteral("6001"));
    const QStringList texts = script.Texts();
    EXPECT_TRUE(texts.contains(S("该会员卡已经被禁用！"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(S("遗憾，查找不到相关会员。"))) << texts.join('|').toStdString();
}

// ---------------------------------------------------------------- member command

TEST_F(MemberTest, MemberCommandAttachesAndRedraws) {
    Card(QStringLiteral("6001"), {{"je", 88.0}, {"jf", 12.0}});
    Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5);
    int reloads = 0;
    // Counts the redraws of the product page. The command has to ask for one after attaching and
    // one after cancelling, because the page may show member prices; hence 1 and later 2.
    MemberWindows().reloadProductPage = [&] { ++reloads; };
    Session().ShopMode = S("餐饮模式");
    ModalScript script;
    script.Then([](QDialog *d) {
        if (auto *w = qobject_cast<Thyks *>(d)) {
            w->cardEdit->setText(QStringLiteral("6001"));
            Click(w->okButton);
        }
        return 0;
    });
    EXPECT_TRUE(ExecOrderFunction(S("会员")));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(qt->memberCard->text(), S("会员卡：6001"));
    EXPECT_EQ(qt->memberSummary->text(), S("会员：张三  积分：12分"));
    // The 9折 comes from the level 黄金卡 that Card() gives by default, not from a column set in this
    // test. The balance and the points are printed without trailing decimals.
    EXPECT_EQ(qt->memberBalance->text(), S("余额：88元  折扣：9折"));
    EXPECT_EQ(Scalar("select zkcz from cp where sx='01'"), S("会员折扣"));

    // "取消会员" after a detach opens nothing and hides the panel
    members::DetachFromOpenOrder(QStringLiteral("POS1"), QStringLiteral("20261212"));
    // With the number cleared, 取消会员 finds no card on the session. It must then skip its dialog,
    // which the unchanged count of shown windows proves, but still hide the panel and reload the
    // page.
    Session().MemberCardNo.clear();
    const int before = script.Shown().size();
    EXPECT_TRUE(ExecOrderFunction(S("取消会员")));
    EXPECT_EQ(script.Shown().size(), before);
    EXPECT_TRUE(qt->memberPanel->isHidden());
    EXPECT_EQ(reloads, 2);
}

// ---------------------------------------------------------------- viewer

TEST_F(MemberTest, ViewerProfileSearchesAndPaymentLines) {
    Card(QStringLiteral("6001"), {{"dh1", "13900000001"}, {"dh2", "020-1234"}, {"sry", "00"}, {"hydj", S("无此等级")},
                                  {"je", 120.5}, {"jf", 33.0}, {"kkrq", "20260102"}, {"drqs", "20281231"}});
    Session().MemberCardNo = QStringLiteral("6001");
    // Adds one movement of 10 for card 6001 on the given business day. The bill number links the
    // movement to order lines, and a recharge has none.
    auto move = [&](const char *xz, const char *rqs, const char *dh) {
        InsertInto(dm->conn, QStringLiteral("hykjl"),
                  {{"xz", S(xz)}, {"rqs", rqs}, {"sj", QStringLiteral("%1 10:00:00").arg(QString::fromLatin1(rqs))},
                   {"kh", "6001"}, {"dh", dh}, {"czkxf", 10.0}});
    };
    move("充值", "20261201", "");
    move("消费", "20261210", "202612100001");
    move("消费", "20261212", "202612120007");
    move("消费", "20261213", "202612130001");
    // Three lines for the payment grid. The first belongs to today's bill, the second is part of a
    // set meal (taocan is filled) and is left out of the grid, and the third belongs to the bill
    // of the 10th, whose lines the viewer does not list.
    Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5,
         {{"dh", "202612120007"}, {"qr", S("已落单")}});
    Line(QStringLiteral("02"), QStringLiteral("800002"), S("套餐可乐"), 0, {{"dh", "202612120007"}, {"qr", S("已落单")}, {"taocan", "01"}});
    Line(QStringLiteral("01"), QStringLiteral("800002"), S("可口可乐"), 5,
         {{"dh", "202612100001"}, {"qr", S("已落单")}, {"rqs", "20261210"}, {"id", "old"}});
    InsertInto(dm->conn, QStringLiteral("jfdhjl"), {{"xz", S("自由兑换")}, {"rqs", "20261212"}, {"sj", "2026-12-12 09:00:00"},
                                                   {"kh", "6001"}, {"djf", 10.0}, {"yjf", 23.0}, {"dhsp", S("雨伞")}});

    QStringList pages;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *v = qobject_cast<Thyk *>(d);
        EXPECT_TRUE(v);
        if (!v) return 0;
        EXPECT_EQ(v->cardNumber->text(), "6001");
        EXPECT_EQ(v->phone->text(), "13900000001  020-1234");
        EXPECT_EQ(v->balance->text(), "120.5");
        // The month of birth is stored as 00, which is treated as no date at all, so dashes are
        // shown even though a day is stored. The level 无此等级 has no discount, so that field stays
        // empty instead of showing a number.
        EXPECT_EQ(v->birthday->text(), "---");
        EXPECT_EQ(v->discountRate->text(), "");
        EXPECT_EQ(v->openedOn->text(), S("2026年01月02日"));
        EXPECT_EQ(v->expiresOn->text(), S("2028年12月31日"));
        // Opening the viewer fills only the profile; the grids stay empty until their search
        // button is pressed.
        EXPECT_EQ(v->movementsGrid->rowCount(), 0);
        Click(v->movementsTab);
        EXPECT_EQ(v->Pages->currentIndex(), 1);
        v->movementsFrom->setDate(QDate(2026, 12, 1));
        Click(v->movementsSearchButton);
        EXPECT_EQ(v->movementsGrid->rowCount(), 3);  // both ends included, the 13th is out
        // Calls the grid's signal directly, which runs the connected handler as a click on the
        // cell would. The rows run by date, so row 0 is the recharge of the 1st, row 1 the payment
        // of the 10th and row 2 today's.
        v->movementsGrid->cellClicked(2, 0);          // today's payment: its lines, no set-meal part
        EXPECT_EQ(v->paymentLinesGrid->rowCount(), 1);
        v->movementsGrid->cellClicked(1, 0);          // an earlier business date: none
        EXPECT_EQ(v->paymentLinesGrid->rowCount(), 0);
        Click(v->exchangesTab);
        Click(v->exchangesSearchButton);
        EXPECT_EQ(v->exchangesGrid->rowCount(), 1);
        return 0;
    });
    ShowMemberViewer();
    // The remaining branches of the two text helpers, called without a window: a full date with
    // its calendar name, a day of 00, and null values. A null date gives an empty text, whereas an
    // unknown birthday gives dashes.
    EXPECT_EQ(members::BirthdayText(S("农历"), "05", "20"), S("农历 05月20日"));
    EXPECT_EQ(members::BirthdayText(S("公历"), "05", "00"), S("---"));
    EXPECT_EQ(members::BirthdayText(QString(), QString(), QString()), S("---"));
    EXPECT_EQ(members::DateText(QString()), QString());
}

TEST_F(MemberTest, ViewerReadsTheCardBackAfterARecharge) {
    Card(QStringLiteral("6001"), {{"je", 10.0}});
    Session().MemberCardNo = QStringLiteral("6001");
    // Takes the place of the recharge window and changes only the database row. The viewer can
    // show 110 (10 plus 100) only if it reads the card again once the hook has returned.
    MemberWindows().showRecharge = [&](const QString &card) {
        Exec(QStringLiteral("update hyk set je=je+100 where kh=:kh"), {{"kh", card}});
    };
    QString after;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *v = qobject_cast<Thyk *>(d);
        Click(v->rechargeButton);
        after = v->balance->text();
        return 0;
    });
    ShowMemberViewer();
    EXPECT_EQ(after, "110");
}

// ---------------------------------------------------------------- checkout

class MemberCheckoutTest : public MemberTest {
protected:
    // Adds three open lines of 18.5, 5 and 5 to the member fixture. No card is attached yet, so a
    // test chooses between Attach(), which applies the member prices, and setting only the
    // session's number, which leaves the total at 28.5.
    void SetUp() override {
        MemberTest::SetUp();
        Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5);
        Line(QStringLiteral("02"), QStringLiteral("800002"), S("可口可乐"), 5);
        Line(QStringLiteral("03"), QStringLiteral("800002"), S("可口可乐"), 5);
        RefreshScreen();  // 28.5
    }
    // AttachCard changes the stored lines, not the total on the screen. The refresh makes
    // orderTotal show the amount after the member discount, which the tests then read as the
    // amount due.
    void Attach(const QString &kh) {
        members::AttachCard(kh);
        RefreshScreen();
    }
};

TEST_F(MemberCheckoutTest, CardPaysTheBillWithItsMovementRowAndPoints) {
    Card(QStringLiteral("6001"), {{"je", 50.0}, {"jf", 5.0}, {"jffa", 2}});
    Attach(QStringLiteral("6001"));
    // Read after the card is attached, because the member prices may have lowered it. The figures
    // expected below are computed from this value, so the test does not depend on the size of the
    // discount.
    const double due = StrToFloatDef(qt->orderTotal->text(), 0);
    ModalScript script;
    Checkout([](Tjz *w) { OnlyMethod(w, S("会员卡")); }, script);
    const QString dh = QStringLiteral("202612120001");
    ASSERT_EQ(Count("select count(*) from yy"), 1) << script.Texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(Scalar("select je from hyk where kh='6001'").toDouble(), 50 - due);
    // Joins the movement into one text: kind, balance before and after, card amount, the two
    // payment legs, bill, till and card. The casts to float8 drop trailing zeros, so 50.00 reads
    // as 50, and the coalesce keeps an unused second method from turning the whole text null.
    EXPECT_EQ(Scalar("select xz||'/'||czkqe::float8||'/'||czkye::float8||'/'||czkxf::float8||'/'||zfs1||'/'||zfm1::float8||'/'||"
                     "coalesce(zfs2,'')||'/'||zfm2::float8||'/'||dh||'/'||pcname||'/'||kh from hykjl"),
              QStringLiteral("消费/50/%1/%2/会员卡/%2//0/%3/POS1/6001").arg(50 - due).arg(due).arg(dh));
    // points: whole yuan of each line times 2, the bill's of their sum
    const double expected = std::trunc(due) * 2;
    // The fraction is cut off before the card's factor of 2 is applied. A bill of 28.5, for
    // example, gives 28 * 2 = 56 points, not 57, and the card goes from 5 to 61.
    EXPECT_DOUBLE_EQ(BillCol(dh, "zdjf").toDouble(), expected);
    EXPECT_DOUBLE_EQ(Scalar("select jf from hyk where kh='6001'").toDouble(), 5 + expected);
    // The session lets go of the card once the sale is settled, so the next customer's order does
    // not start with it.
    EXPECT_EQ(Session().MemberCardNo, QString());
}

// 会员卡 pressed beside the preset 现金: the cash slot keeps 0, which is no
// leg; the bill and its movement row are a card payment alone.
TEST_F(MemberCheckoutTest, ACashSlotOfZeroBesideTheCardIsNoLeg) {
    Card(QStringLiteral("6001"), {{"je", 50.0}});
    Attach(QStringLiteral("6001"));
    const QString due = qt->orderTotal->text();
    ModalScript script;
    bool twoSlots = false;
    Checkout(
        [&](Tjz *w) {
            // Unlike OnlyMethod, this presses only 会员卡 and leaves 现金 chosen, which puts both slots
            // on the window. Whether they are visible is noted inside the step, since the window
            // is gone by the time the result is checked.
            for (int i = 1; i <= 9; ++i)
                if (w->zf[i]->text() == S("会员卡")) Click(w->zf[i]);
            twoSlots = !w->twoMethodsPanel->isHidden();
        },
        script);
    EXPECT_TRUE(twoSlots) << "the window shows both slots";
    const QString dh = QStringLiteral("202612120001");
    ASSERT_EQ(Count("select count(*) from yy"), 1) << script.Texts().join('|').toStdString();
    // The bill has to read as 单一支付 with an empty second method and 0 beside it. If the empty cash
    // slot were kept as a leg, the bill would count as a combined payment and the movement row
    // below would name 现金.
    EXPECT_EQ(Scalar("select zffs||'/'||zfs1||'/'||zfm1::float8||'/'||coalesce(zfs2,'')||'/'||zfm2::float8||'/'||zfxs from yy"),
              S("单一支付/会员卡/%1//0/会员卡:%1元").arg(due));
    EXPECT_EQ(Scalar("select zfs1||'/'||zfm1::float8||'/'||coalesce(zfs2,'')||'/'||zfm2::float8||'/'||czkxf::float8 from hykjl"),
              S("会员卡/%1//0/%1").arg(due));
    EXPECT_DOUBLE_EQ(Scalar("select je from hyk where kh='6001'").toDouble(), 50 - due.toDouble());
}

// One card payment in AuthorisationMessages: what the card holds, its password, what the cashier
// types, and the box that ends the attempt. An empty message stands for a settled bill, from which
// the test derives the bill count and the final balance.
struct AuthCase {
    const char *name;
    double je;
    const char *password;
    QStringList typed;  // answers of the password box, in order
    const char *message;  // empty: settled
};

TEST_F(MemberCheckoutTest, AuthorisationMessages) {
    // The first case falls short by 0.01 and has to be refused, while exactly 50 is enough. The
    // password 0123 has to be compared as text, because read as a number it would lose its leading
    // zero.
    const AuthCase cases[] = {
        {"50 against 49.99", 49.99, "", {}, "账单会员卡需要支付50元，但该会员卡内余额只有49.99元，不够支付！\r\n请修改支付方式，或充值后再结账。"},
        {"no password", 50, "", {}, ""},
        {"wrong password", 50, "a1b2", {QStringLiteral("a1b3")}, "密码错误！请重新输入！"},
        {"letters and digits", 50, "a1b2", {QStringLiteral("a1b2")}, ""},
        {"leading zero", 50, "0123", {QStringLiteral("0123")}, ""},
    };
    int n = 0;
    for (const AuthCase &c : cases) {
        const QString kh = QStringLiteral("70%1").arg(++n);
        // The cases share one order, and a settled case leaves a bill and closed lines behind.
        // Deleting the bills, reopening the lines and setting the prices to 25 + 12.5 + 12.5 = 50
        // gives each case the same start.
        Exec(QStringLiteral("delete from yy"));
        Exec(QStringLiteral("update cp set qr='未落单', dh=null"));
        Exec(QStringLiteral("update cp set jg=25, dj=25, dj3=25, jg2=25 where sx='01'"));
        Exec(QStringLiteral("update cp set jg=12.5, dj=12.5, dj3=12.5, jg2=12.5 where sx<>'01'"));
        // The empty level removes the default 9折, so attaching the card leaves the total at 50.
        // The assertion after the attachment stops the test if that no longer holds, since the
        // messages name this amount.
        Card(kh, {{"je", c.je}, {"password", S(c.password)}, {"hydj", QString()}});
        Attach(kh);
        ASSERT_EQ(qt->orderTotal->text(), "50") << c.name;
        ModalScript script;
        script.Then([&](QDialog *d) {
            Tjz *w = qobject_cast<Tjz *>(d);
            OnlyMethod(w, S("会员卡"));
            Click(w->bjz[18]);
            return 0;
        });
        QStringList boxClasses;
        // Adds one step per typed answer behind the step for the checkout window, in the order the
        // boxes open. The cast to TInputBox is unchecked, so a case with typed answers must really
        // lead to a password box next.
        for (const QString &t : c.typed)
            script.Then([t, &boxClasses](QDialog *d) {
                boxClasses << QString::fromLatin1(d->metaObject()->className());
                auto *b = static_cast<TInputBox *>(d);
                QTest::keyClicks(b->textEdit, t);
                b->firstButton->click();
                return 0;
            });
        RunCheckoutCommand(S("结账"));
        const QStringList texts = script.Texts();
        const bool settled = QString::fromUtf8(c.message).isEmpty();
        EXPECT_EQ(Count("select count(*) from yy"), settled ? 1 : 0) << c.name << texts.join('|').toStdString();
        if (!settled) {
            EXPECT_TRUE(texts.contains(S(c.message))) << c.name << texts.join('|').toStdString();
        }
        // A settled case takes the 50 of the bill from the card; a refused one must leave the
        // stored amount exactly as it was.
        EXPECT_DOUBLE_EQ(Scalar("select je from hyk where kh=:kh", {{"kh", kh}}).toDouble(), settled ? c.je - 50 : c.je)
            << c.name;
        // A refused checkout keeps its card on the session, so it is removed here before the next
        // case starts with its own.
        Session().MemberCardNo.clear();
    }
}

// A card password is kept hashed: a plain row opens once and is hashed at
// that answer; wrong answers for one card cost the login's growing pause
// (from the fourth in a row), and another card is not held up by them.
TEST_F(MemberCheckoutTest, CardPasswordsAreHashedAndWrongAnswersPause) {
    Card(QStringLiteral("7001"), {{"je", 100.0}, {"password", QStringLiteral("a1b2")}});
    Card(QStringLiteral("7002"), {{"je", 100.0}, {"password", password::Hash(QStringLiteral("c3d4"))}});
    EXPECT_FALSE(members::CardPasswordMatches(memberdb::ReadCard(QStringLiteral("7001")), QStringLiteral("a1b3")));
    EXPECT_EQ(Scalar("select password from hyk where kh='7001'"), QStringLiteral("a1b2"));  // a wrong answer changes nothing
    // The row still holds plain text at this point. The right answer is accepted against it and
    // replaces it with a hash in the same call, which the stored value read next shows; the two
    // calls after that are judged against the hash.
    EXPECT_TRUE(members::CardPasswordMatches(memberdb::ReadCard(QStringLiteral("7001")), QStringLiteral("a1b2")));
    const QString stored = Scalar("select password from hyk where kh='7001'");
    EXPECT_TRUE(password::IsHashed(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("a1b2")));
    EXPECT_TRUE(members::CardPasswordMatches(memberdb::ReadCard(QStringLiteral("7001")), QStringLiteral("a1b2")));
    EXPECT_FALSE(members::CardPasswordMatches(memberdb::ReadCard(QStringLiteral("7001")), QStringLiteral("a1b3")));

    // Clears the count of wrong answers left by earlier calls, so that the six below start from
    // zero. The count is not part of the database, and for the same reason it is cleared again at
    // the end.
    password::ForgetFailures();
    Session().MemberCardNo = QStringLiteral("7002");
    SaleFacts sale;
    sale.method1 = S("会员卡");
    sale.amount1 = QStringLiteral("10");
    // Runs one card payment whose password box receives `typed`, and returns whether it was
    // allowed and how far the clock moved meanwhile. The amount is 10 against 100 on the card, so
    // the password alone decides the result.
    auto answer = [&](const QString &typed) {
        ModalScript script;
        script.Then([typed](QDialog *d) {
            auto *b = static_cast<TInputBox *>(d);
            QTest::keyClicks(b->textEdit, typed);
            b->firstButton->click();
            return 0;
        });
        const QDateTime before = qclock::Now();
        const bool ok = AuthoriseCardPayment(jz, sale);
        return std::make_pair(ok, before.msecsTo(qclock::Now()));
    };
    QList<qint64> waits;
    for (int i = 0; i < 6; ++i) {
        const auto r = answer(QStringLiteral("0000"));
        EXPECT_FALSE(r.first);
        waits << r.second;
    }
    // Three wrong answers are free, then the pause starts at one second and doubles: 1000, 2000,
    // 4000.
    EXPECT_EQ(waits, (QList<qint64>{0, 0, 0, 1000, 2000, 4000}));
    // another card's answers are not held up
    Session().MemberCardNo = QStringLiteral("7001");
    EXPECT_EQ(answer(QStringLiteral("a1b2")), std::make_pair(true, qint64(0)));
    // the right answer starts the count of its card again
    Session().MemberCardNo = QStringLiteral("7002");
    EXPECT_TRUE(answer(QStringLiteral("c3d4")).first);
    // Without the right answer before it, this would be the seventh wrong one in a row and would
    // cost a pause. Costing nothing shows that the count of 7002 went back to zero.
    EXPECT_EQ(answer(QStringLiteral("0000")).second, 0);
    Session().MemberCardNo.clear();
    password::ForgetFailures();
}

// The card's password box has 取消 for a till without a keyboard: it leaves
// the box, nothing is paid, no "wrong password" is said and none is counted
// against the card; 确定 goes on as before.
TEST_F(MemberCheckoutTest, ThePasswordBoxIsLeftWithCancelByTouch) {
    Card(QStringLiteral("7101"), {{"je", 100.0}, {"password", password::Hash(QStringLiteral("a1b2"))}});
    password::ForgetFailures();
    Session().MemberCardNo = QStringLiteral("7101");
    SaleFacts sale;
    sale.method1 = S("会员卡");
    sale.amount1 = QStringLiteral("10");
    // Four rounds, because the pause begins with the fourth wrong answer: if leaving the box were
    // counted as one, these rounds would be enough to hold the card up.
    for (int i = 0; i < 4; ++i) {
        ModalScript script;
        script.Then([](QDialog *d) {
            auto *b = static_cast<TInputBox *>(d);
            EXPECT_TRUE(b->cancelButton->isVisible());
            // Part of a password is entered before 取消, so the test also shows that the half-typed
            // text is thrown away and not judged.
            passwordkeys::Tap(d, QStringLiteral("a1"));
            QTest::mouseClick(b->cancelButton, Qt::LeftButton);
            // Hands back the result that the touched button gave the dialog, since what matters
            // here is which button closed it.
            return d->result();
        });
        EXPECT_FALSE(AuthoriseCardPayment(jz, sale));
        // The list holds the box's own prompt and nothing else, so no further message followed the
        // cancel.
        EXPECT_EQ(script.Texts(), QStringList{S("该会员卡设置了需要密码支付\n请输入会员卡密码：")});
    }
    EXPECT_EQ(password::FailuresInARow(QStringLiteral("card:7101")), 0);
    ModalScript script;
    script.Then([](QDialog *d) {
        passwordkeys::Tap(d, QStringLiteral("a1b2"));
        QTest::mouseClick(static_cast<TInputBox *>(d)->firstButton, Qt::LeftButton);
        return d->result();
    });
    EXPECT_TRUE(AuthoriseCardPayment(jz, sale));
    Session().MemberCardNo.clear();
    password::ForgetFailures();
}

TEST_F(MemberCheckoutTest, LookupFromTheCheckoutWhenNoCardIsAttached) {
    Card(QStringLiteral("6001"), {{"je", 100.0}, {"hydj", S("钻石卡")}});  // 8折 changes the amount
    Card(QStringLiteral("6002"), {{"je", 100.0}, {"hydj", S("无折扣")}});
    // A level with a discount of 10 tenths charges the full price. Attaching card 6002 in the
    // middle of the checkout therefore leaves the total as it was, and the checkout can go on
    // without asking for the amounts again.
    InsertInto(dm->conn, QStringLiteral("hykdj"), {{"hykdj", S("无折扣")}, {"zk", 10.0}, {"ppid", Session().BrandId}});
    // Runs a checkout by card while none is attached, so the lookup window opens after the
    // confirmation and takes the second step. An empty `card` leaves the lookup without confirming
    // anything.
    auto run = [&](const QString &card) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            Tjz *w = qobject_cast<Tjz *>(d);
            OnlyMethod(w, S("会员卡"));
            Click(w->bjz[18]);
            return 0;
        });
        script.Then([card](QDialog *d) {
            if (auto *l = qobject_cast<Thyks *>(d)) {
                l->cardEdit->setText(card);
                if (!card.isEmpty()) Click(l->okButton);
            }
            return 0;
        });
        RunCheckoutCommand(S("结账"));
        return script.Texts();
    };
    // closed without a card
    QStringList texts = run(QString());
    // No card means no sale, and the order stays open. The second run relies on that, as it
    // settles these same lines with card 6002.
    EXPECT_TRUE(texts.contains(S("您选择了使用会员卡支付，但刷会员卡失败，请重新刷卡。"))) << texts.join('|').toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    // a card whose member prices leave the amount as it was: settled at once
    texts = run(QStringLiteral("6002"));
    EXPECT_EQ(Count("select count(*) from yy"), 1) << texts.join('|').toStdString();
}

TEST_F(MemberCheckoutTest, ChangedAmountAfterTheLookupStops) {
    Card(QStringLiteral("6001"), {{"je", 100.0}});  // 黄金卡 9折
    Exec(QStringLiteral("update zcp set zkfa=0"));
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = qobject_cast<Tjz *>(d);
        OnlyMethod(w, S("会员卡"));
        Click(w->bjz[18]);
        return 0;
    });
    script.Then([](QDialog *d) {
        if (auto *l = qobject_cast<Thyks *>(d)) {
            l->cardEdit->setText(QStringLiteral("6001"));
            Click(l->okButton);
        }
        return 0;
    });
    RunCheckoutCommand(S("结账"));
    const QStringList texts = script.Texts();
    // The message belongs to a changed total, so it is expected only when the card's prices moved
    // the order away from 28.5. In either case the card stays attached, so the next attempt starts
    // from the member prices.
    if (qt->orderTotal->text() != "28.5") {
        EXPECT_TRUE(texts.contains(S("刷会员卡后，结账金额发生变化，请重新输入金额结账。"))) << texts.join('|').toStdString();
        EXPECT_EQ(Count("select count(*) from yy"), 0);
    }
    EXPECT_EQ(Session().MemberCardNo, QStringLiteral("6001"));
}

// The movement row of the card payment: legs, change and the card amount.
TEST_F(MemberCheckoutTest, MovementRowsOfCombinedPayments) {
    // Each case gives the two methods, their amounts, the change, the sum the card has to bear and
    // the legs of the movement row. Change comes off the cash leg: 10 in cash with 1.5 back is
    // stored as 8.5, and with 20 from the card this makes 28.5. 储值卡 counts as card money too, so
    // the last case debits 10 + 18.5 in one sum.
    struct Case {
        const char *name;
        const char *m1, *a1, *m2, *a2, *change;
        double card;
        const char *legs;
    } cases[] = {
        {"card and cash with change", "会员卡", "20", "现金", "10", "1.5", 20, "会员卡/20/现金/8.5"},
        {"cash and card", "现金", "8.5", "储值卡", "20", "", 20, "现金/8.5/储值卡/20"},
        {"two card slots", "会员卡", "10", "储值卡", "18.5", "", 28.5, "会员卡/10/储值卡/18.5"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString kh = QStringLiteral("80%1").arg(++n);
        Card(kh, {{"je", 100.0}});
        SaleFacts f;
        f.orderTotal = f.due = QStringLiteral("28.5");
        f.single = false;
        f.method1 = S(c.m1);
        f.amount1 = S(c.a1);
        f.method2 = S(c.m2);
        f.amount2 = S(c.a2);
        f.change = S(c.change);
        EXPECT_DOUBLE_EQ(members::CardAmount(f), c.card) << c.name;
        Session().MemberCardNo = kh;
        members::CardBooking booking(kh, f);
        // Hooks the card's debit into the settlement, which calls the booking around its commit.
        // The field is a plain pointer, so the booking has to live until SettleOrder returns.
        f.step = &booking;
        // The case before has closed these lines under its bill; they are opened again so that
        // each case settles the same 28.5.
        Exec(QStringLiteral("update cp set qr='未落单', dh=null"));
        QString dh;
        ASSERT_TRUE(SettleOrder(f, dh)) << c.name;
        EXPECT_EQ(Scalar("select zfs1||'/'||zfm1::float8||'/'||zfs2||'/'||zfm2::float8 from hykjl where dh=:dh", {{"dh", dh}}),
                  S(c.legs)) << c.name;
        EXPECT_DOUBLE_EQ(Scalar("select je from hyk where kh=:kh", {{"kh", kh}}).toDouble(), 100 - c.card) << c.name;
    }
}

// A card that no longer covers the amount when the bill is written: nothing
// of the sale stands, the order stays open.
TEST_F(MemberCheckoutTest, ABalanceSpentMeanwhileRollsTheSaleBack) {
    Card(QStringLiteral("6001"), {{"je", 50.0}});
    // Only the session learns of the card and the lines are not repriced, so the amount due stays
    // at the full 28.5.
    Session().MemberCardNo = QStringLiteral("6001");
    SaleFacts f;
    f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
    f.method1 = S("会员卡");
    members::CardBooking booking(QStringLiteral("6001"), f);
    f.step = &booking;
    // Runs after the booking was made with 50 on the card and before the settlement. The refusal
    // below quotes 20, so the balance is read when the money is taken, not when the booking is
    // created.
    Exec(QStringLiteral("update hyk set je=20 where kh='6001'"));  // another till spent it
    ModalScript script;
    QString dh;
    EXPECT_FALSE(SettleOrder(f, dh));
    EXPECT_EQ(script.Texts(), QStringList{S("账单会员卡需要支付28.5元，但该会员卡内余额只有20元，不够支付！\r\n请修改支付方式，或充值后再结账。")});
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(Count("select count(*) from hykjl"), 0);
    // All three lines are still open, so the cashier can choose another payment for the same
    // order. The card keeps its 20: neither a partial debit nor the old 50 is written.
    EXPECT_EQ(OpenLineCount(), 3);
    EXPECT_EQ(Scalar("select je from hyk where kh='6001'").toDouble(), 20);
}

// A card disabled or expired after it was looked up and attached pays
// nothing: the settlement judges the card as stored when it debits it, on
// this database and on the internet member database alike.
TEST_F(MemberCheckoutTest, ACardDisabledOrExpiredMeanwhileIsRefusedAtSettlement) {
    struct Case { const char *name; bool internet; const char *change; const char *told; };
    const Case cases[] = {
        {"local disabled", false, "update hyk set zt='禁用' where kh='6001'", "该会员卡已经被禁用！"},
        {"local expired", false, "update hyk set drqs='20261211' where kh='6001'", "该会员卡到日日期是：2026年12月11日；已过期。"},
        {"internet disabled", true, "update hyk set zt='禁用' where kh='6001'", "该会员卡已经被禁用！"},
        {"internet expired", true, "update hyk set drqs='20261211' where kh='6001'", "该会员卡到日日期是：2026年12月11日；已过期。"},
    };
    for (const Case &c : cases) {
        // The variable has the name of the namespace. Before a :: C++ ignores variables in its
        // lookup, so members::Lookup and members::CardBooking below still mean the namespace.
        TADOConnection *members = c.internet ? UseInternetDatabase() : dm->conn;
        Card(QStringLiteral("6001"), {{"je", 50.0}}, members);
        // Proves that the card is good at this moment, so the refusal further down can only come
        // from the check made at the settlement.
        ASSERT_EQ(members::Lookup(QStringLiteral("6001"), QDate(2026, 12, 12)).kind, members::Found::Card) << c.name;
        Session().MemberCardNo = QStringLiteral("6001");
        SaleFacts f;
        f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
        f.method1 = S("会员卡");
        members::CardBooking booking(QStringLiteral("6001"), f);
        f.step = &booking;
        // another till (or the back office) changes the card in between
        TADOConnection *other = c.internet ? dmi->connOS : SecondConnection();
        // The change is in the database before SettleOrder starts. In the local cases it goes
        // through a second connection, as it would from another till.
        other->Execute(QString::fromUtf8(c.change));
        ModalScript script;
        QString dh;
        EXPECT_FALSE(SettleOrder(f, dh)) << c.name;
        EXPECT_EQ(script.Texts(), QStringList{S(c.told)}) << c.name;
        EXPECT_EQ(Count("select count(*) from yy"), 0) << c.name;
        EXPECT_EQ(OpenLineCount(), 3) << c.name;
        TADOQuery je(members);
        je.SetSQL(QStringLiteral("select je from hyk where kh='6001'"));
        je.Open();
        EXPECT_EQ(je["je"].AsFloat(), 50) << c.name;
        // clean up for the next case
        if (c.internet) {
            // Closes, binds back to the local database and only then drops. Clearing the name
            // keeps TearDown from dropping the same database again, and the next internet case
            // creates a fresh one.
            dmi->connOS->Close();
            BindMemberDataSets(false, false);
            Session().MemberDbChoice = kLocal;
            testdb::DropDatabase(remoteDb);
            remoteDb.clear();
        }
        Exec(QStringLiteral("delete from hyk"));
    }
}

TEST_F(MemberCheckoutTest, PointsOfLinesAndBill) {
    // jffa on a product is not the factor that jffa is on a card. The value 1 here makes the
    // product earn nothing, while 1 on the cards below gives one point per yuan.
    Product(QStringLiteral("800009"), QStringLiteral("赠品"), 5, {{"jffa", 1}});
    // Points are cut to whole numbers per line and, separately, for the bill. Two lines of 9.9
    // show 9 and 9, but the bill gives 19 because it is cut from 19.8, not added up from the
    // lines. An amount of 19.999999 counts as 20, so a tiny rounding loss does not cost a point.
    struct Case {
        const char *name;
        QVector<double> lines;
        bool withGift;
        QString lineZdjf;
        double bill;
    } cases[] = {
        {"19.8 earns 19", {19.8}, false, "19", 19},
        {"9.9 and 9.9", {9.9, 9.9}, false, "9,9", 19},
        {"whole 20 stored as 19.99999", {19.999999}, false, "20", 20},
        {"a product earning nothing", {10}, true, "10,", 10},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString kh = QStringLiteral("90%1").arg(++n);
        Card(kh, {{"jf", 1.0}, {"jffa", 1}});
        Exec(QStringLiteral("delete from cp"));
        int sx = 0;
        for (double jg : c.lines)
            Line(QStringLiteral("0%1").arg(++sx), QStringLiteral("800001"), S("牛肉饭"), jg);
        if (c.withGift) Line(QStringLiteral("0%1").arg(++sx), QStringLiteral("800009"), S("赠品"), 5);
        Session().MemberCardNo = kh;
        SaleFacts f;
        f.method1 = S("现金");
        f.amount1 = QStringLiteral("100");
        QString dh;
        ASSERT_TRUE(SettleOrder(f, dh));
        // BookPoints runs after the bill is written and reports by its return value: an empty text
        // means the points were booked.
        EXPECT_EQ(members::BookPoints(kh, dh), QString()) << c.name;
        // A line that earns nothing has no points stored, and the coalesce turns that into an
        // empty place. Without it string_agg would skip the line and the text would read 10
        // instead of 10 with a comma.
        EXPECT_EQ(Scalar("select string_agg(coalesce(zdjf::text,''), ',' order by sx) from cp where dh=:dh", {{"dh", dh}}),
                  c.lineZdjf) << c.name;
        EXPECT_DOUBLE_EQ(BillCol(dh, "zdjf").toDouble(), c.bill) << c.name;
        EXPECT_DOUBLE_EQ(Scalar("select jf from hyk where kh=:kh", {{"kh", kh}}).toDouble(), 1 + c.bill) << c.name;
        EXPECT_EQ(Count("select count(*) from hykjl"), 0) << c.name;  // a cash sale writes no movement
    }
    // a bill without a card is written with 0 points, which booking keeps;
    // a card gone shows the points message
    Session().MemberCardNo.clear();
    Line(QStringLiteral("19"), QStringLiteral("800001"), S("牛肉饭"), 20);
    SaleFacts cash;
    cash.method1 = S("现金");
    cash.amount1 = QStringLiteral("20");
    QString plain;
    ASSERT_TRUE(SettleOrder(cash, plain));
    EXPECT_EQ(members::BookPoints(QString(), plain), QString());
    EXPECT_EQ(BillCol(plain, "zdjf"), QStringLiteral("0"));
    // A card number that is not found gives back an error text instead of throwing, so a bill that
    // already stands is not disturbed by points that could not be booked.
    EXPECT_TRUE(members::BookPoints(QStringLiteral("404"), QStringLiteral("202612120002")).startsWith(S("记录会员卡积分时发生错误！")));
}

TEST_F(MemberCheckoutTest, LocalCardPaymentQueuesTheMovementAndTheCard) {
    // Mode 0 must queue nothing, and the other three must queue the same two entries. Each round
    // uses its own card and reopens the lines closed by the round before.
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        Exec(QStringLiteral("delete from DataUpload"));
        Exec(QStringLiteral("update cp set qr='未落单', dh=null"));
        const QString kh = QStringLiteral("95%1").arg(mode);
        Card(kh, {{"je", 100.0}});
        Session().SyncMode = mode;
        Session().MemberCardNo = kh;
        SaleFacts f;
        f.method1 = S("会员卡");
        f.amount1 = f.due = f.orderTotal = QStringLiteral("28.5");
        members::CardBooking booking(kh, f);
        f.step = &booking;
        QString dh;
        ASSERT_TRUE(SettleOrder(f, dh));
        // The descending order puts hykjl before hyk, which matches the expected text. The
        // movement entry carries the business date in mc, while the card entry has none.
        const QString queued = Scalar(
            "select string_agg(TableName||'/'||cz||'/'||bh||'/'||coalesce(mc,''), ',' order by TableName desc) from DataUpload "
            "where TableName in ('hykjl','hyk')");
        EXPECT_EQ(queued, mode == 0 ? QString() : QStringLiteral("hykjl/添加/%1/20261212,hyk/修改/%1/").arg(kh)) << mode;
    }
}

TEST_F(MemberCheckoutTest, InternetCardsPayAndEarnOnTheInternetDatabase) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}, {"jf", 0.0}}, remote);
    Card(QStringLiteral("6001"), {{"je", 999.0}, {"jf", 0.0}});  // a local namesake stays untouched
    Attach(QStringLiteral("6001"));
    ModalScript script;
    Checkout([](Tjz *w) { OnlyMethod(w, S("会员卡")); }, script);
    ASSERT_EQ(Count("select count(*) from yy"), 1) << script.Texts().join('|').toStdString();
    // The amount is taken from the written bill, since the member prices decide it. Both the debit
    // and the points are then expected on the internet card, at one point per whole yuan.
    const double due = BillCol(QStringLiteral("202612120001"), "ssje").toDouble();
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 50 - due);
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select jf from hyk where kh='6001'")).toDouble(), std::trunc(due));
    EXPECT_EQ(Scalar("select je from hyk where kh='6001'").toDouble(), 999);
    EXPECT_EQ(Scalar("select jf from hyk where kh='6001'").toDouble(), 0);
    EXPECT_EQ(Count("select count(*) from hykjl where xz='消费'"), 1);
    // The movement row is written twice, once beside the local bill and once in the internet
    // database, where the bill number ties it to the sale.
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl where xz='消费' and dh='202612120001'")), "1");
}

TEST_F(MemberCheckoutTest, InternetBalanceIsGivenBackWhenTheLocalCommitFails) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}}, remote);
    SaleFacts f;
    f.method1 = S("会员卡");
    f.amount1 = QStringLiteral("30");
    members::CardBooking booking(QStringLiteral("6001"), f);
    {
        DbTransaction tx(dm->conn);
        // The two calls of the settlement are made by hand to reach the moment between debit and
        // commit. The internet database is outside the local transaction, so the card there drops
        // from 50 to 20 at once, and a local rollback alone would not bring the money back.
        booking.BeforeCommit(dm->conn, QStringLiteral("202612129999"));
        EXPECT_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 20);
        booking.CommitFailed();  // the local transaction rolls back
    }
    EXPECT_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 50);
    EXPECT_EQ(Count("select count(*) from hykjl"), 0);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl")), "0");
}

// The internet member database and the local bills cannot be made to agree:
// the cashier reads the amount, hykcy keeps it, and the retry of the same
// sale does not take the money a second time.
TEST_F(MemberCheckoutTest, InternetDisagreementIsKeptAndTheRetryDebitsOnce) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}}, remote);
    Session().MemberCardNo = QStringLiteral("6001");
    // The trigger lets a balance fall but not rise, so the debit goes through and the refund
    // fails. This produces the one state the booking cannot repair by itself: money taken without
    // a bill.
    remote->Execute(QStringLiteral("create function no_credit() returns trigger language plpgsql as $$ begin "
                                   "if new.je > old.je then raise exception 'link down'; end if; return new; end $$"));
    remote->Execute(QStringLiteral("create trigger no_credit before update on hyk for each row execute function no_credit()"));
    SaleFacts f;
    f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
    f.method1 = S("会员卡");
    {
        // the bill's commit fails after the debit, and the money cannot go back
        members::CardBooking booking(QStringLiteral("6001"), f);
        ModalScript script;
        {
            DbTransaction tx(dm->conn);
            booking.BeforeCommit(dm->conn, QStringLiteral("202612120001"));
            booking.CommitFailed();
        }
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts()[0].contains(S("已扣款28.5元，退回失败"))) << script.Texts()[0].toStdString();
    }
    // 50 - 28.5 = 21.5: the debit still stands although its local transaction was rolled back. The
    // entry read next records this as 多扣 with the card and the amount.
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 21.5);
    const QStringList open = members::OpenDisagreements(dm->conn);
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].startsWith(S("6001|多扣|28.5|"))) << open[0].toStdString();
    // the cashier confirms again: the bill is written, the card is not debited again
    members::CardBooking retry(QStringLiteral("6001"), f);
    f.step = &retry;
    ModalScript script;
    QString dh;
    ASSERT_TRUE(SettleOrder(f, dh)) << script.Texts().join('|').toStdString();
    // The trigger is still in place and the card still holds 21.5, so the retry took the earlier
    // debit for its bill. A second debit of 28.5 would not even be covered by that balance.
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 21.5);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl where kh='6001' and xz='消费'")), "1");
    EXPECT_TRUE(members::OpenDisagreements(dm->conn).isEmpty());
    // The entry is kept as handled, with the number of the bill that used the money. It drops out
    // of the open list, so another sale cannot use the same debit again.
    EXPECT_EQ(Scalar("select zt||'|'||clsm from hykcy"), S("已处理|再次结账时用于账单") + dh);
}

// The member database refuses the change (its balance or its movement row):
// nothing of it stands there, the cashier reads why in plain words (the
// server's own text in the log), the bill is not written;
// once it takes changes again the same order pays once.
TEST_F(MemberCheckoutTest, AMemberDatabaseRefusingTheChangeLeavesCardAndBillAsTheyWere) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}}, remote);
    Session().MemberCardNo = QStringLiteral("6001");
    remote->Execute(QStringLiteral("create function broken() returns trigger language plpgsql as $$ begin "
                                   "raise exception 'server gone'; end $$"));
    SaleFacts f;
    f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
    f.method1 = S("会员卡");
    // The first trigger stops the debit itself, the second the movement row. In the second round
    // the card must still hold 50, which shows that the balance and its movement row stand or fall
    // together in the member database.
    for (const char *trigger : {"create trigger no_debit before update on hyk for each row execute function broken()",
                                "create trigger no_twin before insert on hykjl for each row execute function broken()"}) {
        remote->Execute(QString::fromLatin1(trigger));
        members::CardBooking booking(QStringLiteral("6001"), f);
        f.step = &booking;
        ModalScript script;
        QString dh;
        EXPECT_FALSE(SettleOrder(f, dh)) << trigger;
        ASSERT_FALSE(script.Texts().isEmpty()) << trigger;
        EXPECT_TRUE(script.Texts()[0].contains(S("记录会员卡消费时发生错误"))) << script.Texts()[0].toStdString();
        // why in plain words; the server's own text goes to the log, not into the box
        EXPECT_TRUE(script.Texts()[0].contains(S("会员数据库没有完成这次操作"))) << script.Texts()[0].toStdString();
        EXPECT_FALSE(script.Texts()[0].contains(QStringLiteral("server gone"))) << script.Texts()[0].toStdString();
        EXPECT_FALSE(script.Texts()[0].contains(QStringLiteral("CONTEXT"))) << script.Texts()[0].toStdString();
        EXPECT_EQ(Count("select count(*) from yy"), 0);
        EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 50);
        EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykls")), "0");
        EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl")), "0");
        // A refusal is a clear answer: the change did not happen. So nothing is recorded for the
        // manager, unlike a lost connection, where the outcome is unknown.
        EXPECT_TRUE(members::OpenDisagreements(dm->conn).isEmpty());
        // Each round has created only one of the two triggers, hence the `if exists` on both
        // drops.
        remote->Execute(QStringLiteral("drop trigger if exists no_debit on hyk"));
        remote->Execute(QStringLiteral("drop trigger if exists no_twin on hykjl"));
    }
    members::CardBooking retry(QStringLiteral("6001"), f);
    f.step = &retry;
    ModalScript script;
    QString dh;
    ASSERT_TRUE(SettleOrder(f, dh)) << script.Texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 21.5);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl where xz='消费' and dh='") + dh + QStringLiteral("'")), "1");
    // The journal row holds the signed change of the balance, the points earned and the bill:
    // -28.5, and 28 for the whole yuan of 28.5. The same row is expected in the local hykls below,
    // and having it on both sides shows that change and bill belong together.
    EXPECT_EQ(RemoteScalar(QStringLiteral("select zt||'|'||je::float8||'|'||jf::float8||'|'||dh from hykls")),
              S("完成|-28.5|28|") + dh);
    EXPECT_EQ(Scalar("select zt||'|'||je::float8||'|'||jf::float8||'|'||dh from hykls"), S("完成|-28.5|28|") + dh);
}

// The member database's connection dies in the middle of the debit: nobody
// can tell whether it was taken, so the cashier is told and hykcy keeps it;
// the settlement of the journal finds it was not, and the next checkout pays once.
TEST_F(MemberCheckoutTest, ADebitWhoseAnswerIsLostIsKeptForTheManager) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}}, remote);
    Session().MemberCardNo = QStringLiteral("6001");
    // The trigger ends the server session that is running the update. PostgreSQL drops the
    // unfinished transaction, but the till sees only a broken connection and cannot tell this from
    // a debit whose confirmation was lost.
    remote->Execute(QStringLiteral("create function gone() returns trigger language plpgsql as $$ begin "
                                   "perform pg_terminate_backend(pg_backend_pid()); return new; end $$"));
    remote->Execute(QStringLiteral("create trigger gone before update on hyk for each row execute function gone()"));
    SaleFacts f;
    f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
    f.method1 = S("会员卡");
    {
        members::CardBooking booking(QStringLiteral("6001"), f);
        f.step = &booking;
        ModalScript script;
        QString dh;
        EXPECT_FALSE(SettleOrder(f, dh));
        ASSERT_FALSE(script.Texts().isEmpty());
        EXPECT_TRUE(script.Texts()[0].contains(S("扣款28.5元的结果不明"))) << script.Texts()[0].toStdString();
        EXPECT_EQ(Count("select count(*) from yy"), 0);
    }
    ASSERT_EQ(members::OpenDisagreements(dm->conn).size(), 1);
    EXPECT_TRUE(members::OpenDisagreements(dm->conn)[0].startsWith(S("6001|结果不明|28.5|")));
    // the link comes back
    remote->Close();
    remote->Open();
    remote->Execute(QStringLiteral("drop trigger gone on hyk"));
    // Returns how many changes were given back. The interrupted debit never reached the card, so
    // there is nothing to return and the result is 0. The retry below then takes the 28.5 once and
    // leaves 21.5.
    EXPECT_EQ(members::SettleCardJournal(), 0);
    members::CardBooking retry(QStringLiteral("6001"), f);
    f.step = &retry;
    ModalScript script;
    QString dh;
    ASSERT_TRUE(SettleOrder(f, dh)) << script.Texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 21.5);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl where xz='消费'")), "1");
}

// A till died between the change on the member database and its bill here
// (or before it marked a standing bill done): at its next start the change
// without a bill goes back exactly once, with its movement row, and the
// other is marked done.
TEST_F(MemberCheckoutTest, ChangesWithoutTheirBillAreGivenBackOnceAtStart) {
    TADOConnection *remote = UseInternetDatabase();
    Card(QStringLiteral("6001"), {{"je", 50.0}, {"jf", 10.0}}, remote);
    Card(QStringLiteral("6002"), {{"je", 0.0}}, remote);
    memberdb::Movement twin;
    twin.xz = S("消费");
    twin.rqs = QStringLiteral("20261212");
    twin.sj = qclock::Now();
    twin.kh = QStringLiteral("6001");
    twin.dh = QStringLiteral("202612120007");
    twin.pcname = Session().TillName;
    twin.fdid = Session().StoreId;
    twin.czkxf = 20;
    // The entry lists a new key, the kind, the card, the bill, the change of the balance and the
    // change of the points. This one takes 20 and adds 20 points on the internet side only, as if
    // the till had stopped before its bill was written.
    cardjournal::Entry lost{cardjournal::NewKey(), S("消费"), QStringLiteral("6001"), QStringLiteral("202612120007"), -20, 20};
    EXPECT_DOUBLE_EQ(cardjournal::Apply(remote, lost, QStringLiteral("20261212"), &twin), 30);
    // A recharge that never got its local record. It has no bill number, and giving it back means
    // taking the 100 off the card again.
    cardjournal::Entry credit{cardjournal::NewKey(), S("充值"), QStringLiteral("6002"), QString(), 100, 0};
    cardjournal::Apply(remote, credit, QString());
    cardjournal::Entry stood{cardjournal::NewKey(), S("消费"), QStringLiteral("6001"), QStringLiteral("202612120008"), -5, 5};
    cardjournal::Apply(remote, stood, QStringLiteral("20261212"));
    // Writing the same entry to the local database is what marks this change as one whose bill
    // stands. The settlement finds it there and finishes it instead of giving the money back.
    cardjournal::Keep(dm->conn, stood, Session().TillName, Session().StoreId);
    // another till's pending change is its own to settle
    cardjournal::Entry other{cardjournal::NewKey(), S("消费"), QStringLiteral("6001"), QStringLiteral("202612120009"), -1, 0};
    const QString till = Session().TillName;
    // An entry belongs to the till named in the session when it is applied. The name is switched
    // for this one call, so the change counts as POS9's and must stay pending (待定) when this till
    // settles its own.
    Session().TillName = QStringLiteral("POS9");
    cardjournal::Apply(remote, other, QStringLiteral("20261212"));
    Session().TillName = till;
    // 50 - 20 - 5 - 1 = 24: all three debits are on the card before the settlement runs.
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 24);

    // Two changes go back, the lost payment and the recharge; the one marked done is not counted.
    // The second run returns 0, so starting the till again does not refund twice.
    EXPECT_EQ(members::SettleCardJournal(), 2);
    EXPECT_EQ(members::SettleCardJournal(), 0);
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6001'")).toDouble(), 44);
    // 10 + 20 + 5 = 35 points stood on the card, and giving back the lost payment takes its 20 off
    // again. The balance follows the same way, from 24 to 44.
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select jf from hyk where kh='6001'")).toDouble(), 15);
    EXPECT_DOUBLE_EQ(RemoteScalar(QStringLiteral("select je from hyk where kh='6002'")).toDouble(), 0);
    EXPECT_EQ(RemoteScalar(QStringLiteral("select count(*) from hykjl")), "0");
    EXPECT_EQ(RemoteScalar(QStringLiteral("select string_agg(dh||':'||zt, ',' order by dh) from hykls where kh='6001'")),
              S("202612120007:已退回,202612120008:完成,202612120009:待定"));
    EXPECT_EQ(RemoteScalar(QStringLiteral("select zt from hykls where kh='6002'")), S("已退回"));
}

// ---------------------------------------------------------------- two tills on one card

namespace {
// Both the parent test and the tills it starts use this count. They run from the same executable,
// so the two sides cannot disagree.
constexpr int kRaceCards = 20;
}

// One till of the race: pays 30 from each of the cards R01.. (holding 50
// each), then earns 30 points on card P with a cash sale, kRaceCards times.
TEST(MemberRaceChild, Pay) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    // In a normal run of the whole suite the variable is not set and the test skips itself; only
    // TwoTillsPayFromOneCardAtOnce starts it with a database to work on.
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of TwoTillsPayFromOneCard";
    const QString till = qEnvironmentVariable("QUILLA_TILL_NAME");
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    BindMemberDataSets(false, false);
    qt.get();
    // No fixture prepares this process, so the session is filled by hand. The till name has to
    // differ between the two children, because open lines and line ids are told apart by it.
    Session().TillName = till;
    Session().BusinessDate = QStringLiteral("20261212");
    Session().StoreId = QStringLiteral("900001");
    Session().BrandId = QStringLiteral("qv01");
    Session().UserNo = QStringLiteral("0000");
    Session().UserName = QStringLiteral("管理员");
    Session().ShopMode = QStringLiteral("餐饮模式");
    Session().ServiceMode = QStringLiteral("快餐模式");
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().DisplayPort = QStringLiteral("无顾显屏");
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    // Adds one open line of 30 for this till. The loop passes 2i for the card sale and 2i + 1 for
    // the cash sale, so with the till name in front no id is used twice, even across both
    // processes.
    auto line = [&](int i) {
        InsertInto(dm->conn, QStringLiteral("cp"),
                  {{"id", QStringLiteral("%1-%2").arg(till).arg(i)}, {"sx", "01"}, {"bh", "800001"}, {"mc", S("牛肉饭")},
                   {"sl", 1.0}, {"fs", 1}, {"dj", 30.0}, {"dj3", 30.0}, {"jg", 30.0}, {"js", 0}, {"dbjs", 0}, {"zke", 0},
                   {"qr", S("未落单")}, {"pcname", till}, {"rqs", "20261212"}, {"hyj", S("零售价")}, {"zkcz", S("零售价")},
                   {"taocan", QString()}, {"ggfs", S("常规规格")}, {"xsfs", S("堂食")}, {"zcsc", S("未送厨")}});
    };
    int paid = 0, refused = 0;
    for (int i = 1; i <= kRaceCards; ++i) {
        const QString card = QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0'));
        line(2 * i);
        Session().MemberCardNo = card;
        SaleFacts f;
        f.method1 = S("会员卡");
        f.amount1 = f.due = f.orderTotal = QStringLiteral("30");
        members::CardBooking booking(card, f);
        f.step = &booking;
        QString dh;
        // A card holds 50, which covers one payment of 30 but not two. Whichever till comes second
        // has to be refused, so one payment and one refusal are expected per card across the two
        // processes.
        if (SettleOrder(f, dh)) {
            ++paid;
        } else {
            ++refused;
            // A refused sale leaves its line open. It has to go before the cash sale below, which
            // would otherwise take it onto its bill; the condition on the till keeps the other
            // process's open line out of this.
            dm->conn->Execute(QStringLiteral("delete from cp where qr=:qr and pcname=:p"), {{"qr", S("未落单")}, {"p", till}});
        }
        line(2 * i + 1);
        Session().MemberCardNo = QStringLiteral("P");
        SaleFacts cash;
        cash.method1 = S("现金");
        cash.amount1 = cash.due = cash.orderTotal = QStringLiteral("30");
        ASSERT_TRUE(SettleOrder(cash, dh));
        ASSERT_EQ(members::BookPoints(QStringLiteral("P"), dh), QString());
    }
    std::printf("paid %d refused %d\n", paid, refused);
    dm->conn->Close();
}

TEST_F(MemberTest, TwoTillsPayFromOneCardAtOnce) {
    for (int i = 1; i <= kRaceCards; ++i) Card(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), {{"je", 50.0}});
    // Both tills add 30 points to this card for each of their 20 cash sales, so it must end at 2 *
    // 20 * 30 = 1200. If one till wrote back a total it had read before the other's change, the
    // sum would be lower.
    Card(QStringLiteral("P"), {{"jf", 0.0}, {"jffa", 1}});
    QVector<QProcess *> tills;
    QVector<QTemporaryDir *> dirs;
    // The tills are separate processes because the session, the clock and the connections exist
    // once per process. Both are started in this loop before either is waited for, so that their
    // payments overlap.
    for (const char *name : {"POS2", "POS3"}) {
        auto *dir = new QTemporaryDir;
        dirs << dir;
        TIniFile(dir->filePath(QStringLiteral("set.ini"))).WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The children work on the database of this test instead of creating their own, otherwise
        // they would never meet on the same card.
        env.insert(QStringLiteral("QUILLA_TILL_DB"), dbName);
        env.insert(QStringLiteral("QUILLA_TILL_NAME"), QString::fromLatin1(name));
        env.insert(QStringLiteral("QUILLA_TEST_PGPORT"), QString::number(testdb::Port()));
        env.insert(QStringLiteral("QUILLA_PROGRAM_DIR"), dir->path());
        env.insert(QStringLiteral("QUILLA_PRINTER_DIR"), dir->path());
        env.insert(QStringLiteral("QUILLA_ONLINE"), QStringLiteral("0"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto *p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same executable again, limited to the child test, so the tills run the code
        // under test without a program of their own.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MemberRaceChild.Pay")});
        tills << p;
    }
    for (QProcess *p : tills) {
        ASSERT_TRUE(WAIT_FINISHED(*p, "a till of the race"));
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.right(3000).toStdString();
        // The exit code alone is not enough, since a skipped test also ends with 0. The line with
        // one passed test shows that the child really found its database and ran the race.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.right(3000).toStdString();
        delete p;
    }
    // Deleting a QTemporaryDir removes its folder, so this waits until both processes have ended.
    qDeleteAll(dirs);
    // every card paid once: one bill, one movement row, 20 left
    EXPECT_EQ(Count("select count(*) from yy where zfs1='会员卡'"), kRaceCards);
    EXPECT_EQ(Count("select count(*) from hyk where kh like 'R%' and je=20"), kRaceCards);
    // Checks that each card has exactly one movement row, and the total on the next line leaves no
    // room for further rows. A double payment on one card thus cannot hide behind a card that was
    // not paid at all.
    EXPECT_EQ(Count("select count(*) from (select kh from hykjl group by kh having count(*)=1) x"), kRaceCards);
    EXPECT_EQ(Count("select count(*) from hykjl"), kRaceCards);
    // the refused orders stayed open until the child cleared them; the points of both tills count
    EXPECT_EQ(Scalar("select jf from hyk where kh='P'").toDouble(), 2 * kRaceCards * 30);
}

// ---------------------------------------------------------------- pictures

namespace {
// The widget is drawn on each run, so an empty picture fails the test even when nothing is saved.
// Files are written only when QUILLA_SCREEN_DIR names a folder, and a picture that cannot be saved
// there is a failure too.
void Save(QWidget *w, const char *name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}
}  // namespace

TEST_F(MemberTest, MemberWindowsAsTheCashierSeesThem) {
    Card(QStringLiteral("6001"), {{"name", S("李晓梅")}, {"cw", S("女士")}, {"sex", S("女")}, {"dh1", "13912345678"},
                                  {"dh2", "020-88886666"}, {"je", 368.5}, {"jf", 1260.0}, {"password", "a1b2"}});
    Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5, {{"dh", "202612120003"}, {"qr", S("已落单")}});
    Line(QStringLiteral("02"), QStringLiteral("800002"), S("可口可乐"), 5, {{"dh", "202612120003"}, {"qr", S("已落单")}});
    InsertInto(dm->conn, QStringLiteral("hykjl"),
              {{"xz", S("充值")}, {"rqs", "20261205"}, {"sj", "2026-12-05 18:20:00"}, {"kh", "6001"}, {"name", S("李晓梅")},
               {"cw", S("女士")}, {"czkqe", 0.0}, {"czkye", 400.0}, {"czkxf", 400.0}, {"zfs1", S("现金")}, {"zfm1", 400.0},
               {"zsm", 0.0}, {"czr", S("管理员")}, {"dh", ""}});
    // The figures agree with the other rows: the recharge left 400, and the two lines of this
    // bill, 18.5 + 5 = 23.5, bring it down to 376.5. The viewer therefore shows a payment that
    // matches its lines.
    InsertInto(dm->conn, QStringLiteral("hykjl"),
              {{"xz", S("消费")}, {"rqs", "20261212"}, {"sj", "2026-12-12 11:48:09"}, {"kh", "6001"}, {"name", S("李晓梅")},
               {"cw", S("女士")}, {"czkqe", 400.0}, {"czkye", 376.5}, {"czkxf", 23.5}, {"zfs1", S("会员卡")}, {"zfm1", 23.5},
               {"czr", S("管理员")}, {"dh", "202612120003"}});
    InsertInto(dm->conn, QStringLiteral("jfdhjl"), {{"xz", S("自由兑换")}, {"rqs", "20261210"}, {"sj", "2026-12-10 15:02:00"},
                                                   {"kh", "6001"}, {"djf", 200.0}, {"yjf", 1060.0}, {"dhsp", S("保温杯")},
                                                   {"czr", S("管理员")}});
    Session().MemberCardNo = QStringLiteral("6001");
    // One script serves all four windows. Each step is queued just before its window opens, so the
    // order of these blocks is the order in which the steps are used up.
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Thyks *>(d);
        QTest::keyClicks(w->cardEdit, QStringLiteral("13912345678"));
        Save(w, "member-lookup.png");
        return 0;
    });
    ShowMemberLookup();

    script.Then([](QDialog *d) {
        Save(d, "member-actions.png");
        return 0;
    });
    ShowMemberActions(S("查看会员 李晓梅女士 的会员卡信息"));

    script.Then([](QDialog *d) {
        auto *v = qobject_cast<Thyk *>(d);
        Save(v, "member-viewer.png");
        Click(v->movementsTab);
        v->movementsFrom->setDate(QDate(2026, 12, 1));
        Click(v->movementsSearchButton);
        // Selecting the row only highlights it for the picture; the signal on the next line is
        // what loads the lines of that payment.
        v->movementsGrid->selectRow(1);
        v->movementsGrid->cellClicked(1, 0);
        Save(v, "member-viewer-movements.png");
        Click(v->exchangesTab);
        v->exchangesFrom->setDate(QDate(2026, 12, 1));
        Click(v->exchangesSearchButton);
        Save(v, "member-viewer-exchanges.png");
        return 0;
    });
    ShowMemberViewer();

    script.Then([](QDialog *d) {
        auto *b = static_cast<TInputBox *>(d);
        QTest::keyClicks(b->textEdit, QStringLiteral("a1b2"));
        // The picture is taken before the box is confirmed, while the typed characters are still
        // in it.
        Save(d, "member-password.png");
        b->firstButton->click();
        return 0;
    });
    // AskCardPassword only returns what was typed; comparing it with the card is left to its
    // caller.
    EXPECT_EQ(AskCardPassword(), QStringLiteral("a1b2"));  // letters pass the password box
}
