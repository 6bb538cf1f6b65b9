#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/Keypad.h"
#include "ui/TouchBoxes.h"
#include "ui/TouchUi.h"
#include "support/ModalScript.h"
#include "support/PasswordKeys.h"

namespace {

struct Window {
    QWidget w;
    QLineEdit *edit = new QLineEdit(&w);
    QLineEdit *other = new QLineEdit(&w);
    Window() {
        auto *lay = new QVBoxLayout(&w);
        lay->addWidget(edit);
        lay->addWidget(other);
        w.show();
        w.activateWindow();
        edit->setFocus();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(Keypad, CaptionsTypeIntoTheFocusedEdit) {
    struct Case {
        bool capsBefore;
        QStringList captions;
        const char *start;
        const char *want;
        bool capsAfter;
    };
    const Case cases[] = {
        {false, {"00"}, "", "00", false},
        {false, {"10", "5"}, "", "105", false},
        {false, {"A"}, "", "A", true},             // Caps Lock turned on
        {true, {"a"}, "", "a", false},             // Caps Lock turned off
        {true, {"B", "c", "D"}, "", "BcD", true},
        {false, {"A1"}, "", "1", true},            // a letter in a longer caption only sets Caps Lock
        {true, {"a中1"}, "", "1", false},
        {false, {QString::fromUtf8("5份")}, "", "5", false},
        {false, {"退格"}, "123", "12", false},
        {false, {"1", "空格", "2"}, "", "1 2", false},
        {false, {".", "\\", "-"}, "", ".\\-", false},
        {false, {""}, "x", "x", false},
        {false, {"清空"}, "x", "x", false},
    };
    Window win;
    for (const Case &c : cases) {
        SetLockKeyState(VK_CAPITAL, c.capsBefore);
        win.edit->setText(QString::fromUtf8(c.start));
        for (const QString &k : c.captions) PressKeypadKey(k);
        EXPECT_EQ(win.edit->text(), QString::fromUtf8(c.start)) << "keys arrive through the event loop";
        QApplication::processEvents();
        EXPECT_EQ(win.edit->text(), QString::fromUtf8(c.want)) << c.captions.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(LockKeyState(VK_CAPITAL), c.capsAfter) << c.captions.join(QLatin1Char('|')).toStdString();
    }
    // The key goes to whatever has the focus when it arrives.
    win.edit->clear();
    PressKeypadKey(QStringLiteral("7"));
    win.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(win.other->text(), QStringLiteral("7"));
    EXPECT_EQ(win.edit->text(), QString());
}

TEST(Keypad, EnterKeysConfirmTheInputBoxThroughItsFilter) {
    for (const char *enter : {"确定", "回车"}) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            d->activateWindow();
            QApplication::processEvents();
            for (const char *k : {"1", "2", ".", "A", "5", "0", "9"}) PressKeypadKey(QString::fromUtf8(k));
            PressKeypadKey(QString::fromUtf8(enter));
            QApplication::processEvents();
            return 0;
        });
        EXPECT_EQ(ShowInputBox(QStringLiteral("金额"), QString(), QString(), QStringLiteral("金额")),
                  QStringLiteral("12.50"))
            << enter;
    }
}

// The password keyboard offers a key for every character a password may hold
// and for nothing else, and its keys type through the edit's own filter into
// the edit the window names at the moment of the tap.
TEST(Keypad, ThePasswordKeyboardHoldsEveryCharacterOfAPassword) {
    QWidget w;
    QLineEdit *first = new QLineEdit(&w), *second = new QLineEdit(&w);
    QLineEdit *target = first;
    const touch::KeyGrid grid{10, 20, 40, 30, 4, 5};
    const QVector<QPushButton *> keys = touch::MakePasswordKeyboard(&w, grid, [&] { return target; });
    for (ushort u = 32; u < 127; ++u) {
        const QChar c(u);
        const bool passes = touch::CodeKeyPasses(c, touch::CodeKind::Password, [] {});
        EXPECT_EQ(touch::PasswordKey(&w, c) != nullptr, passes) << char(u);
    }
    ASSERT_EQ(keys.size(), 38);  // 10 digits, 26 letters, 退格, 清除
    const QRect all(QPoint(grid.x, grid.y), touch::PasswordKeyboardSize(grid));
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(all.contains(keys[i]->geometry())) << keys[i]->objectName().toStdString();
        for (int j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry()))
                << keys[i]->objectName().toStdString() << " " << keys[j]->objectName().toStdString();
    }
    // the edit's own filter sees each key: this one takes digits only
    touch::HookEdit(first, [](QChar k) { return touch::IsDigit(k) || k == QLatin1Char('\b'); }, {});
    w.show();
    for (const char *k : {"a", "1", "z", "2"}) touch::PasswordKey(&w, QLatin1Char(*k))->click();
    EXPECT_EQ(first->text(), QStringLiteral("12"));
    target = second;
    for (const char *k : {"q", "7"}) touch::PasswordKey(&w, QLatin1Char(*k))->click();
    w.findChild<QPushButton *>(QStringLiteral("backspaceButton"))->click();
    touch::PasswordKey(&w, QLatin1Char('x'))->click();
    EXPECT_EQ(second->text(), QStringLiteral("qx"));
    EXPECT_EQ(first->text(), QStringLiteral("12"));
    // 清除 empties the edit it types into, and the keys go on there
    w.findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    EXPECT_EQ(second->text(), QString());
    EXPECT_EQ(first->text(), QStringLiteral("12"));
    touch::PasswordKey(&w, QLatin1Char('m'))->click();
    EXPECT_EQ(second->text(), QStringLiteral("m"));
}

// The input box asks a member card's password with the password keyboard
// under the box; an input that is not a password shows no keyboard.
TEST(Keypad, TheInputBoxTakesAPasswordOnTheKeys) {
    const QStringList layout{QStringLiteral("1234567890"), QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"),
                             QStringLiteral("清除zxcvbnm退格")};
    ModalScript script;
    script.Then([&](QDialog *d) {
        d->show();
        EXPECT_EQ(passwordkeys::Rows(d), layout);
        EXPECT_LE(d->height(), 740);
        passwordkeys::Tap(d, QStringLiteral("m8kq\b2"));
        QTest::mouseClick(InputBox->firstButton, Qt::LeftButton);
        return d->result();
    });
    EXPECT_EQ(ShowInputBox(QStringLiteral("该会员卡设置了需要密码支付\n请输入会员卡密码："), QString(), QString(),
                           QStringLiteral("字母数字"), -1, QLatin1Char('*')),
              QStringLiteral("m8k2"));
    script.Then([&](QDialog *d) {
        d->show();
        EXPECT_TRUE(passwordkeys::Rows(d).isEmpty());
        EXPECT_FALSE(InputBox->keyboardPanel->isVisibleTo(d));
        return int(QDialog::Rejected);
    });
    ShowInputBox(QStringLiteral("数量"), QString(), QString(), QStringLiteral("整数"), -1, QChar(u' '));
}
