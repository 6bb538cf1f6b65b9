// The member pages of both back offices: the list and total on the local and
// the internet member database, new cards, modify, delete, search, the
// console's recharge page, the member sheet import and the birthday search.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "BackOfficeFixture.h"
#include "access/Password.h"
#include "backoffice/BackOfficeBirthdays.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/MemberCardEditor.h"
#include "backoffice/MemberPage.h"
#include "backoffice/MemberPageStore.h"
#include "backoffice/PointsExchange.h"
#include "checkout/MemberLookup.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/SheetRead.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/XlsxWriter.h"
#include "ui/GreyLayers.h"
#include "ui/TouchBoxes.h"
#include "ui/WindowRegistry.h"

namespace {
// Turns a UTF-8 literal into a QString. The Chinese texts go through it, while plain ASCII mostly
// uses QStringLiteral or fromLatin1.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Fixture for the tests below. Card() writes rows straight into the table, Page() fetches and
// shows a page of either shell, and Listed() reads back what the list holds. A test starts on the
// local database with no cards; one that calls UseInternetDatabase() gets a second, temporary
// database, which TearDown() removes again.
class MemberPages : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        // Many tests compare counts of the whole table or the complete list, so a single leftover
        // card would break them.
        Exec(QStringLiteral("delete from hyk"));
        // Trimmed once here, because the tests compare these ids with trimmed field values and
        // also write them into new rows.
        brand = Session().BrandId.trimmed();
        store = Session().StoreId.trimmed();
        Session().MemberDbChoice = S("使用本地数据库");
    }
    // Undoes the switch to the internet database from the outside in: first the choice and the
    // data sets go back to local, then the connection is closed, and only then is the database
    // dropped, when this fixture's own session no longer holds it.
    void TearDown() override {
        Session().MemberDbChoice = S("使用本地数据库");
        BindMemberDataSets(false, false);
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        // The name is empty unless UseInternetDatabase() ran, so a purely local test drops
        // nothing.
        if (!remoteDb.isEmpty()) testdb::DropDatabase(remoteDb);
        BackOfficeTest::TearDown();
    }
    // Inserts one card without going through the pages. The map holds default columns, `extra`
    // replaces or adds some, and the insert statement is built from the result. Without `conn` the
    // card goes to the local database.
    void Card(const QString &kh, double je, const QString &ppid, const QString &fdid, const QVariantMap &extra = {},
              TADOConnection *conn = nullptr) {
        QVariantMap c{{QStringLiteral("kh"), kh},     {QStringLiteral("name"), S("张三")}, {QStringLiteral("je"), je},
                      {QStringLiteral("ppid"), ppid}, {QStringLiteral("fdid"), fdid},    {QStringLiteral("dh1"), QString()},
                      {QStringLiteral("dh2"), QString()}};
        // A key that is already there is overwritten and a new one adds a column: "name" replaces
        // 张三, while "password" extends the statement.
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        TADOQuery q(conn ? conn : dm->conn);
        QStringList cols, marks;
        // One pass fills both lists, so each column faces its own placeholder. QVariantMap
        // iterates in key order, which gives "dh1,dh2,fdid,..." against ":dh1,:dh2,:fdid,...". The
        // values are bound, so their text never becomes part of the SQL.
        for (auto it = c.begin(); it != c.end(); ++it) {
            cols << it.key();
            marks << QLatin1Char(':') + it.key();
            q.Param(it.key(), it.value());
        }
        q.Add(QStringLiteral("insert into hyk (%1) values (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        q.ExecSQL();
    }
    // Moves the member data to a fresh database and returns its connection, which a test passes to
    // Card() to put cards there. A Card() call without that connection still writes to the local
    // table.
    TADOConnection *UseInternetDatabase() {
        // Kept in the member and not in a local variable, because TearDown() needs the name to
        // drop the database.
        remoteDb = testdb::CreateDatabase();
        dmi->connOS->ConnectionString = testdb::ConnectionString(remoteDb);
        dmi->connOS->Open();
        // The new database gets the same empty start that SetUp() gives the local one.
        dmi->connOS->Execute(QStringLiteral("delete from hyk"));
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = memberdb::kInternetChoice;
        return dmi->connOS;
    }
    // Fetches the member page of the console (true) or of the restaurant back office (false). The
    // result is null when the window or the page is not of the expected type, so a caller that
    // does not test it relies on both being there.
    MemberPage *Page(bool console) {
        auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(console ? QStringLiteral("Tszzx") : QStringLiteral("Tszz")));
        if (!s) return nullptr;
        auto *p = qobject_cast<MemberPage *>(s->Page(console ? QStringLiteral("TShybj") : QStringLiteral("memberSheet")));
        // Runs on every call, so asking for the page again also shows it again and is no plain
        // getter. The reminder test at the end uses this to have the settings read back.
        if (p) p->ShellShown();
        return p;
    }
    // Joins the card numbers of the member data set in its own order, for example "1001,1002". It
    // reads the data set both shells share and not the grid, so it takes no page argument. An
    // empty list gives an empty string.
    static QString Listed() {
        TADOQuery *ds = memberpage::Members();
        QStringList out;
        for (int i = 0; i < ds->RecordCount(); ++i) out << ds->Value(i, QStringLiteral("kh")).toString().trimmed();
        return out.join(QLatin1Char(','));
    }
    QString brand, store, remoteDb;
};

// ---------------------------------------------------------------- sheets

