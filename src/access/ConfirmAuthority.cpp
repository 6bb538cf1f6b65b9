/*
 * Runs a modal window that identifies a user by number and password and hands the number to the
 * caller. Ask sets the purpose line, shows the window and returns Confirmed; FormShow clears the
 * result of the showing before, and confirmClicked sets a new one when password::CheckEntry
 * accepts the entry. The on-screen keyboard types into KeypadTarget, which editEntered keeps in
 * step with the edit in use. Whether the confirmed user may do the operation is left to the
 * caller.
 */
#include "access/ConfirmAuthority.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>

#include "data/DataModules.h"
#include "access/PasswordEntry.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/MainWindow.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tdl2)

// Laid out for a touch till without a keyboard: what is to be authorised
// under the heading, the user number and the password side by side, the
// password keyboard (every character a password may hold) across the
// window, then 退出 and 确定.
namespace {
constexpr int kWidth = 760, kHeight = 552;
// The bands must not overlap: the edits are 52 high and end at 128 + 52 = 180, above the keys at
// 200, and the buttons end at 468 + 64 = 532, inside the height of 552.
constexpr int kEditsY = 128, kKeysY = 200, kActionsY = 468;
}  // namespace

Tdl2::Tdl2(QWidget *parent) : TForm(parent, QStringLiteral("dl2")) {
    setWindowTitle(QStringLiteral("权限确认"));
    // A caption bar without a close box: the window closes by its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDesignSize(kWidth, kHeight);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#dl2{background:%1;}").arg(QLatin1String(touch::kPage)));

    heading = new QLabel(QStringLiteral("请输入授权密码"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setGeometry(0, 0, kWidth, 64);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:24px;font-weight:700;}"));
    purposeLabel = new QLabel(this);
    purposeLabel->setObjectName(QStringLiteral("purposeLabel"));
    // Plain text, so an operation name with angle brackets in it is shown as it stands and not
    // read as markup.
    purposeLabel->setTextFormat(Qt::PlainText);
    purposeLabel->setGeometry(43, 76, kWidth - 86, 40);
    purposeLabel->setAlignment(Qt::AlignCenter);
    purposeLabel->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;}"));

    userCaption = new QLabel(QStringLiteral("工号："), this);
    userCaption->setObjectName(QStringLiteral("userCaption"));
    userCaption->setGeometry(43, kEditsY, 76, 52);
    passwordCaption = new QLabel(QStringLiteral("密码："), this);
    passwordCaption->setObjectName(QStringLiteral("passwordCaption"));
    passwordCaption->setGeometry(391, kEditsY, 76, 52);
    for (QLabel *l : {userCaption, passwordCaption}) l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    userEdit = new QLineEdit(this);
    userEdit->setObjectName(QStringLiteral("userEdit"));
    userEdit->setGeometry(119, kEditsY, 250, 52);
    userEdit->setMaxLength(4);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(467, kEditsY, 250, 52);
    userEdit->setStyleSheet(touch::EditStyle());
    touch::MakePasswordEdit(passwordEdit);

    // The target is passed as a function, not as a fixed edit, so one keyboard serves both edits:
    // it gets whichever one KeypadTarget names when the function is called.
    const QVector<QPushButton *> made = touch::MakePasswordKeyboard(
        this, touch::CentredPasswordKeyboard(kWidth, kKeysY, 62, 58, 6), [this] { return KeypadTarget; }, this);
    QPushButton **digits[10] = {&key1, &key2, &key3, &key4, &key5, &key6, &key7, &key8, &key9, &key0};
    // Relies on the keyboard returning its digit keys first, 1 to 9 and then 0, so made[9] is
    // key0. Another order there would mix up these members without any error.
    for (int i = 0; i < 10; ++i) *digits[i] = made[i];
    backspaceKey = findChild<QPushButton *>(QStringLiteral("backspaceButton"));
    clearKey = findChild<QPushButton *>(QStringLiteral("clearButton"));

    exitButton = touch::MakeButton(this, QStringLiteral("exitButton"), QStringLiteral("退出"), touch::SecondaryStyle());
    exitButton->setGeometry(43, kActionsY, 220, 64);
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), QStringLiteral("确定"), touch::PrimaryStyle());
    confirmButton->setGeometry(497, kActionsY, 220, 64);

    // `keep` starts as true, so if Guard comes back without userKeyPress having finished, the key
    // is kept rather than dropped.
    touch::HookEdit(
        userEdit, [this](QChar k) { bool keep = true; Guard([&] { keep = userKeyPress(k); }, this); return keep; },
        [this] { editEntered(userEdit); });
    touch::HookEdit(
        passwordEdit, [this](QChar k) { bool keep = true; Guard([&] { keep = passwordKeyPress(k); }, this); return keep; },
        [this] { editEntered(passwordEdit); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    OnClick(exitButton, this, [this] { exitClicked(); });
    KeypadTarget = userEdit;
}

bool Tdl2::Ask(const QString &operation) {
    purposeLabel->setText(PurposeText(operation));
    // Blocks until accept() or reject() closes the window, so Confirmed already holds the outcome
    // of this showing on the next line.
    ShowModal();
    return Confirmed;
}

QString Tdl2::PurposeText(const QString &operation) {
    // A blank operation gives an empty label instead of a bare prefix; " 开钱箱 " gives "授权操作：开钱箱".
    return operation.trimmed().isEmpty() ? QString() : QStringLiteral("授权操作：") + operation.trimmed();
}

void Tdl2::FormShow() {
    // Centred on the main window when that is visible, otherwise on the usable area of the screen.
    // Subtracting rect().center() turns a centre into a top left corner: at a width of 760, a
    // centre at x = 511 gives 511 - 379 = 132.
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
    else if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    userEdit->clear();
    passwordEdit->clear();
    userEdit->setFocus();
    KeypadTarget = userEdit;
    // The same window object can be shown again, so the last answer has to go first; otherwise a
    // showing that confirms nobody could still return the user before.
    Confirmed = false;
    ConfirmedUserNo.clear();
}

bool Tdl2::FormKeyDown(QKeyEvent *e) {
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

void Tdl2::editEntered(QLineEdit *entered) {
    touch::AlphanumericInput(userEdit);
    touch::AlphanumericInput(passwordEdit);
    KeypadTarget = entered;
}

bool Tdl2::userKeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::UserNumber, [this] { confirmClicked(); });
}

