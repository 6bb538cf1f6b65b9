#pragma once
// The detail viewer "查看营业数据": the rows behind a figure of the
// settlement centre (or of a console page) in read-only grids.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "reports/SettlementCentre.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// 查看营业数据: the rows behind a settlement figure.
class Tyybbt : public TForm {
    Q_OBJECT
public:
    explicit Tyybbt(QWidget *parent = nullptr);

    QLabel *titleLabel;           // "详细营业数据"
    QPushButton *closeIcon;        // the header's close picture
    QTabWidget *pages;
    QWidget *billsPage, *memberPage, *cashBookPage, *refundsPage;
    QTableView *billGrid;      // 营业表 (bills)
    QTableView *memberGrid;      // 会员表 (member-card movements)
    QTableView *cashBookGrid;      // 日常收支
    QTableView *refundGrid;      // 退单表 (returned items)

    bool FormKeyDown(QKeyEvent *e) override;
    void closeClicked();
    // Brings the page that shows `kind` to the front.
    void ShowPage(settlement::Detail kind);
};

inline constexpr LazyWindow<Tyybbt> yybbt{};

// Opens the rows behind a figure of an interval (start inclusive, end
// exclusive, "yyyy-mm-dd hh:nn:ss"; `till` or "all") and shows the viewer
// modally on their page.
void ShowShiftDetail(settlement::Detail kind, const QString &start, const QString &end, const QString &till);
// The same for a business date ("yyyymmdd").
void ShowDailyDetail(settlement::Detail kind, const QString &date);
// A read-only grid of the settlement windows over `ds`: no row numbers, the
// last column takes the rest of the width.
QTableView *DetailGrid(QWidget *parent, const QString &name, TADOQuery *ds, const QVector<QPair<QString, QString>> &columns);
