/*
 * Builds and runs the touch-sized modal boxes: message, question, filtered one-line input and a
 * plainer query. The first three are shared windows kept between calls. ShowMsgBox, AskMsgBox and
 * ShowInputBox call Fill, which sets the texts and lays out the panels from the wrapped message
 * height, then run ShowModal and read the outcome, so whatever an earlier call left behind has to
 * be reset first. In the input box, key presses pass through eventFilter and textKeyPress to
 * FilterInputKey, which decides by mode, and pasted text takes the same route. InputQueryEx
 * instead builds a fresh dialog on the stack for each call.
 */
#include "ui/GuardedConnect.h"
#include "ui/TouchBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "ui/GreyLayers.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/MainWindow.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"


namespace {

const QColor kTitleBar(9, 103, 206);
const QColor kButtonPanel(237, 237, 237);
const QColor kFirstButton{QLatin1String(boxlook::kGoOnFace)};
const QColor kSecondButton{QLatin1String(boxlook::kGoBackFace)};
constexpr int kButtonW = boxlook::kButtonWidth, kButtonH = boxlook::kButtonHeight;
// four rows of keys 50 high, 6 apart, 8 above and below
constexpr int kKeyboardPanelHeight = 4 * 50 + 3 * 6 + 16;

// The size is set in pixels because the boxes are laid out with fixed pixel coordinates; a point
// size would change with the screen's DPI and no longer fit them.
QFont BoxFont(bool bold) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(19);
    f.setBold(bold);
    return f;
}

QWidget *MakePanel(QWidget *parent, const QString &name, const QColor &colour) {
    auto *p = new QWidget(parent);
    p->setObjectName(name);
    // A plain child widget paints no background of its own, so without this the palette colour set
    // below would not show.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    return p;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QColor &colour, bool bold) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);  // messages carry user data: never rich text
    l->setFont(BoxFont(bold));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setText(text);
    return l;
}

// Windows line breaks as the label shows them.
QString DisplayText(const QString &text) {
    // The pair is replaced first; the other way round, "a\r\nb" would become "a\n\nb" and show an
    // extra empty line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Sizes a word-wrapped message label to its lines; an empty message keeps the
// height of one line.
int SizeMessageLabel(QLabel *label, int x, int y, int width) {
    // Wrapping has to be on before heightForWidth is asked, since a label without it reports no
    // height for a width. The result is returned because the callers place the panels below from
    // it.
    label->setWordWrap(true);
    int h = label->text().isEmpty() ? label->fontMetrics().height() : label->heightForWidth(width);
    if (h <= 0) h = label->fontMetrics().height();
    label->setGeometry(x, y, width, h);
    return h;
}

// Needs the final size of w, because the offset is half its width and height; both Fill methods
// therefore call it after setFixedSize. A hidden or absent main window falls back to the primary
// screen, and with neither the area stays invalid and the box is not moved.
void CentreOverMain(QWidget *w) {
    QRect area;
    if (QWidget *main = MainWindow(); main && main->isVisible()) {
        area = main->frameGeometry();
    } else if (QScreen *s = QGuiApplication::primaryScreen()) {
        area = s->geometry();
    }
    if (area.isValid()) w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

bool IsEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
// Matches the plus of the numeric keypad only; a plus typed on the main keys lacks KeypadModifier
// and is treated as an ordinary key.
bool IsKeypadPlus(const QKeyEvent *e) {
    return e->key() == Qt::Key_Plus && (e->modifiers() & Qt::KeypadModifier);
}

// The frameless window of a box on the button panel colour; Alt+F4 does not
// close it.
void SetUpBox(TForm *box, const QString &title) {
    box->setWindowTitle(title);
    // Changing window flags hides a window that is already showing, so this belongs in the
    // constructors, before the first show.
    box->setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    box->swallowAltF4 = true;
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, kButtonPanel);
    box->setPalette(pal);
}

// Enter presses the box's first button; Esc closes the box without an answer.
bool EnterOrEsc(QDialog *box, QPushButton *first, const QKeyEvent *e) {
    // Enter goes through click(), so it runs the same handler as a touch on the button. True tells
    // the caller that the key is used up; false leaves other keys to further handling.
    if (IsEnter(e)) {
        first->click();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        box->reject();
        return true;
    }
    return false;
}

}  // namespace

