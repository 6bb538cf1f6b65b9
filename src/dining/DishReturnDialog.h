#pragma once
// Returning dishes of a held table bill before checkout: how many portions of
// the chosen line and why. The return is logged, the line reduced, and the
// kitchen's return slip and the return receipt to be signed are printed.
#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "中餐退菜": returning dishes of a table bill.
class Tzctc : public TDiningDialog {
    Q_OBJECT
public:
    Tzctc();

    QString LineSx;            // the selected line of the table bill

    QLabel *productName;              // product name
    QLabel *portionsLine;             // "退            份，共" + fs + "份"
    QComboBox *portionsChoice;        // portions to return
    QLineEdit *reasonEdit;            // reason, at most 30 characters
    QPushButton *wrongOrderButton;    // "下错单"
    QPushButton *slowServiceButton;   // "上菜慢"
    QPushButton *soldOutButton;       // "菜品沽清"
    QPushButton *dishFaultButton;     // "菜品有问题"
    QPushButton *guestRequestButton;  // "客人要求退"
    QPushButton *clearReasonButton;   // clears the reason
    QPushButton *returnButton;        // "退菜"
    QPushButton *closeButton;         // close image

    void FormShow() override;
    void PlacePortionList();  // the portion list over the gap of the count line
    void reasonClicked(QPushButton *reason);
    void clearReasonClicked();
    bool reasonKeyPress(QChar key);
    void returnClicked();
};

inline constexpr LazyWindow<Tzctc> zctc{};

// Shows the return dialog for open line `sx` over the grey layer.
void ShowReturnDialog(const QString &sx);