const QStringList kHeader = {S("卡号"), S("开卡分店"), S("开卡分店ID"), S("姓名"), S("性别"), S("阳历农历"),
                             S("生日月"), S("生日日"), S("余额"), S("积分"), S("到期日期"), S("开卡日期"),
                             S("状态"), S("电话1"), S("电话2"), S("积分方案"), S("会员等级"), S("密码"), S("开卡人")};
// A good row for `card`; `change` sets columns by title.
QStringList Row(const QString &card, const QMap<QString, QString> &change = {}) {
    // The values stand in the order of kHeader, 19 in both; a column added to one must be added to
    // the other. Balance 100.5 and points 20 are not zero, so an unchanged row makes the import
    // ask for the recharge right.
    QStringList r = {card, S("江南店"), QStringLiteral("0001"), S("李四"), S("女"), S("阳历"), QStringLiteral("3"),
                     QStringLiteral("8"), QStringLiteral("100.5"), QStringLiteral("20"), QStringLiteral("20301231"),
                     QStringLiteral("20260101"), S("正常"), QStringLiteral("13800000000"), QString(), QStringLiteral("1"),
                     S("黄金卡"), QString(), S("店长")};
    // The title gives the position, 余额 for example position 8. A title that is not in kHeader
    // yields -1, an invalid index, so the keys must match the header exactly.
    for (auto it = change.begin(); it != change.end(); ++it) r[kHeader.indexOf(it.key())] = it.value();
    return r;
}
// The import's question "may this user bring balances in?", answered yes.
const std::function<bool()> kMayRecharge = [] { return true; };
// Builds in memory what reading a workbook would give: the titles as row 0, then the data rows.
// Tests of the import rules can so do without a file.
SheetRows Sheet(const QVector<QStringList> &rows) {
    SheetRows s;
    s.sheetNames = {QStringLiteral("Sheet1")};
    s.rows << kHeader << rows;
    return s;
}
}  // namespace

// The total must be 100 + 50.5 = 150.5. Card 1002 belongs to another store and still counts,
// whereas the 1000 of brand B2 does not: the brand decides, not the store.
TEST_F(MemberPages, LocalListAndTotalKeepToTheBrand) {
    Card(QStringLiteral("1001"), 100, brand, store);
    Card(QStringLiteral("1002"), 50.5, brand, QStringLiteral("other"));
    Card(QStringLiteral("2001"), 1000, QStringLiteral("B2"), store);
    for (bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "Tszz");
        MemberPage *p = Page(console);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Listed(), QStringLiteral("1001,1002"));
        EXPECT_EQ(p->totalBalanceLabel->text(), S("会员卡当前总余额：150.5元")) << "other brands' cards are not summed";
        // isVisibleTo() asks whether the box would show once its page does, so the answer does not
        // depend on the window being on screen.
        EXPECT_FALSE(p->memberKindCombo->isVisibleTo(p));
    }
    // The rows vanish behind the page's back, so it has to be refreshed. The total over no cards
    // must then read 0 and not stay blank.
    Exec(QStringLiteral("delete from hyk"));
    Page(false)->RefreshMemberGrid();
    EXPECT_EQ(Page(false)->totalBalanceLabel->text(), S("会员卡当前总余额：0元"));
}

TEST_F(MemberPages, InternetListAndTotalFollowTheFilter) {
    // Comes before the first Page() call, so the page is shown with the internet choice already in
    // force and offers the member kind box.
    TADOConnection *net = UseInternetDatabase();
    Card(QStringLiteral("1001"), 100, brand, store, {}, net);
    Card(QStringLiteral("1002"), 20, brand, QStringLiteral("S2"), {}, net);
    Card(QStringLiteral("1003"), 3, brand, QStringLiteral("S3"), {}, net);
    Card(QStringLiteral("2001"), 1000, QStringLiteral("B2"), store, {}, net);
    Card(QStringLiteral("9001"), 7, brand, store);  // a local card is not shown
    struct Case {
        const char *choice, *cards, *total;
    };
    // 本地会员 are the brand's cards of the session's own store (100), 连锁会员 those of its other stores
    // (20 + 3 = 23), and 全部 is both together (123). The B2 card with 1000 fits none of them.
    const Case cases[] = {{"全部", "1001,1002,1003", "123"}, {"本地会员", "1001", "100"}, {"连锁会员", "1002,1003", "23"}};
    MemberPage *p = Page(true);
    EXPECT_TRUE(p->memberKindCombo->isVisibleTo(p));
    for (const Case &c : cases) {
        p->memberKindCombo->setCurrentIndex(p->memberKindCombo->findText(S(c.choice)));
        // The refresh is called directly, so the case tests the filter itself and does not depend
        // on a signal of the box.
        p->RefreshMemberGrid();
        EXPECT_EQ(Listed(), QString::fromLatin1(c.cards)) << c.choice;
        EXPECT_EQ(p->totalBalanceLabel->text(), S("会员卡当前总余额：") + QString::fromLatin1(c.total) + S("元")) << c.choice;
    }
    // The last case left the console's box on 连锁会员, yet this page lists all three cards: the
    // filter of one back office does not narrow the other.
    MemberPage *r = Page(false);
    EXPECT_EQ(Listed(), QStringLiteral("1001,1002,1003"));
    EXPECT_EQ(r->totalBalanceLabel->text(), S("会员卡当前总余额：123元")) << "the restaurant back office sums the same cards";
}

