/*
 * Gives the order-line dialogs their common window behaviour and the tools around a number field.
 * A dialog derives from TDiningDialog, builds its keys with Keypad, ties them to its field with
 * KeypadTypesInto and passes a key filter to HookKeys, which can leave the decision to
 * NumberKeyPasses. Once a dialog has changed the open order, RefreshLineFigures brings the labels
 * behind it up to date. The functions in the dining namespace keep no state: they work on the
 * widgets passed in or look up the ordering window when called.
 */
#include "dining/DiningShared.h"
#include "ui/InputMethodChooser.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/MainWindow.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

TDiningDialog::TDiningDialog(QWidget *parent, const QString &name, const QString &title, int width, int height)
    : TForm(parent, name) {
    setWindowTitle(title);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    SetDesignSize(width, height);
    // The id selector keeps the page colour and border on the dialog itself; without it the rule
    // would cascade to the child widgets. It matches by object name, so `name` has to be this
    // window's object name.
    setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid " TOUCH_PRIMARY ";}")
                      .arg(name, QLatin1String(touch::kPage)));
}

// Closes the first grey layer if there is one. A dialog opened on top of another must override
// this, as Tzksz does, or it would take away the layer of the dialog that stays open.
void TDiningDialog::FormClose() {
    if (Tbackground *b = background.Existing()) b->close();
}

// Esc is taken here, before a field's own key filter would drop it.
bool TDiningDialog::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void TDiningDialog::CentreOnOrdering() {
    if (!isWindow()) return;  // docked in a back-office panel
    // Subtracting the dialog's own centre turns the target centre into a top-left corner: a 1024 x
    // 768 main window at (0, 0) has its centre at (511, 383), a 700 x 580 dialog at (349, 289), so
    // the dialog moves to (162, 94). With no visible main window it stays where it is.
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
}

void TDiningDialog::HookKeys(QLineEdit *edit, std::function<bool(QChar)> keyPress, touch::Holds holds) {
    std::function<void()> enter;
    if (holds == touch::Holds::Text) enter = [] { CheckImeChoice(); };  // a box that takes Chinese
    else enter = [edit] { touch::AlphanumericInput(edit); };
    if (holds == touch::Holds::Digits) touch::DigitInput(edit);
    touch::HookEdit(
        edit,
        [this, keyPress = std::move(keyPress)](QChar k) {
            // Starts as false so that a key whose filter does not run to its end is not let
            // through.
            bool keep = false;
            Guard([&] { keep = keyPress(k); }, this);
            return keep;
        },
        std::move(enter));
}

