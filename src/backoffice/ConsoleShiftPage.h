#pragma once
// The console's "交接班" page: the figures of the open shift of every till,
// the four detail lists, and the handover that prints, confirms and logs
// the user out.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "backoffice/BackOfficePages.h"
#include "backoffice/ConsoleClosingStore.h"

class QHBoxLayout;
class Tszzx;

class ShiftPage : public BackOfficePage {
    Q_OBJECT
public:
    ShiftPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;

    // "统计" (right "交班"): builds the shift records of every till and shows
    // the first; the interval goes into the console's shift fields.
    void shiftCountClicked();
    // "交接班并登出".
    void handOverClicked();
    // "查看详情>>": cash, sales, recharges, income and expenses.
    void cashDetailClicked() { ShowDetail(consoleclosing::Detail::Cash); }
    void salesDetailClicked() { ShowDetail(consoleclosing::Detail::Sales); }
    void rechargeDetailClicked() { ShowDetail(consoleclosing::Detail::Recharges); }
    void cashBookDetailClicked() { ShowDetail(consoleclosing::Detail::CashBook); }

    QLabel *shiftCashiers, *shiftCash, *shiftSales, *shiftRecharge, *shiftRechargeBonus, *shiftCashBook, *shiftPeriod;
    QPushButton *shiftCountButton, *handOverButton;
    QPushButton *cashDetailButton, *salesDetailButton, *rechargeDetailButton, *cashBookDetailButton;
    QCheckBox *shiftPrintCheck;
    QSpinBox *shiftCopiesSpin;

private:
    QWidget *buildFigureCard();
    QHBoxLayout *buildButtonBar();
    void wireButtons();
    Tszzx *Console() const;
    void ShowDetail(consoleclosing::Detail which);
    void ClearFigures();
};

// Shows the details window "查看营业数据" (Tyybbt) modally on the tab named
// ("营业表", "会员表", "日常收支"); false when that window does not exist.
bool ShowBusinessDetails(const QString &tab);
// Closes the console and shows the login window modally.
void LogOutFromConsole(QWidget *console);
// Prints the last rendered report `copies` times; a copy that does not print
// ends it: why, empty when every copy printed.
[[nodiscard]] QString PrintRenderedReport(int copies);
// Says in a box owned by `owner` that the last rendered report did not print
// and why (nothing when `why` is empty), after `done` when the work it
// reports stands ("交接班已经完成").
void SayReportNotPrinted(QWidget *owner, const QString &done, const QString &why);
