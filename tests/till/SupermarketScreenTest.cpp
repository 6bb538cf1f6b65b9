// The supermarket screen driven through its keys and buttons, with the order
// core's entry points recorded; its showing on a real database; its exit; and
// offscreen pictures of both colour styles.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "OrderingScreenFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "order/OrderScreens.h"
#include "reports/SettlementCentreWindow.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "dining/ModeScreens.h"
#include "till/LaterWindows.h"
#include "till/QtCommands.h"
#include "till/SupermarketScreen.h"
#include "till/NavigationMenu.h"
#include "till/TillScreenFocus.h"
#include "ui/GreyLayers.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

class SupermarketScreen : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        qputenv("QUILLA_PROGRAM_DIR", programDir.path().toUtf8());
        Session().ShopMode = QStringLiteral("超市模式");
        if (!cs) EnsureWindow(QStringLiteral("Tcs"));
        ConnectSupermarketScreen();
        OrderCalls().execOrderFunction = [this](const QString &caption) {
            commands << caption;
            linesAtCall << currentLine;
            return true;
        };
        OrderCalls().addCpItem = [this](const QString &name) { added << name; };
        OrderScreens().setCurrentLine = [this](const QString &sx) { currentLine = sx; };
        NavServices().autoBackup = [this] { ++backups; };
        AddProduct(QStringLiteral("000001"), QStringLiteral("000001"), QStringLiteral("可口可乐"), QStringLiteral("全部"), 3,
                   {{QStringLiteral("tm"), QStringLiteral("6901234567890")}});
        AddProduct(QStringLiteral("000002"), QStringLiteral("000002"), QStringLiteral("百事可乐"), QStringLiteral("全部"), 3,
                   {{QStringLiteral("tm"), QStringLiteral("6900000000002")}});
        AddProduct(QStringLiteral("000003"), QStringLiteral("000003"), QStringLiteral("七喜"), QStringLiteral("全部"), 3,
                   {{QStringLiteral("tm"), QStringLiteral("6900000000002")}});
    }
    void TearDown() override {
        if (cs) {
            cs->ClockTimer->stop();
            cs->hide();
        }
        OrderCalls() = QtOrderCalls();
        OrderScreens().setCurrentLine = nullptr;
        LaterWindows() = LaterWindowHooks();
        ShopModeScreens() = ModeScreens();
        NavServices() = DefaultNavigationServices();
        qt->exitTimer->stop();
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }

    // Shows the screen as the mode switch does, but without a modal loop.
    void ShowScreen() {
        // showing runs FormShow; a screen already up runs it again as a new showing
        if (cs->isVisible()) cs->FormShow();
        else cs->show();
        cs->activateWindow();
        QApplication::setActiveWindow(cs);
        QApplication::processEvents();
        cs->codeBox->setFocus();
        QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : cs->codeBox;
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    // Typed on a keyboard: each key goes to the control that has the focus.
    void Type(const QString &keys) {
        for (QChar c : keys) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : cs->codeBox;
            QTest::keyClick(target, c.toLatin1());
        }
    }
    QStringList GridColumn(int column) const {
        QStringList values;
        QAbstractItemModel *m = cs->lineGrid->model();
        for (int r = 0; r < m->rowCount(); ++r) values << m->index(r, column).data().toString().trimmed();
        return values;
    }
    int SelectedRow() const {
        const QModelIndexList rows = cs->lineGrid->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    QTemporaryDir programDir;
    QStringList commands, linesAtCall, added;
    QString currentLine;
    int backups = 0;
};

