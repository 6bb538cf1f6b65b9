#pragma once
// The console's "日结" page: the close-out figures since the last printed
// close-out, and the close-out that prints, marks and logs the user out.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "backoffice/BackOfficePages.h"

class QHBoxLayout;
class Tszzx;

class DayEndPage : public BackOfficePage {
    Q_OBJECT
public:
    DayEndPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;

    // "统计" (right "日结算").
    void dayCountClicked();
    // "日结并退出系统" (right "日结算").
    void closeOutClicked();

    // A figure of the card by its name, daySales .. dayMeituan.
    QLabel *Figure(const QString &name) const;
    QLabel *dayPeriod;
    QPushButton *dayCountButton, *closeOutButton;
    QCheckBox *dayPrintCheck;
    QSpinBox *dayCopiesSpin;

private:
    QWidget *buildFigureCard();
    QHBoxLayout *buildButtonBar();
    void wireButtons();
    Tszzx *Console() const;
    QVector<QLabel *> m_figures;  // daySales .. dayMeituan, in the order made
};
