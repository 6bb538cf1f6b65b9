// The member administration windows as the back office opens them: card
// editor, levels, bonus rules, points exchange, full-reduction tiers and the
// single tier window; with offscreen pictures of each.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QApplication>
#include <QKeyEvent>

#include "access/Password.h"
#include "backoffice/FullReductionRules.h"
#include "backoffice/MemberCardEditor.h"
#include "backoffice/MemberLevels.h"
#include "backoffice/PointsExchange.h"
#include "backoffice/RechargeBonusRules.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
// Renders the widget itself into an image, so no visible screen is needed.
void Picture(QWidget *w, const char *name) { w->grab().save(QDir(ScreenDir()).filePath(QLatin1String(name))); }
// Types each character as a key press (Chinese text too), through the key filters.
void Keys(QWidget *w, const QString &text) {
    for (QChar c : text) {
        // The key code is 0 and only the text is set, so a filter that looks at the typed
        // character sees it as it would from a keyboard or an input method.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
// Types into an edit through its key filter.
void Type(QLineEdit *e, const QString &text) {
    e->setFocus();
    // Selecting all and pressing Backspace clears the old content by keyboard as well. An empty
    // text therefore just empties the edit.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    Keys(e, text);
}
}  // namespace

// The windows are global objects that live longer than one test, so each test sets the fields it
// depends on and opens them modally. Its clicks run from a script while the window is open, and
// the database and the queue are checked after it has closed.
class MemberWindowsTest : public DbTest {
protected:
    // Mode 1 is chosen so that the writes of the windows leave rows in the upload queue. A test
    // that needs another mode changes it after this.
    void SetUp() override {
        DbTest::SetUp();
        GrantSessionUserEveryRight();  // the windows check the user's right where they write
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().SyncMode = 1;
        Session().UserNo = QStringLiteral("0000");
        Session().UserName = S("李四");
        BindMemberDataSets(false, false);
    }
    // The callback set by the exchange test captures a local counter by reference, so it must be
    // removed before a later test could call it.
    void TearDown() override {
        MemberAdmin().refreshMemberGrid = nullptr;
        DbTest::TearDown();
    }
    // Adds a card to the local database with 150 points, level 黄金卡 and the session's brand;
    // entries in extra replace the defaults or add columns.
    void Card(const QString &kh, const QVariantMap &extra = {}) {
        QVariantMap c{{"kh", kh}, {"zt", S("正常")}, {"name", S("王五")}, {"cw", S("女士")}, {"jf", 150.0},
                      {"jffa", 1}, {"je", 0.0}, {"hydj", S("黄金卡")}, {"ppid", Session().BrandId}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        InsertInto(dm->conn, QStringLiteral("hyk"), c);
    }
    // Returns the queued rows in the order they were written, without the mc column.
    QStringList Queue() {
        QStringList rows;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select TableName,cz,bh from DataUpload order by id"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            rows << q["TableName"].AsString() + QLatin1Char('|') + q["cz"].AsString() + QLatin1Char('|') + q["bh"].AsString();
        return rows;
    }
    // Keeps only the dialogs that showed a message, in the order they appeared. The empty entries
    // are dropped so that a test can compare its message boxes alone.
    static QStringList Boxes(const ModalScript &s) {
        QStringList t = s.Texts();
        t.removeAll(QString());
        return t;
    }
};

// ---------------------------------------------------------------- registry

TEST_F(MemberWindowsTest, EveryWindowIsRegisteredForTheBackOffice) {
    // The names are looked up as text at run time, so a missing registration shows up here as a
    // null creator and not as a compile error.
    for (const char *name : {"Tszhyk", "Tszhykdj", "Thykczgz", "Tszjfdh", "Tszmj", "Tyxsz", "Tszhykcz"})
        EXPECT_NE(FindWindowCreator(QLatin1String(name)), nullptr) << name;
}

// ---------------------------------------------------------------- levels

TEST_F(MemberWindowsTest, LevelsAddRefuseRenameAndDelete) {
    Card(QStringLiteral("8001"));
    Insert(QStringLiteral("hykdj"), {{"hykdj", S("外牌卡")}, {"zk", 7}, {"ppid", QStringLiteral("other")}});
    Tszhykdj *w = szhykdj;
    // The script has to be filled before ShowModal(), which does not return until the window is
    // closed. The steps run inside that call.
    ModalScript script;
    script.Then([&](QDialog *) {
        // The 外牌卡 level of the other brand is in the table but must not be listed, which leaves
        // 黄金卡 and 钻石卡.
        EXPECT_EQ(dmsz->cardLevels->RecordCount(), 2);  // this brand's levels only
        Click(w->addButton);
        Type(w->levelNameEdit, S("白金卡"));
        Type(w->discountEdit, QStringLiteral("10.5"));
        Click(w->saveButton);  // above 10
        Type(w->discountEdit, QStringLiteral("10"));
        Picture(w, "member-levels.png");
        Click(w->saveButton);
        EXPECT_FALSE(w->Editor()->Editing());
        // rename 黄金卡: its cards follow
        dmsz->cardLevels->Locate(QStringLiteral("hykdj"), S("黄金卡"));
        Click(w->editButton);
        // The window remembers the name from before the edit. The rename needs it to find the
        // cards that still carry the old level.
        EXPECT_EQ(w->OldLevelName, S("黄金卡"));
        Type(w->levelNameEdit, S("钻石卡"));
        Click(w->saveButton);  // duplicate
        Type(w->levelNameEdit, S("金卡"));
        Click(w->saveButton);
        // in use
        dmsz->cardLevels->Locate(QStringLiteral("hykdj"), S("金卡"));
        Click(w->deleteButton);
        dmsz->cardLevels->Locate(QStringLiteral("hykdj"), S("白金卡"));
        Click(w->deleteButton);  // asked, Yes
        return 0;
    });
    // The answers are used up in the order the boxes appear, so they must be kept in step with the
    // clicks above.
    script.Answer(IDOK);   // 折扣率不能大于10折。
    script.Answer(IDOK);   // 此会员卡等级已经存在
    script.Answer(IDOK);   // in use
    script.Answer(IDYES);  // delete 白金卡
    w->ShowModal();
    EXPECT_EQ(Boxes(script),
              (QStringList{S("折扣率不能大于10折。"), S("此会员卡等级已经存在"),
                           S("有此会员卡等级的会员卡存在，现在不能删除，请先把所有含有该会员卡等级的会员卡修改或删除。"),
                           S("您确定要删除会员等级 白金卡 吗？")}));
    EXPECT_EQ(Scalar(QStringLiteral("select hydj from hyk where kh='8001'")), S("金卡"));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(hykdj, ',' order by hykdj) from hykdj where ppid=:p"),
                     {{"p", Session().BrandId}}),
              S("金卡,钻石卡"));
    // One row for each write that succeeded. The rename is queued as 修改 under the new name, and
    // the three refused attempts leave nothing behind.
    EXPECT_EQ(Queue(), (QStringList{S("hykdj|添加|白金卡"), S("hykdj|修改|金卡"), S("hykdj|删除|白金卡")}));
}

