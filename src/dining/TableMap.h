#pragma once
// The table map: the home screen of table service. Zone buttons, a page of
// up to 45 tables coloured by whether they hold a held bill of the business
// date, and the road out for a pay-at-once or takeaway order. Choosing a
// table takes its soft lock and opens its bill or the open-table dialog.
#include <QVector>
#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QPushButton;
class QWidget;

// "中餐开台": the table map.
class Tzkt : public TForm {
    Q_OBJECT
public:
    Tzkt();

    QWidget *titleBar;             // title bar
    QWidget *lastBillPanel;        // last bill, hidden
    QVector<QPushButton *> btnqu;  // btnqu1..btnqu8
    QPushButton *btnquqb;          // "全部"
    QPushButton *btnqufy;          // "翻页"
    QVector<QPushButton *> btn;    // btn1..btn45
    QVector<QLabel *> unsentMark;  // on btn1..btn45: "未送厨", its held bill waits for the kitchen
    QPushButton *btnthsy;          // "上页"
    QPushButton *btnthxy;          // "下页"
    QPushButton *btnjd;            // "即点即结账 或 外卖"
    QPushButton *bgn;              // "功能"
    QLabel *lqhym, *lthym, *lqu;   // zone page, table page, zone shown (hidden)

    void LoadZoneButtons(int mode);
    void LoadTablePage(int mode, const QString &zone);

    void FormShow() override;
    void zoneClicked(QPushButton *zone);
    void zonePageClicked();      // "翻页"
    void btnthsyClick();
    void btnthxyClick();
    void btnjdClick();
    void bgnClick();
    void tableClicked(QPushButton *table);
private:
    // The parts of the constructor, in the order the widgets are made.
    void connectTouch(QPushButton *b, std::function<void()> f);
    void buildTitleBar();
    void buildZoneButtons();
    void buildTableButtons();
    void buildActionBar();
    void buildPageState();
};

inline constexpr LazyWindow<Tzkt> zkt{};

// Shows the map modally; a till that stopped in the middle of a table's
// order goes back to that table instead.
void ShowTableMap();
// The pay-at-once (or takeaway) road: no table, the order paid at once.
void TakePayAtOnceRoad();
// In table service, after a settled bill was reopened as this till's open
// order: the till serves the table its lines name, as it does after it
// stopped in the middle of that table's order (the table is this user's, its
// lines are ordered for on the main window), or, when they name no table, the
// pay-at-once road. A table opened here before gives way, and the map closes
// when it is showing. Other service modes are left as they are.
void ServeReopenedOrder();
bool TableMapShowing();

// The table-map command of the order dispatcher (房台, 餐台, 台号, ...).
bool RunTableMapCommand(const QString &caption);
// Connects the map to the mode switch and the dispatcher.
void ConnectTableService();

// Colours of a table button.
inline constexpr const char *kTableOccupied = "rgb(8,156,239)";
inline constexpr const char *kTableFree = "rgb(192,192,192)";
// The mark of a table whose held bill has dishes not yet sent.
inline constexpr const char *kTableUnsent = "rgb(240,140,0)";
