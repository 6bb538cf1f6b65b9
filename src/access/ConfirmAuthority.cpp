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

Tdl2::Tdl2(QWidget *parent) : TForm(parent, QStringLiteral("dl2")) {
    setWindowTitle(QStringLiteral("权限确认"));
    // A caption bar without a close box: the window closes by its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDesignSize(488, 600);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#dl2{background:%1;}").arg(QLatin1String(touch::kPage)));

    heading = new QLabel(QStringLiteral("请输入授权密码"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setGeometry(0, 0, 488, 64);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:24px;font-weight:700;}"));

    userCaption = new QLabel(QStringLiteral("工号："), this);
    userCaption->setObjectName(QStringLiteral("userCaption"));
    userCaption->setGeometry(40, 86, 90, 52);
    passwordCaption = new QLabel(QStringLiteral("密码："), this);
    passwordCaption->setObjectName(QStringLiteral("passwordCaption"));
    passwordCaption->setGeometry(40, 150, 90, 52);
    for (QLabel *l : {userCaption, passwordCaption}) l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    userEdit = new QLineEdit(this);
    userEdit->setObjectName(QStringLiteral("userEdit"));
    userEdit->setGeometry(130, 86, 318, 52);
    userEdit->setMaxLength(4);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(130, 150, 318, 52);
    userEdit->setStyleSheet(touch::EditStyle());
    touch::MakePasswordEdit(passwordEdit);

    // Keypad: 1 2 3 / 4 5 6 / 7 8 9 / 0 00 退格
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("key%1").arg(d); },
                                                touch::KeyStyle(), [this](QPushButton *b) { digitClicked(b); });
    keys << touch::Key{QStringLiteral("key0"), QStringLiteral("0"), 0, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *b) { digitClicked(b); }}
         << touch::Key{QStringLiteral("doubleZeroKey"), QStringLiteral("00"), 1, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *) { doubleZeroClicked(); }}
         << touch::Key{QStringLiteral("backspaceKey"), QStringLiteral("退格"), 2, 3, 1, 1, touch::WarnStyle(),
                       [this](QPushButton *) { backspaceClicked(); }};
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {40, 222, 128, 58, 12, 8}, keys, this);
    QPushButton **members[12] = {&key1, &key2, &key3, &key4,  &key5,  &key6,
                                 &key7, &key8, &key9, &key0, &doubleZeroKey, &backspaceKey};
    for (int i = 0; i < 12; ++i) *members[i] = made[i];

    exitButton = touch::MakeButton(this, QStringLiteral("exitButton"), QStringLiteral("退出"), touch::SecondaryStyle());
    exitButton->setGeometry(40, 506, 196, 64);
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), QStringLiteral("确定"), touch::PrimaryStyle());
    confirmButton->setGeometry(252, 506, 196, 64);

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

void Tdl2::FormShow() {
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
    else if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    userEdit->clear();
    passwordEdit->clear();
    userEdit->setFocus();
    KeypadTarget = userEdit;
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

void Tdl2::digitClicked(QPushButton *button) {
    const QString digit = button->text();
    if (digit.size() == 1) touch::InjectKey(KeypadTarget, digit.at(0));
}

void Tdl2::doubleZeroClicked() {
    touch::InjectKey(KeypadTarget, QLatin1Char('0'));
    touch::InjectKey(KeypadTarget, QLatin1Char('0'));
}

void Tdl2::backspaceClicked() { touch::Backspace(KeypadTarget); }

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
        return;
    case password::Entry::SuperUser:
    case password::Entry::Ok:
        Confirmed = true;
        ConfirmedUserNo = userEdit->text().trimmed();
        accept();
        return;
    case password::Entry::MustChange:
        // A password nobody chose authorises nothing.
        InfoBox(MustChangeText(), this);
        passwordEdit->clear();
        userEdit->setFocus();
        return;
    case password::Entry::NoSuchUser:
    case password::Entry::WrongPassword:
        InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
        userEdit->setFocus();
        return;
    }
}
