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

// 账单查询 (重打账单): the bill query.
class Tzdcx : public TDiningDialog {
    Q_OBJECT
public:
    Tzdcx();

    QTableView *billGrid;    // bills (dm->billQueryBills)
    QTableView *lineGrid;    // lines of the chosen bill (dm->billQueryLines)
    QLineEdit *billNumberEdit;     // bill number to reprint
    QPushButton *reprintButton; // "重打该账单"
    QLineEdit *tableEdit;       // table number
    QPushButton *tableSearchButton; // its "查询"
    QLineEdit *servingNumberEdit;       // serving number
    QPushButton *servingSearchButton; // its "查询"
    QComboBox *rangeChoice;   // "当天账单" / "8天账单"
    QPushButton *closeButton; // "关闭"
    QPushButton *closeIcon;

    void FormShow() override;
    void FormClose() override;
    void rangeChanged();
    void tableSearchClicked();
    void servingSearchClicked();
    void billGridClicked();
    void reprintClicked();
    bool TableKeyPress(QChar key);  // the table field: a name or a number
    bool DigitKeyPress(QLineEdit *edit, QChar key);

private:
    QString RangeStart() const;
    void Info(const QString &text);
    bool m_loading = false;
};

inline constexpr LazyWindow<Tzdcx> zdcx{};
