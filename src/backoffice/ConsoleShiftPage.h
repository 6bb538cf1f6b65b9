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

class Tszzx;

class ShiftPage : public BackOfficePage {
    Q_OBJECT
public:
    ShiftPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;

    // "统计" (right "交班"): builds the shift records of every till and shows
    // the first; the interval goes into the console's shift fields.
    void RzButton4Click();
    // "交接班并登出".
    void RzButton1Click();
    // "查看详情>>": cash, sales, recharges, income and expenses.
    void FlatSpeedButton1Click() { ShowDetail(consoleclosing::Detail::Cash); }
    void FlatSpeedButton2Click() { ShowDetail(consoleclosing::Detail::Sales); }
    void FlatSpeedButton3Click() { ShowDetail(consoleclosing::Detail::Recharges); }
    void FlatSpeedButton5Click() { ShowDetail(consoleclosing::Detail::CashBook); }

    QLabel *RzLabel70, *RzLabel71, *RzLabel72, *RzLabel73, *RzLabel74, *RzLabel75, *RzLabel76;
    QPushButton *RzButton4, *RzButton1;
    QPushButton *FlatSpeedButton1, *FlatSpeedButton2, *FlatSpeedButton3, *FlatSpeedButton5;
    QCheckBox *RzCheckBox2;
    QSpinBox *RzSpinEdit1;

private:
    Tszzx *Console() const;
    void ShowDetail(consoleclosing::Detail which);
    void ClearFigures();
};

// Shows the details window "查看营业数据" (Tyybbt) modally on the tab named
// ("营业表", "会员表", "日常收支"); false when that window does not exist.
bool ShowBusinessDetails(const QString &tab);
// Closes the console and shows the login window modally.
void LogOutFromConsole(QWidget *console);
// Prints the last rendered report `copies` times.
void PrintRenderedReport(int copies);
