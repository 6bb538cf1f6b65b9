// The settings pages and dialogs: what a save queues in each sync mode, that
// two tills saving different settings keep both, the mode switches, the
// surcharge keys, required fields, the service covers and the dialog's
// cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "BackOfficeFixture.h"
#include "access/SuperUser.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/RestaurantBackOffice.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SettingsStore.h"
#include "backoffice/SystemSettings.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {
// QStringLiteral takes only literals; this also converts the char pointers held in the case
// tables.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// qobject_cast gives null if the window registered under this name is of another class. The same
// holds for Console() below.
Tszz *Restaurant() { return qobject_cast<Tszz *>(EnsureWindow(QStringLiteral("Tszz"))); }
Tszzx *Console() { return qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx"))); }

class SettingsSave : public BackOfficeTest {
protected:
    // Reads the table itself, so a test sees what was stored rather than what a page or an open
    // dataset still holds. The column name is spliced into the SQL because a parameter can stand
    // only for a value, so callers pass fixed names.
    QString Setall(const char *column) {
        return Scalar(QStringLiteral("select %1 from setall where id='1'").arg(QLatin1String(column))).trimmed();
    }
    // Types a code into the next input query and presses OK.
    static ModalScript::Step Type(const QString &code) {
        // The step runs later, when the dialog is up, so the code is captured by value. The
        // returned 1 equals QDialog::Accepted.
        return [code](QDialog *d) {
            if (auto *e = d->findChild<QLineEdit *>()) e->setText(code);
            return 1;
        };
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    void ConfigureServiceCodes(const QStringList &codes) {
        QString error;
        ASSERT_TRUE(superuser::Write(superuser::FilePath(), {}, {}, QString(), codes, &error)) << qPrintable(error);
    }
};
}  // namespace

TEST_F(SettingsSave, QueueRowsOnlyInModesOneAndThree) {
    TADODataSet *ds = settingspages::SetallRow();
    for (unsigned mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Exec(QStringLiteral("delete from DataUpload"));
        settingsave::OpenRowForEdit(ds, QStringLiteral("setall"));
        // The value alternates, so each pass has a real change to post: modes 0 and 2 write 零头舍去,
        // 1 and 3 write 四舍五入. The last pass is mode 3, which explains the value checked after the
        // loop.
        ds->FieldByName(QStringLiteral("mlgz")).SetAsString(mode % 2 ? S("四舍五入") : S("零头舍去"));
        EXPECT_EQ(settingsave::SaveRows(dm->conn, mode, QStringLiteral("POS1"), {ds}), QString());
        const bool queued = mode == 1 || mode == 3;
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(TableName||':'||cz, ',' order by id) from DataUpload")),
                  queued ? S("setall:全表更新,copyright:全表更新") : QString());
        // The pages keep their controls on this dataset, so it has to accept the next change
        // without being opened again.
        EXPECT_EQ(ds->State(), dsEdit) << "back in edit mode after the post";
    }
    EXPECT_EQ(Setall("mlgz"), S("四舍五入"));
}

TEST_F(SettingsSave, TwoTillsSavingDifferentSettingsKeepBoth) {
    TADODataSet *mine = settingspages::SetallRow();
    settingsave::OpenRowForEdit(mine, QStringLiteral("setall"));
    TADOConnection *other = SecondConnection();
    TADODataSet theirs(other, QStringLiteral("select * from setall where id='1'"));
    theirs.Open();
    // Both datasets have read the row before either saves, so each holds the old value of the
    // column the other is about to change.
    theirs.Edit();
    mine->FieldByName(QStringLiteral("hyjzk")).SetAsString(S("会员价可参与其他折扣"));
    theirs.FieldByName(QStringLiteral("mlgz")).SetAsString(S("四舍五入"));
    EXPECT_EQ(settingsave::SaveRows(other, 1, QStringLiteral("POS2"), {&theirs}), QString());
    // This save comes second and its dataset still has the old mlgz. Posting every column would
    // put that back over the other till's value, so only changed columns may be written.
    EXPECT_EQ(settingsave::SaveRows(dm->conn, 1, QStringLiteral("POS1"), {mine}), QString());
    EXPECT_EQ(Setall("hyjzk"), S("会员价可参与其他折扣"));
    EXPECT_EQ(Setall("mlgz"), S("四舍五入"));
}

