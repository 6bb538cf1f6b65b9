// The simple kitchen printing setup: the three modes, the category printers,
// the ticket mode, and what the kitchen tickets then do.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QFile>
#include <QTemporaryDir>

#include "backoffice/KitchenPrintingSetup.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "ui/Palette.h"

// Checks the kitchen printing setup window against its three stores: the mode in set.ini, each
// category's printer and cutter in bm, and the ticket mode in setall. A test writes the ini file,
// calls FormShow to load it, works the controls, clicks save and compares the stored rows with the
// boxes shown. FormShow must follow the ini write, or the window still shows the earlier mode.
// Other tests look at the kitchen tickets that result, at a save the database rejects, and at the
// drawn radio buttons.
class KitchenSetupTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        GrantSessionUserEveryRight();  // the windows check the user's right where they write
        // Environment variables outlive a test in the same process, so the old value is kept for
        // TearDown to put back.
        m_oldProgram = qgetenv("QUILLA_PROGRAM_DIR");
        qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
        qputenv("QUILLA_PRINTERS", "厨房1;厨房2;标签机");
        // Replaces whatever categories exist, so that the strings compared with Printers() can be
        // exact.
        Exec(QStringLiteral("delete from bm"));
        Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values ('00','全部','不打印','不带切刀'),"
                            "('01','热菜','厨房1','带切刀'),('02','凉菜','厨房2','不带切刀'),('03','饮品','标签机','不带切刀')"));
        // Fetched once the directory, printers and categories are in place; each test still calls
        // FormShow to load its own mode.
        w = szdy2.get();
    }
    void TearDown() override {
        // qgetenv returns an empty array for an unset variable too, so empty is restored by
        // unsetting.
        if (m_oldProgram.isEmpty()) qunsetenv("QUILLA_PROGRAM_DIR");
        else qputenv("QUILLA_PROGRAM_DIR", m_oldProgram);
        qunsetenv("QUILLA_PRINTERS");
        DbTest::TearDown();
    }
    QString Ini() const { return program.filePath(QStringLiteral("set.ini")); }
    QString StoredMode() const { return TIniFile(Ini()).ReadString("szqt", "cdjms"); }
    // Gives all categories as one line in bh order, for example "热菜=厨房1/带切刀", so a single
    // comparison also catches changes to rows that should have stayed as they were.
    QString Printers() {
        return Scalar(QStringLiteral("select string_agg(bm||'='||printer||'/'||printerqd, ',' order by bh) from bm"));
    }
    void Grab(const QString &file) {
        w->resize(720, 600);
        w->grab().save(ScreenDir() + QLatin1Char('/') + file);
    }
    QTemporaryDir program;
    Tszdy2 *w = nullptr;

private:
    QByteArray m_oldProgram;
};

TEST_F(KitchenSetupTest, OpeningFollowsThisComputersMode) {
    struct Case {
        const char *stored;  // nullptr: no set.ini
        // An unknown value such as "9" and an empty one both open as mode 3, no kitchen printing.
        int mode;
    } const cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"9", 3}, {"", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        TIniFile(Ini()).WriteString("szqt", "cdjms", QString::fromUtf8(c.stored));
        w->FormShow();
        EXPECT_EQ(w->Mode(), c.mode);
        EXPECT_EQ(w->printerCombo->isEnabled(), c.mode == 1);
        EXPECT_EQ(w->categoryGroup->isEnabled(), c.mode == 2);
    }
    // without a settings file the window keeps its last choice
    QFile::remove(Ini());
    // The loop ended in mode 3, so the 2 expected below can come only from the window keeping this
    // choice, not from the default.
    w->printerPerCategoryRadio->setChecked(true);
    w->FormShow();
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_EQ(w->printerCombo->count(), 3);
    // The three printers take indexes 0 to 2, and the entry for not printing follows them.
    EXPECT_EQ(w->categoryPrinterCombo->itemText(3), QStringLiteral("不打印"));
    EXPECT_EQ(w->Categories->RecordCount(), 3);  // "全部" is not shown
}