TEST_F(MemberPages, NewCardsOfBothTwinsAndModifyOfferTheBrandsLevels) {
    // The fixed day makes the default dates predictable: the opening date becomes 20261212, and
    // the restaurant's expiry 20271212, one year later. The console uses 20990101 whatever the
    // day.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 5)));
    Session().UserName = S("王五");
    // A level of another brand, which must not turn up among the levels the editor offers.
    Exec(QStringLiteral("insert into hykdj (hykdj,zk,ppid) values (:a,9.5,'B2')"), {{QStringLiteral("a"), S("外品牌卡")}});
    struct Seen {
        QVariantMap f;
        QStringList levels;
        bool cardEditable = false;
    };
    // Makes a handler that copies the editor's state while it is open. This cannot wait until the
    // call returns, because closing the editor discards the new record. With any other dialog
    // `seen` stays empty and the expectations fail.
    auto capture = [](Seen *seen) {
        return [seen](QDialog *d) {
            auto *w = qobject_cast<Tszhyk *>(d);
            if (!w) return 0;
            for (const char *k : {"kh", "drqs", "kkrq", "kkfd", "kkfdid", "hydj", "sex", "srcn", "sry", "zt", "xz", "kkr", "ppid"})
                seen->f.insert(QString::fromLatin1(k), memberpage::Members()->FieldByName(QString::fromLatin1(k)).AsString().trimmed());
            for (int i = 0; i < w->levelCombo->count(); ++i) seen->levels << w->levelCombo->itemText(i);
            seen->cardEditable = w->cardNumberEdit->isEnabled();
            return 0;
        };
    };
    const QStringList brandLevels = {S("黄金卡"), S("钻石卡")};  // highest rate first
    {
        // Declared before the script, so it is destroyed after it and the pointer held by the
        // handler stays valid as long as the script lives.
        Seen seen;
        ModalScript script;
        script.Then(capture(&seen));
        // The blanks around the number must be removed: " 8888 " has to arrive in the record as
        // "8888".
        Page(true)->NewMemberCard(QStringLiteral(" 8888 "));
        EXPECT_EQ(seen.f.value(QStringLiteral("kh")).toString(), QStringLiteral("8888"));
        EXPECT_EQ(seen.f.value(QStringLiteral("drqs")).toString(), QStringLiteral("20990101"));
        EXPECT_EQ(seen.f.value(QStringLiteral("kkrq")).toString(), QStringLiteral("20261212"));
        EXPECT_EQ(seen.f.value(QStringLiteral("kkfdid")).toString(), store);
        EXPECT_EQ(seen.f.value(QStringLiteral("hydj")).toString(), S("黄金卡"));
        EXPECT_EQ(seen.f.value(QStringLiteral("sry")).toString(), QStringLiteral("00"));
        EXPECT_EQ(seen.f.value(QStringLiteral("srcn")).toString(), S("未知"));
        EXPECT_EQ(seen.f.value(QStringLiteral("kkr")).toString(), S("王五"));
        EXPECT_EQ(seen.levels, brandLevels);
        EXPECT_TRUE(seen.cardEditable);
    }
    {
        Seen seen;
        ModalScript script;
        script.Then(capture(&seen));
        // Without a number the record starts with an empty card number. Its defaults also differ
        // from the console's: the expiry is one year ahead and kkfd stays empty.
        Page(false)->NewMemberCard();
        EXPECT_EQ(seen.f.value(QStringLiteral("kh")).toString(), QString());
        EXPECT_EQ(seen.f.value(QStringLiteral("drqs")).toString(), QStringLiteral("20271212"));
        EXPECT_EQ(seen.f.value(QStringLiteral("kkfd")).toString(), QString());
        EXPECT_EQ(seen.f.value(QStringLiteral("ppid")).toString(), brand);
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0) << "a closed editor adds nothing";
    // modify: the levels of the brand only, the card number fixed on the console
    Card(QStringLiteral("1001"), 1, brand, store, {{QStringLiteral("password"), QStringLiteral("123")}});
    for (bool console : {true, false}) {
        Seen seen;
        ModalScript script;
        script.Then(capture(&seen));
        MemberPage *p = Page(console);
        // There is only this one card, so the record the page stands on is certain to be 1001.
        p->ModifyClick();
        EXPECT_EQ(seen.levels, brandLevels);
        EXPECT_EQ(seen.f.value(QStringLiteral("kh")).toString(), QStringLiteral("1001"));
        if (console) {
            EXPECT_FALSE(seen.cardEditable);
        }
        // The editor keeps the number the card had when it was opened, apart from the field being
        // edited. For the password it holds only the placeholder, although the row contains "123".
        EXPECT_EQ(szhyk->OldCardNo, QStringLiteral("1001"));
        EXPECT_EQ(szhyk->OldPassword, Tszhyk::PasswordKept());  // set, never shown
        EXPECT_EQ(szhyk->passwordEdit->text(), Tszhyk::PasswordKept());
    }
}

