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

class Tzctc : public TDiningDialog {
    Q_OBJECT
public:
    Tzctc();

    QString LineSx;            // the selected line of the table bill

    QLabel *RzLabel1;          // product name
    QLabel *RzLabel2;          // "退            份，共" + fs + "份"
    QComboBox *RzComboBox1;    // portions to return
    QLineEdit *RzEdit1;        // reason, at most 30 characters
    QPushButton *FlatButton4;  // "下错单"
    QPushButton *FlatButton1;  // "上菜慢"
    QPushButton *FlatButton2;  // "菜品沽清"
    QPushButton *FlatButton3;  // "菜品有问题"
    QPushButton *FlatButton5;  // "客人要求退"
    QPushButton *FlatButton6;  // clears the reason
    QPushButton *FlatButton8;  // "退菜"
    QPushButton *Image2;       // close image

    void FormShow() override;
    void PlacePortionList();  // the portion list over the gap of the count line
    void FlatButton4Click(QPushButton *reason);
    void FlatButton6Click();
    bool RzEdit1KeyPress(QChar key);
    void FlatButton8Click();
};

inline constexpr LazyWindow<Tzctc> zctc{};

// Shows the return dialog for open line `sx` over the grey layer.
void ShowReturnDialog(const QString &sx);