// The b < e test stops the scan on text that is all blanks: for two spaces b and e are both 2 and
// the result is empty. Codes above 32, such as the full-width space, are kept.
QString TrimText(const QString &text) {
    int b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32) ++b;
    while (e > b && text.at(e - 1).unicode() <= 32) --e;
    return text.mid(b, e - b);
}

QPushButton *MakeFlatButton(QWidget *parent, const QString &name, const QString &caption, const QColor &face) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // A touch on the button leaves the keyboard focus where it was, so an edit in the same box
    // keeps receiving keys.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(BoxFont(true));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:3px;}"
                                    "QPushButton:pressed{background:%2;}")
                         .arg(face.name(), face.darker(125).name()));
    return b;
}

// ---------------------------------------------------------------- message boxes

TMsgBoxBase::TMsgBoxBase(int clientWidth, const QString &name) : TForm(nullptr, name) {
    SetUpBox(this, QStringLiteral("MessageBox"));

    titleBar = MakePanel(this, QStringLiteral("titleBar"), kTitleBar);
    titleLabel = MakeLabel(titleBar, QStringLiteral("titleLabel"), QStringLiteral("·操作提示"), Qt::white, true);
    titleLabel->setGeometry(21, 16, clientWidth - 42 - 70, 22);
    kindLabel = MakeLabel(titleBar, QStringLiteral("kindLabel"), QStringLiteral("信息"), Qt::white, true);
    kindLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    kindLabel->setGeometry(clientWidth - 70 - 21, 16, 70, 22);
    kindLabel->setVisible(false);

    messagePanel = MakePanel(this, QStringLiteral("messagePanel"), Qt::white);
    messageLabel = MakeLabel(messagePanel, QStringLiteral("messageLabel"), QString(), Qt::black, false);

    buttonPanel = MakePanel(this, QStringLiteral("buttonPanel"), kButtonPanel);
    firstButton = MakeFlatButton(buttonPanel, QStringLiteral("firstButton"), QStringLiteral("知道了"), kFirstButton);

    // The width must be fixed before Fill, which takes width() as the base of its whole layout.
    setFixedWidth(clientWidth);
    // Runs while the derived class is not yet constructed (TMsgBox2 has no secondButton at this
    // point), so Fill may touch only the widgets created above.
    Fill(QString(), QString(), 0);
}

void TMsgBoxBase::Fill(const QString &text, const QString &title, int kind) {
    const QString message = TrimText(text);
    messageLabel->setText(DisplayText(message));
    const int w = width();
    // The label is inset 25 pixels on each side, hence w - 50. Its height lh drives all positions
    // below it.
    const int lh = SizeMessageLabel(messageLabel, 25, 29, w - 50);
    titleBar->setGeometry(0, 0, w, 49);
    messagePanel->setGeometry(0, 49, w, lh + 61);
    buttonPanel->setGeometry(0, 49 + lh + 61, w, 80);
    // With a message 28 high, the message panel is 89 high, the button panel starts at 138 and
    // ends at 218, and the box is 221 high. The 3 pixels left over show the box's own background,
    // which has the button panel's colour. A change to one panel height has to be carried into the
    // positions above and this sum.
    setFixedSize(w, lh + 193);

    const QString t = TrimText(title);
    titleLabel->setText(t.isEmpty() ? QStringLiteral("·操作提示") : QStringLiteral("·") + t);
    switch (kind) {
    case 0: kindLabel->setText(QStringLiteral("信息")); break;
    case 1: kindLabel->setText(QStringLiteral("错误")); break;
    case 2: kindLabel->setText(QStringLiteral("疑问")); break;
    default: break;  // keeps the word of an earlier call
    }
    modal::SetText(this, message);
    CentreOverMainWindow();
}

