// Which boxes ask for the on-screen keyboard, where it stands, and how it
// follows the focus and the taps (a view that records instead of onboard).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include "ui/Keypad.h"
#include "ui/TouchKeyboard.h"
#include "ui/TouchUi.h"

namespace {

// A window with a keypad of its own (as the touch windows make theirs) and
// a window without one.
struct Windows {
    QWidget keypadWindow;
    QLineEdit *codeBox = new QLineEdit(&keypadWindow);  // the keypad's box
    QLineEdit *nameBox = new QLineEdit(&keypadWindow);  // takes Chinese: no keypad for it
    QWidget plainWindow;
    QLineEdit *plainCode = new QLineEdit(&plainWindow);  // half-width, but no keypad here
    Windows() {
        auto *pad = new QWidget(&keypadWindow);
        touch::MakeKeypad(pad, {0, 0, 40, 40, 2, 2}, touch::DigitRows([](int d) { return QString::number(d); }, {}));
        touch::AlphanumericInput(codeBox);
        touch::AlphanumericInput(plainCode);
    }
};

class FakeView : public touchkb::View {
public:
    void ShowAt(const QRect &where) override {
        shown = true;
        at = where;
        ++shows;
    }
    void Hide() override { shown = false; }
    bool Covers(const QPoint &p) const override { return shown && at.contains(p); }
    bool shown = false;
    QRect at;
    int shows = 0;
};

}  // namespace

TEST(TouchKeyboard, BoxesThatTakeTextAskForItUnlessTheirWindowsKeypadServesThem) {
    Windows w;
    QLineEdit readOnly, disabled, password;
    readOnly.setReadOnly(true);
    disabled.setEnabled(false);
    password.setEchoMode(QLineEdit::Password);
    QTextEdit text, readOnlyText;
    readOnlyText.setReadOnly(true);
    QPlainTextEdit plain;
    QSpinBox spin;
    QComboBox list, editable;
    editable.setEditable(true);
    QPushButton button;
    QLabel label;
    const std::pair<QWidget *, bool> cases[] = {
        {w.nameBox, true},  {w.codeBox, false}, {w.plainCode, true},    {&password, true}, {&readOnly, false},
        {&disabled, false}, {&text, true},      {&readOnlyText, false}, {&plain, true},    {&spin, true},
        {&list, false},     {&editable, true},  {&button, false},       {&label, false},   {nullptr, false},
    };
    for (const auto &[widget, want] : cases)
        EXPECT_EQ(touchkb::AsksForKeyboard(widget), want) << (widget ? widget->metaObject()->className() : "none");
}

TEST(TouchKeyboard, StandsAtTheBottomUnlessTheBoxIsThere) {
    const QRect screen(0, 0, 1024, 768);
    const int h = touchkb::KeyboardHeight(screen);
    EXPECT_EQ(h, 307);
    const QRect bottom(0, 768 - h, 1024, h), top(0, 0, 1024, h);
    const std::pair<QRect, QRect> cases[] = {
        {QRect(140, 88, 300, 44), bottom},  {QRect(140, 400, 300, 44), bottom},  // ends above the keyboard
        {QRect(140, 440, 300, 44), top},                                         // reaches into it
        {QRect(700, 374, 190, 46), bottom}, {QRect(0, 700, 1024, 40), top},
    };
    for (const auto &[box, want] : cases) EXPECT_EQ(touchkb::Placement(screen, box, h), want) << box.y();
    // a second screen beside the first
    EXPECT_EQ(touchkb::Placement(QRect(1024, 0, 800, 600), QRect(1100, 100, 200, 40), 260), QRect(1024, 340, 800, 260));
    EXPECT_EQ(touchkb::KeyboardHeight(QRect(0, 0, 800, 600)), 260);
    EXPECT_EQ(touchkb::KeyboardHeight(QRect(0, 0, 1920, 1080)), 420);
}

TEST(TouchKeyboard, FollowsTheFocusAndPutsItselfAwayOnATapElsewhere) {
    QWidget window;
    window.setGeometry(0, 0, 1024, 768);
    auto *top = new QLineEdit(&window);
    top->setGeometry(100, 50, 300, 40);
    auto *low = new QLineEdit(&window);
    low->setGeometry(100, 600, 300, 40);
    auto *button = new QPushButton(QStringLiteral("保存"), &window);
    button->setGeometry(500, 50, 100, 40);
    auto *caption = new QLabel(QStringLiteral("商品名称："), &window);
    caption->setGeometry(500, 200, 100, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    FakeView view;
    touchkb::Follower follower(&view);
    const int h = touchkb::KeyboardHeight(window.screen()->geometry());
    const QRect screen = window.screen()->geometry();

    top->setFocus();
    QTRY_VERIFY(view.shown);
    EXPECT_EQ(view.at, touchkb::Placement(screen, QRect(top->mapToGlobal(QPoint()), top->size()), h));
    EXPECT_EQ(view.at.y(), screen.bottom() - h + 1);

    low->setFocus();  // under the keyboard's place: it moves to the top
    QTRY_COMPARE(view.at.y(), screen.top());
    EXPECT_TRUE(view.shown);

    // a tap on a caption puts it away, the box keeps the focus
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(!view.shown);
    EXPECT_EQ(QApplication::focusWidget(), low);
    // a tap in the box brings it back
    QTest::mouseClick(low, Qt::LeftButton);
    QTRY_VERIFY(view.shown);
    // a tap on the keyboard itself (its keys) leaves it
    const int before = view.shows;
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.mapFromGlobal(view.at.center()));
    QApplication::processEvents();
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.shows, before);

    // a button that takes the focus: no box, no keyboard
    button->setFocus();
    QTRY_VERIFY(!view.shown);
    // the next box brings it back, even after a tap had put it away
    top->setFocus();
    QTRY_VERIFY(view.shown);
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(!view.shown);
    low->setFocus();
    QTRY_VERIFY(view.shown);

    // a window shown while the box has the focus: the keyboard is raised again
    const int shows = view.shows;
    QWidget other;
    other.setAttribute(Qt::WA_ShowWithoutActivating);
    other.show();
    QTRY_VERIFY(view.shows > shows);

    // a box of a keypad window: that keypad serves it
    Windows w;
    w.keypadWindow.show();
    w.keypadWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.keypadWindow));
    w.codeBox->setFocus();
    QTRY_VERIFY(!view.shown);
    w.nameBox->setFocus();
    QTRY_VERIFY(view.shown);
}