// Every key of the table runs its command or window; the legend button over
// its name runs the same; F4 with Alt does nothing.
TEST_F(SupermarketScreen, KeyTableAndLegendButtons) {
    Session().UserNo = QStringLiteral("0000");  // the manager: F9 opens the console's panel
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 2, 6);
    ShowScreen();
    QStringList finds;
    LaterWindows().findProduct = [&](const QString &text) {
        finds << text;
        return QString();
    };
    QStringList windows;
    modal::SetHandler([&](QDialog *d) {
        QString page;
        if (auto *centre = qobject_cast<Tyybb2 *>(d)) page = centre->pages->tabText(centre->pages->currentIndex());
        windows << d->objectName() + page;
        return 0;
    });
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int button;  // legend button, 0 for none
        QString command;
        QString window;
    } const cases[] = {
        {Qt::Key_F1, Qt::NoModifier, 1, QString(), QString()},
        {Qt::Key_F3, Qt::NoModifier, 3, QStringLiteral("补打账单"), QString()},
        {Qt::Key_F4, Qt::NoModifier, 4, QStringLiteral("反结账"), QString()},
        {Qt::Key_F4, Qt::AltModifier, 0, QString(), QString()},
        {Qt::Key_F5, Qt::NoModifier, 6, QStringLiteral("退单"), QString()},
        {Qt::Key_F6, Qt::NoModifier, 7, QString(), QStringLiteral("rcsz")},
        {Qt::Key_F7, Qt::NoModifier, 8, QString(), QStringLiteral("yybb2日结算")},
        {Qt::Key_F8, Qt::NoModifier, 9, QString(), QStringLiteral("yybb2交接班")},
        {Qt::Key_F9, Qt::NoModifier, 19, QString(), QStringLiteral("GnIndex")},
        {Qt::Key_F11, Qt::NoModifier, 16, QStringLiteral("挂单"), QString()},
        {Qt::Key_F12, Qt::NoModifier, 5, QStringLiteral("会员"), QString()},
        {Qt::Key_Plus, Qt::KeypadModifier, 11, QStringLiteral("加一"), QString()},
        {Qt::Key_Right, Qt::NoModifier, 11, QStringLiteral("加一"), QString()},
        {Qt::Key_Minus, Qt::KeypadModifier, 12, QStringLiteral("减一"), QString()},
        {Qt::Key_Left, Qt::NoModifier, 12, QStringLiteral("减一"), QString()},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 13, QStringLiteral("折扣"), QString()},
        {Qt::Key_Slash, Qt::KeypadModifier, 14, QStringLiteral("改单价"), QString()},
        {Qt::Key_Delete, Qt::NoModifier, 17, QStringLiteral("删除"), QString()},
        {Qt::Key_Period, Qt::KeypadModifier, 17, QStringLiteral("删除"), QString()},
        {Qt::Key_Insert, Qt::NoModifier, 18, QStringLiteral("全单删除"), QString()},
        {Qt::Key_Home, Qt::NoModifier, 20, QString(), QStringLiteral("lockM")},
        {Qt::Key_Plus, Qt::NoModifier, 0, QString(), QString()},  // not the keypad's
    };
    for (const Case &c : cases) {
        for (int via = 0; via < 2; ++via) {
            if (via == 1 && !c.button) continue;
            commands.clear();
            windows.clear();
            finds.clear();
            if (via == 0) Key(c.key, c.mods);
            else cs->legendButtons[c.button]->click();
            const QString what = QStringLiteral("key %1 via %2").arg(c.key).arg(via);
            EXPECT_EQ(commands, c.command.isEmpty() ? QStringList() : QStringList{c.command}) << qPrintable(what);
            if (c.window == QStringLiteral("lockM")) {
                EXPECT_EQ(windows.size(), 1) << qPrintable(what);
            }
            else EXPECT_EQ(windows, c.window.isEmpty() ? QStringList() : QStringList{c.window}) << qPrintable(what);
            EXPECT_EQ(finds.size(), c.key == Qt::Key_F1 ? 1 : 0) << qPrintable(what);
        }
    }
    for (int n : {10, 15}) {
        commands.clear();
        cs->legendButtons[n]->click();
        EXPECT_TRUE(commands.isEmpty()) << n;
    }
    // Alt+F4 leaves the screen up.
    Key(Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(cs->isVisible());
}

