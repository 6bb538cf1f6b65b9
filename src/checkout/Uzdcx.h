#pragma once
// The bill query "账单查询": settled bills newest first (today's or the last
// eight days'), found by table or serving number, with their lines; the
// receipt of a bill number is printed again, one copy. The queries are in
// checkout/BillQuery.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class Tzdcx : public TDiningDialog {
    Q_OBJECT
public:
    Tzdcx();

    QTableView *DBGridEh2;    // bills (dm->billQueryBills)
    QTableView *DBGridEh1;    // lines of the chosen bill (dm->billQueryLines)
    QLineEdit *RzDBEdit1;     // bill number to reprint
    QPushButton *FlatButton2; // "重打该账单"
    QLineEdit *RzEdit1;       // table number
    QPushButton *FlatButton3; // its "查询"
    QLineEdit *RzEdit2;       // serving number
    QPushButton *FlatButton4; // its "查询"
    QComboBox *RzComboBox1;   // "当天账单" / "8天账单"
    QPushButton *FlatButton1; // "关闭"
    QPushButton *Image2;

    void FormShow() override;
    void FormClose() override;
    void RzComboBox1Change();
    void FlatButton3Click();
    void FlatButton4Click();
    void DBGridEh2CellClick();
    void FlatButton2Click();
    bool TableKeyPress(QChar key);  // the table field: a name or a number
    bool DigitKeyPress(QLineEdit *edit, QChar key);

private:
    QString RangeStart() const;
    void Info(const QString &text);
    bool m_loading = false;
};

inline constexpr LazyWindow<Tzdcx> zdcx{};
