// Keys reach their boxes once: the server's repeats of a held key are told
// from presses, and a box that takes no Chinese never accepts the input
// method, whatever its own state says later.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QInputMethodQueryEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "ui/KeyInput.h"
#include "ui/TouchUi.h"

namespace {

// What the input method hears when it asks whether `w` takes it.
bool AcceptsInputMethod(QWidget *w) {
    QInputMethodQueryEvent q(Qt::ImEnabled);
    QApplication::sendEvent(w, &q);
    return q.value(Qt::ImEnabled).toBool();
}

}  // namespace

TEST(KeyInput, TheServersRepeatsOfAHeldKeyAreToldFromPresses) {
    enum Kind { Press, Release, Reset };
    struct Step {
        Kind kind;
        quint8 key;
        quint32 time;
        bool repeat;  // for a press
    };
    struct Case {
        const char *what;
        bool detectable;
        std::vector<Step> steps;
    } const cases[] = {
        {"held: presses without releases", true,
         {{Press, 10, 100, false}, {Press, 10, 760, true}, {Press, 10, 800, true}, {Release, 10, 810, false},
          {Press, 10, 900, false}}},
        {"two keys at once, each released", true,
         {{Press, 10, 100, false}, {Press, 11, 101, false}, {Release, 10, 102, false}, {Press, 10, 103, false},
          {Press, 11, 104, true}}},
        {"a burst on a busy server: release and press at the same time are two presses", true,
         {{Press, 19, 500, false}, {Release, 19, 500, false}, {Press, 19, 500, false}, {Release, 19, 500, false}}},
        {"the keyboard went elsewhere while a key was down", true,
         {{Press, 10, 100, false}, {Reset, 0, 0, false}, {Press, 10, 300, false}}},
        {"a server without detectable repeat: a release and a press at one time", false,
         {{Press, 10, 100, false}, {Release, 10, 760, false}, {Press, 10, 760, true}, {Release, 10, 800, false},
          {Press, 10, 900, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyinput::Repeats r(c.detectable);
        int i = 0;
        for (const Step &s : c.steps) {
            ++i;
            if (s.kind == Press) EXPECT_EQ(r.Press(s.key, s.time), s.repeat) << "step " << i;
            else if (s.kind == Release) r.Release(s.key, s.time);
            else r.Reset();
        }
    }
}

TEST(KeyInput, BoxesThatTakeNoChineseNeverTakeTheInputMethod) {
    keyinput::Install();
    QLineEdit chinese, code, amount, password;
    touch::AlphanumericInput(&code);
    touch::DigitInput(&amount);
    password.setEchoMode(QLineEdit::Password);
    QSpinBox quantity;
    const std::pair<QWidget *, bool> cases[] = {
        {&chinese, true}, {&code, false}, {&amount, false}, {&password, false}, {&quantity, false}};
    for (const auto &[w, takes] : cases) {
        EXPECT_EQ(keyinput::TakesNoChinese(w), !takes) << w->metaObject()->className();
        EXPECT_EQ(AcceptsInputMethod(w), takes) << w->metaObject()->className();
    }
    // a line edit turns its input method back on when it is made editable again
    amount.setReadOnly(true);
    amount.setReadOnly(false);
    EXPECT_TRUE(amount.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(AcceptsInputMethod(&amount));
    // a digit box made alphanumeric on entering stays a digit box
    touch::AlphanumericInput(&amount);
    EXPECT_TRUE(amount.inputMethodHints() & Qt::ImhFormattedNumbersOnly);
}

// A line edit whose validator takes numbers alone is a digit box without
// any other mark: the digit pad, no input method. A pattern that lets a
// letter or any character through is none.
TEST(KeyInput, AValidatorOfNumbersMakesADigitBox) {
    keyinput::Install();
    const auto pattern = [](const char *p) {
        return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(p)));
    };
    struct Case {
        const char *what;
        QValidator *validator;  // none: a plain box
        bool digits;
    } const cases[] = {
        {"int", new QIntValidator(0, 999), true},
        {"double", new QDoubleValidator(0, 9999, 2), true},
        {"[0-9]{0,8}", pattern("[0-9]{0,8}"), true},
        {"an amount", pattern("\\d+(\\.\\d{1,2})?"), true},
        {"a sign", pattern("-?\\d*"), true},
        {"a phone number", pattern("(\\d{3,4}-)?\\d{7,8}"), true},
        {"a code of letters", pattern("[0-9A-Z]+"), false},
        {"\\w", pattern("\\w+"), false},
        {"\".\" unescaped: any character", pattern("\\d.\\d"), false},
        {"all but the letters named", pattern("[^a-z]*"), false},
        {"a backslash and a d", pattern("\\\\d"), false},
        {"an empty pattern", pattern(""), false},
        {"none", nullptr, false},
    };
    for (const Case &c : cases) {
        QLineEdit edit;
        QComboBox combo;
        combo.setEditable(true);
        if (c.validator) {
            c.validator->setParent(&edit);
            edit.setValidator(c.validator);
            combo.setValidator(c.validator);
        }
        EXPECT_EQ(keyinput::TakesDigitsOnly(&edit), c.digits) << c.what;
        EXPECT_EQ(keyinput::TakesDigitsOnly(&combo), c.digits) << "editable list, " << c.what;
        EXPECT_EQ(keyinput::TakesNoChinese(&edit), c.digits) << c.what;
        EXPECT_EQ(AcceptsInputMethod(&edit), !c.digits) << c.what;
    }
}
