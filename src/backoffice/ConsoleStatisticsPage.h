#pragma once
// The console's "营业统计" pages: one query bar (dates, payment filter,
// "统计", the total) shared by the seven sub-pages, which show the bills and
// their lines, the range ranking, the chart "营业统计分析", purchases,
// returns, stocktakes and write-offs, member movements, shift records and
// gateway payments of the range, each list exportable.
#include <initializer_list>
#include <optional>

#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include "backoffice/BackOfficePages.h"
#include "backoffice/ConsoleStatisticsStore.h"

class QChartView;
class QVBoxLayout;

// The state the statistics sub-pages share, one per console.
class ConsoleStatistics : public QObject {
    Q_OBJECT
public:
    // The console's instance, made on first use.
    static ConsoleStatistics *Of(TBackOfficeShell *shell);
    explicit ConsoleStatistics(TBackOfficeShell *shell);

    // "统计": the total, then the lists of the page on screen; the other
    // pages read theirs when they are shown (every list when no page is on
    // screen).
    void statisticsCountClicked();
    // A page of the statistics has come on screen: its lists are read if the
    // last "统计" has not read them yet.
    void PageShown(consolestats::Part part);
    // The pages as they are made, with the part each shows.
    void AddPage(QWidget *page, consolestats::Part part);
    // A click on a bill shows its lines.
    void billGridClicked(int row);
    // The card edit of "会员明细": digits, letters, Backspace and Enter pass.
    bool cardNumberKeyPress(QChar key);
    // Enter in the card edit: look the card up, then "统计".
    void cardNumberEnter();
    // The step of the main button "营业统计": card and total cleared, the
    // payment filter refilled with "全部" first.
    void Reset();
    // Dates set to today at each showing of the console.
    void ShellShown();
    // Puts the query bar into the slot of the page being shown.
    void AdoptBar(QWidget *slot);
    // Redraws the chart from the chart rows.
    void RedrawChart();
    // The bars as drawn: (label, value), in order.
    QVector<QPair<QString, double>> ChartBars() const;
    // A grid's "导出EXCEL".
    void ExportGrid(const QString &gridName, const QString &title);

    consolestats::Query CurrentQuery() const;

    QWidget *Bar;
    QDateEdit *statisticsFromDate, *statisticsToDate;
    QComboBox *paymentFilter;
    QPushButton *statisticsCountButton;
    QLabel *salesTotalLabel;
    QLineEdit *cardNumberEdit = nullptr;  // on "会员明细"
    QChartView *salesChart = nullptr;  // on "营业统计"
    consolestats::StatisticsSets *Sets;
    QHash<QString, QTableView *> Grids;
    QHash<QString, QPushButton *> ExportButtons;

private:
    void OpenPart(consolestats::Part part);
    TBackOfficeShell *m_shell;
    QVector<QPair<QPointer<QWidget>, consolestats::Part>> m_pages;
    // the query of the last "统计" and the parts read for it
    std::optional<consolestats::Query> m_counted;
    QSet<consolestats::Part> m_read;
};

class StatisticsPage : public BackOfficePage {
    Q_OBJECT
public:
    StatisticsPage(TBackOfficeShell *shell, const QString &title);
    void ShellShown() override;
    ConsoleStatistics *Board() const { return m_board; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    // A list on a tab: its grid name, tab caption, data set, columns and note.
    struct TabbedGrid {
        const char *grid;
        const char *tab;
        int set;
        QVector<QPair<QString, QString>> cols;
        QString note;
    };
    void buildBillLists(QVBoxLayout *outer, const QVector<QPair<QString, QString>> &bills,
                        const QVector<QPair<QString, QString>> &lines);
    void buildSalesChart(QVBoxLayout *outer);
    void buildCardNumberRow(QVBoxLayout *outer);
    // Exportable grids on tabs, added to the page's layout.
    void addTabbedGrids(QVBoxLayout *outer, const QString &name, std::initializer_list<TabbedGrid> pages);
    // A grid of the board with its export button above it.
    QWidget *ExportableGrid(QWidget *parent, const QString &grid, int set, const QString &title,
                            const QVector<QPair<QString, QString>> &cols, const QString &note = QString());
    ConsoleStatistics *m_board;
    QWidget *m_slot;
    consolestats::Part m_part = consolestats::Part::Bills;
};