// One press of a function key runs its command or window once, also when the
// key is released while that window is up (a person's pace), and when the
// release arrives only after it closed.
TEST_F(SupermarketScreen, OnePressRunsItsFunctionOnce) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 2, 6);
    ShowScreen();
    int key = 0;
    bool releaseInside = false;
    // what the opened window would see of the key: its release
    auto released = [&] {
        if (releaseInside) QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : cs, Qt::Key(key));
    };
    QStringList runs;
    LaterWindows().findProduct = [&](const QString &) {
        runs << QStringLiteral("查找商品");
        released();
        return QString();
    };
    OrderCalls().execOrderFunction = [&](const QString &caption) {
        runs << caption;
        released();
        return true;
    };
    modal::SetHandler([&](QDialog *d) {
        runs << d->objectName();
        released();
        return 0;
    });
    const std::pair<int, const char *> cases[] = {
        {Qt::Key_F1, "查找商品"}, {Qt::Key_F3, "补打账单"}, {Qt::Key_F4, "反结账"}, {Qt::Key_F5, "退单"},
        {Qt::Key_F6, "rcsz"},     {Qt::Key_F7, "yybb2"},    {Qt::Key_F8, "yybb2"},  {Qt::Key_F12, "会员"},
    };
    for (const auto &[k, run] : cases) {
        for (bool inside : {true, false}) {
            key = k;
            releaseInside = inside;
            runs.clear();
            // the screen is active again once the window it opened has closed
            QApplication::setActiveWindow(cs);
            cs->codeBox->setFocus();
            QTest::keyPress(cs->codeBox, Qt::Key(k));
            QApplication::processEvents();
            if (!inside) QTest::keyRelease(cs->codeBox, Qt::Key(k));
            QApplication::processEvents();
            EXPECT_EQ(runs, QStringList{QString::fromUtf8(run)})
                << "F" << (k - Qt::Key_F1 + 1) << (inside ? " released inside" : " released after");
        }
    }
}

// Delete in the focused code box runs the command and deletes the character
// after the caret, like any key the screen does not consume.
TEST_F(SupermarketScreen, DeleteInTheCodeBoxDeletesLineAndCharacter) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3);
    ShowScreen();
    cs->codeBox->setText(QStringLiteral("123"));
    cs->codeBox->setCursorPosition(1);
    Key(Qt::Key_Delete);
    EXPECT_EQ(commands, QStringList{QStringLiteral("删除")});
    EXPECT_EQ(linesAtCall, QStringList{QStringLiteral("01")});
    EXPECT_EQ(cs->codeBox->text(), QStringLiteral("13"));
}

// Quantity up and down by the selected line's quantity, with both answers to
// the question on a line of 1.
TEST_F(SupermarketScreen, QuantityUpAndDownThresholds) {
    struct Case {
        double sl;
        QString up, downYes, downNo;
        bool asks;
    } const cases[] = {
        {0.5, QStringLiteral("加一"), QStringLiteral("减一"), QStringLiteral("减一"), false},
        {1, QStringLiteral("加一"), QStringLiteral("删除"), QString(), true},
        {2, QStringLiteral("加一"), QStringLiteral("减一"), QStringLiteral("减一"), false},
        {3, QStringLiteral("改数量"), QStringLiteral("减一"), QStringLiteral("减一"), false},
        {4, QStringLiteral("改数量"), QStringLiteral("改数量"), QStringLiteral("改数量"), false},
    };
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from cp"));
        AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), c.sl, 3 * c.sl);
        ShowScreen();
        commands.clear();
        cs->legendButtons[11]->click();
        EXPECT_EQ(commands, QStringList{c.up}) << c.sl;
        for (int answer : {IDYES, IDNO}) {
            commands.clear();
            ModalScript script;
            script.Answer(answer);
            cs->legendButtons[12]->click();
            const QString expected = answer == IDYES ? c.downYes : c.downNo;
            EXPECT_EQ(commands, expected.isEmpty() ? QStringList() : QStringList{expected}) << c.sl << answer;
            EXPECT_EQ(script.Texts().contains(supermarket::DeleteLastPortionText()), c.asks) << c.sl;
        }
    }
    // No line: the line commands do nothing.
    Exec(QStringLiteral("delete from cp"));
    ShowScreen();
    commands.clear();
    for (int n : {11, 12, 13, 14, 17, 18}) cs->legendButtons[n]->click();
    EXPECT_TRUE(commands.isEmpty());
}

