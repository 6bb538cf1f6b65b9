// Which boxes ask for the on-screen keyboard, where it stands, and how it
// follows the focus and the taps (a view that records instead of onboard).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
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
    explicit FakeView(QSize size = QSize(768, 307)) : size(size) {}
    QSize SizeOn(const QRect &) const override { return size; }
    void ShowAt(const QRect &where) override {
        shown = true;
        at = where;
        ++shows;
    }
    void Hide() override { shown = false; }
    bool Covers(const QPoint &p) const override { return shown && at.contains(p); }
    QSize size;
    bool shown = false;
    QRect at;
    int shows = 0;
};

bool Overlap(const QRect &a, const QRect &b) { return a.intersects(b); }

}  // namespace

TEST(TouchKeyboard, BoxesThatTakeTextAskForItUnlessTheirWindowsKeypadOrAScannerServesThem) {
    Windows w;
    QLineEdit readOnly, disabled, password, scanner, price;
    readOnly.setReadOnly(true);
    disabled.setEnabled(false);
    password.setEchoMode(QLineEdit::Password);
    touch::AlphanumericInput(&scanner);
    touchkb::MarkScannerBox(&scanner);
    touch::DigitInput(&price);
    QTextEdit text, readOnlyText;
    readOnlyText.setReadOnly(true);
    QPlainTextEdit plain;
    QSpinBox spin;
    QDateEdit date;
    QComboBox list, editable;
    editable.setEditable(true);
    QPushButton button;
    QLabel label;
    struct Case {
        QWidget *widget;
        bool asks, digits;
    } const cases[] = {
        {w.nameBox, true, false},  {w.codeBox, false, false}, {w.plainCode, true, false}, {&password, true, false},
        {&readOnly, false, false}, {&disabled, false, false}, {&text, true, false},       {&readOnlyText, false, false},
        {&plain, true, false},     {&spin, true, true},       {&date, true, true},        {&list, false, false},
        {&editable, true, false},  {&button, false, false},   {&label, false, false},     {nullptr, false, false},
        {&scanner, false, false},  {&price, true, true},
    };
    for (const Case &c : cases) {
        const char *name = c.widget ? c.widget->metaObject()->className() : "none";
        EXPECT_EQ(touchkb::AsksForKeyboard(c.widget), c.asks) << name;
        if (c.asks) {
            EXPECT_EQ(touchkb::WantsDigits(c.widget), c.digits) << name;
        }
    }
}

// A back office docks whole windows into its pages: the keypad of a docked
// window (会员卡充值's) serves that window's boxes, never the back office's
// own nor another docked window's; a keypad hidden (a password keyboard
// shown only for a password) serves no one.
TEST(TouchKeyboard, AKeypadServesTheBoxesOfItsOwnWindowWhileItShows) {
    QWidget console;
    auto *consoleBox = new QLineEdit(&console);
    const auto dock = [&console] {
        auto *w = new QDialog(&console);
        w->setWindowFlags(Qt::Widget);  // as a page's dock makes it
        return w;
    };
    QDialog *recharge = dock(), *points = dock();
    auto *amountBox = new QLineEdit(recharge);
    auto *pointsBox = new QLineEdit(points);
    auto *pad = new QWidget(recharge);
    touch::MakeKeypad(pad, {0, 0, 40, 40, 2, 2}, touch::DigitRows([](int d) { return QString::number(d); }, {}));
    for (QLineEdit *e : {consoleBox, amountBox, pointsBox}) touch::DigitInput(e);
    EXPECT_TRUE(touchkb::ServedByOwnKeypad(amountBox));
    EXPECT_FALSE(touchkb::ServedByOwnKeypad(consoleBox));
    EXPECT_FALSE(touchkb::ServedByOwnKeypad(pointsBox));
    EXPECT_TRUE(touchkb::WantsDigits(pointsBox)) << "the digit pad serves it";
    pad->hide();
    EXPECT_FALSE(touchkb::ServedByOwnKeypad(amountBox));
}

