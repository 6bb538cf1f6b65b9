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

// "中餐台号账单查询": the table bill.
class Tzktzd : public TDiningDialog {
    Q_OBJECT
public:
    Tzktzd();

    // The shown gd row: its held time (as read back) and the till that parked it.
    QString HeldTime;
    QString HeldTill;
    QDateTime HeldAt;

    QLabel *title;             // "餐台：" + table + " 的账单详情"
    QPushButton *closeButton;  // close image
    QTableView *lineGrid;      // the lines of the held bill
    QLabel *currentLineSx;     // sx of the grid's current row (hidden)
    QGroupBox *tableInfoBox;   // "餐台信息"
    QLabel *total, *tableName, *guests, *quantity, *memberState;
    QLabel *unsentNote;        // dishes the kitchen has not got yet (sent with 加菜 › 送厨)
    QGroupBox *checkoutBox;         // "结账"
    QPushButton *preBillButton;     // "打印暂结单"
    QPushButton *checkoutButton;    // "结账"
    QGroupBox *orderingBox;         // "点菜"
    QPushButton *orderSlipButton;   // "打印点菜单"
    QPushButton *addDishesButton;   // "加菜"
    QPushButton *guestsButton;      // "改人数"
    QPushButton *discountButton;    // "改折扣"
    QPushButton *moveButton;        // "转台"
    QPushButton *returnDishButton;  // "退菜"
    QPushButton *calculatorButton;  // "计算器"

    void ShowTableBill();
    // Takes the shown bill into this till's open order. False when it could
    // not (failure, or another till took it): the caller stops.
    bool ResumeTableBill();

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;  // Esc does nothing here
    void closeClicked();
    void checkoutClicked();
    void preBillClicked();
    void orderSlipClicked();
    void guestsClicked();
    void discountClicked();
    void returnDishClicked();
    void calculatorClicked();
    void addDishesClicked();
    void moveClicked();
    void lineGridCellClicked(int column);

private:
    bool TableGuard();
    void Repark(const QString &table);
    void LeaveFreed(const QString &table);
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildLineGrid();
    void buildTableInfo();
    void buildCheckoutBox();
    void buildOrderingBox();
    void buildActionBar();
};

inline constexpr LazyWindow<Tzktzd> zktzd{};

// Shows the table bill of Session().CurrentTable over the grey layer.
void ShowTableBillWindow();

// The calculator of the program folder ("soft/calc.exe"): started unless the
// one started before still runs; false with the message shown otherwise.
bool StartCalculator(QWidget *owner);