// With three lines, Up selects the first and keypad "+" acts on it.
TEST_F(SupermarketScreen, UpSelectsTheLineThePlusActsOn) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3);
    AddLine(QStringLiteral("02"), QStringLiteral("百事可乐"), 1, 3);
    AddLine(QStringLiteral("03"), QStringLiteral("七喜"), 1, 3);
    ShowScreen();
    EXPECT_EQ(SelectedRow(), 2);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(SelectedRow(), 0);
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(commands, QStringList{QStringLiteral("加一")});
    EXPECT_EQ(linesAtCall, QStringList{QStringLiteral("01")});
    EXPECT_EQ(cs->selectedName->text().trimmed(), QStringLiteral("可口可乐"));
}

// The code box: typed while the list has the focus, a barcode, a barcode of
// two products, an unknown code through the finder, an empty Enter.
TEST_F(SupermarketScreen, CodeBoxScansAndFinder) {
    ShowScreen();
    cs->lineGrid->setFocus();
    QApplication::processEvents();
    Type(QStringLiteral("69012+"));
    EXPECT_EQ(cs->codeBox->text(), QStringLiteral("69012"));
    EXPECT_TRUE(cs->codeBox->hasFocus());
    QTest::keyClicks(cs->codeBox, QStringLiteral("34567890"));
    Key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("可口可乐")});
    EXPECT_TRUE(cs->codeBox->text().isEmpty());

    added.clear();
    QTest::keyClicks(cs->codeBox, QStringLiteral("6900000000002"));
    Key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("百事可乐")});

    // Unknown: the finder opens with the text; closed without a pick it
    // takes the text along, so that the next scan stands on its own.
    QStringList searched;
    QString pick;
    LaterWindows().findProduct = [&](const QString &text) {
        searched << text;
        return pick;
    };
    added.clear();
    QTest::keyClicks(cs->codeBox, QStringLiteral("777"));
    Key(Qt::Key_Return);
    EXPECT_EQ(searched, QStringList{QStringLiteral("777")});
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(cs->codeBox->text(), QString());
    EXPECT_TRUE(cs->codeBox->hasFocus());
    QTest::keyClicks(cs->codeBox, QStringLiteral("6900000000002"));
    Key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("百事可乐")}) << "the scan after the finder";
    added.clear();
    pick = QStringLiteral("6901234567890");
    QTest::keyClicks(cs->codeBox, QStringLiteral("777"));
    Key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("可口可乐")});
    EXPECT_TRUE(cs->codeBox->text().isEmpty());

    commands.clear();
    Key(Qt::Key_Return);
    EXPECT_EQ(commands, QStringList{QStringLiteral("结账")});
}

// With no window manager the desktop can take the keyboard when a window
// closes: the screen is then not the active window, though its code box is
// still its focus. A scan reaches the box with its Enter; digits in the box
// are finished by Enter wherever the screen's focus is; and once another
// window has closed the screen takes the keyboard back itself.
TEST_F(SupermarketScreen, AScanWhileTheScreenIsNotActiveKeepsItsEnter) {
    ShowScreen();
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(cs->focusWidget(), cs->codeBox);
    QTest::keyClicks(cs->codeBox, QStringLiteral("6901234567890"));
    QTest::keyClick(cs->codeBox, Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("可口可乐")});
    EXPECT_EQ(cs->codeBox->text(), QString());

    // typed while the list is the screen's focus: each key goes where the
    // screen's focus is, the code box takes the digits
    cs->lineGrid->setFocus();
    ASSERT_EQ(cs->focusWidget(), cs->lineGrid);
    for (QChar c : QStringLiteral("69000"))
        QTest::keyClick(cs->focusWidget(), c.toLatin1());
    EXPECT_EQ(cs->codeBox->text(), QStringLiteral("69000"));
    // digits in the box and the focus moved on: Enter finishes the code
    cs->codeBox->setText(QStringLiteral("6900000000002"));
    cs->lineGrid->setFocus();
    QTest::keyClick(cs->lineGrid, Qt::Key_Return);
    EXPECT_EQ(added, (QStringList{QStringLiteral("可口可乐"), QStringLiteral("百事可乐")}));
    EXPECT_EQ(cs->codeBox->text(), QString());
    EXPECT_TRUE(commands.isEmpty()) << "Enter with no code here checks nothing out";

    // another window closes and the desktop takes the keyboard
    cs->lineGrid->setFocus();
    {
        QDialog other;
        other.show();
        QApplication::setActiveWindow(&other);
        QApplication::processEvents();
        other.hide();
        QApplication::setActiveWindow(nullptr);
    }
    QApplication::processEvents();
    EXPECT_TRUE(cs->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), cs->codeBox);

    // a modal window still up keeps the keyboard
    QDialog modal;
    modal.setModal(true);
    modal.show();
    QApplication::processEvents();
    EXPECT_EQ(tillfocus::ScreenToFocus(), nullptr);
    modal.hide();
    QApplication::processEvents();
    EXPECT_EQ(tillfocus::ScreenToFocus(), cs.Existing());
}