void TMsgBoxBase::CentreOverMainWindow() { CentreOverMain(this); }

// Takes the grey layer away together with the box, whichever way it was closed.
void TMsgBoxBase::FormClose() { background3->close(); }

TMsgBox1::TMsgBox1() : TMsgBoxBase(627, QStringLiteral("MsgBox1")) {
    firstButton->setGeometry(224, 16, kButtonW, kButtonH);
    OnClick(firstButton, this, [this] { firstClicked(); });
}

void TMsgBox1::firstClicked() { done(IDOK); }

// Esc rejects and Enter accepts, but ShowMsgBox ignores the modal result, so both mean the same to
// its caller.
bool TMsgBox1::FormKeyDown(QKeyEvent *e) { return EnterOrEsc(this, firstButton, e); }

TMsgBox2::TMsgBox2() : TMsgBoxBase(629, QStringLiteral("MsgBox2")) {
    secondButton = MakeFlatButton(buttonPanel, QStringLiteral("secondButton"), QStringLiteral("按钮内容"), kSecondButton);
    secondButton->setGeometry(56, 16, kButtonW, kButtonH);
    // The base class creates firstButton without a position. Here it goes to the right and
    // secondButton to the left.
    firstButton->setGeometry(384, 16, kButtonW, kButtonH);
    OnClick(firstButton, this, [this] { firstClicked(); });
    OnClick(secondButton, this, [this] { secondClicked(); });
}

void TMsgBox2::firstClicked() {
    // Set before done(), because AskMsgBox reads Answer as soon as the modal loop has ended.
    Answer = true;
    done(IDOK);
}

void TMsgBox2::secondClicked() {
    Answer = false;
    done(IDCANCEL);
}

bool TMsgBox2::FormKeyDown(QKeyEvent *e) {
    // The keypad plus is a shortcut for the second button, so it answers no. It is tested before
    // the keys shared with the one-button box.
    if (IsKeypadPlus(e)) {
        secondButton->click();
        return true;
    }
    return EnterOrEsc(this, firstButton, e);
}

void ShowMsgBox(const QString &text, const QString &title, const QString &buttonText, int kind) {
    const modal::KeepActiveWindow keys;
    TMsgBox1 *box = MsgBox1;
    box->Fill(text, title, kind);
    const QString b = TrimText(buttonText);
    // The caption is written on every call, default included; otherwise the shared box would still
    // show the caption of an earlier message.
    box->firstButton->setText(b.isEmpty() ? QStringLiteral("知道了") : b);
    // The layer is shown before the box so that the box comes up on top of it.
    background3->show();
    box->ShowModal();
    background3->close();  // also when the box was never shown
}

bool AskMsgBox(const QString &text, const QString &title, const QString &firstButton, const QString &secondButton,
               int kind) {
    const modal::KeepActiveWindow keys;
    TMsgBox2 *box = MsgBox2;
    box->Fill(text, title, kind);
    const QString first = TrimText(firstButton);
    box->firstButton->setText(first.isEmpty() ? QStringLiteral("知道了") : first);
    // Unlike the first button this one has no default caption: a blank text leaves it blank.
    box->secondButton->setText(TrimText(secondButton));
    // Esc rejects the box without touching Answer, so a yes from an earlier question would be
    // returned again if it were not cleared here.
    box->Answer = false;
    background3->show();
    const int r = box->ShowModal();
    background3->close();
    // A test script may answer with IDOK/IDYES for the first button.
    return box->Answer || r == IDOK || r == IDYES;
}

// ---------------------------------------------------------------- input box

