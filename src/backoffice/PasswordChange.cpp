// Password change of the logged-in user.
#include "backoffice/PasswordChange.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "access/Password.h"
#include "backoffice/AdminStores.h"
#include "data/DataModules.h"
#include "data/Defaults.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

// Lets the logged-in user replace their own password on a touch till. The constructor lays out
// three password boxes and a keyboard that types into the box KeypadTarget points to, and FormShow
// empties the boxes for a new showing. saveClicked checks the entries one after the other and
// hands the change to passwords::ChangeOwn. The account comes from Session(), so the name label is
// for display only. Enter in a box and the save button both end in saveClicked.
REGISTER_WINDOW(Tszpassword)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Laid out for a touch till without a keyboard, small enough for the
// console's page it is docked in: the three boxes with 系统默认密码 and 保存
// beside them, then the password keyboard (every character a password may
// hold) across the window.
constexpr int kW = 750, kH = 500;
// Rows step by kBoxH + kBoxGap = 46, so from a top of 98 the boxes sit at y 98, 144 and 190. They
// end at x 516, which leaves 16 before the side buttons at 532.
constexpr int kBoxX = 170, kBoxW = 346, kBoxH = 42, kBoxGap = 4, kSideX = 532, kSideW = 180;
void Info(QWidget *owner, const QString &text) { MessageBox(owner, text, S("信息"), MB_OK | MB_ICONINFORMATION); }
QString AdminReminder() {
    return S("您现在修改的是超级管理员的密码，请务必牢记您的新密码！\r\n忘记密码整个系统只能重新初始化，不能复原！");
}
}  // namespace