// Showing: the top-level lines of this till and date, the last selected;
// the style stored when empty; the check boxes from set.ini.
TEST_F(SupermarketScreen, ShowingListsTopLevelLinesAndStoresTheStyle) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3);
    AddLine(QStringLiteral("02"), QStringLiteral("早餐套餐"), 1, 12);
    AddLine(QStringLiteral("03"), QStringLiteral("豆浆"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("02")}});
    AddLine(QStringLiteral("04"), QStringLiteral("七喜"), 2, 6);
    AddLine(QStringLiteral("01"), QStringLiteral("别台商品"), 1, 3, {{QStringLiteral("pcname"), QStringLiteral("POS2")}});
    AddLine(QStringLiteral("01"), QStringLiteral("昨日商品"), 1, 3, {{QStringLiteral("rqs"), QStringLiteral("20261211")}});

    // No set.ini: both toggles ticked, the style stays and nothing is written.
    ShowScreen();
    EXPECT_EQ(GridColumn(2), (QStringList{"可口可乐", "早餐套餐", "七喜"}));
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_TRUE(cs->printReceiptBox->isChecked());
    EXPECT_TRUE(cs->openDrawerBox->isChecked());
    EXPECT_EQ(cs->CurrentStyle(), QStringLiteral("蓝白风格"));
    EXPECT_FALSE(QFile::exists(programDir.filePath(QStringLiteral("set.ini"))));
    EXPECT_TRUE(cs->codeBox->text().isEmpty());
    EXPECT_TRUE(cs->codeBox->hasFocus());
    EXPECT_EQ(cs->cashier->text(), QStringLiteral("管理员"));
    EXPECT_TRUE(cs->memberBar->isHidden());

    // set.ini with an empty style and printing off.
    {
        TIniFile ini(programDir.filePath(QStringLiteral("set.ini")));
        ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), true);
        ini.WriteString(QStringLiteral("cs"), QStringLiteral("csfg"), QString());
    }
    cs->styleBox->blockSignals(true);
    cs->styleBox->setCurrentIndex(1);
    cs->styleBox->blockSignals(false);
    ShowScreen();
    EXPECT_FALSE(cs->printReceiptBox->isChecked());
    EXPECT_TRUE(cs->openDrawerBox->isChecked());
    EXPECT_EQ(cs->CurrentStyle(), QStringLiteral("蓝白风格"));
    EXPECT_EQ(TIniFile(programDir.filePath(QStringLiteral("set.ini"))).ReadString(QStringLiteral("cs"), QStringLiteral("csfg")),
              QStringLiteral("蓝白风格"));
    // Choosing the other style stores it at once.
    cs->styleBox->setCurrentText(QStringLiteral("黑白风格"));
    EXPECT_EQ(TIniFile(programDir.filePath(QStringLiteral("set.ini"))).ReadString(QStringLiteral("cs"), QStringLiteral("csfg")),
              QStringLiteral("黑白风格"));
}

