// Every box of every window the registry creates that holds a number (an
// amount, price, quantity, count, discount, points, a phone number, a user
// number or a code of digits) is typed into on the digit pad, or on its
// window's own keypad, and passes no key through the input method; a box
// that takes letters or Chinese never gets the digit pad, which cannot type
// them. A number box is known by what it does: typed into, it refuses a
// letter and a Chinese character and takes a digit (a key filter or a
// validator of numbers). So a new price box with the amount key rule and no
// mark fails here as soon as its window registers. The few number boxes
// whose key filter lets letters through, and the codes that hold letters,
// are listed.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <vector>

#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "ui/KeyInput.h"
#include "ui/TouchKeyboard.h"
#include "ui/WindowRegistry.h"

namespace {

struct Box {
    const char *form;  // the window's class (where it is docked, the docked window's)
    const char *name;
};

// Numbers whose key filter takes letters as it always did: the value is
// checked as a number when it is saved.
const std::vector<Box> kNumbersTakingLetters = {
    {"Tszzcp2", "fieldEdit38"},  // 商品批量设置 默认折扣, 0 to 100
};

// Codes of letters and digits: no input method, and the letter keyboard.
const std::vector<Box> kCodesWithLetters = {
    {"Tcs", "codeBox"},                                          // the supermarket's code box (scanner)
    {"Tszzcp", "barcodeEdit"},   {"Tszzcp", "pinyinEdit"},       // 商品条码, 拼音码
    {"TksTh", "barcodeEdit"},    {"TksCl", "barcodeEdit"},       // 退货, 报损
    {"TksPd", "barcodeEdit"},    {"TksPds", "barcodeEdit"},      // 盘点, 商品盘点
    {"Tszhykcz", "cardEdit"},    {"Tszjfdh", "cardNumberEdit"},  // 会员卡充值, 积分兑换
    {"Tyyfx", "memberCardEdit"}, {"Tszzx", "cardNumberEdit"},    // 营业分析中心, 会员明细
    {"Tdl", "passwordEdit"},     {"Tszhyk", "passwordEdit"},
};

// The window a box belongs to: its own, or the one docked into a page of a
// back office.
const QWidget *FormOf(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<const QDialog *>(p)) return p;
    return nullptr;
}

QString FormName(const QWidget *w) { return QString::fromLatin1(FormOf(w)->metaObject()->className()); }

bool Listed(const QWidget *box, const std::vector<Box> &list) {
    return std::any_of(list.cbegin(), list.cend(), [box](const Box &b) {
        return FormName(box) == QLatin1String(b.form) && box->objectName() == QLatin1String(b.name);
    });
}

// The caption to the left of a box, to name it in a failure.
QString CaptionOf(const QWidget *box) {
    QString best;
    int nearest = 1 << 30;
    if (const QWidget *p = box->parentWidget())
        for (const QLabel *l : p->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            const QRect g = l->geometry(), r = box->geometry();
            if (g.right() > r.left() + 4 || g.bottom() < r.top() - 4 || g.top() > r.bottom() + 4) continue;
            if (r.left() - g.right() < nearest) nearest = r.left() - g.right(), best = l->text().simplified();
        }
    return best;
}

// While it lives, the box is one a person types into: it and the groups
// around it enabled, not read-only (as the window makes it for editing).
class Editable {
public:
    explicit Editable(QLineEdit *edit) : m_edit(edit), m_readOnly(edit->isReadOnly()) {
        for (QWidget *p = edit; p && !p->isWindow(); p = p->parentWidget())
            if (p->testAttribute(Qt::WA_Disabled)) m_disabled << p;
        for (QWidget *p : m_disabled) p->setEnabled(true);
        edit->setReadOnly(false);
    }
    ~Editable() {
        m_edit->setReadOnly(m_readOnly);
        for (QWidget *p : m_disabled) p->setEnabled(false);
    }

private:
    QLineEdit *m_edit;
    bool m_readOnly;
    QList<QWidget *> m_disabled;
};

