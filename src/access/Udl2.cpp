/*
 * Asks for a user number and password to confirm a permission, and leaves the till's session as it
 * is. The answer is handed over in Confirmed and ConfirmedUserNo: FormShow resets them,
 * RzButton4Click sets them just before accepting, and RzButton1Click clears them and rejects.
 * Keypad input goes to the edit KeypadTarget points to, the one entered last.
 */
#include "access/Udl2.h"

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

    RzLabel1 = new QLabel(QStringLiteral("请输入授权密码"), this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(0, 0, 488, 64);
    RzLabel1->setAlignment(Qt::AlignCenter);
    RzLabel1->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:24px;font-weight:700;}"));

    RzLabel2 = new QLabel(QStringLiteral("工号："), this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(40, 86, 90, 52);
    RzLabel3 = new QLabel(QStringLiteral("密码："), this);
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3->setGeometry(40, 150, 90, 52);
    for (QLabel *l : {RzLabel2, RzLabel3}) l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(130, 86, 318, 52);
    // Four characters are enough for a reserved super-user number, which has three or four digits.
    RzEdit1->setMaxLength(4);
    RzEdit2 = new QLineEdit(this);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    RzEdit2->setGeometry(130, 150, 318, 52);
    RzEdit1->setStyleSheet(touch::EditStyle());
    touch::MakePasswordEdit(RzEdit2);

    // Keypad: 1 2 3 / 4 5 6 / 7 8 9 / 0 00 退格
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("BitBtn%1").arg(d); },
                                                touch::KeyStyle(), [this](QPushButton *b) { BitBtn1Click(b); });
    // Appended after the digits 1 to 9, so these three get the indexes 9, 10 and 11 in made.
    keys << touch::Key{QStringLiteral("BitBtn10"), QStringLiteral("0"), 0, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *b) { BitBtn1Click(b); }}
         << touch::Key{QStringLiteral("BitBtn11"), QStringLiteral("00"), 1, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *) { BitBtn11Click(); }}
         << touch::Key{QStringLiteral("BitBtn12"), QStringLiteral("退格"), 2, 3, 1, 1, touch::WarnStyle(),
                       [this](QPushButton *) { BitBtn12Click(); }};
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {40, 222, 128, 58, 12, 8}, keys, this);
    // Addresses of the button members, so that one loop can fill them. The order must follow keys:
    // index 9 is the 0 key in BitBtn10, index 10 the 00 key and index 11 backspace.
    QPushButton **members[12] = {&BitBtn1, &BitBtn2, &BitBtn3, &BitBtn4,  &BitBtn5,  &BitBtn6,
                                 &BitBtn7, &BitBtn8, &BitBtn9, &BitBtn10, &BitBtn11, &BitBtn12};
    for (int i = 0; i < 12; ++i) *members[i] = made[i];

    RzButton1 = touch::MakeButton(this, QStringLiteral("RzButton1"), QStringLiteral("退出"), touch::SecondaryStyle());
    RzButton1->setGeometry(40, 506, 196, 64);
    RzButton4 = touch::MakeButton(this, QStringLiteral("RzButton4"), QStringLiteral("确定"), touch::PrimaryStyle());
    RzButton4->setGeometry(252, 506, 196, 64);

    // The filter's answer defaults to true, so the key stays unless RzEdit1KeyPress says
    // otherwise.
    touch::HookEdit(
        RzEdit1, [this](QChar k) { bool keep = true; Guard([&] { keep = RzEdit1KeyPress(k); }, this); return keep; },
        [this] { RzEdit1Enter(RzEdit1); });
    touch::HookEdit(
        RzEdit2, [this](QChar k) { bool keep = true; Guard([&] { keep = RzEdit2KeyPress(k); }, this); return keep; },
        [this] { RzEdit1Enter(RzEdit2); });
    OnClick(RzButton4, this, [this] { RzButton4Click(); });
    OnClick(RzButton1, this, [this] { RzButton1Click(); });
    KeypadTarget = RzEdit1;
}

void Tdl2::FormShow() {
    // Prefers the middle of the visible main window, otherwise that of the screen. For a 488 by
    // 600 window rect().center() is (243, 299), which is taken off the wanted centre to get the
    // top-left corner.
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
    else if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    RzEdit1->clear();
    RzEdit2->clear();
    RzEdit1->setFocus();
    KeypadTarget = RzEdit1;
    // The same window object can be shown again, so an earlier confirmation must be wiped here or
    // it would count for this showing too.
    Confirmed = false;
    ConfirmedUserNo.clear();
}

// Matches F4 with Alt held, whatever other modifiers are down.
bool Tdl2::FormKeyDown(QKeyEvent *e) {
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

void Tdl2::RzEdit1Enter(QLineEdit *entered) {
    touch::AlphanumericInput(RzEdit1);
    touch::AlphanumericInput(RzEdit2);
    // The keypad buttons carry no target of their own, so this pointer decides which edit receives
    // their keys.
    KeypadTarget = entered;
}

// Hands the filter the same action as the confirm button, as RzEdit2KeyPress does for the
// password.
bool Tdl2::RzEdit1KeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::UserNumber, [this] { RzButton4Click(); });
}

bool Tdl2::RzEdit2KeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { RzButton4Click(); });
}

void Tdl2::BitBtn1Click(QPushButton *button) {
    // The caption itself is the value here, so changing a digit key's text would change what it
    // types. The test for one character also keeps at(0) in range.
    const QString digit = button->text();
    if (digit.size() == 1) touch::InjectKey(KeypadTarget, digit.at(0));
}

// Sends two single keys, because BitBtn1Click accepts one-character captions only. With 123 in the
// number box, its limit of four leaves room for just one of the zeros.
void Tdl2::BitBtn11Click() {
    touch::InjectKey(KeypadTarget, QLatin1Char('0'));
    touch::InjectKey(KeypadTarget, QLatin1Char('0'));
}

void Tdl2::BitBtn12Click() { touch::Backspace(KeypadTarget); }

// Clears the result before closing, so a caller that looks only at Confirmed also sees the
// refusal.
void Tdl2::RzButton1Click() {
    Confirmed = false;
    ConfirmedUserNo.clear();
    reject();
}

void Tdl2::RzButton4Click() {
    switch (password::CheckEntry(this, RzEdit1, RzEdit2)) {
    case password::Entry::Missing:
        return;
    // A super-user and an ordinary user confirm alike. No role is looked at in this method;
    // ConfirmedUserNo tells the caller who it was.
    case password::Entry::SuperUser:
    case password::Entry::Ok:
        Confirmed = true;
        ConfirmedUserNo = RzEdit1->text().trimmed();
        // Comes after both fields are set, so they are ready when the caller regains control.
        accept();
        return;
    // Both cases share one message, so the answer does not tell whether the number or the password
    // was wrong. The window stays open for another try.
    case password::Entry::NoSuchUser:
    case password::Entry::WrongPassword:
        InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
        RzEdit1->setFocus();
        return;
    }
}