TEST_F(SettingsSave, AFailedPostKeepsNothingAndSaysSo) {
    SetSyncMode(1);
    Exec(QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin raise exception 'no'; end $$"));
    Exec(QStringLiteral("create trigger refuse before update on copyright for each row execute function refuse()"));
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    z->Advanced()->payid->setText(QStringLiteral("M-1"));
    z->Advanced()->fd->setText(S("新店"));
    z->Advanced()->SaveButtonClick();
    EXPECT_EQ(Setall("payid"), QString());
    // Mode 1 would queue rows for a successful save, so an empty queue shows that the queue rows
    // went with the rollback.
    EXPECT_EQ(QueueCount(), 0);
}

TEST_F(SettingsSave, SwitchesWriteOneColumnAndQueueNothing) {
    SetSyncMode(1);
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    AdvancedSystemPage *p = z->Advanced();
    // A snapshot of the row as JSON without the three switch columns. Comparing it again at the
    // end catches a write to any other column of setall.
    const QString before = Scalar(QStringLiteral("select (to_jsonb(s) - 'yyms' - 'zcms' - 'zcpxs')::text from setall s"));
    EXPECT_TRUE(p->ShopMode->AtFirst());
    // A click on the switch writes its column at once; no save button is involved.
    p->ShopModeClick();
    EXPECT_EQ(Setall("yyms"), S("超市模式"));
    EXPECT_EQ(p->ShopMode->KnobText->text(), S("超市模式"));
    p->ShopModeClick();
    EXPECT_EQ(Setall("yyms"), S("餐饮模式"));
    p->ServiceModeClick();
    EXPECT_EQ(Setall("zcms"), S("中餐模式"));
    // Choosing 中餐模式 brings up the table-service options.
    EXPECT_TRUE(p->tableServiceOptions->isVisibleTo(p));
    p->PictureModeClick();
    EXPECT_EQ(Setall("zcpxs"), S("无图片版"));
    EXPECT_EQ(Scalar(QStringLiteral("select (to_jsonb(s) - 'yyms' - 'zcms' - 'zcpxs')::text from setall s")), before);
    // Mode 1 queues rows for an ordinary save, so the empty queue is a property of the switches
    // and not of the mode.
    EXPECT_EQ(QueueCount(), 0);
}

// The catering rows (service mode, table-service options, picture tiles)
// belong to the catering mode: hidden while the supermarket mode is chosen.
TEST_F(SettingsSave, TheCateringRowsFollowTheShopMode) {
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    AdvancedSystemPage *p = z->Advanced();
    QWidget *sheet = p->Tabs->widget(0);  // 软件系统运营模式 (the supermarket opens on the other sheet)
    QWidget *rows[] = {p->ServiceMode, p->PictureMode};
    // isVisibleTo() tells whether a control would show if the sheet were shown, so the window
    // itself can stay hidden in this test.
    for (QWidget *w : rows) EXPECT_TRUE(w->isVisibleTo(sheet));
    p->ShopModeClick();
    ASSERT_EQ(Setall("yyms"), S("超市模式"));
    for (QWidget *w : rows) EXPECT_FALSE(w->isVisibleTo(sheet));
    EXPECT_TRUE(p->databaseCombo->isVisibleTo(sheet)) << "the database box stands below either sub-page";
    // opened again in the supermarket mode
    z->ClickButton(QStringLiteral("bdl4"));
    // Leaving the page and coming back loads it again. The rows must be hidden by that path too,
    // not only by a click on the switch.
    z->ClickButton(QStringLiteral("bdl5"));
    for (QWidget *w : rows) EXPECT_FALSE(w->isVisibleTo(sheet));
    p->ShopModeClick();
    for (QWidget *w : rows) EXPECT_TRUE(w->isVisibleTo(sheet));
}

// Opening a page saves nothing, however the focus lands on its boxes; Enter
// in a box and the save button save.
TEST_F(SettingsSave, OpeningAPageSavesNothingEnterSaves) {
    // In mode 3 a save queues rows, so an unwanted one would show in the queue as well as in the
    // messages.
    SetSyncMode(3);
    Tszz *z = Restaurant();
    z->show();
    // Focus changes reach a box only in the active window, so without this the taps below would
    // test nothing.
    QApplication::setActiveWindow(z);
    QApplication::processEvents();
    ModalScript script;
    // The second round meets pages that were opened before and boxes that have already had the
    // focus.
    for (int round = 0; round < 2; ++round)
        for (const char *button : {"bdl5", "bdl4", "bdl5", "bta10"}) {
            z->ClickButton(QString::fromLatin1(button));
            QApplication::processEvents();
            // a tap on each box of the page
            for (QLineEdit *e : z->findChildren<QLineEdit *>())
                if (e->isVisible() && e->isEnabled()) {
                    e->setFocus(Qt::MouseFocusReason);
                    QApplication::processEvents();
                }
        }
    EXPECT_EQ(script.Texts(), QStringList());
    EXPECT_EQ(QueueCount(), 0);

    z->ClickButton(QStringLiteral("bdl4"));
    QLineEdit *dbjs = z->Business()->dbjs;
    dbjs->setFocus();
    // With the old value selected, the typed digit replaces it instead of being added to it.
    dbjs->selectAll();
    QTest::keyClicks(dbjs, QStringLiteral("2"));
    QTest::keyClick(dbjs, Qt::Key_Return);
    EXPECT_EQ(script.Texts(), QStringList{S("保存成功!\r\n提示：部分设置需要重启软件后方能生效。")});
    // Compared as a number, since the column may hold the value with decimals.
    EXPECT_EQ(Setall("dbjs").toDouble(), 2);

    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bta10"));
    StoreInfoPage *store = z->StoreInfo();
    // All three required fields are filled; otherwise Enter would bring up a missing-field message
    // instead of saving.
    store->pdm->setText(S("小馆"));
    store->pdz->setText(S("南路1号"));
    store->pdh->setText(QStringLiteral("0571-1"));
    store->pdz->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(script.Texts().size(), 1) << "entering the address box saves nothing";
    QTest::keyClick(store->pdz, Qt::Key_Return);
    EXPECT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts().last(), S("保存成功。\r\n提示：部分设置需要重启软件后方能生效。"));
    EXPECT_EQ(Scalar(QStringLiteral("select pdz from copyright where id='1'")).trimmed(), S("南路1号"));
    z->close();
}

