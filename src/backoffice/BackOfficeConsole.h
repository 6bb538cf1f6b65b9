#pragma once
// The back-office console "设置": products, purchases, members, marketing,
// shift and day end, statistics and system settings, with a help picture per
// page, the exit of the program and the return to the till.
#include "backoffice/BackOfficeShell.h"
#include "ui/LazyWindow.h"

class CashierSettingsPage;
class BackupPage;
class QTableView;

// "超市后台" (后台管理): the back-office console.
class Tszzx : public TBackOfficeShell {
    Q_OBJECT
public:
    explicit Tszzx(QWidget *parent = nullptr);
    void FormShow() override;

    // bt8 "退出系统": refused while this till has open lines of its business
    // date; confirmed: purges the handled queue rows and ends the program.
    void bt8Click();
    // bt9 "返回收银".
    void bt9Click();

    // The intervals counted by the shift and close-out pages in this showing.
    QString ShiftStart, ShiftEnd, ShiftTill, CloseoutStart, CloseoutEnd, CloseoutTill;
    // This till's chart rows and purchase summary of a range ("yyyymmdd").
    bool BuildChartData(const QString &first, const QString &last);
    bool BuildPurchaseSummary(const QString &first, const QString &last);

    CashierSettingsPage *CashierSettings() const;
    BackupPage *Backup() const;
};

inline constexpr LazyWindow<Tszzx> szzx{};

// This till has order lines not yet sent ("未落单") on its business date.
bool TillHasOpenLines();
