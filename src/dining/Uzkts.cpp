/*
 * Asks for the number of guests of the table in Session().CurrentTable. Digits come from the
 * keyboard or the on-screen keypad into one field, and confirming hands them to tables::SetGuests.
 * The close image instead releases the table's lock and clears the table from the session.
 * ShowGuestsDialog sets the prompt and the button caption for each use, so it is the way to open
 * the window.
 */
#include "dining/Uzkts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzkts)

Tzkts::Tzkts() : TDiningDialog(nullptr, QStringLiteral("zkts"), QStringLiteral("开台"), 460, 560) {
    // Together with FormKeyDown this keeps Esc from closing the window, which would bypass
    // Image2Click and leave the table locked.
    closeOnEsc = false;
    Image2 = dining::TitleBar(this, 460, QStringLiteral("开台"), QStringLiteral("Image2"));
    OnClick(Image2, this, [this] { Image2Click(); });
    RzLabel20 = dining::Label(this, QStringLiteral("RzLabel20"), QString(), QRect(20, 64, 420, 40),
                              QStringLiteral("font-size:24px;font-weight:700;color:" TOUCH_PRIMARY ";"));
    RzLabel20->setAlignment(Qt::AlignCenter);
    RzLabel1 = dining::Label(this, QStringLiteral("RzLabel1"), QStringLiteral("请输入开台人数："), QRect(30, 112, 400, 30),
                             QStringLiteral("font-size:18px;color:" TOUCH_TEXT ";"));
    RzEdit1 = dining::FigureEdit(this, QStringLiteral("RzEdit1"), QRect(30, 146, 400, 60));
    RzEdit1->setMaxLength(2);
    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    Keys = dining::Keypad(this, 30, 222, 128, 56, 8, QStringLiteral("00"));
    for (QPushButton *b : Keys) {
        OnClick(b, this, [this, b] { BNum1Click(b); });
    }
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("开台并点菜"), touch::PrimaryStyle());
    FlatButton1->setGeometry(30, 482, 400, 62);
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
}

void Tzkts::FormShow() {
    RzEdit1->clear();
    RzEdit1->setFocus();
    RzLabel20->setText(QStringLiteral("开台 台号：") + Session().CurrentTable);
}

// Returning true reports Esc as handled.
bool Tzkts::FormKeyDown(QKeyEvent *e) { return e->key() == Qt::Key_Escape; }

bool Tzkts::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// Keys are told apart by object name, because "退格" and "00" cannot be sent as one character. "00"
// goes in as two single zeros under the field's limit of two digits: after "1" only the first has
// room, which gives "10".
void Tzkts::BNum1Click(QPushButton *key) {
    const QString name = key->objectName();
    if (name == QLatin1String("BNumt")) {
        touch::Backspace(RzEdit1);
    } else if (name == QLatin1String("BNumd")) {
        touch::InjectKey(RzEdit1, QLatin1Char('0'));
        touch::InjectKey(RzEdit1, QLatin1Char('0'));
    } else {
        touch::InjectKey(RzEdit1, key->text().at(0));
    }
}

// Without a table or a number the window stays open. Confirming keeps both the lock and the
// session's table.
void Tzkts::FlatButton1Click() {
    if (Session().CurrentTable.isEmpty()) {
        dining::Info(QStringLiteral("没有台号，请重新选择。"));
        return;
    }
    if (RzEdit1->text().trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请先输入餐台人数。"), QStringLiteral("餐台人数"), QStringLiteral("好的"), 0);
        return;
    }
    tables::SetGuests(Session().CurrentTable, RzEdit1->text().trimmed());
    close();
}

// The lock must be released before the session is cleared, because ReleaseLock needs the table's
// number.
void Tzkts::Image2Click() {
    tables::ReleaseLock(Session().CurrentTable);
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    close();
}

// The texts are set before ShowModal because it returns only after the window has closed. FormShow
// leaves them alone, so both must be given each time or those of the last use would remain.
void ShowGuestsDialog(const QString &prompt, const QString &confirmCaption) {
    background->show();
    zkts->RzLabel1->setText(prompt);
    zkts->FlatButton1->setText(confirmCaption);
    zkts->ShowModal();
}
