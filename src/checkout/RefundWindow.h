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

// 退餐 (退单 / 反结账): the refund window.
class Ttc : public TDiningDialog {
    Q_OBJECT
public:
    Ttc();

    QTableView *billGrid;       // bills (dm->refundBills)
    QLabel *chosenBillNumber;          // selected bill number (hidden)
    QLabel *cashierCaption;           // "收银："
    QComboBox *cashierFilter;      // cashier filter
    QPushButton *whyNoBillButton;    // "为什么看不到我想退账的账单？"
    QTableView *lineGrid;       // lines (dm->refundBillLines)
    QLabel *quantityCaption;            // "修改…的退单数量："
    QLineEdit *refundQuantityEdit;        // refund quantity of the current line
    QLabel *unitLabel;          // its unit
    QLabel *totalCaption;            // "总退单金额："
    QLabel *refundTotal;            // the total
    QWidget *singlePaymentPanel;           // one-payment layout
    QLabel *singleMethodCaption;            // "使用：" + method + "退款"
    QLineEdit *singleRefundEdit;
    QCheckBox *cashRefundCheck;      // "使用现金退款"
    QWidget *twoPaymentsPanel;           // two-payment layout
    QLabel *firstMethodCaption, *firstPaidLabel, *secondMethodCaption, *secondPaidLabel;
    QLineEdit *firstRefundEdit, *secondRefundEdit;
    QCheckBox *cashRestCheck;      // "使用现金退余款"
    QComboBox *refundMethods;      // refund methods (hidden)
    QPushButton *confirmRefundButton;    // "确认退单"
    QPushButton *closeButton;    // "关闭"
    QWidget *reversePanel;           // reverse-checkout panel
    QPushButton *reverseCheckoutButton;    // "反结账"
    QPushButton *closeIcon;

    void FormShow() override;
    void FormClose() override;
    void billGridClicked();
    void lineGridClicked();
    void refundQuantityExit();
    bool refundQuantityKeyPress(QChar key);
    bool refundAmountKeyPress(QLineEdit *box, QChar key);
    void cashierFilterChanged();
    void whyNoBillClicked();
    void confirmRefundClicked();
    void reverseCheckoutClicked();

    // The bill clicked in this opening (empty before the first click).
    const refund::BillStamp &Chosen() const { return m_stamp; }

private:
    void buildBillList();
    void buildLineEditor();     // the lines, the quantity to give back and the total
    void buildPaymentPanels();  // one payment or two
    void buildButtons();
    void buildReversePanel();
    QString CurrentBill() const;
    bool ChosenIsCurrent() const;
    void ShowTotal();
    void ReloadLines();
    void ShowCurrentLine();
    void OpenBills();
    refund::MoneyInput Money();
    void Info(const QString &text);
    void AfterCommit(const QStringList &warnings);
    void FollowLastBill(const QString &dh);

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