// The digit pad's keys go through the focused box's own key filter: a phone
// number takes its "-", an amount refuses it.
TEST(TouchKeyboard, TheDigitPadTypesThroughTheBoxsOwnKeyFilter) {
    QWidget window;
    auto *phone = new QLineEdit(&window);
    auto *amount = new QLineEdit(&window);
    amount->move(0, 40);
    touch::HookEdit(phone, [](QChar c) { return touch::IsDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('\b'); },
                    nullptr);
    touch::HookEdit(amount, [amount](QChar c) { return touch::AmountKeyPasses(amount, c); }, nullptr);
    window.show();
    window.activateWindow();
    touchkb::DigitPad pad;
    const auto tap = [&pad](const char *keys) {
        for (const char *k = keys; *k; ++k) {
            const QString name = *k == '-'   ? QStringLiteral("padMinus")
                                 : *k == '.' ? QStringLiteral("padPoint")
                                 : *k == '<' ? QStringLiteral("padBackspace")
                                             : QStringLiteral("pad") + QLatin1Char(*k);
            auto *key = pad.findChild<QPushButton *>(name);
            ASSERT_TRUE(key) << name.toStdString();
            key->click();
            QApplication::processEvents();
        }
    };
    phone->setFocus();
    QApplication::processEvents();
    tap("0755-86<8");
    EXPECT_EQ(phone->text(), QStringLiteral("0755-88"));
    amount->setFocus();
    QApplication::processEvents();
    tap("12-.50");
    EXPECT_EQ(amount->text(), QStringLiteral("12.50"));
    pad.findChild<QPushButton *>(QStringLiteral("padClear"))->click();
    EXPECT_TRUE(amount->text().isEmpty());
}

