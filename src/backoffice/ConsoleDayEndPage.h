#pragma once
// The console's "日结" page: the close-out figures since the last printed
// close-out, and the close-out that prints, marks and logs the user out.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "backoffice/BackOfficePages.h"

class Tszzx;

class DayEndPage : public BackOfficePage {
    Q_OBJECT
public:
    DayEndPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;

    // "统计" (right "日结算").
    void RzButton3Click();
    // "日结并退出系统" (right "日结算").
    void RzButton2Click();

    // RzLabel51 .. RzLabel64 by number.
    QLabel *Figure(int n) const;
    QLabel *RzLabel98;
    QPushButton *RzButton3, *RzButton2;
    QCheckBox *RzCheckBox3;
    QSpinBox *RzSpinEdit2;

private:
    Tszzx *Console() const;
    QVector<QLabel *> m_figures;  // 51 .. 64
};