// The till's member lookup, before any back office was shown: a number no
// card has, then "添加会员" on "遗憾，查找不到相关会员。", opens the card
// editor on a new card of that number over the grey layer, and saving it adds
// the card. A user without the right to add members is told so and no
// editor opens.
TEST_F(MemberPages, TheTillsLookupOpensTheCardEditorOnAnUnknownNumber) {
    // No Page() call is made in this test, so the way from the lookup to the card editor has to be
    // set up here, before the first ShowMemberLookup().
    ConnectMemberAdminWindows();
    // Makes a handler that types the number into the lookup and presses OK. The message box and
    // the editor run inside that click, so the code after it continues only when they are closed.
    auto lookUp = [](const QString &number) {
        return [number](QDialog *d) {
            auto *w = qobject_cast<Thyks *>(d);
            if (!w) return 0;
            QTest::keyClicks(w->cardEdit, number);
            QTest::mouseClick(w->okButton, Qt::LeftButton);
            // Without this a lookup that is still open after the click would keep
            // ShowMemberLookup() from returning.
            if (w->isVisible()) w->close();
            return 0;
        };
    };
    auto addMember = [](QDialog *d) {
        auto *box = qobject_cast<TMsgBox2 *>(d);
        EXPECT_NE(box, nullptr);
        if (box) QTest::mouseClick(box->secondButton, Qt::LeftButton);  // 添加会员
        return 0;
    };
    QString shownNumber;
    bool overLayer = false;
    ModalScript script;
    // The handlers are used in the order in which the dialogs open: lookup, message box, editor,
    // then the answer to the recharge question. What the editor shows is saved in variables, as it
    // can be looked at only while it is open.
    script.Then(lookUp(QStringLiteral("8866"))).Then(addMember).Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhyk *>(d);
        EXPECT_NE(w, nullptr) << "the card editor opens";
        if (!w) return 0;
        shownNumber = w->cardNumberEdit->text();
        overLayer = background2->isVisible();
        QTest::keyClicks(w->memberNameEdit, QStringLiteral("li"));
        QTest::mouseClick(w->saveButton, Qt::LeftButton);
        return 0;
    });
    script.Answer(0);  // 添加成功！是否马上充值？ 返回
    // The lookup returns no card number even though a card was just added.
    EXPECT_EQ(ShowMemberLookup(), QString());
    EXPECT_EQ(shownNumber, QStringLiteral("8866"));
    EXPECT_TRUE(overLayer);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk where kh='8866'")), 1)
        << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.Texts().contains(S("添加成功！是否马上充值？")))
        << script.Texts().join(QLatin1Char('|')).toStdString();

    // The same way again without the right: the message box still offers to add the member, but
    // pressing its button must end in the refusal.
    Revoke(S("新增会员"));
    ModalScript refused;
    refused.Then(lookUp(QStringLiteral("8877"))).Then(addMember);
    ShowMemberLookup();
    // Goes through the dialogs that were shown, because a missing card alone would not prove that
    // the editor stayed closed.
    for (const modal::Shown &shown : refused.Shown()) EXPECT_NE(shown.className, QStringLiteral("Tszhyk"));
    EXPECT_TRUE(refused.Texts().contains(S("抱歉！您没有新增会员操作的权限。")))
        << refused.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk where kh='8877'")), 0);
}