TEST(TouchKeyboard, ButtonsThatFinishAWindowAreKnownByCaptionNameOrMark) {
    QWidget window;
    window.setGeometry(0, 0, 600, 400);
    auto add = [&](const QString &name, const QString &caption, const QRect &r) {
        auto *b = new QPushButton(caption, &window);
        b->setObjectName(name);
        b->setGeometry(r);
        return b;
    };
    add(QStringLiteral("a"), QStringLiteral("保存"), QRect(10, 300, 100, 50));
    add(QStringLiteral("closeIcon"), QStringLiteral("X"), QRect(550, 0, 50, 50));
    add(QStringLiteral("b"), QStringLiteral("确认退单"), QRect(120, 300, 100, 50));
    touchkb::MarkFinishing(add(QStringLiteral("c"), QStringLiteral("结账"), QRect(230, 300, 100, 50)));
    add(QStringLiteral("d"), QStringLiteral("添加"), QRect(340, 300, 100, 50));          // goes on, finishes nothing
    add(QStringLiteral("e"), QStringLiteral("取消"), QRect(450, 300, 100, 50))->hide();  // not on the screen
    auto *caption = new QLabel(QStringLiteral("保存"), &window);                         // a caption, not a button
    caption->setGeometry(10, 10, 100, 30);
    // a button half outside its page shows the half in sight
    auto *page = new QWidget(&window);
    page->setGeometry(0, 100, 600, 100);
    auto *low = new QPushButton(QStringLiteral("确定"), page);
    low->setGeometry(10, 80, 100, 50);
    window.show();
    QVector<QRect> got = touchkb::FinishingRects(&window);
    const QPoint o = window.mapToGlobal(QPoint());
    QVector<QRect> want{QRect(10, 300, 100, 50), QRect(550, 0, 50, 50), QRect(120, 300, 100, 50),
                        QRect(230, 300, 100, 50), QRect(10, 180, 100, 20)};
    for (QRect &r : want) r.translate(o);
    std::sort(got.begin(), got.end(), [](const QRect &a, const QRect &b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    std::sort(want.begin(), want.end(), [](const QRect &a, const QRect &b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    EXPECT_EQ(got, want);
}

TEST(TouchKeyboard, NeverCoversTheBoxNorTheButtonsThatFinishTheWindow) {
    const QRect screen(0, 0, 1024, 768);
    const QSize kb = touchkb::KeyboardSize(screen);
    ASSERT_EQ(kb, QSize(768, 307));
    EXPECT_EQ(touchkb::KeyboardSize(QRect(0, 0, 800, 600)), QSize(700, 260));
    EXPECT_EQ(touchkb::KeyboardSize(QRect(0, 0, 1920, 1080)), QSize(1000, 420));
    EXPECT_EQ(touchkb::KeyboardSize(QRect(0, 0, 640, 480)), QSize(640, 260));
    const QSize pad(320, 280);
    // the product editor (1024 x 740 from the top): 保存 and 取消 low in the
    // left column, the close glyph at the top right, the page scrolls
    const QVector<QRect> editor{QRect(11, 612, 140, 56), QRect(11, 676, 140, 56), QRect(980, 6, 40, 40)};
    // a dialog in the middle of the screen with 保存 in the middle of its foot
    const QVector<QRect> dialog{QRect(450, 620, 120, 50)};
    struct Case {
        const char *what;
        QSize size;
        QRect box;
        QVector<QRect> keep;
        int up, down;
        QRect keyboard;
        int shift, scroll;
        bool all;
    } const cases[] = {
        {"a box high up: below it, in the middle", kb, QRect(140, 88, 300, 44), {}, 0, 0, QRect(128, 461, 768, 307), 0, 0, true},
        {"a box low down: above it", kb, QRect(140, 600, 300, 44), {}, 0, 0, QRect(128, 0, 768, 307), 0, 0, true},
        {"the editor's name: at the right, clear of 保存", kb, QRect(292, 110, 300, 36), editor, 0, 0,
         QRect(256, 461, 768, 307), 0, 0, true},
        {"the editor's price low on its page: above it, clear of the close glyph", kb, QRect(420, 600, 200, 36), editor,
         -400, 0, QRect(128, 0, 768, 307), 0, 0, true},
        {"a price low on its page under a close glyph in the middle: the page scrolls it up", kb,
         QRect(420, 600, 200, 36), {QRect(11, 612, 140, 56), QRect(500, 6, 40, 40)}, -400, 0,
         QRect(256, 461, 768, 307), 0, -175, true},
        {"a dialog's box in the middle: the window goes down a little under a top keyboard", kb,
         QRect(300, 300, 300, 40), dialog, 0, 0, QRect(128, 0, 768, 307), 7, 0, true},
        {"the same with 保存 at the side: no move at all", kb, QRect(300, 300, 300, 40), {QRect(900, 620, 100, 50)}, 0,
         0, QRect(128, 461, 768, 307), 0, 0, true},
        {"finishing buttons at the head and the foot of a full window: between the box and the foot", kb,
         QRect(300, 300, 300, 40), {QRect(0, 0, 1024, 40), QRect(0, 720, 1024, 48)}, 0, 0, QRect(128, 413, 768, 307), 0,
         0, true},
        {"the card editor: ✕ at its head, 保存 and 退出 at its foot, the card number high: between them", kb,
         QRect(300, 150, 230, 46), {QRect(900, 70, 40, 40), QRect(552, 616, 180, 68), QRect(748, 616, 188, 68)}, 0, 0,
         QRect(128, 309, 768, 307), 0, 0, true},
        {"no room between head and foot either: the box alone is kept", kb, QRect(300, 300, 300, 40),
         {QRect(0, 0, 1024, 240), QRect(0, 600, 1024, 168)}, 0, 0, QRect(128, 461, 768, 307), 0, 0, false},
        {"a digit pad beside a refund box, 确认退单 kept", pad, QRect(600, 500, 200, 44), {QRect(820, 690, 180, 60)}, 0,
         0, QRect(0, 488, 320, 280), 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const touchkb::Arrangement a = touchkb::Arrange(screen, c.size, c.box, c.keep, c.up, c.down);
        EXPECT_EQ(a.keyboard, c.keyboard);
        EXPECT_EQ(a.shift, c.shift);
        EXPECT_EQ(a.scroll, c.scroll);
        EXPECT_EQ(a.all, c.all);
        // what the rule promises, whatever the place: the box in sight and uncovered, and the buttons when all
        const QRect box = c.box.translated(0, a.shift + a.scroll);
        EXPECT_TRUE(screen.contains(box) && !Overlap(box, a.keyboard)) << box.y();
        if (a.all) {
            for (const QRect &k : c.keep)
                EXPECT_TRUE(screen.contains(k.translated(0, a.shift)) && !Overlap(k.translated(0, a.shift), a.keyboard));
        }
    }
    // a second screen beside the first
    EXPECT_EQ(touchkb::Arrange(QRect(1024, 0, 800, 600), QSize(700, 260), QRect(1100, 100, 200, 40), {}).keyboard,
              QRect(1074, 340, 700, 260));
}

TEST(TouchKeyboard, ComesForATappedBoxOnlyAndMakesRoomForItsWindow) {
    QWidget window;
    window.setGeometry(0, 0, 1024, 768);
    auto *top = new QLineEdit(&window);
    top->setGeometry(100, 50, 300, 40);
    auto *low = new QLineEdit(&window);
    low->setGeometry(100, 600, 300, 40);
    auto *price = new QLineEdit(&window);
    price->setGeometry(500, 600, 200, 40);
    touch::DigitInput(price);
    auto *save = new QPushButton(QStringLiteral("保存"), &window);
    save->setGeometry(450, 700, 120, 50);
    auto *caption = new QLabel(QStringLiteral("商品名称："), &window);
    caption->setGeometry(500, 200, 100, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QPoint home = window.pos();

    FakeView letters, digits(QSize(320, 280));
    touchkb::Follower follower(&letters, &digits);
    auto settle = [] { for (int i = 0; i < 3; ++i) QApplication::processEvents(); };

    // the window gives a box the focus: no one tapped it
    top->setFocus();
    settle();
    EXPECT_FALSE(letters.shown);
    // a tap on it: the keyboard comes, below it, clear of 保存
    QTest::mouseClick(top, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
    EXPECT_FALSE(letters.at.intersects(QRect(top->mapToGlobal(QPoint()), top->size())));
    EXPECT_FALSE(letters.at.intersects(QRect(save->mapToGlobal(QPoint()), save->size())));
    // the focus goes on to the next box of the window (Enter in a box): the keyboard follows it
    low->setFocus();
    settle();
    EXPECT_TRUE(letters.shown);
    EXPECT_FALSE(letters.at.intersects(QRect(low->mapToGlobal(QPoint()), low->size())));
    EXPECT_FALSE(letters.at.intersects(QRect(save->mapToGlobal(QPoint()), save->size())));
    // a tap on a caption puts it away, the box keeps the focus; the window is home again
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(!letters.shown);
    EXPECT_EQ(QApplication::focusWidget(), low);
    EXPECT_EQ(window.pos(), home);
    // a tap on the price: the digit pad, not the letters
    QTest::mouseClick(price, Qt::LeftButton);
    QTRY_VERIFY(digits.shown);
    EXPECT_FALSE(letters.shown);
    EXPECT_FALSE(digits.at.intersects(QRect(price->mapToGlobal(QPoint()), price->size())));
    // a tap on the pad itself leaves it
    const int before = digits.shows;
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.mapFromGlobal(digits.at.center()));
    settle();
    EXPECT_TRUE(digits.shown);
    EXPECT_EQ(digits.shows, before);
    // the letters for the next tapped box
    QTest::mouseClick(low, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
    EXPECT_FALSE(digits.shown);

    // another window comes with a box in focus: the keyboard goes until that box is tapped
    QWidget other;
    other.setGeometry(200, 100, 600, 500);
    auto *otherBox = new QLineEdit(&other);
    otherBox->setGeometry(20, 20, 300, 40);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherBox->setFocus();
    QTRY_VERIFY(!letters.shown);
    QTest::mouseClick(otherBox, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
    other.hide();

    // a box of a keypad window: that keypad serves it; its name box asks for the keyboard
    Windows w;
    w.keypadWindow.show();
    w.keypadWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.keypadWindow));
    QTest::mouseClick(w.codeBox, Qt::LeftButton);
    QTRY_VERIFY(!letters.shown);
    QTest::mouseClick(w.nameBox, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
}

TEST(TouchKeyboard, AWindowThatMovedForTheKeyboardGoesBackWhenItGoes) {
    // a dialog whose 保存 lies where a bottom keyboard stands and whose box lies where a top one does
    QWidget dialog;
    dialog.setGeometry(212, 84, 600, 600);
    auto *box = new QLineEdit(&dialog);
    box->setGeometry(90, 216, 300, 40);
    auto *save = new QPushButton(QStringLiteral("保存"), &dialog);
    save->setGeometry(240, 536, 120, 50);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QRect screen = dialog.screen()->geometry();
    FakeView letters(touchkb::KeyboardSize(screen));
    touchkb::Follower follower(&letters);
    const QPoint home = dialog.pos();
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
    EXPECT_NE(dialog.pos(), home);
    EXPECT_FALSE(letters.at.intersects(QRect(box->mapToGlobal(QPoint()), box->size())));
    EXPECT_FALSE(letters.at.intersects(QRect(save->mapToGlobal(QPoint()), save->size())));
    EXPECT_TRUE(screen.contains(QRect(save->mapToGlobal(QPoint()), save->size())));
    // the dialog closes while the keyboard stands: it shows at home next time
    dialog.hide();
    QTRY_VERIFY(!letters.shown);
    EXPECT_EQ(dialog.pos(), home);
}

TEST(TouchKeyboard, ComesBackForTheTappedBoxWhenABoxShownOverItGoes) {
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto *name = new QLineEdit(&window);
    name->setGeometry(100, 50, 300, 40);
    auto *caption = new QLabel(QStringLiteral("商品名称："), &window);
    caption->setGeometry(500, 50, 100, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FakeView letters;
    touchkb::Follower follower(&letters);
    QTest::mouseClick(name, Qt::LeftButton);
    QTRY_VERIFY(letters.shown);
    // the box's first entry asks for the input method: a chooser over the window, tapped
    QWidget chooser;
    chooser.setGeometry(200, 200, 400, 150);
    auto *choice = new QPushButton(QStringLiteral("智能拼音"), &chooser);
    choice->setGeometry(10, 10, 200, 60);
    chooser.show();
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    QTest::mouseClick(choice, Qt::LeftButton);
    QTRY_VERIFY(!letters.shown);
    // it goes, the box has the focus again: the keyboard is back for it
    chooser.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    name->setFocus();
    QTRY_VERIFY(letters.shown);
    // a tap elsewhere in the window puts it away for good
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(!letters.shown);
    chooser.show();
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    chooser.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_FALSE(letters.shown);
}
