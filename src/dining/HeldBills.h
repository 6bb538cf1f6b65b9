#pragma once
// The held-bills window: the bills parked on every till on the business date,
// oldest first; "解挂该账单" takes the chosen one into this till's open order.
// Also the suspend command of the order dispatcher ("挂单", "送厨", ...), which
// parks the open order or, with nothing open, opens this window.
#include <QDateTime>
#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QPushButton;
class TADOQuery;
class QTableView;

// "解挂账单": the held bills.
class Tjgzd2 : public TForm {
    Q_OBJECT
public:
    Tjgzd2();

    QWidget *titleBar;           // header
    QLabel *title;               // "解挂已挂起的账单"
    QPushButton *closeButton;    // close image
    QTableView *billGrid;        // the held bills (gd rows)
    QPushButton *resumeButton;   // "解挂该账单"
    QPushButton *dismissButton;  // "关闭"

    // True once a bill was resumed in this showing.
    bool Resumed = false;

    void FormShow() override;
    void FormClose() override;
    void resumeClicked();
    void dismissClicked();
    void closeClicked();
};

inline constexpr LazyWindow<Tjgzd2> jgzd2{};

namespace heldbills {
// Reopens `ds` on the held bills of business date `rqs`, oldest first.
void OpenList(TADOQuery &ds, const QString &rqs);
}  // namespace heldbills

// Shows the held-bills window over the grey layer; true when a bill was resumed.
bool ShowHeldBills();

// The suspend family of order commands: the seven suspend captions, "送厨"
// and "中餐挂起". False when it stopped early (refused, declined, nothing to
// send, a failed park). After a park in table service `tableMapAgain` runs
// (the main window shows its table map again).
bool RunSuspendCommand(const QString &caption, const std::function<void()> &tableMapAgain = {});

// Parks the open order of the current table as it stands, its dishes that
// the kitchen printer did not take still unsent, and frees the table as 送厨
// does: the waiter serves other tables and sends them later from this one.
// False after telling why the order could not be parked (it stays open).
bool ParkTableOrderForThePrinter();
