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
    QWidget *RzPanel1;
    QLabel *RzLabel1;          // header
    QPushButton *Image2;       // close
    QTableView *DBGridEh1;     // customers (dm->takeawayCustomers)
    QLineEdit *RzEdit1;        // phone
    QPushButton *BNum[10];     // BNum0..BNum9
    QPushButton *BNumt;        // "退格"
    QLineEdit *RzDBEdit1;      // name (xm)
    QComboBox *RzDBComboBox1;  // form of address (cw)
    QLineEdit *RzDBEdit2;      // address (dz)
    QLineEdit *RzDBEdit3;      // usual requirement (bz)
    QLineEdit *RzEdit2;        // this delivery's note
    QLabel *RzDBLabel1;        // phone of the current row (hidden)
    QPushButton *FlatButton1;  // save and print
    QPushButton *FlatButton2;  // handwritten address

    void FormShow() override;
    void FormClose() override;
    static bool PhoneKey(QChar key);
    void RzEdit1Change();
    void FlatButton1Click();
    void FlatButton2Click();
    void Image2Click();
    void BNumClick(const QString &caption);

private:
    // Forgets the customer: address, phone, contact and the two notes.
    void ClearCustomer();
    void ShowCurrentRow();
    void AskPrepaid();
    void SetSaleKind(const QString &kind);
    bool m_loading = false;
};

inline constexpr LazyWindow<Twmxx> wmxx{};