TEST_F(MemberPages, DeleteQueuesOnlyInModesOneAndThree) {
    Card(QStringLiteral("1001"), 1, brand, store);
    Card(QStringLiteral("1002"), 1, brand, store);
    MemberPage *p = Page(false);
    ModalScript script;
    // Every question gets a yes, so both deletions go through and only the sync mode differs
    // between them.
    script.SetDefault(IDYES);
    SetSyncMode(2);
    // Mode 2 deletes card 1001 and queues nothing. That leaves 1002 for mode 3, which is why the
    // queue names exactly that card.
    p->DeleteClick();
    EXPECT_TRUE(QueueRows().isEmpty());
    SetSyncMode(3);
    p->DeleteClick();
    EXPECT_EQ(QueueRows(), QStringList{S("hyk/删除/1002")});
    EXPECT_EQ(script.Texts(), (QStringList{S("您确定要删除吗？"), S("您确定要删除吗？")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0);
    // With the list empty the page reports that there is nothing to delete and does not ask first.
    p->DeleteClick();
    EXPECT_EQ(script.Texts().last(), S("无内容可删除。"));
}

TEST_F(MemberPages, SearchByAnyPartTakesWildcardsLiterally) {
    Card(QStringLiteral("1001"), 1, brand, store, {{QStringLiteral("dh1"), QStringLiteral("13912345678")}});
    Card(QStringLiteral("1002"), 1, brand, store, {{QStringLiteral("dh2"), QStringLiteral("0755-12345")}, {QStringLiteral("name"), S("李_四")}});
    Card(QStringLiteral("1003"), 1, brand, store, {{QStringLiteral("name"), S("李大四")}});
    Card(QStringLiteral("2001"), 1, QStringLiteral("B2"), store, {{QStringLiteral("dh1"), QStringLiteral("12345")}});
    struct Case {
        const char *card, *name, *phone, *found;
    };
    // Filled fields must all match and empty ones do not restrict: "100" with 李 leaves 1002 and
    // 1003, while card 1003 with phone 12345 finds nothing, since it has no phone. A "%" finds
    // nothing either, because no name contains that character; as a wildcard it would have matched
    // every card.
    const Case cases[] = {
        {"", "", "12345", "1001,1002"},  // a phone alone: first or second phone, this brand only
        {"", "", "", "1001,1002,1003"},
        {"100", "李", "", "1002,1003"},
        {"", "李_四", "", "1002"},     // "_" is no wildcard
        {"", "%", "", ""},
        {"1003", "", "12345", ""},
    };
    MemberPage *p = Page(true);
    // One button opens and closes the panel: the first click brings it to 22 percent, the second
    // at the end back to 0.
    p->SearchPanelClick();
    EXPECT_EQ(p->SearchPercent(), 22);
    EXPECT_EQ(p->birthdayDaysEdit->text(), QStringLiteral("30"));
    for (const Case &c : cases) {
        // All three fields are set in each case, so no text of the previous case can narrow the
        // search.
        p->cardSearchEdit->setText(S(c.card));
        p->nameSearchEdit->setText(S(c.name));
        p->phoneSearchEdit->setText(S(c.phone));
        p->findClicked();
        EXPECT_EQ(Listed(), QString::fromLatin1(c.found)) << c.card << "/" << c.name << "/" << c.phone;
    }
    p->SearchPanelClick();
    EXPECT_EQ(p->SearchPercent(), 0);
}

TEST_F(MemberPages, ConsoleRechargePageTakesTheFirstFourMethodsOrIsRefused) {
    auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(QStringLiteral("Tszzx")));
    ASSERT_NE(s, nullptr);
    s->FormShow();
    // Created before the first click, so that an unexpected message is recorded and the check for
    // no texts below means something.
    ModalScript script;
    s->ClickButton(QStringLiteral("bta9"));
    EXPECT_EQ(s->CurrentSub(), QStringLiteral("TShycz"));
    auto *w = qobject_cast<Tszhykcz *>(FindWindowInstance(QStringLiteral("Tszhykcz")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((QStringList{w->zf[1]->text(), w->zf[2]->text(), w->zf[3]->text(), w->zf[4]->text()}),
              (QStringList{S("现金"), S("银联卡"), S("支付宝"), S("微信")}));
    EXPECT_EQ(w->PayMethod1, S("现金"));
    EXPECT_TRUE(script.Texts().isEmpty());
    // Leaves the recharge page first. Otherwise it would still be the current one after the
    // refusal, and the last check could not tell whether the page had been opened again.
    s->ClickButton(QStringLiteral("bta8"));
    Revoke(S("会员充值"));
    s->ClickButton(QStringLiteral("bta9"));
    EXPECT_EQ(script.Texts().last(), S("您没有该操作的权限。"));
    EXPECT_EQ(s->CurrentSub(), QStringLiteral("TShybj")) << "the page is not shown";
}

// ---------------------------------------------------------------- import

TEST_F(MemberPages, ImportRuleMessagesWordForWord) {
    const QString failed = S("\r\n导入失败。");
    struct Case {
        QMap<QString, QString> change;
        QString message;  // before the line break
        bool console = true;
    };
    const QString head = S("卡号：5001数据错误！");
    // Each case breaks one rule of an otherwise good row. The values sit on the edges: months 0
    // and 13, day 32, numbers of 21 digits, dates of 7 and 9 characters. "2030-1-1" has 8
    // characters, so it passes the length rule and fails on the digits. Eleven Chinese characters
    // already exceed the limit of 20, so one of them counts for more than one.
    const QVector<Case> cases = {
        {{{S("卡号"), QStringLiteral("50a1")}}, S("卡号：50a1数据错误！必须为全数字。")},
        {{{S("卡号"), QStringLiteral("123456789012345678901")}}, S("卡号：123456789012345678901数据错误！卡号必须20个字符以内。")},
        {{{S("开卡分店"), S("一二三四五六七八九十一")}}, S("开卡分店：一二三四五六七八九十一数据错误！开卡分店必须20个字符以内。")},
        {{{S("开卡分店ID"), QStringLiteral("123456789012345678901")}}, S("开卡分店ID：123456789012345678901数据错误！ID必须20个字符以内。")},
        {{{S("姓名"), QString()}}, head + S("姓名列不能为空。")},
        {{{S("性别"), QString()}}, head + S("性别列不能为空。")},
        {{{S("性别"), S("男的")}}, head + S("性别列只能为男或女。")},
        {{{S("阳历农历"), QString()}}, head + S("生日阳历农历列不能为空。")},
        {{{S("阳历农历"), S("公历")}}, head + S("阳历农历列只能为阳历或农历。")},
        {{{S("生日月"), QStringLiteral("3a")}}, head + S("生日月必须为全数字。")},
        {{{S("生日月"), QStringLiteral("0")}}, head + S("生日月必须为1到12之间。")},
        {{{S("生日月"), QStringLiteral("13")}}, head + S("生日月必须为1到12之间。")},
        {{{S("生日日"), QStringLiteral("x")}}, head + S("生日日必须为全数字。")},
        {{{S("生日日"), QStringLiteral("32")}}, head + S("生日日必须为1到31之间。")},
        {{{S("余额"), QStringLiteral("1.2.3")}}, head + S("余额必须为全数字。")},
        {{{S("积分"), QStringLiteral("-5")}}, head + S("积分必须为全数字。")},
        {{{S("到期日期"), QStringLiteral("2030123")}}, head + S("到期日期必须为8位数字。")},
        {{{S("到期日期"), QStringLiteral("2030-1-1")}}, head + S("到期日期必须为全数字。")},
        {{{S("开卡日期"), QStringLiteral("202601011")}}, head + S("开卡日期必须为8位数字。")},
        {{{S("开卡日期"), QStringLiteral("2026010x")}}, head + S("开卡日期必须为全数字。")},
        // the restaurant back office has no opening-store columns to test
        {{{S("开卡分店"), S("一二三四五六七八九十一")}}, QString(), false},
    };
    for (const Case &c : cases) {
        // a good first row: the fault of the second row stops everything
        const memberpage::ImportOutcome o =
            memberpage::ImportSheet(Sheet({Row(QStringLiteral("5000")), Row(QStringLiteral("5001"), c.change)}), c.console, dm->conn, kMayRecharge);
        if (c.message.isEmpty()) {
            EXPECT_EQ(o.message, S("导入成功。"));
            // The successful case has stored two cards; they are removed so that the count of zero
            // below holds for it as well.
            Exec(QStringLiteral("delete from hyk"));
        } else {
            EXPECT_EQ(o.message, c.message + failed);
            EXPECT_EQ(o.caption, S("信息"));
        }
        EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0) << qPrintable(c.message);
    }
    // "未知" passes although the message names only two; 16 digits pass; "3" is stored as written
    const memberpage::ImportOutcome ok = memberpage::ImportSheet(
        Sheet({Row(QStringLiteral("1234567890123456"), {{S("阳历农历"), S("未知")}})}), true, dm->conn, kMayRecharge);
    EXPECT_EQ(ok.message, S("导入成功。"));
    // Joins the fields into one text so that one query checks them all. The sheet has no brand
    // column, so the brand in the row can only come from the import itself.
    EXPECT_EQ(Scalar(QStringLiteral("select sry||'/'||srr||'/'||kkfd||'/'||ppid||'/'||cast(je as numeric(10,1)) from hyk")),
              QStringLiteral("3/8/") + S("江南店") + QLatin1Char('/') + brand + QStringLiteral("/100.5"));
}

TEST_F(MemberPages, ImportStopsBeforeWritingAnything) {
    // This card serves as the existing number in one case and as the measure for the rest: the
    // count must still be 1 after every case.
    Card(QStringLiteral("7002"), 1, brand, store);
    struct Case {
        const char *what;
        QVector<QStringList> rows;
        QString message;
        int inserted;
    };
    // Two empty card numbers count as duplicates as well. The sample row is passed over without a
    // message, although its empty name would break a rule. With the rate "1.5" the error comes
    // while writing, after the good row 7001, and still nothing of that row may remain.
    const QVector<Case> cases = {
        {"duplicates", {Row(QStringLiteral("7000")), Row(QStringLiteral("7000"))}, S("EXCEL表的卡号列存在重复数据！导入失败。"), 0},
        {"two empty cards", {Row(QString()), Row(QString()), Row(QStringLiteral("7001"))}, S("EXCEL表的卡号列存在重复数据！导入失败。"), 0},
        {"sample row only", {Row(S("导入范例"), {{S("姓名"), QString()}})}, QString(), 0},
        {"an existing card", {Row(QStringLiteral("7001")), Row(QStringLiteral("7002"))}, S("系统已经存在卡号：7002的信息，导入失败。"), 0},
        {"a points rate that is no whole number", {Row(QStringLiteral("7001")), Row(QStringLiteral("7003"), {{S("积分方案"), QStringLiteral("1.5")}})},
         S("将EXCEL数据导入数据库时发生错误！必须严格按照系统格式要求！\r\n错误原因:"), 0},
    };
    for (const Case &c : cases) {
        const memberpage::ImportOutcome o = memberpage::ImportSheet(Sheet(c.rows), true, dm->conn, kMayRecharge);
        // The reason that follows this text comes from the failing step, so only the fixed
        // beginning is compared.
        if (c.message.endsWith(S("错误原因:"))) {
            EXPECT_TRUE(o.message.startsWith(c.message)) << c.what << qPrintable(o.message);
        }
        else EXPECT_EQ(o.message, c.message) << c.what;
        EXPECT_EQ(o.inserted, c.inserted) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 1) << c.what;
    }
    // a missing rule column
    SheetRows noName = Sheet({Row(QStringLiteral("7001"))});
    // Takes the column out of the title row too, as that is row 0 of the sheet. Titles and values
    // stay aligned and only the name is missing.
    for (QStringList &r : noName.rows) r.removeAt(kHeader.indexOf(S("姓名")));
    EXPECT_TRUE(memberpage::ImportSheet(noName, false, dm->conn, kMayRecharge)
                    .message.startsWith(S("检查数据严谨性时发生错误！必须严格按照系统格式要求！\r\n错误原因:")));
}

TEST_F(MemberPages, ImportQueuesEachCardInModesOneAndThreeOnly) {
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SetSyncMode(mode);
        // The same card numbers are imported in each mode, so cards and queue must be emptied
        // first, or the second pass would stop at existing cards.
        Exec(QStringLiteral("delete from hyk"));
        Exec(QStringLiteral("delete from DataUpload"));
        const memberpage::ImportOutcome o =
            memberpage::ImportSheet(Sheet({Row(QStringLiteral("8001")), Row(QStringLiteral("8002"))}), false, dm->conn, kMayRecharge);
        EXPECT_EQ(o.inserted, 2);
        // Each card queues two entries, one for itself and one for its movement, because the
        // default row brings in balance and points. In modes 0 and 2 the cards are stored just the
        // same, but nothing is queued.
        EXPECT_EQ(QueueRows(), mode == 1 || mode == 3 ? (QStringList{S("hyk/添加/8001"), S("hyk/添加/8002"), S("hykjl/添加/8001"),
                                                                  S("hykjl/添加/8002")})
                                                     : QStringList())
            << mode;
    }
}

