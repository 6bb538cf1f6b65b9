/*
 * Lets the user pick one of the installed input methods and keeps its name in the session.
 * CheckImeChoice opens the chooser only while that name is empty and at least two methods are
 * installed; a single method is taken without asking. The form stores its first entry as soon as
 * FormShow has filled the list, and a pick or the button then stores the current entry, activates
 * it and closes. CheckImeChoice reads the name back after the modal run and activates it.
 */
#include "ui/GuardedConnect.h"
#include "ui/InputMethodChooser.h"
#include "data/TillSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "ui/TouchBoxes.h"
#include "ui/MainWindow.h"
#include "ui/WindowRegistry.h"
#include "platform/System.h"
#include "ui/Palette.h"
#include "ui/TouchUi.h"
#include "platform/Modal.h"


namespace {

// The font is sized in pixels, matching the fixed pixel rectangles the labels are placed in.
QLabel *Text(QWidget *parent, const QString &name, const QString &text, const QRect &geometry, int pixels,
             const char *colour) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixels);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QString::fromLatin1(colour)));
    return l;
}

// Without a main window the name is dropped and the session stays untouched.
void SetImeName(const QString &name) {
    if (MainWindow()) Session().ImeName = name;
}

}  // namespace

Timechoose::Timechoose() : TForm(nullptr, QStringLiteral("imechoose")) {
    setWindowTitle(QStringLiteral("选择中文输入法"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    // its list, its rows and 确定 of the touch size, set apart
    const int boxTop = 46, notesTop = boxTop + touch::kTargetSize + 10, buttonTop = notesTop + 50;
    setFixedSize(397, buttonTop + boxlook::kButtonHeight + 16);
    setStyleSheet(QStringLiteral("#imechoose{background:#f4f7fb;border:2px solid " TOUCH_PRIMARY ";}"));

    prompt = Text(this, QStringLiteral("prompt"), QStringLiteral("请选择您习惯使用的中文输入法："), QRect(20, 14, 357, 24),
                  16, TOUCH_TEXT);
    methodBox = new QComboBox(this);
    methodBox->setObjectName(QStringLiteral("methodBox"));
    methodBox->setEditable(false);  // list only
    methodBox->setGeometry(20, boxTop, 357, touch::kTargetSize);
    QFont cf(QStringLiteral("Noto Sans CJK SC"));
    cf.setPixelSize(18);
    methodBox->setFont(cf);
    confirmButton = MakeFlatButton(this, QStringLiteral("confirmButton"), QStringLiteral("确定"), QColor(9, 103, 206));
    confirmButton->setGeometry((397 - boxlook::kButtonWidth) / 2, buttonTop, boxlook::kButtonWidth, boxlook::kButtonHeight);
    onceNote = Text(this, QStringLiteral("onceNote"), QStringLiteral("备注：使用全过程中只需选择一次"),
                    QRect(20, notesTop, 357, 20), 13, "#5b6b7c");
    switchNote = Text(this, QStringLiteral("switchNote"), QStringLiteral("使用过程中也可以按键盘 Ctrl + Shift 进行转换"),
                      QRect(20, notesTop + 22, 357, 20), 13, "#5b6b7c");

    // The activated signal comes only from the user's own pick, also of the entry already shown.
    // Filling the list in FormShow therefore does not trigger methodChosen and close the form.
    GuardedConnect(methodBox, &QComboBox::activated, this, [this](int) { methodChosen(); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
}

void Timechoose::FormShow() {
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    SetImeName(QString());
    methodBox->clear();
    const QStringList installed = sys::InputMethods();
    if (!installed.isEmpty()) {
        methodBox->addItems(installed);
        methodBox->setCurrentIndex(0);
    }
    // Without a running input-method framework there is nothing to choose:
    // the chooser says so instead of showing an empty list.
    methodBox->setEnabled(!installed.isEmpty());
    prompt->setText(installed.isEmpty() ? kNoInputMethodText : QStringLiteral("请选择您习惯使用的中文输入法："));
    prompt->setWordWrap(installed.isEmpty());
    // The message for an empty list may wrap, so it gets 40 pixels from y 4 instead of 24 from y
    // 14. It ends at 44, still above the list at 46.
    prompt->setGeometry(20, installed.isEmpty() ? 4 : 14, 360, installed.isEmpty() ? 40 : 24);
    // Closing the form without a pick leaves the first method as the choice. With an empty list
    // the text is empty, and so the name stays empty too.
    SetImeName(methodBox->currentText());
}

void Timechoose::methodChosen() {
    SetImeName(methodBox->currentText());
    sys::ActivateInputMethod(methodBox->currentText());
    close();
}

void Timechoose::confirmClicked() {
    // The index is -1 when the list is empty, and then the button only closes the form.
    if (methodBox->currentIndex() >= 0) {
        SetImeName(methodBox->currentText());
        sys::ActivateInputMethod(methodBox->currentText());
    }
    close();
}

void CheckImeChoice() {
    if (Session().ImeName.isEmpty()) {
        const QStringList installed = sys::InputMethods();
        if (installed.isEmpty()) return;
        if (installed.size() == 1) {
            Session().ImeName = installed.first();
        } else {
            // the box that asked keeps the focus once the choice is made
            QPointer<QWidget> box = QApplication::focusWidget();
            // Blocks until the chooser closes, so the name read below is already the new one. The
            // QPointer taken before it turns null if the asking box is destroyed meanwhile.
            imechoose->ShowModal();
            if (box && box->isVisible()) {
                box->activateWindow();
                box->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    // The box takes Chinese text: switch the desktop to the chosen method.
    if (!Session().ImeName.trimmed().isEmpty()) sys::ActivateInputMethod(Session().ImeName.trimmed());
}

REGISTER_WINDOW(Timechoose)
