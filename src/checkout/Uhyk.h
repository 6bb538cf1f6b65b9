#pragma once
// The member card viewer: the profile of the card on the open order, its
// money movements with the lines of each card payment, its points exchanges,
// and the recharge and points exchange of the card.
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"

class Thyk : public TDiningDialog {
    Q_OBJECT
public:
    Thyk();
    QPushButton *Image2;
    QPushButton *bd1, *bd2, *bd3;  // navigation
    QStackedWidget *Pages;
    // profile page "基本资料"
    QLabel *RzLabelKh, *RzLabelName, *RzLabelCw, *RzLabelPhone, *RzLabelJe, *RzLabelJf, *RzLabelLevel, *RzLabelRate,
        *RzLabelBirthday, *RzLabelSex, *RzLabelOpened, *RzLabelExpires;
    QPushButton *FlatButton1;  // "充值"
    QPushButton *FlatButton2;  // "兑换"
    // movements page "消费充值纪录"
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QPushButton *FlatButton3;  // "搜索"
    QTableWidget *DBGridEh1;   // movements
    QTableWidget *DBGridEh2;   // lines of a card payment
    // exchanges page "积分兑换纪录"
    QDateEdit *DateTimePicker3, *DateTimePicker4;
    QPushButton *FlatButton4;  // "搜索"
    QTableWidget *DBGridEh3;
    QPushButton *FlatButton18;  // "确定"

    TADOQuery Movements, Lines, Exchanges;  // the grids' rows

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void FlatButton1Click();
    void FlatButton2Click();
    void FlatButton3Click();
    void FlatButton4Click();
    void DBGridEh1CellClick(int row);
    void bdClick(int page);
    void FlatButton18Click();

private:
    void ShowProfile();
};

inline constexpr LazyWindow<Thyk> hyk{};

// Shows the viewer modally for the card on the open order.
void ShowMemberViewer();
