// The simple kitchen printing setup docked in the restaurant back office's
// "后台打印设置" page: the page is shorter than the setup, so the setup
// scrolls there and "保存" can be reached; the category printer edited last
// is stored by "保存" without leaving its row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include "BackOfficeFixture.h"
#include "backoffice/KitchenPrintingSetup.h"
#include "backoffice/RestaurantBackOffice.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "ui/WindowRegistry.h"

namespace {

class KitchenPage : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        qputenv("QUILLA_PRINTERS", "厨房1;厨房2");
        Exec(QStringLiteral("delete from bm"));
        Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values ('00','全部','不打印','不带切刀'),"
                            "('01','热菜','厨房1','带切刀'),('02','凉菜','厨房1','不带切刀')"));
        TIniFile(programDir.filePath(QStringLiteral("set.ini"))).WriteString("szqt", "cdjms", "2");
    }
    void TearDown() override {
        qunsetenv("QUILLA_PRINTERS");
        BackOfficeTest::TearDown();
    }
    QString Printers() {
        return Scalar(QStringLiteral("select string_agg(bm||'='||printer, ',' order by bh) from bm where bm<>'全部'"));
    }
};

// Shown whole in the part of the scroll area's view that is on screen.
bool InView(QScrollArea *area, QWidget *c) {
    const QRect r(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
    return area->viewport()->rect().contains(r);
}

TEST_F(KitchenPage, DockedSetupScrollsToItsSaveButtonWhichKeepsTheLastEditedRow) {
    auto *z = qobject_cast<Tszz *>(EnsureWindow(QStringLiteral("Tszz")));
    ASSERT_NE(z, nullptr);
    z->show();
    z->ClickButton(QStringLiteral("bdl6"));
    z->ClickButton(QStringLiteral("bta12"));
    ASSERT_EQ(z->CurrentSub(), QStringLiteral("kitchenPrintingSheet"));
    QApplication::processEvents();
    auto *w = qobject_cast<Tszdy2 *>(FindWindowInstance(QStringLiteral("Tszdy2")));
    ASSERT_NE(w, nullptr);
    auto *area = z->Panel(QStringLiteral("kitchenPrintingDock"))->findChild<QScrollArea *>(QStringLiteral("DockScroll"));
    ASSERT_NE(area, nullptr) << "the docked setup scrolls in its panel";
    EXPECT_EQ(area->widget(), w);
    EXPECT_LE(w->height(), area->viewport()->height()) << "the setup fits its panel";
    EXPECT_TRUE(InView(area, w->saveButton)) << "保存 in view without scrolling";
    SavePicture(z, QStringLiteral("restaurant-kitchen-printing-top"));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());  // the wheel
    for (QWidget *c : std::initializer_list<QWidget *>{w->noKitchenPrintRadio, w->printModeCombo, w->saveButton})
        EXPECT_TRUE(InView(area, c)) << c->objectName().toStdString();
    SavePicture(z, QStringLiteral("restaurant-kitchen-printing-scrolled"));

    // 热菜 is the current row: its printer is changed in the list and saved at once
    ASSERT_EQ(w->currentCategory->text(), QStringLiteral("热菜"));
    w->categoryPrinterCombo->setCurrentText(QStringLiteral("厨房2"));
    ModalScript script;
    w->saveButton->click();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("设置成功。")});
    EXPECT_EQ(Printers(), QStringLiteral("热菜=厨房2,凉菜=厨房1"));
    EXPECT_EQ(w->categoryPrinterCombo->currentText(), QStringLiteral("厨房2"));
    // a second 保存 with nothing edited changes nothing
    w->saveButton->click();
    EXPECT_EQ(Printers(), QStringLiteral("热菜=厨房2,凉菜=厨房1"));
    z->close();
}

}  // namespace