QChar FilterInputKey(const QString &mode, const QString &text, int selStart, int selLength, QChar key) {
    const QChar refused(0);
    // r is the text as it will stand once the selection has been replaced by the key, and the
    // rules below test r rather than text. With ".5" selected in "1.5", r is "1" and a new point
    // is accepted.
    QString r = text;
    if (selLength > 0 && selStart >= 0) r.remove(selStart, selLength);
    const int caret = qMax(0, selStart);
    const bool control = key == QLatin1Char('\b') || key == QLatin1Char('\r');
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    const bool upper = key >= QLatin1Char('A') && key <= QLatin1Char('Z');
    const bool lower = key >= QLatin1Char('a') && key <= QLatin1Char('z');
    const bool point = key == QLatin1Char('.');

    if (mode == QStringLiteral("字母")) return control || upper || lower ? key : refused;
    if (mode == QStringLiteral("字母大写")) return control || upper ? key : refused;
    if (mode == QStringLiteral("字母小写")) return control || lower ? key : refused;
    if (mode == QStringLiteral("字母数字")) return control || digit || upper || lower ? key : refused;

    // Refuses a zero in front of existing digits and a zero added to a number that starts with 0
    // and has no point. So "0" is accepted into an empty edit, a second "0" after it is refused,
    // and "0." takes a zero again.
    auto zeroRefused = [&] {
        if (key != QLatin1Char('0')) return false;
        if (caret == 0 && !r.isEmpty()) return true;
        return r.startsWith(QLatin1Char('0')) && !r.contains(QLatin1Char('.'));
    };
    if (mode == QStringLiteral("整数")) {
        if (!(control || digit)) return refused;
        return zeroRefused() ? refused : key;
    }
    const bool money = mode == QStringLiteral("金额");
    const bool decimal = mode == QStringLiteral("小数");
    if (money || decimal) {
        if (!(control || digit || point)) return refused;
        if (point && caret == 0) return refused;
        if (point && r.contains(QLatin1Char('.'))) return refused;
        if (zeroRefused()) return refused;
        const int dot = r.indexOf(QLatin1Char('.'));
        // Limits the number to two decimals. For "12.3" the count is 4 - 2 - 1 = 1 and another
        // digit passes; for "12.34" it is 2 and the digit is refused. Backspace and Enter still
        // pass.
        if (dot >= 0 && r.size() - dot - 1 >= 2 && !control) return refused;
        if (decimal && key == QLatin1Char('\b')) {
            if (r.endsWith(QLatin1Char('.'))) return refused;
            if (caret == 1) return refused;
        }
        return key;
    }
    return key;
}

TInputBox::TInputBox() : TForm(nullptr, QStringLiteral("InputBox")) {
    SetUpBox(this, QStringLiteral("InputBox"));
    const int w = 624;
    setFixedWidth(w);

    titleBar = MakePanel(this, QStringLiteral("titleBar"), kTitleBar);
    titleLabel = MakeLabel(titleBar, QStringLiteral("titleLabel"), QStringLiteral("·请输入"), Qt::white, true);
    titleLabel->setGeometry(21, 16, w - 42, 22);
    messagePanel = MakePanel(this, QStringLiteral("messagePanel"), Qt::white);
    messageLabel = MakeLabel(messagePanel, QStringLiteral("messageLabel"), QString(), Qt::black, false);
    editPanel = MakePanel(this, QStringLiteral("editPanel"), Qt::white);
    textEdit = new QLineEdit(editPanel);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(65, 5, 520, 27);
    QFont ef(QStringLiteral("Noto Sans CJK SC"));
    ef.setPixelSize(17);
    textEdit->setFont(ef);
    textEdit->setContextMenuPolicy(Qt::NoContextMenu);  // no paste around the key filter
    textEdit->setAcceptDrops(false);
    // Lets eventFilter see key presses before the edit does; without it the input modes would have
    // no effect on typed keys.
    textEdit->installEventFilter(this);
    // a password (a member card's) is typed by touch: the password keyboard
    // under the box, shown only for a masked input
    keyboardPanel = MakePanel(this, QStringLiteral("keyboardPanel"), Qt::white);
    touch::MakePasswordKeyboard(
        keyboardPanel, touch::CentredPasswordKeyboard(w, 8, 54, 50, 6), [this] { return textEdit; }, this);
    buttonPanel = MakePanel(this, QStringLiteral("buttonPanel"), kButtonPanel);
    // 取消 leaves the box as Esc does, for a till without a keyboard
    cancelButton = MakeFlatButton(buttonPanel, QStringLiteral("cancelButton"), QStringLiteral("取消"), kSecondButton);
    cancelButton->setGeometry(56, 16, kButtonW, kButtonH);
    firstButton = MakeFlatButton(buttonPanel, QStringLiteral("firstButton"), QStringLiteral("确定"), kFirstButton);
    firstButton->setGeometry(w - 56 - kButtonW, 16, kButtonW, kButtonH);
    OnClick(firstButton, this, [this] { firstClicked(); });
    OnClick(cancelButton, this, [this] { reject(); });
    // Comes last because Fill positions and fills every widget created above. The blank password
    // character starts the box unmasked, with the keyboard hidden.
    Fill(QString(), QString(), QString(), QString(), -1, QChar(u' '));
}