// ---------------------------------------------------------------- bonus rules

TEST_F(MemberWindowsTest, BonusRulesChangeOfThresholdQueuesTheOldOneForDeletion) {
    Insert(QStringLiteral("hykczgz"), {{"czje", 100}, {"zsje", 20}});
    Thykczgz *w = hykczgz;
    ModalScript script;
    script.Then([&](QDialog *) {
        Click(w->addButton);
        Type(w->rechargeAmountEdit, QStringLiteral("0"));
        Type(w->bonusAmountEdit, QStringLiteral("5"));
        Click(w->saveButton);  // 充值金额必须大于零。
        // Leaves the refused new rule, so that the next steps start from the single rule in the
        // table.
        Click(w->cancelButton);
        dmsz->rechargeBonusRules->First();
        Click(w->editButton);
        // The old threshold is kept as text, here "100" without decimals. It later names the rule
        // to delete in the queue.
        EXPECT_EQ(w->OldAmount, QStringLiteral("100"));
        Type(w->rechargeAmountEdit, QStringLiteral("100.00"));
        Click(w->saveButton);  // the same rule written otherwise: a duplicate
        Type(w->rechargeAmountEdit, QStringLiteral("200"));
        Picture(w, "bonus-rules.png");
        // Only the threshold was retyped after the refusal, so the bonus of 20 must survive and
        // the table ends with 200>20.
        Click(w->saveButton);
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), (QStringList{S("充值金额必须大于零。"), S("此支充值金额的赠送规则已经存在")}));
    EXPECT_EQ(Scalar(QStringLiteral("select czje::float||'>'||zsje::float from hykczgz")), QStringLiteral("200>20"));
    EXPECT_EQ(Queue(), (QStringList{S("hykczgz|删除|100"), S("hykczgz|添加|200")}));
}