// A second screen on a monitor that is not there: the message, then a
// working screen; a monitor number that is not a whole number counts as 1.
TEST_F(SupermarketScreen, SecondScreenFailureLeavesAWorkingScreen) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3);
    for (const QString &pi : {QStringLiteral("3"), QStringLiteral("x")}) {
        {
            TIniFile ini(programDir.filePath(QStringLiteral("set.ini")));
            ini.WriteString(QStringLiteral("fp"), QStringLiteral("show"), QStringLiteral("yes"));
            ini.WriteString(QStringLiteral("fp"), QStringLiteral("pi"), pi);
        }
        ModalScript script;
        ShowScreen();
        // one offscreen monitor: 3 and 1 are both missing
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("提示：打开电脑副屏失败。请检查副屏是否已经连接好电脑主机。")});
        EXPECT_EQ(GridColumn(2), QStringList{QStringLiteral("可口可乐")});
        EXPECT_TRUE(cs->codeBox->hasFocus());
    }
}

TEST(SupermarketCells, ColoursByStyle) {
    using supermarket::CellColoursOf;
    const auto blue = CellColoursOf(QStringLiteral("蓝白风格"), false, 1);
    EXPECT_EQ(blue.background, QColor(Qt::white));
    EXPECT_EQ(CellColoursOf(QStringLiteral("蓝白风格"), false, 2).background, QColor(235, 235, 235));
    EXPECT_EQ(CellColoursOf(QStringLiteral("蓝白风格"), true, 2).background, QColor(54, 155, 255));
    EXPECT_EQ(CellColoursOf(QStringLiteral("蓝白风格"), true, 2).text, QColor(Qt::white));
    const auto black = CellColoursOf(QStringLiteral("黑白风格"), false, 1);
    EXPECT_EQ(black.background, QColor(Qt::black));
    EXPECT_EQ(black.text, QColor(Qt::white));
    const auto picked = CellColoursOf(QStringLiteral("黑白风格"), true, 1);
    EXPECT_EQ(picked.background, QColor(Qt::white));
    EXPECT_EQ(picked.text, QColor(Qt::black));
    EXPECT_FALSE(CellColoursOf(QStringLiteral("别的"), false, 1).draw);
    EXPECT_EQ(supermarket::StyleOf(QStringLiteral("黑白风格")), QStringLiteral("黑白风格"));
    EXPECT_EQ(supermarket::StyleOf(QStringLiteral("黑白")), QStringLiteral("蓝白风格"));
}

// After a deletion the dispatcher reopens the list without set-meal components.
TEST_F(SupermarketScreen, ListAfterDeletionShowsNoComponents) {
    AddLine(QStringLiteral("01"), QStringLiteral("早餐套餐"), 1, 12);
    AddLine(QStringLiteral("02"), QStringLiteral("豆浆"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("01")}});
    AddLine(QStringLiteral("03"), QStringLiteral("七喜"), 1, 3);
    ShowScreen();
    Exec(QStringLiteral("delete from cp where sx='03'"));
    RefreshOrderSummary(QStringLiteral("删除"));
    EXPECT_EQ(GridColumn(2), QStringList{QStringLiteral("早餐套餐")});
    EXPECT_EQ(cs->lineCount->text(), QStringLiteral("2"));  // the count covers every open line
}

// Exit: refused with open lines; asked otherwise (No keeps the screen); Yes
// backs up, closes and starts the main window's close timer, also when the
// backup fails.
TEST_F(SupermarketScreen, ExitRefusesAsksAndBacksUp) {
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3);
    ShowScreen();
    {
        ModalScript script;
        cs->exitButton->click();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("还有商品未结账，请先结账或删除再退出。")});
        EXPECT_TRUE(cs->isVisible());
    }
    Exec(QStringLiteral("delete from cp"));
    {
        ModalScript script;  // the default button: No
        cs->exitButton->click();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("确认退出系统吗？")});
        EXPECT_TRUE(cs->isVisible());
        EXPECT_EQ(backups, 0);
        EXPECT_FALSE(qt->exitTimer->isActive());
    }
    {
        ModalScript script;
        script.Answer(IDYES);
        cs->exitButton->click();
        EXPECT_EQ(backups, 1);
        EXPECT_FALSE(cs->isVisible());
        EXPECT_TRUE(qt->exitTimer->isActive());
        qt->exitTimer->stop();
    }
    ShowScreen();
    NavServices().autoBackup = [] { throw std::runtime_error("disk full"); };
    {
        ModalScript script;
        script.Answer(IDYES);
        cs->exitButton->click();
        EXPECT_FALSE(cs->isVisible());
        EXPECT_TRUE(qt->exitTimer->isActive());
        qt->exitTimer->stop();
    }
}

