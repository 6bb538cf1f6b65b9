#pragma once
// The refund window "退餐": a settled bill is chosen from the list, its lines
// are ticked with the quantities to give back and the money goes back by the
// bill's payment methods or in cash ("确认退单"); in reverse-checkout mode the
// panel with "反结账" lies over the refund controls and reopens the bill as
// this till's open order. The rules and writes are in checkout/RefundStore.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "checkout/RefundStore.h"
#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class TDataSetModel;

class Ttc : public TDiningDialog {
    Q_OBJECT
public:
    Ttc();

    QTableView *DBGridEh1;       // bills (dm->refundBills)
    QLabel *RzDBLabel2;          // selected bill number (hidden)
    QLabel *RzLabel21;           // "收银："
    QComboBox *RzComboBox2;      // cashier filter
    QPushButton *FlatButton4;    // "为什么看不到我想退账的账单？"
    QTableView *DBGridEh2;       // lines (dm->refundBillLines)
    QLabel *RzLabel3;            // "修改…的退单数量："
    QLineEdit *RzDBEdit1;        // refund quantity of the current line
    QLabel *RzDBLabel1;          // its unit
    QLabel *RzLabel5;            // "总退单金额："
    QLabel *RzLabel6;            // the total
    QWidget *RzPanel1;           // one-payment layout
    QLabel *RzLabel7;            // "使用：" + method + "退款"
    QLineEdit *RzEdit3;
    QCheckBox *RzCheckBox1;      // "使用现金退款"
    QWidget *RzPanel2;           // two-payment layout
    QLabel *RzLabel8, *RzLabel17, *RzLabel9, *RzLabel18;
    QLineEdit *RzEdit1, *RzEdit2;
    QCheckBox *RzCheckBox2;      // "使用现金退余款"
    QComboBox *RzComboBox1;      // refund methods (hidden)
    QPushButton *FlatButton2;    // "确认退单"
    QPushButton *FlatButton1;    // "关闭"
    QWidget *RzPanel3;           // reverse-checkout panel
    QPushButton *FlatButton3;    // "反结账"
    QPushButton *Image2;

    void FormShow() override;
    void FormClose() override;
    void DBGridEh1CellClick();
    void DBGridEh2CellClick();
    void RzDBEdit1Exit();
    bool RzDBEdit1KeyPress(QChar key);
    bool RzEdit1KeyPress(QLineEdit *box, QChar key);
    void RzComboBox2Change();
    void FlatButton4Click();
    void FlatButton2Click();
    void FlatButton3Click();

    // The bill clicked in this opening (empty before the first click).
    const refund::BillStamp &Chosen() const { return m_stamp; }

private:
    QString CurrentBill() const;
    bool ChosenIsCurrent() const;
    void ShowTotal();
    void ReloadLines();
    void ShowCurrentLine();
    void OpenBills();
    refund::MoneyInput Money();
    void Info(const QString &text);
    void AfterCommit(const QStringList &warnings);
    void ForgetLastBill(const QString &dh);

    refund::BillStamp m_stamp;
    refund::Layout m_layout;
    bool m_loading = false;
    TDataSetModel *m_bills = nullptr;
    TDataSetModel *m_lines = nullptr;
};

inline constexpr LazyWindow<Ttc> tc{};

// Connects "退单" (group 11), "反结账" (group 12) and "账单查询" (group 21) to
// the order dispatcher (once, at start-up).
void ConnectRefundCommands();