// ---------------------------------------------------------------- card editor

TEST_F(MemberWindowsTest, NewCardMessagesThenSavedAndRechargedAtOnce) {
    Card(QStringLiteral("8001"));
    TADOQuery *ds = dmsz->memberCards;
    // Opens the shared data set without rows, so that the appended card is the only one in it.
    ds->SetSQL(QStringLiteral("select * from hyk where 1=0"));
    ds->Open();
    ds->Append();  // as the back office does for a new card
    ds->FieldByName(QStringLiteral("ppid")).SetAsString(Session().BrandId);
    ds->FieldByName(QStringLiteral("je")).SetAsFloat(0);
    Tszhyk *w = szhyk;
    // The window object is reused, so the values of an earlier card have to be cleared. An empty
    // old number tells the editor that the card is new.
    w->OldCardNo.clear();
    w->OldPassword.clear();
    w->cardNumberEdit->setEnabled(true);
    ModalScript script;
    QString rechargeCard;
    script.Then([&](QDialog *) {
        Click(w->saveButton);                          // no number
        Type(w->cardNumberEdit, QStringLiteral("80a01"));    // letters are dropped
        EXPECT_EQ(w->cardNumberEdit->text(), QStringLiteral("8001"));
        Click(w->saveButton);                          // no name
        Type(w->memberNameEdit, S("欧阳娜娜娜娜"));          // 12 bytes: cut to 10
        EXPECT_EQ(w->memberNameEdit->text(), S("欧阳娜娜娜"));
        // An index of -1 means no selection in a combo box, which is how the missing level is
        // produced.
        w->levelCombo->setCurrentIndex(-1);
        Click(w->saveButton);                          // no level
        w->levelCombo->setCurrentIndex(w->levelCombo->findText(S("钻石卡")));
        Type(w->passwordEdit, QStringLiteral("ab12"));
        Type(w->passwordAgainEdit, QStringLiteral("ab13"));
        Click(w->saveButton);                          // passwords differ
        Type(w->passwordAgainEdit, QStringLiteral("ab12"));
        // 101 is one above the limit of 100 named in the message. The spin box itself accepts it,
        // so the refusal comes from the save.
        w->pointsPerYuanSpin->setValue(101);
        Click(w->saveButton);  // a points rate beyond the limit
        w->pointsPerYuanSpin->setValue(2);
        // All fields are valid by now, so the lookup for an existing card is reached and finds
        // 8001.
        Click(w->saveButton);                          // 8001 exists
        Type(w->cardNumberEdit, QStringLiteral("8002"));
        Picture(w, "member-card-editor.png");
        Click(w->saveButton);
        return 0;
    });
    // One OK for each of the six refusals: number, name, level, password, points rate and
    // duplicate. Another refusal added above needs another answer here.
    for (int i = 0; i < 6; ++i) script.Answer(IDOK);
    script.Answer(IDYES);  // 马上充值
    // Answering Yes opens the recharge window as the next dialog. The cast makes sure of its type;
    // with any other dialog rechargeCard stays empty and the check below fails.
    script.Then([&](QDialog *d) {
        if (auto *r = qobject_cast<Tszhykcz *>(d)) rechargeCard = r->cardNumber->text();
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), (QStringList{S("必须填写会员卡号。"), S("必须填写会员姓名。"), S("必须选择会员等级。"),
                                          S("两次输入的密码不一致。"), S("积分方案必须在0到100分之间。"),
                                          S("此卡号已经存在"), S("添加成功！是否马上充值？")}));
    EXPECT_EQ(Scalar(QStringLiteral("select name||'|'||hydj||'|'||jffa from hyk where kh='8002'")),
              S("欧阳娜娜娜|钻石卡|2"));
    // the password is kept hashed
    EXPECT_TRUE(password::Verify(Scalar(QStringLiteral("select password from hyk where kh='8002'")), QStringLiteral("ab12")));
    EXPECT_TRUE(password::IsHashed(Scalar(QStringLiteral("select password from hyk where kh='8002'"))));
    EXPECT_EQ(rechargeCard, QStringLiteral("8002"));
    // A single row, so none of the six refused saves reached the queue.
    EXPECT_EQ(Queue(), QStringList{S("hyk|添加|8002")});
}