// The member bar from the card on the order; "取消会员" takes it off.
TEST_F(SupermarketScreen, MemberBarAndCancel) {
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,zt) values ('8001','李明','先生',120,88.5,'黄金卡','正常')"));
    AddLine(QStringLiteral("01"), QStringLiteral("可口可乐"), 1, 3, {{QStringLiteral("hyk"), QStringLiteral("8001")}});
    Session().MemberCardNo = QStringLiteral("8001");
    ShowScreen();
    EXPECT_FALSE(cs->memberBar->isHidden());
    EXPECT_EQ(cs->memberCard->text(), QStringLiteral("会员卡：8001"));
    EXPECT_TRUE(cs->memberSummary->text().startsWith(QStringLiteral("会员：李明  积分：120")));
    EXPECT_TRUE(cs->memberBalance->text().contains(QStringLiteral("折扣：9折")));

    QString viewCaption;
    LaterWindows().showMemberActions = [&](const QString &caption) { viewCaption = caption; };
    cs->memberButton->click();
    EXPECT_EQ(viewCaption, QStringLiteral("查看会员 李明先生 的会员卡信息"));

    cs->cancelMemberButton->click();
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_EQ(commands, QStringList{QStringLiteral("取消会员")});
    EXPECT_TRUE(cs->memberBar->isHidden());
    EXPECT_EQ(Scalar(QStringLiteral("select coalesce(hyk,'') from cp")), QString());
}

// What a finger uses on the screen is of the touch size and set apart: the
// commands of the legend column (two by two), 功能 and the style list, 最小化
// and 退出系统, the entry bar's and the member bar's buttons, the rows of the
// list; everything on the screen of 1024 x 768, the list's columns beside
// its scroll bar.
TEST_F(SupermarketScreen, EveryTargetTakesAFinger) {
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,zt) values ('8001','李明','先生',120,88.5,'黄金卡','正常')"));
    for (int i = 1; i <= 20; ++i)
        AddLine(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i), 1, 3,
                {{QStringLiteral("hyk"), QStringLiteral("8001")}, {QStringLiteral("tm"), QStringLiteral("6901234567890")}});
    Session().MemberCardNo = QStringLiteral("8001");
    ShowScreen();
    QWidget *surface = cs->DesignSurface();
    QMap<QString, QRect> targets;
    auto add = [&](QWidget *w) {
        if (w->isVisibleTo(cs)) targets.insert(w->objectName(), QRect(w->mapTo(surface, QPoint(0, 0)), w->size()));
    };
    int commands = 0;
    for (const supermarket::LegendRow &row : supermarket::LegendRows()) {
        QPushButton *b = cs->legendButtons.value(row.button);
        ASSERT_NE(b, nullptr) << row.key;
        EXPECT_EQ(b->isVisibleTo(cs), supermarket::LegendButtonRuns(row.button)) << row.key;
        if (!b->isVisibleTo(cs)) continue;
        ++commands;
        EXPECT_EQ(b->text(), QString::fromUtf8(row.key) + QLatin1Char('\n') + QString::fromUtf8(row.name));
        add(b);
    }
    EXPECT_EQ(commands, 18);
    for (QWidget *w : std::initializer_list<QWidget *>{cs->functionButton, cs->styleBox, cs->minimiseButton, cs->exitButton,
                                                       cs->rechargeButton, cs->cancelMemberButton, cs->memberButton,
                                                       cs->holdButton, cs->checkoutButton})
        add(w);
    ASSERT_EQ(targets.size(), 18 + 9);
    const QRect screen(0, 0, 1024, 768);
    for (auto a = targets.cbegin(); a != targets.cend(); ++a) {
        SCOPED_TRACE(a.key().toStdString());
        EXPECT_GE(a->width(), touch::kTargetSize);
        EXPECT_GE(a->height(), touch::kTargetSize);
        EXPECT_TRUE(screen.contains(*a));
        const int g = touch::kTargetGap - 1;
        for (auto b = std::next(a); b != targets.cend(); ++b)
            EXPECT_FALSE(a->adjusted(-g, -g, g, g).intersects(*b)) << "set apart from " << b.key().toStdString();
    }
    EXPECT_TRUE(screen.contains(QRect(cs->arrowKeysNote->mapTo(surface, QPoint(0, 0)), cs->arrowKeysNote->size())));
    EXPECT_EQ(cs->arrowKeysNote->text(), QStringLiteral("↑↓ 上下换行  ←→ 数量加减"));
    // the list: rows of the touch size; with more lines than it shows, its
    // scroll bar of the touch size beside every column
    QTableView *grid = cs->lineGrid;
    EXPECT_GE(grid->rowHeight(0), touch::kTargetSize);
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_GE(grid->verticalScrollBar()->width(), touch::kTargetSize);
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) columns += grid->columnWidth(c);
    EXPECT_LE(columns, grid->viewport()->width());
}

