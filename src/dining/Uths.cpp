/*
 * Asks for a table or tag number on a keypad and stores it in the session's CurrentTable. There is
 * no confirm button: the form accepts as soon as the text reaches the configured number of digits.
 * Keypad presses are fed into the edit as keystrokes, so typed and touched digits both end up in
 * RzEdit1Change. The cancel button also accepts, but with an empty table number, and only in the
 * running-number mode.
 */
#include "dining/Uths.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tths)

namespace {
QString SetallText(const char *column) {
    return ReadSettingsRow(dm->conn, {QLatin1String(column)}).Text(QLatin1String(column));
}
}  // namespace

Tths::Tths() : TForm(nullptr, QStringLiteral("ths")) {
    setWindowTitle(QStringLiteral("输入台号"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    SetDesignSize(420, 560);
    setStyleSheet(QStringLiteral("Tths{background:" TOUCH_WHITE ";border:2px solid %1;}").arg(QLatin1String(touch::kBlue)));

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 420, 56);
    RzPanel1->setAttribute(Qt::WA_StyledBackground);
    RzPanel1->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    RzLabel2 = new QLabel(QStringLiteral("输入 台/牌号"), RzPanel1);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(0, 0, 420, 56);
    RzLabel2->setAlignment(Qt::AlignCenter);
    RzLabel2->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));

    RzLabel1 = new QLabel(this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(20, 66, 380, 36);
    RzLabel1->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:20px;"));
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(20, 106, 380, 64);
    RzEdit1->setAlignment(Qt::AlignCenter);
    RzEdit1->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:36px;font-weight:700;letter-spacing:8px;}"));
    touch::AlphanumericInput(RzEdit1);
    touch::HookEdit(RzEdit1, [](QChar c) { return NumberKey(c); }, nullptr);
    GuardedConnect(RzEdit1, &QLineEdit::textChanged, this, [this] { RzEdit1Change(); });

    // 1 2 3 / 4 5 6 / 7 8 9 / 00 0 退格
    const auto press = [this](QPushButton *b) { BNumClick(b->text()); };
    // Each key passes its own caption to BNumClick, so the text on a key is also its command;
    // changing 退格 here means changing the comparison there.
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("BNum%1").arg(d); }, touch::KeyStyle(), press);
    keys << touch::Key{QStringLiteral("BNumd"), QStringLiteral("00"), 0, 3, 1, 1, touch::KeyStyle(), press}
         << touch::Key{QStringLiteral("BNum0"), QStringLiteral("0"), 1, 3, 1, 1, touch::KeyStyle(), press}
         << touch::Key{QStringLiteral("BNumt"), QStringLiteral("退格"), 2, 3, 1, 1, touch::WarnStyle(), press};
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {20, 184, 124, 68, 4, 6}, keys, this);
    // The buttons are picked out by the order of the key list: indexes 0 to 8 are digits 1 to 9,
    // then come 00, 0 and 退格. Inserting a key earlier in the list shifts all of these.
    for (int d = 1; d <= 9; ++d) BNum[d] = made[d - 1];
    BNumd = made[9];
    BNum[0] = made[10];
    BNumt = made[11];
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("取消台号"), touch::SecondaryStyle());
    FlatButton1->setGeometry(20, 482, 380, 60);
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
}

bool Tths::NumberKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// A setting of exactly 2 asks for two digits; any other value, including an empty one, gives
// three. The same count limits the edit's length and triggers completion.
void Tths::FormShow() {
    RzEdit1->clear();
    RzEdit1->setFocus();
    DigitCount = SetallText("thmss") == QLatin1String("2") ? 2 : 3;
    RzEdit1->setMaxLength(DigitCount);
    RzLabel1->setText(QStringLiteral("请输入%1位数字台/牌号：").arg(DigitCount));
}

void Tths::FormClose() {
    if (background.Existing()) background->close();
}

void Tths::RzEdit1Change() {
    // The DigitCount <= 0 test keeps an empty edit from counting as complete while no length is
    // set. With three digits, 01 waits and 012 is stored and accepted.
    if (RzEdit1->text().size() != DigitCount || DigitCount <= 0) return;
    Session().CurrentTable = RzEdit1->text().trimmed();
    accept();
}

void Tths::BNumClick(const QString &caption) {
    if (caption == QStringLiteral("退格")) {
        touch::Backspace(RzEdit1);
        return;
    }
    // The 00 key sends two separate zeros. With three digits required and 12 already entered, the
    // first zero completes 120 and closes the form, so the second must not be sent.
    for (const QChar c : caption) {
        if (isHidden()) return;  // the number was complete
        touch::InjectKey(RzEdit1, c);
    }
}

// Going without a number is allowed only when thms is the running-number mode. In other modes a
// message appears and the form stays open with CurrentTable unchanged.
void Tths::FlatButton1Click() {
    if (SetallText("thms") != QStringLiteral("自动流水号模式")) {
        MessageBox(this, QStringLiteral("您使用的是台/牌号模式，必须输入台/牌号。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    Session().CurrentTable.clear();
    accept();
}