// Follows a change of number through the window in mode 3: the line and the bill move to 8102, and
// the queue holds the deletion of 8101 before the change to 8102.
TEST_F(MemberWindowsTest, RenumberingACardInModeThreeQueuesTheOldNumbersDeletion) {
    Session().SyncMode = 3;
    Card(QStringLiteral("8101"), {{"password", QStringLiteral("x1")}});
    Insert(QStringLiteral("cp"), {{"id", QStringLiteral("L1")}, {"sx", QStringLiteral("1")}, {"hyk", QStringLiteral("8101")}});
    Insert(QStringLiteral("yy"), {{"dh", QStringLiteral("D1")}, {"hyk", QStringLiteral("8101")}});
    TADOQuery *ds = dmsz->memberCards;
    ds->SetSQL(QStringLiteral("select * from hyk where kh='8101'"));
    ds->Open();
    ds->Edit();
    Tszhyk *w = szhyk;
    // Old number and old password are set by hand, as the caller of the editor must do. Without
    // the old number the save could not tell what to carry over.
    w->OldCardNo = QStringLiteral("8101");
    w->OldPassword = QStringLiteral("x1");
    w->cardNumberEdit->setEnabled(true);
    ModalScript script;
    script.Then([&](QDialog *) {
        Type(w->cardNumberEdit, QStringLiteral("8102"));  // the password stays: no confirmation
        Click(w->saveButton);
        return 0;
    });
    w->ShowModal();
    EXPECT_TRUE(Boxes(script).isEmpty()) << Boxes(script).join('|').toStdString();
    // The password column still holds "x1" exactly as stored, so changing the number alone does
    // not rewrite it.
    EXPECT_EQ(Scalar(QStringLiteral("select kh||password from hyk")), QStringLiteral("8102x1"));
    EXPECT_EQ(Scalar(QStringLiteral("select hyk from cp")), QStringLiteral("8102"));
    EXPECT_EQ(Scalar(QStringLiteral("select hyk from yy")), QStringLiteral("8102"));
    EXPECT_EQ(Queue(), (QStringList{S("hyk|删除|8101"), S("hyk|修改|8102")}));
}