void TInputBox::Fill(const QString &text, const QString &title, const QString &buttonText, const QString &mode,
                     int maxLength, QChar passwordChar) {
    const QString message = TrimText(text);
    messageLabel->setText(DisplayText(message));
    const int w = width();
    const int lh = SizeMessageLabel(messageLabel, 65, 29, 520);
    // TrimText empties a single blank or control character, so those mean no masking, while for
    // example '*' survives and turns it on.
    const bool masked = !TrimText(QString(passwordChar)).isEmpty();
    // The keyboard panel takes 4 * 50 + 3 * 6 + 16 = 234 pixels when masked and none otherwise;
    // the same amount moves the button panel down and lengthens the box.
    const int keys = masked ? kKeyboardPanelHeight : 0;
    titleBar->setGeometry(0, 0, w, 49);
    messagePanel->setGeometry(0, 49, w, lh + 37);
    editPanel->setGeometry(0, 49 + lh + 37, w, 64);
    keyboardPanel->setGeometry(0, 49 + lh + 37 + 64, w, keys);
    keyboardPanel->setVisible(masked);
    buttonPanel->setGeometry(0, 49 + lh + 37 + 64 + keys, w, 80);
    setFixedSize(w, lh + 228 + keys);

    const QString t = TrimText(title);
    titleLabel->setText(t.isEmpty() ? QStringLiteral("·请输入") : QStringLiteral("·") + t);
    const QString b = TrimText(buttonText);
    firstButton->setText(b.isEmpty() ? QStringLiteral("确定") : b);
    InputMode = mode;
    // QLineEdit's largest length stands for "no limit".
    textEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    // The style is built anew for each call and replaces the old one whole, so a mask character
    // from an earlier call does not linger.
    QString style = QStringLiteral("QLineEdit{border:none;border-bottom:2px groove #b4b4b4;background:white;}");
    if (!masked) {
        textEdit->setEchoMode(QLineEdit::Normal);
    } else {
        textEdit->setEchoMode(QLineEdit::Password);
        // The property takes the character's code as a number: '*' gives 42.
        style += QStringLiteral("QLineEdit{lineedit-password-character:%1;}").arg(passwordChar.unicode());
    }
    textEdit->setStyleSheet(style);
    // a number takes the digit pad, letters the letter keys; no mode takes
    // the input method (textEntered)
    textEdit->setInputMethodHints(Qt::ImhNone);
    // The hints have just been cleared because the same edit serves every mode. The prefix test
    // below covers all four letter modes.
    if (mode == QStringLiteral("整数") || mode == QStringLiteral("金额") || mode == QStringLiteral("小数"))
        touch::DigitInput(textEdit);
    else if (mode.startsWith(QStringLiteral("字母"))) touch::AlphanumericInput(textEdit);
    modal::SetText(this, message);
    CentreOverMain(this);
}

