#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "ui/Keypad.h"
#include "ui/TouchBoxes.h"
#include "support/ModalScript.h"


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
