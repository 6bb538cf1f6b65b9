#pragma once
// The table bill: the held bill of the current table and everything that can
// happen to it before it is settled (checkout, more dishes, pre-bill, table
// slip, guests, discount, returns, a move to another table, a calculator).
// Operations on the lines resume the bill into this till's open order, let
// the order core change it and park it again.
#include <QDateTime>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

class Tzktzd : public TDiningDialog {
    Q_OBJECT
public:
    Tzktzd();

    // The shown gd row: its held time (as read back) and the till that parked it.
    QString HeldTime;
    QString HeldTill;
    QDateTime HeldAt;

    QLabel *RzLabel20;         // "餐台：" + table + " 的账单详情"
    QPushButton *Image2;       // close image
    QTableView *DBGridEh1;     // lines (dm->tableBillLines)
    QLabel *RzDBLabel1;        // sx of the grid's current row (hidden)
    QGroupBox *GroupBox1;      // "餐台信息"
    QLabel *RzLabel1, *RzLabel3, *RzLabel2, *RzLabel4, *RzLabel5;
    QGroupBox *GroupBox2;      // "结账"
    QPushButton *FlatButton2;  // "打印暂结单"
    QPushButton *FlatButton1;  // "结账"
    QGroupBox *GroupBox3;      // "点菜"
    QPushButton *FlatButton3;  // "打印点菜单"
    QPushButton *FlatButton8;  // "加菜"
    QPushButton *FlatButton4;  // "改人数"
    QPushButton *FlatButton5;  // "改折扣"
    QPushButton *FlatButton9;  // "转台"
    QPushButton *FlatButton6;  // "退菜"
    QPushButton *FlatButton7;  // "计算器"

    void ShowTableBill();
    // Takes the shown bill into this till's open order. False when it could
    // not (failure, or another till took it): the caller stops.
    bool ResumeTableBill();

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;  // Esc does nothing here
    void Image2Click();
    void FlatButton1Click();
    void FlatButton2Click();
    void FlatButton3Click();
    void FlatButton4Click();
    void FlatButton5Click();
    void FlatButton6Click();
    void FlatButton7Click();
    void FlatButton8Click();
    void FlatButton9Click();
    void DBGridEh1CellClick(int column);

private:
    bool TableGuard();
    void Repark(const QString &table);
    void LeaveFreed(const QString &table);
};

inline constexpr LazyWindow<Tzktzd> zktzd{};

// Shows the table bill of Session().CurrentTable over the grey layer.
void ShowTableBillWindow();

// The calculator of the program folder ("soft/calc.exe"): started unless the
// one started before still runs; false with the message shown otherwise.
bool StartCalculator(QWidget *owner);
