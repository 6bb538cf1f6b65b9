/*
 * Lets a user type a new password twice and stores it for the user number given at construction.
 * The constructor lays out the boxes, the on-screen keyboard and the two buttons. FormShow empties
 * the boxes and clears Saved at each showing, and saveButtonClick tests the entries before it
 * writes. KeypadTarget links the boxes and the keyboard: it holds the box that the on-screen keys
 * act on. The window ends with accept() after a successful store and with reject() on cancel, and
 * Saved says the same.
 */
#include "access/NewPassword.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "access/Password.h"
#include "data/DataModules.h"
#include "platform/Modal.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/Palette.h"
#include "ui/TouchUi.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The window is laid out for a 1024 x 768 touch screen: a keyboard of ten
// keys a row, edits and buttons over its width.
constexpr int kWidth = 760, kLeft = 40;
// Ten keys of 62 and nine gaps of 6 come to 674, which fits the 760 wide window with 86 to spare;
// a wider key or gap has to stay within that.
constexpr int kKeyW = 62, kKeyH = 58, kKeyGap = 6;
}  // namespace

TNewPassword::TNewPassword(const QString &userNo, const QString &userName, QWidget *parent)
    : TForm(parent, QStringLiteral("newPassword")), m_userNo(userNo) {
    setWindowTitle(S("设置新密码"));
    // CustomizeWindowHint drops the default title bar buttons, so the title shows without a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDesignSize(kWidth, 650);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#newPassword{background:%1;}").arg(QLatin1String(touch::kPage)));

    headingLabel = touch::Label(
        this, QStringLiteral("headingLabel"), S("设置新密码"), QRect(0, 0, kWidth, 64),
        QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:24px;font-weight:700;}"));
    headingLabel->setAlignment(Qt::AlignCenter);
    noteLabel = touch::Label(this, QStringLiteral("noteLabel"),
                             userName.trimmed() + S("，您的密码是系统默认密码，\n请先设置新密码再使用本系统。"),
                             QRect(kLeft, 72, kWidth - 2 * kLeft, 60),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    touch::Label(this, QStringLiteral("newCaption"), S("新密码："), QRect(kLeft, 140, 110, 52),
                 QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    touch::Label(this, QStringLiteral("confirmCaption"), S("确认密码："), QRect(kLeft, 204, 110, 52),
                 QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    newEdit =
        touch::Make<QLineEdit>(this, QStringLiteral("newEdit"), QRect(kLeft + 110, 140, kWidth - 2 * kLeft - 110, 52));
    confirmEdit = touch::Make<QLineEdit>(this, QStringLiteral("confirmEdit"),
                                         QRect(kLeft + 110, 204, kWidth - 2 * kLeft - 110, 52));
    for (QLineEdit *e : {newEdit, confirmEdit}) {
        e->setMaxLength(20);
        e->setStyleSheet(touch::EditStyle());
        touch::MakePasswordEdit(e);
        // The first callback filters each typed character and passes saveButtonClick along as the
        // action for the key filter. The second makes this box the keyboard's target. Both capture
        // by value what they need of the loop, because they run long after it has ended.
        touch::HookEdit(
            e, [this](QChar k) { return touch::CodeKeyPasses(k, touch::CodeKind::Password, [this] { saveButtonClick(); }); },
            [this, e] {
                touch::AlphanumericInput(e);
                KeypadTarget = e;
            });
    }
    buildKeypad();

    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    cancelButton->setGeometry(kLeft, 566, 200, 64);
    saveButton = touch::MakeButton(this, QStringLiteral("saveButton"), S("确定"), touch::PrimaryStyle());
    saveButton->setGeometry(kWidth - kLeft - 200, 566, 200, 64);
    OnClick(saveButton, this, [this] { saveButtonClick(); });
    OnClick(cancelButton, this, [this] { cancelButtonClick(); });
    KeypadTarget = newEdit;
}

// The password keyboard across the window under the two boxes.
void TNewPassword::buildKeypad() {
    // The keyboard is built while KeypadTarget is still null. Passing a lambda instead of the
    // pointer makes it look up the current box when it needs one, so later changes of focus take
    // effect.
    touch::MakePasswordKeyboard(
        this, touch::CentredPasswordKeyboard(kWidth, 270, kKeyW, kKeyH, kKeyGap), [this] { return KeypadTarget; },
        this);
}

void TNewPassword::FormShow() {
    // Centres the window on its screen, or on the primary one if it has none yet. With 1024 x 768
    // available and the window at 760 x 650, the centres are (511,383) and (379,324), so it moves
    // to (132,59).
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    newEdit->clear();
    confirmEdit->clear();
    newEdit->setFocus();
    KeypadTarget = newEdit;
    Saved = false;
}

// Outer spaces are trimmed here just as CheckEntry trims them at login, so a password stored here
// can be typed again there. Each refusal returns before the database is touched and leaves the
// window open with the focus on the box to correct.
void TNewPassword::saveButtonClick() {
    const QString a = newEdit->text().trimmed();
    const QString b = confirmEdit->text().trimmed();
    auto refuse = [this](const QString &text, QLineEdit *focus) {
        InfoBox(text, this);
        focus->setFocus();
        KeypadTarget = focus;
    };
    if (a.isEmpty()) return refuse(S("请输入新密码。"), newEdit);
    if (b.isEmpty()) return refuse(S("请再输入一次新密码确认。"), confirmEdit);
    if (a != b) {
        confirmEdit->clear();
        return refuse(S("您两次输入的新密码不相同，请重新输入。"), confirmEdit);
    }
    // The two entries are known to be equal by now, so testing one covers both.
    if (password::IsDefault(a)) {
        newEdit->clear();
        confirmEdit->clear();
        return refuse(S("新密码不能是系统默认密码，请重新输入。"), newEdit);
    }
    // False here means that no row was updated; both boxes keep their text so that the user can
    // press save again.
    if (!password::SetUserPassword(dm->conn, m_userNo, a)) return refuse(S("修改失败，请尝试重新操作！"), newEdit);
    Saved = true;
    InfoBox(S("修改成功，请牢记您的新密码！"), this);
    accept();
}

void TNewPassword::cancelButtonClick() {
    Saved = false;
    reject();
}
