/*
 * Asks for the number of guests of the session's current table and stores it. Digits come from the
 * keyboard or the on-screen keypad into one edit, and confirmClicked passes the text to
 * tables::SetGuests. The two ways out differ: confirming keeps the table in the session, while the
 * close button releases its lock and clears the table and its bill number. Session().CurrentTable
 * must therefore be set before the dialog is shown.
 */
#include "dining/GuestsDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzkts)

Tzkts::Tzkts() : TDiningDialog(nullptr, QStringLiteral("zkts"), QStringLiteral("开台"), 460, 560) {
    // Works together with FormKeyDown: Esc must not leave the window, because that would skip the
    // release of the table lock in closeClicked.
    closeOnEsc = false;
    closeButton = dining::TitleBar(this, 460, QStringLiteral("开台"), QStringLiteral("closeButton"));
    OnClick(closeButton, this, [this] { closeClicked(); });
    tableTitle = dining::Label(this, QStringLiteral("tableTitle"), QString(), QRect(20, 64, 420, 40),
                              QStringLiteral("font-size:24px;font-weight:700;color:" TOUCH_PRIMARY ";"));
    tableTitle->setAlignment(Qt::AlignCenter);
    prompt = dining::Label(this, QStringLiteral("prompt"), QStringLiteral("请输入开台人数："), QRect(30, 112, 400, 30),
                             QStringLiteral("font-size:18px;color:" TOUCH_TEXT ";"));
    guestsEdit = dining::FigureEdit(this, QStringLiteral("guestsEdit"), QRect(30, 146, 400, 60));
    // Two digits put the upper limit at 99 guests.
    guestsEdit->setMaxLength(2);
    HookKeys(guestsEdit, [this](QChar k) { return guestsKeyPress(k); }, touch::Holds::Digits);
    Keys = dining::Keypad(this, 30, 222, 128, 56, 8, QStringLiteral("00"));
    for (QPushButton *b : Keys) {
        OnClick(b, this, [this, b] { keyClicked(b); });
    }
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), QStringLiteral("开台并点菜"), touch::PrimaryStyle());
    confirmButton->setGeometry(30, 482, 400, 62);
    OnClick(confirmButton, this, [this] { confirmClicked(); });
}

void Tzkts::FormShow() {
    guestsEdit->clear();
    guestsEdit->setFocus();
    tableTitle->setText(QStringLiteral("开台 台号：") + Session().CurrentTable);
}

bool Tzkts::FormKeyDown(QKeyEvent *e) { return e->key() == Qt::Key_Escape; }

// Lets only backspace and the digits 0 to 9 into the edit; Enter confirms and is not inserted.
bool Tzkts::guestsKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        confirmClicked();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// Keys are told apart by object name, not caption. The last branch injects only the first
// character of the caption, which would turn "00" into a single zero, so that key has its own
// branch with two injections.
void Tzkts::keyClicked(QPushButton *key) {
    const QString name = key->objectName();
    if (name == QLatin1String("BNumt")) {
        touch::Backspace(guestsEdit);
    } else if (name == QLatin1String("BNumd")) {
        touch::InjectKey(guestsEdit, QLatin1Char('0'));
        touch::InjectKey(guestsEdit, QLatin1Char('0'));
    } else {
        touch::InjectKey(guestsEdit, key->text().at(0));
    }
}

// A missing table or an empty count leaves the dialog open and stores nothing.
void Tzkts::confirmClicked() {
    if (Session().CurrentTable.isEmpty()) {
        dining::Info(QStringLiteral("没有台号，请重新选择。"));
        return;
    }
    if (guestsEdit->text().trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请先输入餐台人数。"), QStringLiteral("餐台人数"), QStringLiteral("好的"), 0);
        return;
    }
    // The count is passed on as text, exactly as entered apart from outer spaces.
    tables::SetGuests(Session().CurrentTable, guestsEdit->text().trimmed());
    close();
}

// The lock is released first because the call needs the table name that the next line clears.
void Tzkts::closeClicked() {
    tables::ReleaseLock(Session().CurrentTable);
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    close();
}

// Both texts must be set on every call: one window serves opening a table and changing its guests,
// and FormShow does not reset them.
void ShowGuestsDialog(const QString &prompt, const QString &confirmCaption) {
    background->show();
    zkts->prompt->setText(prompt);
    zkts->confirmButton->setText(confirmCaption);
    zkts->ShowModal();
}