// Card passwords: the grid and its export say whether one is set, never
// what it is (hash or a plain row not yet upgraded); a sheet's passwords are
// stored hashed.
TEST_F(MemberPages, CardPasswordsAreNeverShownOrExportedAndImportedHashed) {
    // The three states a stored password can have: plain text, a hash, and none.
    Card(QStringLiteral("1001"), 1, brand, store, {{QStringLiteral("password"), QStringLiteral("plain9")}});
    Card(QStringLiteral("1002"), 1, brand, store, {{QStringLiteral("password"), password::Hash(QStringLiteral("h4sh"))}});
    Card(QStringLiteral("1003"), 1, brand, store, {{QStringLiteral("password"), QString()}});
    MemberPage *p = Page(false);
    ASSERT_NE(p, nullptr);
    QAbstractItemModel *m = p->memberGrid->model();
    // Found by its title, so the test does not depend on the column order. If the title is
    // missing, the -1 stops the test below before it is used as an index.
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == S("密码")) column = c;
    ASSERT_GE(column, 0);
    // Three cards in three roles give nine entries, six set and three empty. Sorting puts the
    // empty ones first, so the order of the rows does not matter.
    QStringList shown;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::UserRole)})  // the export reads UserRole
            shown << m->data(m->index(r, column), role).toString();
    shown.sort();  // two cards with a password, one without, in every role
    EXPECT_EQ(shown, (QStringList{QString(), QString(), QString(), S("已设置"), S("已设置"), S("已设置"), S("已设置"),
                                  S("已设置"), S("已设置")}));
    // Looks at every cell, so a password would also be noticed in some other column.
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString v = m->data(m->index(r, c), Qt::UserRole).toString();
            EXPECT_FALSE(v.contains(QStringLiteral("plain9")) || v.startsWith(QStringLiteral("$p1$"))) << r << "/" << c;
        }

    // The leading zero of "0815" must survive: read as a number it would become 815, and the check
    // with the original text would fail.
    const memberpage::ImportOutcome o = memberpage::ImportSheet(
        Sheet({Row(QStringLiteral("8001"), {{S("密码"), QStringLiteral("0815")}}), Row(QStringLiteral("8002"))}), false, dm->conn, kMayRecharge);
    EXPECT_EQ(o.inserted, 2);
    const QString stored = Scalar(QStringLiteral("select password from hyk where kh='8001'"));
    EXPECT_TRUE(password::IsHashed(stored)) << stored.toStdString();
    EXPECT_TRUE(password::Verify(stored, QStringLiteral("0815")));
    // A card without a password stays without one and does not get the hash of an empty text.
    // coalesce() lets null and empty count as the same.
    EXPECT_EQ(Scalar(QStringLiteral("select coalesce(password,'') from hyk where kh='8002'")), QString());
}