// The editor never shows a card's password: an untouched edit keeps it, a
// new one is stored hashed (confirmed twice), an emptied one removes it.
TEST_F(MemberWindowsTest, EditorKeepsChangesOrRemovesTheHiddenPassword) {
    // In expect, "kept" means that the stored text must not change and an empty string that the
    // password is gone. Anything else is the plain password that the new hash must match.
    struct Case { const char *name; bool typeNew; const char *typed, *again; const char *expect; };
    const Case cases[] = {{"untouched", false, "", "", "kept"},
                          {"new", true, "zz99", "zz99", "zz99"},
                          {"emptied", true, "", "", ""}};
    for (const Case &c : cases) {
        // Leaves one card for each pass, because the password is read back without a where clause.
        Exec(QStringLiteral("delete from hyk"));
        Card(QStringLiteral("8201"), {{"password", password::Hash(QStringLiteral("old1"))}});
        // The stored hash is kept word for word, so that the untouched case can show that it was
        // not even hashed again.
        const QString before = Scalar(QStringLiteral("select password from hyk"));
        TADOQuery *ds = dmsz->memberCards;
        ds->SetSQL(QStringLiteral("select * from hyk where kh='8201'"));
        ds->Open();
        ds->Edit();
        Tszhyk *w = szhyk;
        w->OldCardNo = QStringLiteral("8201");
        ModalScript script;
        QString shown;
        script.Then([&](QDialog *) {
            // Read before anything is typed. The edit must show the fixed text of PasswordKept(),
            // neither the password nor its hash.
            shown = w->passwordEdit->text();
            if (c.typeNew) {
                // Both edits are cleared before typing. In the "emptied" case nothing follows, so
                // password and confirmation are both empty and that means removal.
                w->passwordEdit->clear();
                w->passwordAgainEdit->clear();
                Type(w->passwordEdit, QLatin1String(c.typed));
                Type(w->passwordAgainEdit, QLatin1String(c.again));
            }
            Click(w->saveButton);
            return 0;
        });
        w->ShowModal();
        EXPECT_EQ(shown, Tszhyk::PasswordKept()) << c.name;
        EXPECT_TRUE(Boxes(script).isEmpty()) << c.name << Boxes(script).join('|').toStdString();
        // A removed password may be stored as null or as an empty string; coalesce makes both
        // count as removed.
        const QString after = Scalar(QStringLiteral("select coalesce(password,'') from hyk"));
        if (QLatin1String(c.expect) == QLatin1String("kept")) {
            EXPECT_EQ(after, before) << c.name;
        } else if (QLatin1String(c.expect).isEmpty()) {
            EXPECT_EQ(after, QString()) << c.name;
        } else {
            EXPECT_TRUE(password::IsHashed(after) && password::Verify(after, QLatin1String(c.expect))) << c.name;
        }
    }
}

// ---------------------------------------------------------------- points exchange

