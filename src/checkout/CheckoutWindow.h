#pragma once
#include <QVector>
// The checkout window: the amount due, one or two payment methods with their
// amounts typed on a keypad, the change, rounding, the whole-order actions and
// the confirmation that settles the open order into a bill.
#include <QString>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "order/SettleOrder.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace checkout {
class Confirmation;
}

// 结账: the checkout window.
class Tjz : public TForm {
    Q_OBJECT
    friend class checkout::Confirmation;  // the steps of confirmClicked (CheckoutSteps.h)

public:
    Tjz();

    // ---- checkout state read by the settlement, the receipt and the takeaway form ----
    QString PayMethod1;
    QString PayMethod2;
    QString SaleKind = QStringLiteral("堂食");
    double ReductionAmount = 0;
    bool AmountPrefilled = false;

    // ---- controls ----
    QWidget *titleBar;      // header
    QLabel *titleLabel;       // caption "结账"
    QPushButton *closeIcon;    // header close icon
    QLabel *tableNumberLabel;       // "台/牌号：" + number
    QTextEdit *billPreview;   // preview of the bill
    QLabel *dueCaption, *changeCaption;  // captions "总额", "找零"
    QLabel *dueAmount;       // amount due
    QLabel *changeAmount;       // change
    QPushButton *roundingButton;  // "抹零"
    QPushButton *zf[10];    // zf1..zf9
    QPushButton *previousMethodsButton, *nextMethodsButton;  // "上页", "下页"
    QLabel *zfym;           // method page (hidden)
    QLabel *keypadTargetName;       // keypad target edit name (hidden)
    QWidget *singleMethodPanel;     // one method
    QLabel *singleMethodCaption;
    QLineEdit *singleAmountEdit;
    QWidget *twoMethodsPanel;     // two methods
    QLabel *firstMethodCaption, *secondMethodCaption;
    QLineEdit *firstAmountEdit, *secondAmountEdit;
    QPushButton *bjz[19];   // bjz1..bjz18
    QPushButton *bgn[6];    // bgn1..bgn5
    QCheckBox *noReceiptCheck, *noDrawerCheck;

    // ---- behaviour ----
    void FormShow() override;
    void FormClose() override;
    // Method buttons: mode 0 first page, 1 previous, 2 next, 3 current.
    void LoadPayMethodPage(int mode);
    void PayMethodClick(const QString &caption);
    void UpdateChangeAndDisplay();
    bool RepriceForSaleKind(const QString &operation);
    void KeypadClick(int n);
    void roundingClicked();  // rounding
    void confirmClicked();         // confirmation
    void orderActionClicked(int n);
    void noReceiptClicked();
    void noDrawerClicked();

    // The open order's total as its figures compute it, as text.
    QString OrderTotalText() const;
    // True when the amount due shown is the open order's total `orderTotal`
    // (as the sale just read it) less the full reduction (or that amount
    // rounded by "抹零"); otherwise logs both, tells the cashier and gives false.
    bool DueAgreesWithOrder(double orderTotal);
    // The sale as the window holds it (for the settlement).
    SaleFacts CurrentSale() const;
    // Key filter of the amount edits: false drops the key.
    bool AmountKeyPress(QLineEdit *edit, QChar key);
    // The edit the keypad types into.
    QLineEdit *KeypadTarget() const;
    // A screen of the window as it stands, for the docs.
    void ShowTableLabel();

    // A gateway leg the customer has paid while the bill is not settled yet:
    // a later confirmation takes its trade number instead of charging again.
    struct PaidLeg {
        QString method, amount, tradeNo;
    };
    QVector<PaidLeg> PaidLegs;
    // The warning for a paid leg that must be settled or refunded by hand.
    static QString PaidLegWarning(const PaidLeg &leg);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildScreen();
    void buildTitleBar();
    void buildPreview();     // the bill preview, the receipt and drawer boxes, the whole-order actions
    void buildFigures();     // amount due, rounding and change
    void buildMethodButtons();
    void buildAmountEdits();  // one method or two
    void buildKeypad();
    void FocusAmountEdit(QLineEdit *edit);
    void SetAmount(QLineEdit *edit, const QString &text);
    void AmountChanged(QLineEdit *edit);
    bool SingleMethod() const;
    double Due() const;
    void SetDue(double value);
    void RefreshPreview();
    bool m_syncing = false;
    // One confirmation per showing: an Enter waiting to confirm, a
    // confirmation running, the order settled.
    bool m_confirmQueued = false;
    bool m_confirming = false;
    bool m_confirmed = false;
};

inline constexpr LazyWindow<Tjz> jz{};

// The checkout command of the order dispatcher ("结账", "买单", "埋单"): merges
// equal lines and opens the checkout window. False when the right is refused.
bool RunCheckoutCommand(const QString &caption);