TEST_F(SettingsSave, PrintingSwitchOnlyGoesBackToSimplePrinting) {
    Tszz *z = Restaurant();
    ModalScript script;
    z->ClickButton(QStringLiteral("bta12"));
    PrintingPage *p = z->Printing();
    ASSERT_TRUE(p->PrintSwitch->AtFirst());
    // The first end is simple printing. A click there only announces the other kind and the knob
    // stays where it was.
    p->PrintSwitchClick();
    EXPECT_TRUE(p->PrintSwitch->AtFirst());
    EXPECT_EQ(script.Texts().last(), S("后台打印高级设置功能即将推出，敬请期待！该功能能更稳定地支持市面上所有规格型号的POS打印机。"));
    // The switch cannot reach advanced printing, so the value is written straight into the table,
    // along with the supermarket mode for the refusal that follows.
    Exec(QStringLiteral("update setall set htdy='后台高级打印', yyms='超市模式'"));
    // Going through another page first gives the refusal something to fall back on: the printing
    // page doesn't open and CurrentSub() remains the sheet opened here.
    z->ClickButton(QStringLiteral("bta11"));
    z->ClickButton(QStringLiteral("bta12"));
    EXPECT_EQ(script.Texts().last(), S("您使用的是超市模式，不需设置后台打印。"));
    EXPECT_EQ(z->CurrentSub(), QStringLiteral("tillDeviceSheet"));
    Exec(QStringLiteral("update setall set yyms='餐饮模式'"));
    z->ClickButton(QStringLiteral("bta12"));
    EXPECT_FALSE(p->PrintSwitch->AtFirst());
    // From the second end a click does take effect and stores simple printing.
    p->PrintSwitchClick();
    EXPECT_EQ(Setall("htdy"), S("后台简易打印"));
}

