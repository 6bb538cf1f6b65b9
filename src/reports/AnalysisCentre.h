#pragma once
// The analysis centre "营业分析中心" and the advanced analysis shell
// "高级运营协助". The centre shows, for a range of business dates, the bills,
// departments, hours, zones, daily settlements, the overview chart, refunds,
// stock movements, member movements and gateway payments, each grid
// exportable. Its statements are in namespace analysis so tests can run them.
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVector>
#include <tuple>

#include "platform/ado/Ado.h"
#include "reports/ReportEnv.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QChart;
class TADODataSet;
class QHBoxLayout;
class QChartView;

namespace analysis {

inline const QString kAll = QStringLiteral("全部");

// What one query reads.
struct Query {
    QString first, last;   // "yyyymmdd"
    QString payMethod;     // bills filter; "全部" or empty for all
    QString refundMethod;  // refunds filter
    QString card;          // member card filter, trimmed; empty for all
};

// " and ((zfs1=:m and zfm1<>0) or (zfs2=:m and zfm2<>0))" with :<param> for the
// method (the caller binds it), or empty for "全部".
QString MethodFilter(const QString &method, const QString &param);
// "select zffs from zffs order by id": the filters' items after "全部".
QStringList PaymentMethods(TADOConnection *conn);
// Runs the whole query on the data sets of Tdmsz (the range builders and the
// daily builders of the business date included). Returns the two totals'
// label texts (bills, refunds). Throws on a database failure.
QPair<QString, QString> Run(TADOConnection *conn, const TillSession &env, const Query &q);
// The card on the chosen member database: true when it exists.
bool CardExists(const TillSession &env, const QString &card);
// brand + store + "(日期：" + first + "到" + last + ")-" + title.
QString ExportName(const TillSession &env, const QString &first, const QString &last, const QString &title);

}  // namespace analysis

// 营业分析中心: the analysis centre.
class Tyyfx : public TForm {
    Q_OBJECT
public:
    explicit Tyyfx(QWidget *parent = nullptr);

    QLabel *titleLabel;  // "营业分析中心"
    QDateEdit *fromDate, *toDate;
    QPushButton *queryButton;  // "查询"
    QVector<QPushButton *> bd;  // bd[0] "退出", bd[1] .. bd[11] the pages
    QStackedWidget *pages;
    QComboBox *billMethodFilter, *refundMethodFilter;
    QLabel *billTotals, *refundTotals;
    QLineEdit *memberCardEdit;
    QPushButton *memberSearchButton;
    QTabWidget *StockPages, *MemberPages, *PayPages;
    // The grids by name ("billsGrid" ...), the export buttons by name.
    QHash<QString, QTableView *> Grids;
    QHash<QString, QPushButton *> ExportButtons;
    QHash<QString, QLabel *> Footers;  // footer line under a grid with totals
    QChartView *overviewChart, *dailyChart, *departmentChart;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void HighlightNavButton(const QString &name);
    void ShowPage(int n);  // bdN's click
    void queryClicked();
    void ExportGrid(QTableView *grid, const QString &title);
    void memberSearchClicked();
    void billsGridClicked();
    void refundsGridClicked();
    void TitleClick(const QString &grid, int column);
    // The chart data as drawn: (label, value) per point/bar/slice.
    QVector<QPair<QString, double>> ChartPoints(QChartView *chart) const;

private:
    void buildTopBar();
    void buildNavigation();
    void buildBillsPage();
    void buildDepartmentPage();
    void buildHourlyPage();
    void buildDailyPage();
    void buildChartsPage();
    void buildRefundsPage();
    void buildStockPage();
    void buildMemberPage();
    void buildPayPage();
    void buildZonePage();
    void buildOtherPage();
    // The pieces of the pages: a page of the stack, a button bar on it, a grid
    // over data set `ds` of Tdmsz, its export button and footer, and inner tabs
    // of (caption, grid, data set, export button, columns).
    QWidget *addPage(const QString &name);
    QHBoxLayout *addBar(QWidget *w);
    QTableView *addGrid(QWidget *parent, const QString &name, TADODataSet *ds, const QVector<QPair<QString, QString>> &cols);
    QPushButton *addExportButton(QWidget *parent, const QString &name, const QString &title, const QString &grid);
    QLabel *addFooter(QWidget *parent, const QString &name);
    void makeSortable(QTableView *g);
    QTabWidget *addTabs(QWidget *w, const QString &name,
                        const QVector<std::tuple<QString, QString, TADODataSet *, QString, QVector<QPair<QString, QString>>>> &list);
    void RefreshCharts();
    void RefreshFooters();
    void RestoreQueryButton();
    QHash<QString, QPair<QString, Qt::SortOrder>> m_sort;  // grid -> field, order
    QHash<QString, QVector<QPair<QString, QString>>> m_cols;  // grid -> its columns (field, title)
    QString m_first, m_last;                                   // range of the last query
};

// 高级运营协助: the advanced analysis shell.
class Tyyfx2 : public TForm {
    Q_OBJECT
public:
    explicit Tyyfx2(QWidget *parent = nullptr);
    QDateEdit *fromDate, *toDate;
    QPushButton *queryButton;
    QVector<QPushButton *> bd;
    QStackedWidget *pages;
    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void HighlightNavButton(const QString &name);
    void ShowPage(int n);
};

inline constexpr LazyWindow<Tyyfx> yyfx{};
inline constexpr LazyWindow<Tyyfx2> yyfx2{};