TEST_F(KitchenSetupTest, ModeOneSetsEveryCategoryAndRefusesWithoutAPrinter) {
    TIniFile(Ini()).WriteString("szqt", "cdjms", "3");
    w->FormShow();
    ModalScript script;
    w->onePrinterRadio->click();
    EXPECT_EQ(StoredMode(), QStringLiteral("1"));  // written at once
    EXPECT_TRUE(w->printerCombo->isEnabled());
    w->saveButton->click();  // no printer chosen
    // The refused save must leave all rows as SetUp wrote them.
    EXPECT_EQ(Printers(), QStringLiteral("全部=不打印/不带切刀,热菜=厨房1/带切刀,凉菜=厨房2/不带切刀,饮品=标签机/不带切刀"));
    w->printerCombo->setCurrentText(QStringLiteral("厨房2"));
    w->cutterCombo->setCurrentText(QStringLiteral("带切刀"));
    w->printModeCombo->setCurrentText(QStringLiteral("总单打印"));
    Grab(QStringLiteral("szdy2-mode1.png"));
    w->saveButton->click();
    // Mode 1 overwrites every row, the hidden "全部" included, with the one printer and cutter
    // setting.
    EXPECT_EQ(Printers(), QStringLiteral("全部=厨房2/带切刀,热菜=厨房2/带切刀,凉菜=厨房2/带切刀,饮品=厨房2/带切刀"));
    EXPECT_EQ(Scalar(QStringLiteral("select htdyms from setall where id='1'")), QStringLiteral("总单打印"));
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("您选择了后台使用一台打印机，请从下拉菜单中选择该打印机名称。"),
                                           QStringLiteral("设置成功。")}));
    EXPECT_EQ(script.Captions(), (QStringList{QStringLiteral("信息"), QStringLiteral("信息")}));
}

TEST_F(KitchenSetupTest, ModeTwoKeepsEachCategorysPrinterWrittenWhenTheRowIsLeft) {
    TIniFile(Ini()).WriteString("szqt", "cdjms", "2");
    w->FormShow();
    ModalScript script;
    // 热菜 is current: route it to 厨房2, then move to 凉菜
    ASSERT_EQ(w->currentCategory->text(), QStringLiteral("热菜"));
    w->categoryPrinterCombo->setCurrentText(QStringLiteral("厨房2"));
    // Setting a combo box's text from code does not emit its activated signal, so the handler is
    // called directly.
    w->categoryPrinterChanged();
    // Moving to another row is what stores the edit of 热菜; save has not been clicked yet.
    w->Categories->Locate("bm", QStringLiteral("凉菜"));
    EXPECT_EQ(Printers(), QStringLiteral("全部=不打印/不带切刀,热菜=厨房2/带切刀,凉菜=厨房2/不带切刀,饮品=标签机/不带切刀"));
    // The combo box now follows 凉菜, whose own printer is also 厨房2.
    EXPECT_EQ(w->categoryPrinterCombo->currentText(), QStringLiteral("厨房2"));
    // 凉菜 to "不打印", stored by 保存
    w->categoryPrinterCombo->setCurrentText(QStringLiteral("不打印"));
    w->categoryPrinterChanged();
    Grab(QStringLiteral("szdy2-mode2.png"));
    // 凉菜 is still the current row here, so save itself has to store the pending edit.
    w->saveButton->click();
    EXPECT_EQ(Printers(), QStringLiteral("全部=不打印/不带切刀,热菜=厨房2/带切刀,凉菜=不打印/不带切刀,饮品=标签机/不带切刀"));
    EXPECT_EQ(Scalar(QStringLiteral("select htdyms from setall where id='1'")), QStringLiteral("分单打印"));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("设置成功。")});
}