Tszpassword::Tszpassword() : TMemberDialog(QStringLiteral("szpassword"), S("修改密码"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("修改用户密码"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    memberui::Caption(this, S("用户名："), QRect(40, 58, 130, 36));
    userNameLabel = new QLabel(this);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    userNameLabel->setGeometry(kBoxX, 58, 300, 36);
    userNameLabel->setStyleSheet(QStringLiteral("QLabel{color:#1f2937;font-size:20px;font-weight:600;}"));
    const int top = 98;
    int y = top;
    int i = 1;
    for (const char *caption : {"原密码：", "新密码：", "确认密码："}) {
        memberui::Caption(this, S(caption), QRect(40, y, 130, kBoxH));
        QLineEdit *e = memberui::Edit(this, QStringLiteral("RzEdit%1").arg(i), QRect(kBoxX, y, kBoxW, kBoxH), 20);
        e->setEchoMode(QLineEdit::Password);
        (i == 1 ? oldPasswordEdit : i == 2 ? newPasswordEdit : confirmPasswordEdit) = e;
        // After the third box y is 98 + 3 * 46 = 236, and the keyboard is placed from that value.
        y += kBoxH + kBoxGap;
        ++i;
    }
    // This button lines up with the first box. The save button runs from y 144 with height 88 and
    // so ends at 232, level with the third box.
    defaultPasswordButton = memberui::Action(this, QStringLiteral("defaultPasswordButton"), S("系统默认密码"),
                                             QRect(kSideX, top, kSideW, kBoxH), false);
    // 保存 stands beside 新密码 and 确认密码
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"),
                                  QRect(kSideX, top + kBoxH + kBoxGap, kSideW, 2 * kBoxH + kBoxGap), true);
    // The keyboard gets a function instead of a fixed box, so a later change of KeypadTarget
    // reaches it.
    touch::MakePasswordKeyboard(
        this, touch::CentredPasswordKeyboard(kW, y + 12, 62, 54, 6), [this] { return KeypadTarget; }, this);
    exitButton = memberui::Action(this, QStringLiteral("exitButton"), S("退出"), QRect(230, kH + 20, 250, 60), false);
    connect(defaultPasswordButton, &QPushButton::clicked, this, [this] { Guard([this] { defaultPasswordClicked(); }, this); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Guard([this] { saveClicked(); }, this); });
    exitButton->hide();  // below the visible area: Esc and the close picture close the window
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    for (QLineEdit *e : {oldPasswordEdit, newPasswordEdit, confirmPasswordEdit})
        touch::HookEdit(
            e,
            [this](QChar c) {
                // Enter saves and is reported as a key not to keep; other characters are left to
                // users::PasswordKey.
                if (c == QLatin1Char('\r')) {
                    Guard([this] { saveClicked(); }, this);
                    return false;
                }
                return users::PasswordKey(c);
            },
            [this, e] {
                touch::AlphanumericInput(e);
                userNameLabel->setText(Session().UserName);
                KeypadTarget = e;
            });
    // Gives the keyboard a box to type into before any box has had the focus.
    KeypadTarget = oldPasswordEdit;
}

// KeypadTarget is set here directly as well, so it matches the focused box without relying on the
// edit hook.
void Tszpassword::FormShow() {
    userNameLabel->setText(Session().UserName);
    for (QLineEdit *e : {oldPasswordEdit, newPasswordEdit, confirmPasswordEdit}) e->clear();
    oldPasswordEdit->setFocus();
    KeypadTarget = oldPasswordEdit;
}

// Fills the old password only; saveClicked refuses a default password as the new one.
void Tszpassword::defaultPasswordClicked() { oldPasswordEdit->setText(QString::fromLatin1(kDefaultPassword)); }

void Tszpassword::saveClicked() {
    // The trimmed texts are both checked and passed on, so a box of blanks counts as empty and
    // outer blanks do not become part of the password.
    const QString oldPw = oldPasswordEdit->text().trimmed(), newPw = newPasswordEdit->text().trimmed(), again = confirmPasswordEdit->text().trimmed();
    if (oldPw.isEmpty()) {
        Info(this, S("请输入原密码。"));
        oldPasswordEdit->setFocus();
        return;
    }
    if (newPw.isEmpty()) {
        Info(this, S("请输入新密码。"));
        newPasswordEdit->setFocus();
        return;
    }
    if (again.isEmpty()) {
        Info(this, S("请再输入一次新密码确认。"));
        confirmPasswordEdit->setFocus();
        return;
    }
    // The comparison is exact, including case. Only the confirmation is cleared, so the new
    // password need not be typed again.
    if (newPw != again) {
        Info(this, S("您两次输入的新密码不相同，请重新输入。"));
        confirmPasswordEdit->clear();
        confirmPasswordEdit->setFocus();
        return;
    }
    // Comes after the equality check, so both boxes hold the refused password here and both are
    // cleared.
    if (password::IsDefault(newPw)) {
        Info(this, S("新密码不能是系统默认密码，请重新输入。"));
        newPasswordEdit->clear();
        confirmPasswordEdit->clear();
        newPasswordEdit->setFocus();
        return;
    }
    // Compared as text: "0000" matches, "0" does not.
    const QString userNo = Session().UserNo.trimmed();
    const bool admin = userNo == QLatin1String("0000");
    if (admin) Info(this, S("重要提醒！") + AdminReminder());
    try {
        // Any result other than WrongOld goes on to the success message, so other failures have to
        // arrive as exceptions.
        if (passwords::ChangeOwn(dm->conn, Session().SyncMode, userNo, oldPw, newPw) == passwords::Change::WrongOld) {
            // a wrong old password costs the login's growing pause
            password::NoteFailure();
            password::PauseAfterFailure(this);
            Info(this, S("原密码不正确，请重新输入！"));
            oldPasswordEdit->setFocus();
            return;
        }
        password::NoteSuccess();
    } catch (const std::exception &e) {
        // The detail goes to the log and the user sees a general message. Closing means a retry
        // starts from FormShow with empty boxes.
        qWarning("password change failed: %s", e.what());
        Info(this, S("修改失败，请尝试重新操作！"));
        close();
        return;
    }
    Info(this, S("修改成功，请牢记您的新密码！"));
    if (admin) Info(this, S("再次重要提醒！") + AdminReminder());
    close();
}