// Each showing starts with an empty edit, so an earlier entry, possibly a password, does not
// reappear. For the same reason a text put into the edit before the box is shown would be lost.
void TInputBox::FormShow() {
    ResultText.clear();
    textEdit->clear();
    textEdit->setFocus();
    // Called directly as well as on FocusIn, since setFocus() sends no such event when the edit
    // already has the focus.
    textEntered();
}

void TInputBox::textEntered() {
    // Half-width alphanumeric input: no input method composes into this box.
    textEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TInputBox::FormKeyDown(QKeyEvent *e) {
    if (IsKeypadPlus(e)) {
        MessageBox(this, QStringLiteral("您按了+"), app::Title(), MB_OK);
        return true;
    }
    return EnterOrEsc(this, firstButton, e);
}

void TInputBox::firstClicked() {
    // Confirming an empty edit gives "", the same text as leaving by Esc; only the modal result,
    // passed on through answered, tells the two apart.
    ResultText = TrimText(textEdit->text());
    done(IDOK);
}

bool TInputBox::textKeyPress(QChar &key) {
    // With a selection the cursor may stand at either end of it, so the start comes from
    // selectionStart(). Without one the cursor position serves as caret and the length is 0.
    const bool hasSel = textEdit->hasSelectedText();
    const int selStart = hasSel ? textEdit->selectionStart() : textEdit->cursorPosition();
    const int selLength = hasSel ? textEdit->selectedText().size() : 0;
    key = FilterInputKey(InputMode, textEdit->text(), selStart, selLength, key);
    // Enter passes the filter in every mode and confirms the box here instead of reaching the
    // edit. Any other accepted key returns false, and the caller lets it be typed.
    if (key == QLatin1Char('\r')) {
        firstButton->click();
        return true;
    }
    return key.isNull();
}

void TInputBox::PasteFiltered(const QString &text) {
    // Every accepted piece is inserted before the next one is tested, so the rules apply to the
    // text as it grows. Pasting "1.2.3" into an empty edit in mode 金额 gives "1.23": the second
    // point is refused and the 3 still fits as second decimal.
    for (int i = 0; i < text.size(); ++i) {
        QString piece(text.at(i));
        // A character outside the basic plane takes two code units. They are inserted together,
        // with only the first one put to the filter, so that half a character cannot end up in the
        // edit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) piece += text.at(++i);
        QChar key = piece.at(0);
        // This also keeps a pasted '\r' from reaching textKeyPress, where it would press the
        // confirm button in the middle of the paste.
        if (key.unicode() < 32) continue;  // line breaks and control characters are not typed
        if (textKeyPress(key)) continue;
        textEdit->insert(piece);
    }
}

bool TInputBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == textEdit) {
        switch (event->type()) {
        case QEvent::FocusIn: textEntered(); break;
        case QEvent::KeyPress: {
            auto *ke = static_cast<QKeyEvent *>(event);
            // The paste shortcut is handled here and swallowed; passed on, the edit would insert
            // the clipboard unfiltered.
            if (ke->matches(QKeySequence::Paste)) {
                Guard([this] { PasteFiltered(QGuiApplication::clipboard()->text()); }, this);
                return true;
            }
            QChar key;
            // Backspace and Enter are recognised by key code and given the characters
            // FilterInputKey expects. Ctrl combinations whose text is a control character leave
            // key null and go on unfiltered.
            if (ke->key() == Qt::Key_Backspace) key = QLatin1Char('\b');
            else if (IsEnter(ke)) key = QLatin1Char('\r');
            else if (!ke->text().isEmpty() && ke->text().at(0).unicode() >= 32) key = ke->text().at(0);
            if (key.isNull()) break;  // keys that type nothing (arrows, Delete, shortcuts)
            bool swallow = false;
            Guard([&] { swallow = textKeyPress(key); }, this);
            // True keeps the event from the edit. An accepted key goes on to the base class filter
            // below, and the edit types it itself.
            if (swallow) return true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // The middle button would paste the selection around the filter.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) return true;
            break;
        default: break;
        }
    }
    return TForm::eventFilter(watched, event);
}

