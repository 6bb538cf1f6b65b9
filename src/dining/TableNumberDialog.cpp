/*
 * Asks for a table number on a touch keypad and closes by itself once enough digits are in, so
 * there is no confirm key. Showing the dialog takes the digit count from the settings. Typed keys
 * and keypad presses end in the same edit, whose textChanged signal runs numberChanged(), where
 * the session's table is written and the dialog accepted. The cancel button takes another path: it
 * empties the table, and only in the mode that numbers orders automatically.
 */
#include "dining/TableNumberDialog.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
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

    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 420, 56);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    title = new QLabel(QStringLiteral("输入 台/牌号"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(0, 0, 420, 56);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));

    prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setGeometry(20, 66, 380, 36);
    prompt->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:20px;"));
    numberEdit = new QLineEdit(this);
    numberEdit->setObjectName(QStringLiteral("numberEdit"));
    numberEdit->setGeometry(20, 106, 380, 64);
    numberEdit->setAlignment(Qt::AlignCenter);
    numberEdit->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:36px;font-weight:700;letter-spacing:8px;}"));
    touch::AlphanumericInput(numberEdit);
    touch::HookEdit(numberEdit, [](QChar c) { return NumberKey(c); }, nullptr);
    GuardedConnect(numberEdit, &QLineEdit::textChanged, this, [this] { numberChanged(); });

    // 1 2 3 / 4 5 6 / 7 8 9 / 00 0 退格
    const auto press = [this](QPushButton *b) { BNumClick(b->text()); };
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("BNum%1").arg(d); }, touch::KeyStyle(), press);
    keys << touch::Key{QStringLiteral("BNumd"), QStringLiteral("00"), 0, 3, 1, 1, touch::KeyStyle(), press}
         << touch::Key{QStringLiteral("BNum0"), QStringLiteral("0"), 1, 3, 1, 1, touch::KeyStyle(), press}
         << touch::Key{QStringLiteral("BNumt"), QStringLiteral("退格"), 2, 3, 1, 1, touch::WarnStyle(), press};
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {20, 184, 124, 68, 4, 6}, keys, this);
    // The indexes follow the order of keys: 0 to 8 are the digits 1 to 9, then come 00, 0 and 退格
    // as appended above. Reordering keys means changing these indexes too.
    for (int d = 1; d <= 9; ++d) BNum[d] = made[d - 1];
    BNumd = made[9];
    BNum[0] = made[10];
    BNumt = made[11];
    clearNumberButton = touch::MakeButton(this, QStringLiteral("clearNumberButton"), QStringLiteral("取消台号"), touch::SecondaryStyle());
    clearNumberButton->setGeometry(20, 482, 380, 60);
    OnClick(clearNumberButton, this, [this] { clearNumberClicked(); });
}

bool Tths::NumberKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

void Tths::FormShow() {
    numberEdit->clear();
    numberEdit->setFocus();
    // Anything but "2", an empty setting included, means three digits. The same count limits the
    // edit, fills the prompt and triggers numberChanged().
    DigitCount = SetallText("thmss") == QLatin1String("2") ? 2 : 3;
    numberEdit->setMaxLength(DigitCount);
    prompt->setText(QStringLiteral("请输入%1位数字台/牌号：").arg(DigitCount));
}

void Tths::FormClose() {
    if (background.Existing()) background->close();
}

void Tths::numberChanged() {
    // Only the exact length counts, so the clear() in FormShow and a backspace pass without
    // effect. With three digits "01" waits and "012" is stored as text, leading zero kept.
    if (numberEdit->text().size() != DigitCount || DigitCount <= 0) return;
    Session().CurrentTable = numberEdit->text().trimmed();
    accept();
}

void Tths::BNumClick(const QString &caption) {
    // The caption is the input itself: 退格 deletes, any other caption is typed character by
    // character.
    if (caption == QStringLiteral("退格")) {
        touch::Backspace(numberEdit);
        return;
    }
    for (const QChar c : caption) {
        // With two digits and "1" entered, the first 0 of "00" completes "10" and accept() hides
        // the dialog; the second 0 must not reach the closed edit.
        if (isHidden()) return;  // the number was complete
        touch::InjectKey(numberEdit, c);
    }
}

void Tths::clearNumberClicked() {
    // In any other mode an order needs a table number, so the dialog stays open and CurrentTable
    // keeps its value.
    if (SetallText("thms") != QStringLiteral("自动流水号模式")) {
        MessageBox(this, QStringLiteral("您使用的是台/牌号模式，必须输入台/牌号。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    Session().CurrentTable.clear();
    accept();
}