TEST_F(KitchenSetupTest, ModeThreeSilencesKitchenTickets) {
    prn.get();
    Session().LabelPrinter.clear();
    Insert(QStringLiteral("cp"), {{"id", "x1"}, {"dh", "D1"}, {"sx", "01"}, {"bh", "100001"}, {"mc", QStringLiteral("宫保鸡丁")},
                                  {"bm", QStringLiteral("热菜")}, {"sl", 1}, {"fs", 1}, {"qr", QStringLiteral("已落单")},
                                  {"pcname", "POS1"}, {"rqs", "20261212"}, {"zcsc", QStringLiteral("未送厨")}});
    // One ticket before the change proves that the order can print, so the empty list at the end
    // is due to mode 3.
    ASSERT_EQ(prn->BuildKitchenTickets("D1").size(), 1);
    TIniFile(Ini()).WriteString("szqt", "cdjms", "1");
    w->FormShow();
    ModalScript script;
    w->noKitchenPrintRadio->click();
    EXPECT_EQ(StoredMode(), QStringLiteral("3"));
    w->saveButton->click();
    EXPECT_EQ(Printers(), QStringLiteral("全部=不打印/不带切刀,热菜=不打印/不带切刀,凉菜=不打印/不带切刀,饮品=不打印/不带切刀"));
    EXPECT_TRUE(prn->BuildKitchenTickets("D1").isEmpty());
}

TEST_F(KitchenSetupTest, AFailedSaveSaysWhyAndChangesNothing) {
    // The trigger makes any update of setall fail, which breaks the save partway through its work.
    Exec(QStringLiteral("create function no_setall() returns trigger language plpgsql as $$ begin raise exception 'setall locked'; end $$"));
    Exec(QStringLiteral("create trigger no_setall before update on setall for each row execute function no_setall()"));
    kitchensetup::Choice c;
    c.mode = 3;
    c.ticketMode = kitchensetup::kTotal;
    EXPECT_THROW(kitchensetup::Save(dm->conn, c), EDatabaseError);
    // Mode 3 would have set all four categories to not printing. Only "全部" had that value from
    // SetUp, so a count of 1 shows that no bm change survived.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from bm where printer='不打印'")), QStringLiteral("1"));

    TIniFile(Ini()).WriteString("szqt", "cdjms", "3");
    w->FormShow();
    ModalScript script;
    w->saveButton->click();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("发生错误！请尝试重新操作...\r\n错误原因:<"))) << script.Texts()[0].toStdString();
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("setall locked")));
}

// Each of the three choices shows its circle, the chosen one blue with its
// dot, the others grey: counted in the picture, left of each caption.
TEST_F(KitchenSetupTest, EveryChoiceShowsItsCircle) {
    TIniFile(Ini()).WriteString("szqt", "cdjms", "1");
    w->FormShow();
    w->resize(720, 600);
    const QImage img = w->grab().toImage();
    // Allows 24 steps per colour channel, since smoothed edges blend the ring with the background.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 24 && qAbs(a.green() - b.green()) <= 24 && qAbs(a.blue() - b.blue()) <= 24;
    };
    for (QRadioButton *r : {w->onePrinterRadio, w->printerPerCategoryRadio, w->noKitchenPrintRadio}) {
        SCOPED_TRACE(r->objectName().toStdString());
        const QColor ring(r->isChecked() ? TOUCH_PRIMARY : TOUCH_SECONDARY);
        const QPoint at = r->mapTo(w, QPoint(0, 0));
        int ringPixels = 0;
        // Looks only at the leftmost 26 pixels of each button, over its full height, where the
        // circle is drawn; each match adds 1 to the count.
        for (int x = at.x(); x < at.x() + 26; ++x)
            for (int y = at.y(); y < at.y() + r->height(); ++y) ringPixels += near(img.pixelColor(x, y), ring);
        EXPECT_GE(ringPixels, 30);
    }
    EXPECT_TRUE(w->onePrinterRadio->isChecked());
}