TEST_F(MemberWindowsTest, ExchangeFromTheViewerClosesAfterSuccess) {
    Card(QStringLiteral("8601"));
    int refreshed = 0;
    // Counts how often the member grid is asked to refresh. It must be exactly once in the end, as
    // the two refused attempts change no card.
    MemberAdmin().refreshMemberGrid = [&] { ++refreshed; };
    // Connects the windows to the hooks first, because the exchange is opened below through
    // MemberWindows() as the member viewer does it.
    ConnectMemberAdminWindows();
    Tszjfdh *w = szjfdh;
    ModalScript script;
    QStringList seen;
    script.Then([&](QDialog *) {
        seen << w->cardNumber->text() + QLatin1Char('/') + w->currentPoints->text();
        Type(w->pointsEdit, QStringLiteral("151"));
        Click(w->confirmButton);  // the placeholder is no note
        // Calls the enter handler directly, so the test does not depend on focus events. The memo
        // must be empty after it, with the placeholder gone.
        w->giftMemoEnter();
        seen << w->giftMemo->toPlainText();
        Keys(w->giftMemo, S("保温杯"));
        Click(w->confirmButton);  // 151 of 150
        Type(w->pointsEdit, QStringLiteral("150"));
        Picture(w, "points-exchange.png");
        Click(w->confirmButton);
        // The window was opened for a given card, so it closes by itself after the exchange; the
        // next test shows that it stays open otherwise.
        seen << (w->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        return 0;
    });
    MemberWindows().showPointsExchange(QStringLiteral("8601"));
    // The three entries are the card with its points at the start, the memo after the placeholder
    // was removed, and the state of the window after success.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("8601/150"), QString(), QStringLiteral("closed")}));
    EXPECT_EQ(Boxes(script), (QStringList{S("请输入积分兑换商品备注"), S("顾客积分只有150分，不够兑换。"),
                                          S("积分兑换成功！\r\n已经在卡号：8601扣取：150分，请发放礼品。")}));
    EXPECT_EQ(Scalar(QStringLiteral("select jf from hyk")), QStringLiteral("0"));
    EXPECT_EQ(Scalar(QStringLiteral("select dhsp||djf from jfdhjl")), S("保温杯150"));
    EXPECT_EQ(refreshed, 1);
}

// Without a card the window is its own search form. It stays open after an exchange, so that the
// next card can be looked up.
TEST_F(MemberWindowsTest, ExchangeOpenedWithoutACardStaysOpenAndTakesZero) {
    Card(QStringLiteral("8602"));
    Tszjfdh *w = szjfdh;
    ModalScript script;
    bool open = false;
    script.Then([&](QDialog *) {
        Click(w->confirmButton);  // no card
        // The number is only put into the edit here; the card is loaded by the click on the find
        // button.
        w->cardNumberEdit->setText(QStringLiteral("8602"));
        Click(w->findButton);
        Type(w->pointsEdit, QStringLiteral("0"));
        w->giftMemoEnter();
        Keys(w->giftMemo, S("贴纸"));
        Click(w->confirmButton);
        open = w->isVisible();
        return 0;
    });
    ShowPointsExchange(QString());
    EXPECT_TRUE(open);
    EXPECT_EQ(Boxes(script).first(), S("请输入会员卡号查找"));
    // Zero points are accepted and still write a record, with 150 before and 150 after.
    EXPECT_EQ(Scalar(QStringLiteral("select djf||'|'||qjf||'|'||yjf from jfdhjl")), QStringLiteral("0|150|150"));
}

// ---------------------------------------------------------------- tiers

TEST_F(MemberWindowsTest, TiersGetTheNextIdRefuseDuplicatesAndSwitchInTheGrid) {
    Exec(QStringLiteral("delete from yxsz"));
    for (const char *id : {"01", "02", "05"})
        Insert(QStringLiteral("yxsz"), {{"id", QString::fromLatin1(id)}, {"mj", 1}, {"mje", QString::fromLatin1(id).toInt() * 100}, {"mjje", 10}});
    Tszmj *w = szmj;
    ModalScript script;
    script.Then([&](QDialog *) {
        Click(w->addButton);
        // 200 belongs to tier 02 and is refused. The window keeps the entry open, so changing only
        // the threshold to 300 is enough to save it.
        Type(w->thresholdEdit, QStringLiteral("200"));
        Type(w->reductionEdit, QStringLiteral("30"));
        Click(w->saveButton);  // 200 exists
        Type(w->thresholdEdit, QStringLiteral("300"));
        Click(w->saveButton);
        // a changed tier may keep its threshold
        dmsz->fullReductionTiers->Locate(QStringLiteral("id"), QStringLiteral("02"));
        Click(w->editButton);
        // The threshold stays at 200. The duplicate check must leave out the tier being edited, or
        // no tier could be changed without a new threshold.
        Type(w->reductionEdit, QStringLiteral("25"));
        Click(w->saveButton);
        // the switch in the grid
        dmsz->fullReductionTiers->Locate(QStringLiteral("id"), QStringLiteral("01"));
        // Row 0 is tier 01 and column 1 holds its switch. The click goes to the viewport because
        // visualRect() gives viewport coordinates.
        const QModelIndex cell = w->tierGrid->model()->index(0, 1);
        QTest::mouseClick(w->tierGrid->viewport(), Qt::LeftButton, {}, w->tierGrid->visualRect(cell).center());
        Picture(w, "full-reduction-tiers.png");
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), QStringList{S("此账单逢满200元减收的优惠方案已经存在；不能重复。")});
    // Tier 01 went from 1 to 0 through the click, 02 has the new reduction of 25, 05 is unchanged,
    // and 06 was added with 300 and 30.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id||':'||mj||':'||mje::float||':'||mjje::float, ',' order by id) from yxsz")),
              QStringLiteral("01:0:100:10,02:1:200:25,05:1:500:10,06:1:300:30"));
    // The switch in the grid adds no row here; only the added and the edited tier are queued.
    EXPECT_EQ(Queue(), (QStringList{S("yxsz|添加|06"), S("yxsz|修改|02")}));
}