namespace dining {

QString WriteErrorText(const QString &reason) {
    return QStringLiteral("发生错误！请尝试重新操作...\r\n错误原因:<") + reason + QStringLiteral(">") +
           QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

void Info(const QString &text) { MessageBox(nullptr, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION); }

// Judges the key against the text as it would be once the selection is replaced, not as it stands
// now. Enter passes here, so a caller that treats it as confirm has to catch it afterwards.
bool NumberKeyPasses(const QString &fieldText, int selStart, int selLength, int caret, QChar key, int maxDecimals) {
    const bool control = key == QLatin1Char('\b') || key == QLatin1Char('\r');
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    const bool dot = key == QLatin1Char('.');
    if (!control && !digit && !dot) return false;
    QString text = fieldText;
    // With "10" fully selected, typing "0" leaves an empty text and caret 0, so the key passes;
    // without this step it would be refused as a zero in front of "10".
    if (selLength > 0 && selStart >= 0) {
        text.remove(selStart, selLength);
        caret = selStart;
    }
    if (dot && (caret == 0 || text.contains(QLatin1Char('.')))) return false;
    if (digit) {
        const bool leadingZero = text.startsWith(QLatin1Char('0')) && !text.contains(QLatin1Char('.'));
        if (key == QLatin1Char('0') && caret == 0 && !text.isEmpty()) return false;
        if (leadingZero && caret > 0) return false;  // a leading 0 takes only the point
    }
    const int point = text.indexOf(QLatin1Char('.'));
    // Counts the decimals already there, wherever the caret is: with maxDecimals 1, "8." has none
    // and takes a digit, "8.8" has one and takes no further digit until something is deleted or
    // selected.
    if (!control && point >= 0 && text.size() - point - 1 >= maxDecimals) return false;
    return true;
}

bool ChineseNameKeyPasses(QChar key) {
    if (key == QLatin1Char('\b') || key == QLatin1Char('\r') || key.unicode() >= 0xA1) return true;
    // Letters are limited to ASCII, and 0x80 to 0xA0 fall through to a refusal. Full-width
    // punctuation lies above 0xA1 and has already passed.
    return key.isDigit() || (key.unicode() < 128 && key.isLetter());
}

bool NumberKeyPasses(const QLineEdit *edit, QChar key, int maxDecimals) {
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : -1;
    const int selLength = edit->hasSelectedText() ? edit->selectedText().size() : 0;
    return NumberKeyPasses(edit->text(), selStart, selLength, edit->cursorPosition(), key, maxDecimals);
}

void CentreOnOrderingOrScreen(QWidget *w) {
    if (!w->isWindow()) return;  // docked in a back-office panel
    if (QWidget *main = MainWindow(); main && main->isVisible()) w->move(main->geometry().center() - w->rect().center());
    else if (QScreen *s = QGuiApplication::primaryScreen()) w->move(s->availableGeometry().center() - w->rect().center());
}

// Picks the target by the screen mode. If the supermarket window is not open, the figures are
// still worked out but there is no label to take them.
void RefreshLineFigures() {
    if (screen::SupermarketMode()) {
        QWidget *cs = FindWindowInstance(QStringLiteral("Tcs"));
        auto set = [cs](const char *name, const QString &text) {
            if (!cs) return;
            if (auto *l = cs->findChild<QLabel *>(QLatin1String(name))) l->setText(text);
        };
        set("lineCount", QString::number(OpenOrderLines()));
        set("portionCount", QString::number(GetOrderQty()));
        // RefreshOrderTotal fills this in, so the total has to be set before the saving that adds
        // it to the set-meal discount.
        double discount = 0;
        set("orderTotal", FloatToStr(RefreshOrderTotal(&discount)));
        set("orderSaving", FloatToStr(CalcComboSetDiscount() + discount));
    } else {
        screen::SetMainLabel("lineCount", QString::number(OpenOrderLines()));
        screen::SetMainLabel("orderTotal", FloatToStr(RefreshOrderTotal()));
    }
}

QMap<QString, QPushButton *> Keypad(QWidget *parent, int x, int y, int keyW, int keyH, int gap,
                                   const QString &dotCaption) {
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("BNum%1").arg(d); }, touch::KeyStyle());
    // The bottom row goes in columns 0 to 2 of row 3, under the digit rows. KeypadTypesInto
    // recognises the point and backspace keys by these object names, so they have to stay the same
    // in both places.
    keys << touch::Key{QStringLiteral("BNum0"), QStringLiteral("0"), 0, 3, 1, 1, touch::KeyStyle(), {}}
         << touch::Key{QStringLiteral("BNumd"), dotCaption, 1, 3, 1, 1, touch::KeyStyle(), {}}
         << touch::Key{QStringLiteral("BNumt"), QStringLiteral("退格"), 2, 3, 1, 1, touch::WarnStyle(), {}};
    QMap<QString, QPushButton *> byName;
    for (QPushButton *b : touch::MakeKeypad(parent, {x, y, keyW, keyH, gap, gap}, keys)) byName.insert(b->objectName(), b);
    return byName;
}

void KeypadTypesInto(const QMap<QString, QPushButton *> &keys, QLineEdit *edit) {
    for (QPushButton *b : keys) {
        if (b->objectName() == QLatin1String("BNumt")) {
            // The edit is the context object of the connection, so Qt drops the connection when
            // the edit is destroyed and the captured pointer is not used after that.
            QObject::connect(b, &QPushButton::clicked, edit, [edit] { touch::Backspace(edit); });
            continue;
        }
        // Digits are taken from the key's caption, while the point key sends "." whatever
        // dotCaption shows.
        const QChar ch = b->objectName() == QLatin1String("BNumd") ? QLatin1Char('.') : b->text().at(0);
        QObject::connect(b, &QPushButton::clicked, edit, [edit, ch] { touch::InjectKey(edit, ch); });
    }
}

QLabel *NameLabel(QWidget *parent, const QString &name, const QRect &r) {
    QLabel *l = touch::Label(parent, name, QString(), r, QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:24px;font-weight:700;}"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLineEdit *FigureEdit(QWidget *parent, const QString &name, const QRect &r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setAlignment(Qt::AlignCenter);
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{color:" TOUCH_FIGURE ";font-weight:700;font-size:30px;}"));
    return e;
}

}  // namespace dining