TEST_F(MemberPages, ImportThroughThePageReadsAnXlsxSheetAndRefusesTheInternetDatabase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("members.xlsx"));
    XlsxRows rows;
    QVector<XlsxCell> head;
    for (const QString &h : kHeader) head << XlsxCell::T(h);
    rows << head;
    for (int i = 0; i < 20; ++i) {
        QVector<XlsxCell> r;
        const QStringList cells = Row(QString::number(6000 + i));
        for (int c = 0; c < cells.size(); ++c) {
            // Columns 0, 8 and 9 are card number, balance and points, which spreadsheets usually
            // hold as numbers. The card must still be stored as "6019", without a decimal part, or
            // the query by kh below finds nothing.
            if (c == 0 || c == 8 || c == 9) r << XlsxCell::N(cells[c].toDouble());  // numbers as number cells
            else r << XlsxCell::T(cells[c]);
        }
        rows << r;
    }
    WriteXlsx(path, {{QStringLiteral("Sheet1"), rows}});
    MemberPage *p = Page(true);
    ModalScript script;
    p->ImportFile(path);
    EXPECT_EQ(script.Texts(), QStringList{S("导入成功。")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 20);
    // Page() is not called again in between, so the new cards can be in the list only because the
    // import refreshed it.
    EXPECT_EQ(Listed().split(QLatin1Char(',')).size(), 20) << "the list is refreshed";
    EXPECT_EQ(Scalar(QStringLiteral("select kkfd from hyk where kh='6019'")), S("江南店"));

    // The page is already open when the database changes, so the refusal shows that the import
    // looks at the choice when it runs and not when the page is shown.
    UseInternetDatabase();
    p->ImportFile(path);
    EXPECT_EQ(script.Texts().last(), S("您使用的是互联网数据库，无法导入到互联网的会员表格中。"));
}

