/*
 * Lets the user pick a Chinese input method and switches the desktop to it. CheckImeChoice is the
 * way in: while Session().ImeName is empty it takes a sole installed method or opens the dialog
 * when there are several, then activates the name. The dialog shares its result through that same
 * session field, which FormShow already fills with the first method, so closing without a pick
 * still leaves a name.
 */
#include "ui/GuardedConnect.h"
#include "ui/Uimechoose.h"
#include "data/TillSession.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/UMydialogs.h"
#include "ui/MainWindow.h"
#include "ui/WindowRegistry.h"
#include "platform/System.h"
#include "ui/Palette.h"


namespace {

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

// Without a main window the choice is dropped and the session stays untouched.
void SetImeName(const QString &name) {
    if (MainWindow()) Session().ImeName = name;
}

}  // namespace

Timechoose::Timechoose() : TForm(nullptr, QStringLiteral("imechoose")) {
    setWindowTitle(QStringLiteral("选择中文输入法"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    setFixedSize(397, 152);
    // The selector names the form alone, so the border does not spread to its child widgets.
    setStyleSheet(QStringLiteral("#imechoose{background:#f4f7fb;border:2px solid " TOUCH_PRIMARY ";}"));

    Label1 = Text(this, QStringLiteral("Label1"), QStringLiteral("请选择您习惯使用的中文输入法："), QRect(20, 14, 360, 24),
                  16, TOUCH_TEXT);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);  // list only
    ComboBox1->setGeometry(20, 46, 250, 34);
    QFont cf(QStringLiteral("Noto Sans CJK SC"));
    cf.setPixelSize(15);
    ComboBox1->setFont(cf);
    FlatButton1 = MakeFlatButton(this, QStringLiteral("FlatButton1"), QStringLiteral("确定"), QColor(9, 103, 206));
    FlatButton1->setGeometry(282, 46, 95, 34);
    Label2 = Text(this, QStringLiteral("Label2"), QStringLiteral("备注：使用全过程中只需选择一次"), QRect(20, 92, 360, 20),
                  13, "#5b6b7c");
    Label3 = Text(this, QStringLiteral("Label3"), QStringLiteral("使用过程中也可以按键盘 Ctrl + Shift 进行转换"),
                  QRect(62, 114, 320, 20), 13, "#5b6b7c");

    // activated fires only on a pick by the user, also of the entry already shown.
    // currentIndexChanged would fire while FormShow fills the list and close the dialog at once.
    GuardedConnect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
}

void Timechoose::FormShow() {
    // A screen of 1024 x 768 has its centre at (511, 383), so the form goes to (313, 307).
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    SetImeName(QString());
    ComboBox1->clear();
    const QStringList installed = sys::InputMethods();
    if (!installed.isEmpty()) {
        ComboBox1->addItems(installed);
        ComboBox1->setCurrentIndex(0);
    }
    // Without a running input-method framework there is nothing to choose:
    // the chooser says so instead of showing an empty list.
    ComboBox1->setEnabled(!installed.isEmpty());
    Label1->setText(installed.isEmpty() ? kNoInputMethodText : QStringLiteral("请选择您习惯使用的中文输入法："));
    Label1->setWordWrap(installed.isEmpty());
    // The longer notice wraps within y 4 to 44, just above the list at y 46.
    Label1->setGeometry(20, installed.isEmpty() ? 4 : 14, 360, installed.isEmpty() ? 40 : 24);
    // With an empty list currentText() is empty, so the name stays empty as well.
    SetImeName(ComboBox1->currentText());
}

// A pick in the list completes the dialog by itself; the button serves to accept the entry already
// shown.
void Timechoose::ComboBox1Change() {
    SetImeName(ComboBox1->currentText());
    sys::ActivateInputMethod(ComboBox1->currentText());
    close();
}

void Timechoose::FlatButton1Click() {
    // The index is -1 when the list is empty, and the button then only closes.
    if (ComboBox1->currentIndex() >= 0) {
        SetImeName(ComboBox1->currentText());
        sys::ActivateInputMethod(ComboBox1->currentText());
    }
    close();
}

void CheckImeChoice() {
    // A name already chosen skips the question but is still activated below on every call.
    if (Session().ImeName.isEmpty()) {
        const QStringList installed = sys::InputMethods();
        // Nothing to activate, so the caller goes on without a switch or a dialog.
        if (installed.isEmpty()) return;
        if (installed.size() == 1) Session().ImeName = installed.first();
        else imechoose->ShowModal();
    }
    // The box takes Chinese text: switch the desktop to the chosen method.
    if (!Session().ImeName.trimmed().isEmpty()) sys::ActivateInputMethod(Session().ImeName.trimmed());
}

REGISTER_WINDOW(Timechoose)