QString ShowInputBox(const QString &text, const QString &title, const QString &buttonText, const QString &mode,
                     int maxLength, QChar passwordChar, bool *answered) {
    const modal::KeepActiveWindow keys;
    TInputBox *box = InputBox;
    box->Fill(text, title, buttonText, mode, maxLength, passwordChar);
    // FormShow clears this too, but if the box is never shown the previous call's answer would
    // otherwise be returned.
    box->ResultText.clear();
    const int r = box->ShowModal();
    // a test script may answer with IDOK for the button
    if (answered) *answered = r == IDOK || r == QDialog::Accepted;
    return box->ResultText;
}

// ---------------------------------------------------------------- plain boxes

void ShowInfo(const QString &text) { MessageBox(nullptr, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION); }

bool InputQueryEx(const QString &caption, const QString &prompt, const QString &def, QChar passwordChar, QString &value,
                  bool digits) {
    // Assigned before the dialog runs, so after Cancel the caller finds def in value, not what it
    // held before the call.
    value = def;
    // Lives on the stack; the widgets created below are its children and are destroyed with it on
    // return.
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("InputQuery"));
    dlg.setWindowTitle(caption);
    dlg.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(&dlg);
    auto *label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto *edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(255);
    edit->setText(def);
    edit->selectAll();
    edit->setMinimumWidth(240);
    const bool masked = !TrimText(QString(passwordChar)).isEmpty();
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:%1;}").arg(passwordChar.unicode()));
    }
    // A code is typed by touch as a password is: the password keyboard under
    // the box, and box and buttons of a finger's size.
    QWidget *keyboard = nullptr;
    if (masked) {
        keyboard = new QWidget(&dlg);
        keyboard->setObjectName(QStringLiteral("Keyboard"));
        const touch::KeyGrid grid{0, 0, 62, 56, 6, 6};
        keyboard->setFixedSize(touch::PasswordKeyboardSize(grid));
        touch::MakePasswordKeyboard(
            keyboard, grid, [edit] { return edit; }, &dlg);
        edit->setMinimumHeight(52);
        // Replaces the style sheet set above as a whole, so the rule for the mask character has to
        // be repeated here.
        edit->setStyleSheet(touch::EditStyle() +
                            QStringLiteral("QLineEdit{lineedit-password-character:%1;}").arg(passwordChar.unicode()));
        label->setStyleSheet(QStringLiteral("QLabel{font-size:18px;}"));
    }
    if (digits) touch::DigitInput(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    // The captions of a Chinese desktop's standard buttons.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // Makes Enter in the edit press OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // the buttons of every box: the touch size and faces
    for (QPushButton *b : {buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel)}) {
        b->setMinimumSize(kButtonW, kButtonH);
        b->setStyleSheet(boxlook::ButtonStyle(b == buttons->button(QDialogButtonBox::Ok) ? boxlook::kGoOnFace
                                                                                         : boxlook::kGoBackFace));
    }
    if (buttons->layout()) buttons->layout()->setSpacing(boxlook::kButtonGap);
    lay->addWidget(label);
    lay->addWidget(edit);
    if (keyboard) lay->addWidget(keyboard);
    lay->addWidget(buttons);
    // The layout has to settle the size first, because the move below centres the dialog by its
    // width and height.
    dlg.adjustSize();
    if (QScreen *s = QGuiApplication::primaryScreen())
        dlg.move(s->geometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    edit->setFocus();
    modal::SetText(&dlg, prompt);
    // Cancel, Esc and closing the window all end up here, with value still equal to def.
    if (modal::RunModal(&dlg) != QDialog::Accepted) return false;
    value = edit->text();
    return true;
}

REGISTER_WINDOW(TMsgBox1)
REGISTER_WINDOW(TMsgBox2)
REGISTER_WINDOW(TInputBox)
