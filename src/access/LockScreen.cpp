/*
 * Holds the till behind a modal window until a code is accepted. unlockClicked tries the master
 * code first, then checks the password of the user in the session; a password that must be changed
 * opens TNewPassword, and the lock gives way only if a new one was saved. Each refusal clears or
 * keeps the edit ready for the next try and leaves the window open. The session is only read here,
 * so the same user carries on after unlocking.
 */
#include "access/LockScreen.h"
#include "data/TillSession.h"
#include "ui/GuardedConnect.h"
#include "ui/MainWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "data/DataModules.h"
#include "access/NewPassword.h"
#include "access/Password.h"
#include "access/SuperUser.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

REGISTER_WINDOW(TLockM)

// Laid out for a touch till without a keyboard: the password keyboard (every
// character a password may hold) between the password and 解锁屏幕.
namespace {
constexpr int kWidth = 760, kHeight = 560;
}  // namespace

TLockM::TLockM(QWidget *parent) : TForm(parent, QStringLiteral("LockM")) {
    setWindowTitle(QStringLiteral("锁屏"));
    // Without a frame there is no close box to leave the lock by, and the layout offers no exit
    // button either.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetDesignSize(kWidth, kHeight);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#LockM{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));

    titleStrip = new QLabel(QStringLiteral("锁屏"), this);
    titleStrip->setObjectName(QStringLiteral("titleStrip"));
    titleStrip->setGeometry(0, 0, kWidth, 52);
    titleStrip->setIndent(24);
    titleStrip->setStyleSheet(
        QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:20px;font-weight:700;}"));

    notice = new QLabel(QStringLiteral("本屏幕已经被以下人员锁定，请输入密码解锁。"), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setGeometry(43, 62, 674, 36);
    notice->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:16px;}"));

    userCaption = new QLabel(QStringLiteral("员工："), this);
    userCaption->setObjectName(QStringLiteral("userCaption"));
    userCaption->setGeometry(43, 102, 80, 46);
    userName = new QLabel(this);
    userName->setObjectName(QStringLiteral("userName"));
    userName->setGeometry(123, 102, 594, 46);
    userName->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_PRIMARY ";font-size:22px;font-weight:700;}"));
    passwordCaption = new QLabel(QStringLiteral("密码："), this);
    passwordCaption->setObjectName(QStringLiteral("passwordCaption"));
    passwordCaption->setGeometry(43, 154, 80, 52);
    for (QLabel *l : {userCaption, passwordCaption}) l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(123, 154, 594, 52);
    touch::MakePasswordEdit(passwordEdit);

    // The window has a single edit, so the keyboard's target is fixed and needs no tracking of the
    // focus.
    touch::MakePasswordKeyboard(
        this, touch::CentredPasswordKeyboard(kWidth, 222, 62, 56, 6), [this] { return passwordEdit; }, this);

    unlockButton = touch::MakeButton(this, QStringLiteral("unlockButton"), QStringLiteral("解锁屏幕"), touch::PrimaryStyle());
    unlockButton->setGeometry(43, 480, 674, 62);
    touch::RoundCorners(unlockButton);

    // If Guard returns before passwordKeyPress has given its answer, `keep` is still true and the
    // key goes into the edit.
    touch::HookEdit(
        passwordEdit, [this](QChar k) { bool keep = true; Guard([&] { keep = passwordKeyPress(k); }, this); return keep; },
        [this] { passwordEntered(); });
    OnClick(unlockButton, this, [this] { unlockClicked(); });
}

void TLockM::FormShow() {
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
    else if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Read at every showing, not in the constructor, so the name is right after another user has
    // logged in.
    userName->setText(Session().UserName);
    passwordEdit->clear();
    passwordEdit->setFocus();
}

bool TLockM::FormKeyDown(QKeyEvent *e) {
    // Picks out Alt+F4 alone: F4 without Alt, and every other key, gives false.
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

void TLockM::passwordEntered() { touch::AlphanumericInput(passwordEdit); }

bool TLockM::passwordKeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { unlockClicked(); });
}

void TLockM::unlockClicked() {
    // Spaces at both ends do not count, so an entry of blanks alone gets the prompt below and is
    // not noted as a failed attempt.
    const QString code = passwordEdit->text().trimmed();
    if (code.isEmpty()) {
        InfoBox(QStringLiteral("请输入密码。"), this);
        passwordEdit->setFocus();
        return;
    }
    // Comes before the session's user is looked at, so the master code works without a user number
    // and without CheckUser.
    if (superuser::IsMasterCode(code)) {
        accept();
        return;
    }
    // The password of the user logged in at this till, found by number: two
    // users may share a display name.
    const QString userNo = Session().UserNo.trimmed();
    // With nobody in the session there is no one to look up: CheckUser is skipped and the entry is
    // refused just like a wrong password.
    const password::Result checked =
        userNo.isEmpty() ? password::Result::NoSuchUser : password::CheckUser(dm->conn, userNo, code);
    if (checked == password::Result::Ok) {
        password::NoteSuccess();
        accept();
        return;
    }
    if (checked == password::Result::MustChange) {
        // The default password, or one the user never set (reset meanwhile):
        // the screen opens once the user has set a password of their own.
        password::NoteSuccess();
        // Emptied before the next window opens, so a user who leaves that window without saving
        // comes back to an empty box on a till still locked.
        passwordEdit->clear();
        TNewPassword change(userNo, Session().UserName, this);
        change.ShowModal();
        // Saved decides, not the way the window was closed.
        if (change.Saved) {
            accept();
            return;
        }
        passwordEdit->setFocus();
        return;
    }
    // Whatever is neither Ok nor MustChange ends here, an unknown user as well as a wrong
    // password, with the same message for both. The pause runs before the message, so each wrong
    // try costs its time before the edit is ready again.
    password::NoteFailure();
    password::PauseAfterFailure(this);
    InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
    passwordEdit->clear();
    passwordEdit->setFocus();
}
