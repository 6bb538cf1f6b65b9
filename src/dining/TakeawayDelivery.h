#pragma once
// Takeaway delivery entry: the caller's phone finds the known customer, a new
// customer is recorded, and the delivery data stay in public fields for the
// settlement and the receipt; the checkout's sale kind becomes "外卖".
#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Where the window's sale kind ("堂食" or "外卖") goes: the checkout window's
// SaleKind, set when the main window wires the floors. Nothing until then.
std::function<void(const QString &kind)> &TakeawaySaleKindTarget();

// "外卖信息": the takeaway delivery entry.
class Twmxx : public TForm {
    Q_OBJECT
public:
    Twmxx();

    // ---- results ----
    QString Address;
    QString Phone;
    QString Contact;
    QString UsualNote;
    QString OrderNote;
    QString PrepaidState;
    // Clears the six results.
    void ClearResults();

    // ---- controls ----
    QWidget *titleBar;
    QLabel *title;                          // header
    QPushButton *closeButton;               // close
    QTableView *customerGrid;               // the customers found by the phone
    QLineEdit *phoneEdit;                   // phone
    QPushButton *BNum[10];                  // BNum0..BNum9
    QPushButton *BNumt;                     // "退格"
    QLineEdit *nameEdit;                    // name (xm)
    QComboBox *formOfAddressChoice;         // form of address (cw)
    QLineEdit *addressEdit;                 // address (dz)
    QLineEdit *usualNoteEdit;               // usual requirement (bz)
    QLineEdit *orderNoteEdit;               // this delivery's note
    QLabel *currentPhone;                   // phone of the current row (hidden)
    QPushButton *savePrintButton;           // save and print
    QPushButton *handwrittenAddressButton;  // handwritten address

    void FormShow() override;
    void FormClose() override;
    static bool PhoneKey(QChar key);
    void phoneChanged();
    void savePrintClicked();
    void handwrittenAddressClicked();
    void closeClicked();
    void BNumClick(const QString &caption);

private:
    // Forgets the customer: address, phone, contact and the two notes.
    void ClearCustomer();
    void ShowCurrentRow();
    void AskPrepaid();
    void SetSaleKind(const QString &kind);
    bool m_loading = false;
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildTitleBar();
    void buildCustomerGrid();
    void buildFields();
    void buildKeypad();
    void buildButtons();
};

inline constexpr LazyWindow<Twmxx> wmxx{};