// Offscreen pictures of both styles with a six-line order, a member and a
// last bill; every text fits its control.
TEST_F(SupermarketScreen, ScreenShots) {
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,zt) values ('13800138000','王芳','女士',356,268,'黄金卡','正常')"));
    const char *names[] = {"农夫山泉550ml", "康师傅红烧牛肉面", "伊利纯牛奶250ml", "乐事薯片原味", "金龙鱼花生油5L", "清风抽纸三包装"};
    const double prices[] = {2, 4.5, 3.5, 7.9, 89.9, 12.8};
    for (int i = 0; i < 6; ++i) {
        const QString sx = QStringLiteral("0%1").arg(i + 1);
        const double sl = i == 3 ? 2 : 1;
        AddLine(sx, QString::fromUtf8(names[i]), sl, prices[i] * sl,
                {{QStringLiteral("tm"), QStringLiteral("69%1").arg(12345678901LL + i * 7919)},
                 {QStringLiteral("dj"), prices[i]},
                 {QStringLiteral("dj2"), prices[i]},
                 {QStringLiteral("zk"), QStringLiteral("10")}});
    }
    Session().MemberCardNo = QStringLiteral("13800138000");
    ShowScreen();
    cs->lineCount->setText(QStringLiteral("6"));
    cs->portionCount->setText(QStringLiteral("7"));
    cs->orderSaving->setText(QStringLiteral("0"));
    cs->orderTotal->setText(QStringLiteral("128.50"));
    cs->lastBillDue->setText(QStringLiteral("56.8"));
    cs->lastBillReceived->setText(QStringLiteral("100"));
    cs->firstMethod->setText(QStringLiteral("现金："));
    cs->firstAmount->setText(QStringLiteral("100"));
    cs->secondMethod->clear();
    cs->secondAmount->clear();
    cs->lastBillChange->setText(QStringLiteral("43.2"));
    cs->codeBox->setText(QStringLiteral("6901234"));
    for (const QString &style : {QStringLiteral("蓝白风格"), QStringLiteral("黑白风格")}) {
        cs->styleBox->setCurrentText(style);
        QApplication::processEvents();
        const QImage shot = cs->grab().toImage();
        const QString file = ScreenDir() + QStringLiteral("/supermarket-%1.png")
                                               .arg(style == QStringLiteral("蓝白风格") ? QStringLiteral("blue") : QStringLiteral("black"));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
    for (QLabel *l : cs->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(cs) || l->text().isEmpty() || l->pixmap().isNull() == false) continue;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width() + 1)
            << l->objectName().toStdString() << " " << l->text().toStdString();
    }
    for (QPushButton *b : cs->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(cs) || b->text().isEmpty()) continue;
        for (const QString &line : b->text().split(QLatin1Char('\n')))
            EXPECT_LE(b->fontMetrics().horizontalAdvance(line), b->width()) << b->objectName().toStdString();
    }
}

}  // namespace