bool Tdl2::passwordKeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { confirmClicked(); });
}

void Tdl2::exitClicked() {
    Confirmed = false;
    ConfirmedUserNo.clear();
    reject();
}

QString Tdl2::MustChangeText() {
    return QStringLiteral("该员工还没有设置自己的密码，不能授权。\r\n请先用该工号登录本系统并设置新密码。");
}

void Tdl2::confirmClicked() {
    switch (password::CheckEntry(this, userEdit, passwordEdit)) {
    case password::Entry::Missing:
        // Nothing is decided yet: the window stays open with its edits as they are.
        return;
    case password::Entry::SuperUser:
    case password::Entry::Ok:
        // Both fields are set before accept(), because Ask returns Confirmed as soon as the modal
        // loop ends.
        Confirmed = true;
        ConfirmedUserNo = userEdit->text().trimmed();
        accept();
        return;
    case password::Entry::MustChange:
        // A password nobody chose authorises nothing.
        InfoBox(MustChangeText(), this);
        passwordEdit->clear();
        // This user cannot confirm until they have a password of their own, so the focus goes back
        // to the number, where another user can be entered.
        userEdit->setFocus();
        return;
    // An unknown number and a wrong password share one message, so the window does not tell which
    // of the two was wrong.
    case password::Entry::NoSuchUser:
    case password::Entry::WrongPassword:
        InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
        // the password is typed again: its box empty, and the next key goes there
        passwordEdit->clear();
        passwordEdit->setFocus();
        KeypadTarget = passwordEdit;
        return;
    }
}