TEST_F(SettingsSave, SurchargeKeys) {
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl4"));
    QLineEdit *e = z->Business()->dbjs;
    struct Case {
        const char *typed, *shown;
    };
    // A dot counts only after a digit and only once, so ".5" leaves 5 and "12.3." leaves 12.3. A
    // third decimal is dropped, as are letters. A second zero after a lone 0 is refused, but 05
    // may stand.
    const Case cases[] = {
        {"05", "05"}, {"00", "0"}, {"0.5", "0.5"}, {".5", "5"}, {"12.345", "12.34"}, {"12.3.", "12.3"}, {"1a2", "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        e->clear();
        // The characters go in one at a time as keys because the rules work on key presses;
        // setText() would bypass them.
        for (QChar ch : QString::fromLatin1(c.typed)) touch::InjectKey(e, ch);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown));
    }
}

TEST_F(SettingsSave, BusinessPageSavesTheSurchargeAndRequiresIt) {
    SetSyncMode(3);
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl4"));
    BusinessPage *p = z->Business();
    ModalScript script;
    // A blank counts as empty. The refused save must leave the queue untouched.
    p->dbjs->setText(QStringLiteral(" "));
    p->businessSaveClicked();
    EXPECT_EQ(script.Texts(), QStringList{S("必须填写打包加收每份加收单价。")});
    EXPECT_EQ(QueueCount(), 0);
    p->dbjs->setText(QStringLiteral("1.5"));
    p->thms->setCurrentText(S("台/牌号模式"));
    p->businessSaveClicked();
    EXPECT_EQ(script.Texts().last(), S("保存成功!\r\n提示：部分设置需要重启软件后方能生效。"));
    EXPECT_EQ(Setall("dbjs").toDouble(), 1.5);
    EXPECT_EQ(Setall("thms"), S("台/牌号模式"));
    // The session's copy changes along with the table, so the new surcharge applies without a
    // restart.
    EXPECT_DOUBLE_EQ(Session().TakeawaySurcharge, 1.5);
    // Two settings changed, yet each table gets one queue row: rows are counted per table, not per
    // field.
    EXPECT_EQ(QueueCount(QStringLiteral("setall")), 1);
    EXPECT_EQ(QueueCount(QStringLiteral("copyright")), 1);
}

