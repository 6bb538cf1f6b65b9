#pragma once
// The points exchange: find a card, take points for a gift and note the gift.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class Tszjfdh : public TMemberDialog {
    Q_OBJECT
public:
    Tszjfdh();
    QPushButton *Image2;
    QLabel *RzLabel6;           // card handed over by the opener, hidden
    QLineEdit *RzEdit4;         // card number
    QPushButton *FlatButton1;   // "查询"
    QLabel *RzLabel4, *RzLabel5, *RzLabel13, *RzLabel9;  // number, name, address form, points
    QLineEdit *RzEdit1;         // points to exchange
    QPlainTextEdit *RzMemo1;    // gift note
    QPushButton *FlatButton2;   // "确定"

    static QString Placeholder();  // "请输入积分兑换商品备注"
    // The note as typed; empty while the placeholder shows.
    QString Note() const;

    void FormShow() override;
    bool RzEdit4KeyPress(QChar key);
    bool RzEdit1KeyPress(QChar key);
    void RzMemo1Enter();
    void RzMemo1Exit();
    void FlatButton2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowPlaceholder();
    void ClearCard();
};

inline constexpr LazyWindow<Tszjfdh> szjfdh{};

// Opens the exchange over the grey layer, with `card` looked up when given
// (the window then closes after a successful exchange).
void ShowPointsExchange(const QString &card);

// Fills the member windows' hooks of the till: the recharge and the points
// exchange of a card.
void ConnectMemberAdminWindows();