TEST_F(MemberWindowsTest, NinetyNineTiersRefuseAnotherAndAFullRangeRenumbers) {
    Exec(QStringLiteral("delete from yxsz"));
    // Fills all 99 ids from 01 to 99 with thresholds from 10 to 990, padded to two digits as the
    // ids of the tiers are.
    Exec(QStringLiteral("insert into yxsz (id,mj,mje,mjje) select lpad(g::text,2,'0'),1,g*10,1 from generate_series(1,99) g"));
    Tszmj *w = szmj;
    {
        ModalScript script;
        script.Then([&](QDialog *) {
            Click(w->addButton);
            return 0;
        });
        w->ShowModal();
        EXPECT_EQ(Boxes(script), QStringList{S("最多只能输入99个满减设置，超过数量无法输入。")});
    }
    // Leaves only 98 and 99. The comparison is made on text, which works because both digits are
    // always present.
    Exec(QStringLiteral("delete from yxsz where id<'98'"));
    ModalScript script;
    script.Then([&](QDialog *) {
        Click(w->addButton);
        Type(w->thresholdEdit, QStringLiteral("5"));
        Type(w->reductionEdit, QStringLiteral("1"));
        Click(w->saveButton);
        return 0;
    });
    w->ShowModal();
    // Two tiers are few, but 99 is taken, so the old ones move to 01 and 02 with their thresholds
    // 980 and 990 and the new one becomes 03.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id||':'||mje::float, ',' order by id) from yxsz")),
              QStringLiteral("01:980,02:990,03:5"));
}

// This window edits tier 01 only. With the row deleted beforehand, saving must insert it again and
// not just update it.
TEST_F(MemberWindowsTest, SingleTierWindowCreatesTierOneWhenItIsGone) {
    Exec(QStringLiteral("delete from yxsz where id='01'"));
    Tyxsz *w = yxsz;
    ModalScript script;
    script.Then([&](QDialog *) {
        w->activeCheck->setChecked(true);
        // The first save is refused for the missing threshold and must leave the window open with
        // the check box still set, as mj is expected to be 1.
        Click(w->saveButton);  // no threshold
        Type(w->thresholdEdit, QStringLiteral("150"));
        Type(w->reductionEdit, QStringLiteral("15"));
        Picture(w, "full-reduction-setting.png");
        Click(w->saveButton);
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), (QStringList{S("必须填写账单满多少钱才能减。"), S("设置成功！")}));
    // The new row carries the session's store number in fdid besides the values entered.
    EXPECT_EQ(Scalar(QStringLiteral("select mj||':'||mje::float||':'||mjje::float||':'||fdid from yxsz where id='01'")),
              QStringLiteral("1:150:15:") + Session().StoreId);
    // Saving here is queued as an update of the whole table, so bh is empty and no single tier is
    // named, unlike in the tier list.
    EXPECT_EQ(Queue(), QStringList{S("yxsz|全表更新|")});
}