TEST_F(SettingsSave, StoreInformationRequiresEveryFieldInOrder) {
    struct Case {
        const char *pdm, *pdz, *pdh, *message;
    };
    // The first missing field decides the message. In the first case all three are missing and
    // only the shop name is reported; a blank counts as missing; with all three filled the result
    // is empty.
    const Case cases[] = {
        {" ", "", "", "必须填写店名。"},
        {"小馆", " ", "", "必须填写本店地址，该地址打印到小票上。"},
        {"小馆", "南路1号", "", "必须填写本店电话，该电话打印到小票上。"},
        {"小馆", "南路1号", "0571-1", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsave::StoreInfoMissing(S(c.pdm), S(c.pdz), S(c.pdh)), S(c.message)) << c.message;

    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bta10"));
    StoreInfoPage *p = z->StoreInfo();
    ModalScript script;
    // Only the phone is cleared. It is checked last, so its message also shows that the name and
    // address were already filled from the stored row.
    p->pdh->clear();
    p->SaveButtonClick();
    EXPECT_EQ(script.Texts(), QStringList{S("必须填写本店电话，该电话打印到小票上。")});
    p->pdm->setText(S("小馆"));
    p->pdh->setText(QStringLiteral("0571-88886666"));
    p->SaveButtonClick();
    EXPECT_EQ(script.Texts().last(), S("保存成功。\r\n提示：部分设置需要重启软件后方能生效。"));
    EXPECT_EQ(Scalar(QStringLiteral("select pdm from copyright where id='1'")).trimmed(), S("小馆"));
}

TEST_F(SettingsSave, DiscountSchemeShowsItsOptionsOnlyForTheSmartScheme) {
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bta24"));
    DiscountPage *p = z->Discount();
    EXPECT_TRUE(p->SmartGroup->isVisibleTo(p));
    // Choosing another scheme hides the group at once, before anything is saved.
    p->zkfacz->setCurrentText(S("按最后一次折扣操作方案"));
    EXPECT_FALSE(p->SmartGroup->isVisibleTo(p));
    ModalScript script;
    p->SaveButtonClick();
    EXPECT_EQ(Setall("zkfacz"), S("按最后一次折扣操作方案"));
    // Hiding the smart scheme's options must not clear them, so they are there again when that
    // scheme is chosen later.
    EXPECT_EQ(Setall("zkfayx"), S("按折扣率低的优先")) << "the group's values stay as stored";
}

TEST_F(SettingsSave, TheAdvancedCoverOpensOnlyForAServiceCode) {
    Tszz *z = Restaurant();
    z->show();
    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bta22"));
    AdvancedSystemPage *p = z->Advanced();
    {
        ModalScript script;  // nothing configured: every code is wrong
        script.Then(Type(QStringLiteral("anything")));
        p->CoverButtonClick();
        EXPECT_EQ(script.Texts().last(), S("密码错误！"));
        // isHidden() reads the cover's own flag, so the answer doesn't depend on whether the pages
        // around it are showing.
        EXPECT_TRUE(!p->advancedCover->isHidden());
    }
    // Two codes are configured and the second is entered, so a check of the first alone would fail
    // here.
    ConfigureServiceCodes({QStringLiteral("k2pine"), QStringLiteral("r7oak")});
    ModalScript script;
    script.Then(Type(QStringLiteral("r7oak")));
    p->CoverButtonClick();
    EXPECT_FALSE(!p->advancedCover->isHidden());
    EXPECT_EQ(script.Texts().last(),
              S("设置了该部分内容后，请重启软件系统，让设置生效！\r\n注意！分店ID等信息必须在系统使用初期就设定好，使用后尽量不要改动！"));
    // One character short of a valid code: a beginning doesn't count as a match. The cover is
    // already gone at this point, so the wrong code has to bring it back.
    script.Then(Type(QStringLiteral("r7oa")));
    p->CoverButtonClick();
    EXPECT_TRUE(!p->advancedCover->isHidden()) << "a wrong code after a right one covers the fields again";
    EXPECT_EQ(script.Texts().last(), S("密码错误！"));
    z->close();
}

TEST_F(SettingsSave, AdvancedSaveWritesTheDatabaseChoiceAndBothRows) {
    SetSyncMode(1);
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bta22"));
    AdvancedSystemPage *p = z->Advanced();
    // Index 1 is 使用网络数据库. It is read back through settings::DatabaseChoice(), while the other two
    // fields are looked up in their tables.
    p->databaseCombo->setCurrentIndex(1);
    p->payid->setText(QStringLiteral("M-77"));
    p->fd->setText(S("北门店"));
    ModalScript script;
    p->SaveButtonClick();
    EXPECT_EQ(script.Texts(), QStringList{S("保存成功。\r\n提示：请重启餐饮管理系统使您设置的内容生效。")});
    EXPECT_EQ(settings::DatabaseChoice(), S("使用网络数据库"));
    EXPECT_EQ(Setall("payid"), QStringLiteral("M-77"));
    EXPECT_EQ(Scalar(QStringLiteral("select fd from copyright where id='1'")).trimmed(), S("北门店"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from setall where fd=:fd"), {{QStringLiteral("fd"), S("北门店")}}), 0)
        << "this page rewrites no other table";
    EXPECT_EQ(QueueCount(), 2);
}

TEST_F(SettingsSave, TheDialogsCancelDropsItsEdits) {
    Tszxt2 *d = qobject_cast<Tszxt2 *>(EnsureWindow(QStringLiteral("Tszxt2")));
    // The first pass leaves by the cancel button, the second by the close image. Both must drop
    // the edit: if it stayed pending on the shared setall row, the next save from any page would
    // store it.
    for (int how = 0; how < 2; ++how) {
        d->show();
        d->xdsldj->setCurrentText(S("不叠加数量"));
        if (how == 0) d->CancelButtonClick();
        else d->CloseImage->click();
        // a save elsewhere on the same row posts nothing of it
        ASSERT_EQ(settingsave::SaveRows(dm->conn, 0, QStringLiteral("POS1"), {settingspages::SetallRow()}), QString());
        EXPECT_EQ(Setall("xdsldj"), S("叠加数量")) << how;
    }
    d->show();
    d->ShowGroup(3);
    EXPECT_EQ(d->ChosenGroup(), 3);
    d->kbzqyj->setValue(45);
    d->kcts->setChecked(false);
    ModalScript script;
    d->SaveButtonClick();
    EXPECT_EQ(script.Texts(), QStringList{S("保存成功。\r\n提示：部分设置需要重启软件后方能生效。")});
    EXPECT_EQ(Setall("kbzqyj"), QStringLiteral("45"));
    EXPECT_FALSE(settings::BitOf(Setall("kcts"), true));
    // A successful save closes the dialog.
    EXPECT_FALSE(d->isVisible());
}

TEST_F(SettingsSave, TheConsoleCoverAndItsSave) {
    Tszzx *c = Console();
    c->show();
    c->ClickButton(QStringLiteral("bt7"));
    CashierSettingsPage *p = c->CashierSettings();
    EXPECT_TRUE(!p->supplierCover->isHidden());
    ConfigureServiceCodes({QStringLiteral("gaunt9")});
    ModalScript script;
    // The code entered is the configured one, so the single scripted step is enough to lift the
    // cover.
    script.Then(Type(QStringLiteral("gaunt9")));
    p->unlockClicked();
    EXPECT_FALSE(!p->supplierCover->isHidden());
    EXPECT_EQ(script.Texts().last(), S("设置了该部分内容后，请重启软件系统，让设置生效！"));
    // the save in supermarket mode still writes the two mode columns
    p->yyms->setCurrentText(S("超市模式"));
    // The two radio buttons stand for the stored texts 中餐模式 and 无图片版 checked below.
    p->TableService->setChecked(true);
    p->WithoutPictures->setChecked(true);
    p->mlgz->setCurrentText(S("零头舍去"));
    p->cashierSaveClicked();
    EXPECT_EQ(script.Texts().last(), S("设置成功。"));
    EXPECT_EQ(Setall("zcms"), S("中餐模式"));
    EXPECT_EQ(Setall("zcpxs"), S("无图片版"));
    EXPECT_EQ(Setall("mlgz"), S("零头舍去"));
    c->close();
    c->show();
    // The cover was lifted before the window closed. Each showing starts covered, so one correct
    // code doesn't leave the fields open for whoever comes next.
    EXPECT_TRUE(!p->supplierCover->isHidden()) << "the cover is back at the next showing";
    c->close();
}

// Every switch, at either end, shows the chosen caption whole on its knob and
// the other one whole on the free half of the track, clear of the knob.
TEST_F(SettingsSave, SwitchesShowBothCaptionsWholeBesideTheKnob) {
    Tszz *z = Restaurant();
    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bdl6"));
    QList<KnobSwitch *> switches{z->Advanced()->ShopMode, z->Advanced()->ServiceMode, z->Advanced()->PictureMode,
                                 z->Printing()->PrintSwitch};
    auto whole = [](QLabel *l) {
        // Until a label is polished its style sheet's font may not be applied, and the width would
        // be measured in the wrong font.
        l->ensurePolished();
        return l->fontMetrics().horizontalAdvance(l->text()) <= l->width();
    };
    for (KnobSwitch *k : switches) {
        const QString name = k->objectName();
        k->SetFirst(true);
        // The captions read at the first end are the reference for both ends: moving the knob must
        // exchange the two texts, not change them.
        const QString first = k->KnobText->text(), second = k->OtherText->text();
        EXPECT_NE(first, second) << name.toStdString();
        for (bool atFirst : {true, false}) {
            SCOPED_TRACE(name.toStdString() + (atFirst ? " first" : " second"));
            k->SetFirst(atFirst);
            EXPECT_EQ(k->AtFirst(), atFirst);
            EXPECT_EQ(k->KnobText->text(), atFirst ? first : second);
            EXPECT_EQ(k->OtherText->text(), atFirst ? second : first);
            // Checked at both ends, because the free half of the track changes sides with the
            // knob.
            EXPECT_FALSE(k->OtherText->geometry().intersects(k->Knob->geometry()));
            EXPECT_TRUE(k->rect().contains(k->Knob->geometry()) && k->rect().contains(k->OtherText->geometry()));
            EXPECT_TRUE(whole(k->KnobText)) << k->KnobText->text().toStdString();
            EXPECT_TRUE(whole(k->OtherText)) << k->OtherText->text().toStdString();
        }
    }
    // the printing page's switch on 简易 offers the advanced one by its whole name
    z->Printing()->PrintSwitch->SetFirst(true);
    EXPECT_EQ(z->Printing()->PrintSwitch->OtherText->text(), S("后台打印高级设置"));
}