// What the box takes when a person types into it; its text stays as it was.
// The box is entered first, as a tap does (its input method, its keypad's
// target).
struct Takes {
    bool letter = false, chinese = false, digit = false;
};

Takes Probe(QLineEdit *edit) {
    const QString text = edit->text();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(edit, &in);
    const auto takes = [edit](QChar c, Qt::Key key) {
        edit->clear();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        return !edit->text().isEmpty();
    };
    Takes t;
    t.letter = takes(QLatin1Char('a'), Qt::Key_A);
    t.chinese = takes(QChar(0x4E2D), Qt::Key_unknown);  // 中, as the input method commits it
    t.digit = takes(QLatin1Char('5'), Qt::Key_5);
    edit->setText(text);
    return t;
}

class NumberBoxes : public DbTest {};

}  // namespace

TEST_F(NumberBoxes, EveryNumberBoxTakesTheDigitPadAndNoInputMethodAndNoTextBoxDoes) {
    ModalScript script;
    script.SetDefault(0);
    QSet<QLineEdit *> seen;
    QSet<QString> found;
    QStringList faults;
    int numbers = 0, texts = 0;
    for (const QString &name : RegisteredWindows()) {
        if (name == QLatin1String("Tprn")) continue;  // the print service's window is never shown
        QWidget *w = EnsureWindow(name);
        if (!w) continue;
        const bool show = name != QLatin1String("Tqt");  // showing the main window runs the start-up
        if (show) w->show();
        QApplication::processEvents();
        for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
            // a spin box or date box takes digits by itself; a box hidden for good is never typed into
            if (seen.contains(edit) || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) || edit->isHidden())
                continue;
            seen.insert(edit);
            auto *combo = qobject_cast<QComboBox *>(edit->parentWidget());
            QWidget *box = combo && combo->lineEdit() == edit ? static_cast<QWidget *>(combo) : edit;
            const QString where = QStringLiteral("%1 %2 \"%3\"").arg(FormName(box), box->objectName(), CaptionOf(box));
            found.insert(FormName(box) + QLatin1Char('/') + box->objectName());

            Takes t;
            bool noChinese = false, pad = false, ownKeypad = false;
            {
                // judged as the box is while it is typed into
                const Editable editing(edit);
                t = Probe(edit);
                noChinese = keyinput::TakesNoChinese(edit);
                pad = touchkb::WantsDigits(box);
                ownKeypad = touchkb::ServedByOwnKeypad(edit);
            }

            const bool number = (t.digit && !t.letter && !t.chinese) || Listed(box, kNumbersTakingLetters);
            if (number) {
                ++numbers;
                if (!noChinese)
                    faults << where + QStringLiteral(": a number box passes its keys through the input method");
                if (!pad && !ownKeypad) faults << where + QStringLiteral(": a number box gets the letter keyboard");
            } else if (t.letter || t.chinese) {
                ++texts;
                if (pad) faults << where + QStringLiteral(": takes letters but gets the digit pad");
            }
            if (Listed(box, kCodesWithLetters) && (!noChinese || pad))
                faults << where + QStringLiteral(
                                      ": a code of letters and digits takes the letter keyboard and no input method");
        }
        if (show) w->close();
        QApplication::processEvents();
    }
    for (const std::vector<Box> *list : {&kNumbersTakingLetters, &kCodesWithLetters})
        for (const Box &b : *list)
            if (!found.contains(QLatin1String(b.form) + QLatin1Char('/') + QLatin1String(b.name)))
                faults << QStringLiteral("%1 %2: listed above, but no window holds that box")
                              .arg(QLatin1String(b.form), QLatin1String(b.name));
    // the windows hold many of both: a probe that typed nothing would find none
    EXPECT_GE(numbers, 80);
    EXPECT_GE(texts, 60);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " boxes:\n" << faults.join(QLatin1Char('\n')).toStdString();
}
