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
}  // namespace

TNewPassword::TNewPassword(const QString &userNo, const QString &userName, QWidget *parent)
    : TForm(parent, QStringLiteral("newPassword")), m_userNo(userNo) {
    setWindowTitle(S("设置新密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDesignSize(488, 660);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#newPassword{background:%1;}").arg(QLatin1String(touch::kPage)));

    headingLabel = touch::Label(this, QStringLiteral("headingLabel"), S("设置新密码"), QRect(0, 0, 488, 64),
                                QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE
                                               ";font-size:24px;font-weight:700;}"));
    headingLabel->setAlignment(Qt::AlignCenter);
    noteLabel = touch::Label(this, QStringLiteral("noteLabel"),
                             userName.trimmed() + S("，您的密码是系统默认密码，\n请先设置新密码再使用本系统。"),
                             QRect(40, 72, 408, 60), QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    touch::Label(this, QStringLiteral("newCaption"), S("新密码："), QRect(40, 140, 110, 52),
                 QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    touch::Label(this, QStringLiteral("confirmCaption"), S("确认密码："), QRect(40, 204, 110, 52),
                 QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    newEdit = touch::Make<QLineEdit>(this, QStringLiteral("newEdit"), QRect(150, 140, 298, 52));
    confirmEdit = touch::Make<QLineEdit>(this, QStringLiteral("confirmEdit"), QRect(150, 204, 298, 52));
    for (QLineEdit *e : {newEdit, confirmEdit}) {
        e->setMaxLength(20);
        e->setStyleSheet(touch::EditStyle());
        touch::MakePasswordEdit(e);
        touch::HookEdit(
            e, [this](QChar k) { return touch::CodeKeyPasses(k, touch::CodeKind::Password, [this] { saveButtonClick(); }); },
            [this, e] {
                touch::AlphanumericInput(e);
                KeypadTarget = e;
            });
    }

    // 1 2 3 / 4 5 6 / 7 8 9 / 0 退格
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("digit%1Button").arg(d); }, touch::KeyStyle(),
                                                [this](QPushButton *b) { touch::InjectKey(KeypadTarget, b->text().at(0)); });
    keys << touch::Key{QStringLiteral("digit0Button"), QStringLiteral("0"), 0, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *b) { touch::InjectKey(KeypadTarget, b->text().at(0)); }}
         << touch::Key{QStringLiteral("backspaceButton"), S("退格"), 1, 3, 2, 1, touch::WarnStyle(),
                       [this](QPushButton *) { touch::Backspace(KeypadTarget); }};
    touch::MakeKeypad(this, {40, 276, 128, 58, 12, 8}, keys, this);

    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    cancelButton->setGeometry(40, 570, 196, 64);
    saveButton = touch::MakeButton(this, QStringLiteral("saveButton"), S("确定"), touch::PrimaryStyle());
    saveButton->setGeometry(252, 570, 196, 64);
    OnClick(saveButton, this, [this] { saveButtonClick(); });
    OnClick(cancelButton, this, [this] { cancelButtonClick(); });
    KeypadTarget = newEdit;
}

void TNewPassword::FormShow() {
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    newEdit->clear();
    confirmEdit->clear();
    newEdit->setFocus();
    KeypadTarget = newEdit;
    Saved = false;
}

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
    if (password::IsDefault(a)) {
        newEdit->clear();
        confirmEdit->clear();
        return refuse(S("新密码不能是系统默认密码，请重新输入。"), newEdit);
    }
    if (!password::SetUserPassword(dm->conn, m_userNo, a)) return refuse(S("修改失败，请尝试重新操作！"), newEdit);
    Saved = true;
    InfoBox(S("修改成功，请牢记您的新密码！"), this);
    accept();
}

void TNewPassword::cancelButtonClick() {
    Saved = false;
    reject();
}
