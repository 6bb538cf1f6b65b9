#pragma once
// The console's "销售汇总" page of the day's close: the sales ranking of one
// day (rebuilt from the lines for recent days), shown and printed.
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "backoffice/BackOfficePages.h"

class TADODataSet;

class DayRankingPage : public BackOfficePage {
    Q_OBJECT
public:
    DayRankingPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;

    // "统计" (right "销售排行").
    void rankingCountClicked();
    // "打印" (right "销售排行").
    void rankingPrintClicked();

    QDateEdit *rankingDate;
    QPushButton *rankingCountButton, *rankingPrintButton;
    QSpinBox *rankingCopiesSpin;
    QTableView *rankingGrid;
    TADODataSet *rankingRows;  // the page's ranking rows

private:
    // The chosen date as "yyyymmdd", or empty after the refusal of a future date.
    QString ChosenDate();
};