TEST_F(MemberPages, ImportedBalancesNeedTheRechargeRightAndWriteTheirMovements) {
    // The first card brings in 99999 and, from the default row, 20 points. The second has zero in
    // both, so it needs no recharge right.
    const QVector<QStringList> money = {Row(QStringLiteral("6666"), {{S("余额"), QStringLiteral("99999")}}),
                                        Row(QStringLiteral("6667"), {{S("余额"), QStringLiteral("0")}, {S("积分"), QStringLiteral("0")}})};
    int asked = 0;
    // refused: nothing is written
    memberpage::ImportOutcome o = memberpage::ImportSheet(Sheet(money), true, dm->conn, [&] {
        // Counts the calls: the right is asked for once for the sheet, and the refusal also keeps
        // out card 6667, which has no money.
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(o.message, S("卡号：6666的余额或积分不为0，只有具有会员充值权限的用户才能导入余额和积分。\r\n导入失败。"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0);
    // points alone are refused as well
    o = memberpage::ImportSheet(Sheet({Row(QStringLiteral("6668"), {{S("余额"), QStringLiteral("0")}})}), true, dm->conn,
                                [] { return false; });
    EXPECT_TRUE(o.message.startsWith(S("卡号：6668的余额或积分不为0"))) << qPrintable(o.message);
    // cards without money are imported without the question
    asked = 0;
    // The callback would refuse, so the success together with a count of 0 shows that it was not
    // consulted.
    o = memberpage::ImportSheet(Sheet({money[1]}), true, dm->conn, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(o.message, S("导入成功。"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykjl")), 0);
    // Card 6667 has just been stored; it would stop the next import as an existing card.
    Exec(QStringLiteral("delete from hyk"));
    // allowed: each balance has its movement, and no recharge total counts it
    o = memberpage::ImportSheet(Sheet(money), true, dm->conn, kMayRecharge);
    EXPECT_EQ(o.message, S("导入成功。"));
    // The aggregate runs over the whole table, so the single entry also shows that 6667 got no
    // movement. The casts fix two decimals, so the amounts read 0.00, 99999.00 and 99999.00.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(trim(xz)||'/'||kh||'/'||cast(czkqe as numeric(10,2))||'/'||"
                                    "cast(czkye as numeric(10,2))||'/'||cast(czkxf as numeric(10,2))||'/'||rqs, ',') from hykjl")),
              S("导入/6666/0.00/99999.00/99999.00/") + Session().BusinessDate.trimmed());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykjl where xz='充值'")), 0);

    // through the page: the right to add members first, then the recharge right for the money
    Exec(QStringLiteral("delete from hyk"));
    Exec(QStringLiteral("delete from hykjl"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.xlsx"));
    XlsxRows rows;
    for (const QStringList &r : Sheet(money).rows) {
        QVector<XlsxCell> cells;
        for (const QString &c : r) cells << XlsxCell::T(c);
        rows << cells;
    }
    WriteXlsx(path, {{QStringLiteral("Sheet1"), rows}});
    MemberPage *p = Page(true);
    // The rights taken away add up from here on: first recharge, then adding members, then
    // modifying them.
    Revoke(S("会员充值"));
    ModalScript script;
    p->ImportFile(path);
    // Two messages appear: the missing right is reported when it is asked for, then the import
    // reports that it failed.
    EXPECT_EQ(script.Texts(), (QStringList{S("抱歉！您没有会员充值操作的权限。"),
                                           S("卡号：6666的余额或积分不为0，只有具有会员充值权限的用户才能导入余额和积分。\r\n导入失败。")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0);
    Revoke(S("新增会员"));
    // Dropping the file and pressing the button must both be refused, each with its own message.
    // mid(2) skips the two texts of the first attempt.
    p->ImportFile(path);
    p->ImportClick();
    EXPECT_EQ(script.Texts().mid(2), (QStringList{S("抱歉！您没有新增会员操作的权限。"), S("抱歉！您没有新增会员操作的权限。")}));
    Revoke(S("修改会员"));
    p->ExportClick();
    EXPECT_EQ(script.Texts().last(), S("抱歉！您没有修改会员操作的权限。"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hyk")), 0);
}

// ---------------------------------------------------------------- birthdays

TEST_F(MemberPages, BirthdaySearchListsTheBrandsCardsByBoundNumbers) {
    // Close to the end of the year, so the 30 days reach into January: 25 December is 5 days away
    // and 5 January 16.
    qclock::SetNow(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    const QVariantMap solar{{QStringLiteral("srcn"), S("公历")}, {QStringLiteral("sry"), QStringLiteral("12")},
                            {QStringLiteral("srr"), QStringLiteral("25")}};
    // "0012" and "12" would be the same if card numbers were compared as numbers; both must appear
    // in the list as separate cards.
    Card(QStringLiteral("0012"), 1, brand, store, solar);
    Card(QStringLiteral("12"), 1, brand, store,
         {{QStringLiteral("srcn"), S("公历")}, {QStringLiteral("sry"), QStringLiteral("1")}, {QStringLiteral("srr"), QStringLiteral("5")}});
    Card(QStringLiteral("13"), 1, QStringLiteral("B2"), store, solar);  // counted, not listed
    // Has no birthday set and must be neither counted nor listed.
    Card(QStringLiteral("14"), 1, brand, store);
    MemberPage *p = Page(false);
    p->SearchPanelClick();
    ModalScript script;
    p->birthdayClicked();
    // The message counts three cards, including the one of brand B2, while the list keeps to the
    // brand and shows two.
    EXPECT_EQ(script.Texts(), QStringList{S("会员生日提醒：有3个会员30天内生日，详情请查询会员表格。")});
    EXPECT_EQ(Listed(), QStringLiteral("0012,12"));
    // Two days from 20 December do not reach the 25th, so there is no hit.
    p->birthdayDaysEdit->setText(QStringLiteral("2"));
    p->birthdayClicked();
    EXPECT_EQ(script.Texts().last(), S("2天内没有会员生日。"));
    EXPECT_EQ(Listed(), QStringLiteral("0012,12")) << "the list stays";
}

TEST_F(MemberPages, TheReminderBoxWritesOnlyOnTheUsersChange) {
    const QString ini = programDir.filePath(QStringLiteral("set.ini"));
    MemberPage *p = Page(true);
    // In Qt setChecked() emits toggled() but not clicked(), whereas click() emits both. That
    // difference lets the page tell a loaded setting from a change by the user.
    p->remindAtStartCheck->setChecked(true);  // as the settings load sets it
    // The file is opened anew for each check, so the test sees what was really written; the empty
    // default stands for a key that is not there.
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("tx"), QStringLiteral("srtx")), QString());
    p->SearchPanelClick();
    p->birthdayDaysEdit->setText(QStringLiteral("7"));
    p->remindAtStartCheck->click();  // the user's change: off
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("tx"), QStringLiteral("srtx")), QStringLiteral("no"));
    // Switching the reminder on stores the number of days from the field along with it, here the 7
    // typed above.
    p->remindAtStartCheck->click();
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("tx"), QStringLiteral("srtx")), QStringLiteral("yes"));
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("tx"), QStringLiteral("srday")), QStringLiteral("7"));
    Page(true);  // showing the console again reads the box back without writing
    EXPECT_TRUE(p->remindAtStartCheck->isChecked());
}
