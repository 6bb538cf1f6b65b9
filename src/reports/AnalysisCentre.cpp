/*
 * Queries the till's database for a range of dates and shows the results as grids, totals and
 * charts, with export to a file and sorting by column title. A query runs in one pass:
 * queryClicked collects the dates and filters, analysis::Run rebuilds the summary tables and
 * reopens the shared data sets of dmsz, and the charts and footers are then recomputed from those
 * data sets. The grids are bound to the same data sets, so reopening one changes what its grid
 * shows. Grids, footers and column lists are kept by name, and page numbers follow the order in
 * which the constructor builds the pages.
 */
#include "reports/AnalysisCentre.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "platform/Modal.h"
#include "reports/DailyAnalysis.h"
#include "reports/RangeAnalysis.h"
#include "reports/ReportSql.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "ui/DbControls.h"
#include "ui/GridExport.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tyyfx)
REGISTER_WINDOW(Tyyfx2)

using Cols = QVector<QPair<QString, QString>>;

namespace analysis {

namespace {

// Sets a data set's statement with the range (and more) bound and opens it.
void OpenRange(TADOQuery *ds, const QString &sql, const Query &q, const QVariantMap &more = {}) {
    // The data set is closed before its statement changes, and the values are bound after SetSQL
    // because they belong to the new statement. The statement must contain :first and :last, since
    // both are bound here without a test.
    ds->Close();
    ds->SetSQL(sql);
    ds->Param(QStringLiteral("first"), q.first);
    ds->Param(QStringLiteral("last"), q.last);
    // The names in `more` must occur in the statement too; callers therefore add a value to the
    // map under the same condition that adds its filter to the SQL.
    for (auto it = more.begin(); it != more.end(); ++it) ds->Param(it.key(), it.value());
    ds->Open();
}

// "销售总金额：" + sum + "元", or empty when the sum is empty.
QString TotalText(TADOConnection *conn, const QString &prefix, const QString &sql, const Query &q, const QString &method) {
    // A query of its own is used, so the total is computed without touching the data sets the
    // grids are bound to.
    TADOQuery t(conn);
    // The filter begins with " and", so the statement passed in must already have its where
    // clause; Run passes one that ends in the date range.
    const QString filter = MethodFilter(method, QStringLiteral("m"));
    t.Add(sql + filter);
    t.Param(QStringLiteral("first"), q.first);
    t.Param(QStringLiteral("last"), q.last);
    // With no method chosen the filter is empty and the statement has no :m to bind.
    if (!filter.isEmpty()) t.Param(QStringLiteral("m"), method);
    t.Open();
    // A sum over no rows still returns one row, holding null. Testing for an empty result alone
    // would let that through, and the label would show a zero total instead of staying blank.
    if (t.IsEmpty() || t.Value(0, 0).isNull()) return QString();
    return prefix + FloatToStr(TField(t.Value(0, 0)).AsFloat()) + QStringLiteral("元");
}

}  // namespace

// Gives a condition to append after a where clause, or nothing when no method is chosen or the
// choice is kAll. A bill can be paid in two parts, so either slot may match, but only with an
// amount other than zero: a method named in zfs2 with zfm2 = 0 does not count. For param "m" the
// text is " and ((zfs1=:m and zfm1<>0) or (zfs2=:m and zfm2<>0))"; the caller binds the value
// itself.
QString MethodFilter(const QString &method, const QString &param) {
    if (method.isEmpty() || method == kAll) return QString();
    const QString p = QLatin1Char(':') + param;
    return QStringLiteral(" and ((zfs1=%1 and zfm1<>0) or (zfs2=%1 and zfm2<>0))").arg(p);
}

// The names are trimmed here because they come back later as filter values: FormShow puts them in
// the combo boxes, and the chosen text is bound as it stands in MethodFilter's condition. The
// order follows id, not the name.
QStringList PaymentMethods(TADOConnection *conn) {
    TADOQuery q(conn);
    report::OpenQuery(q, QStringLiteral("select zffs from zffs order by id asc"));
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

// Fills the data sets behind the pages one after another and returns the two total texts, bills
// first and refunds second. Where a page reads a summary table, the report::Build call must come
// before the statement that reads it, or the grid would show rows of an earlier run. An exception
// leaves the data sets reopened so far with the new range and the later ones with their old
// contents.
QPair<QString, QString> Run(TADOConnection *conn, const TillSession &env, const Query &q) {
    const QString till = env.TillName.trimmed();
    // The summary tables for purchases, departments and the overview chart hold rows per till;
    // this value picks out the rows of this one, so the same name must be used when they are built
    // and when they are read.
    const QVariantMap pc{{QStringLiteral("pc"), till}};
    // Both ends are included. This text opens the where clause, so whatever is appended to it has
    // to start with " and" or " order by".
    const QString range = QStringLiteral(" where rqs>=:first and rqs<=:last");

    // bills and their total
    {
        // The filter is built once and decides both the SQL and the map: an empty filter means no
        // :m in the statement and therefore no entry to bind.
        const QString filter = MethodFilter(q.payMethod, QStringLiteral("m"));
        QVariantMap m;
        if (!filter.isEmpty()) m.insert(QStringLiteral("m"), q.payMethod);
        OpenRange(dmsz->analysisBills, QStringLiteral("select * from yy") + range + filter + QStringLiteral(" order by jzsj desc"), q, m);
    }
    const QString billTotal = TotalText(conn, QStringLiteral("销售总金额："), QStringLiteral("select sum(ssje) from yy") + range, q, q.payMethod);

    // purchases and their summary (this till's rows only)
    OpenRange(dmsz->analysisPurchases, QStringLiteral("select ") + report::PurchaseListColumns() + QStringLiteral(" from kRh") + range +
                                           QStringLiteral(" order by sj asc"), q);
    // Has to run before the next statement, which reads the summary back from kRhlj for the same
    // range and till.
    report::BuildPurchaseSummary(conn, env, q.first, q.last);
    OpenRange(dmsz->analysisPurchaseTotals, QStringLiteral("select * from kRhlj where rqs1>=:first and rqs2<=:last and pcname=:pc order by tm asc"), q, pc);
    OpenRange(dmsz->analysisStockReturns, QStringLiteral("select * from kTh") + range + QStringLiteral(" order by sj asc"), q);
    OpenRange(dmsz->analysisStocktakes, QStringLiteral("select ") + report::StocktakeListColumns() + QStringLiteral(" from kPd") + range +
                                            QStringLiteral(" order by sj asc"), q);
    OpenRange(dmsz->analysisWriteOffs, QStringLiteral("select * from kcl") + range + QStringLiteral(" order by sj asc"), q);

    // member movements, optionally of one card
    QVariantMap card;
    // An empty card means the movements of all cards. The condition that fills the map is the same
    // one that adds kh=:kh below, which keeps the bound values and the statement in step.
    if (!q.card.isEmpty()) card.insert(QStringLiteral("kh"), q.card);
    const QString cardFilter = q.card.isEmpty() ? QString() : QStringLiteral(" and kh=:kh");
    // Spending and recharges are rows of one table told apart by xz. The card map is copied for
    // each call, so adding the kind does not change `card`, which the exchanges query still needs
    // without an xz entry.
    auto movements = [&](TADODataSet *ds, const QString &kind) {
        QVariantMap v = card;
        v.insert(QStringLiteral("xz"), kind);
        OpenRange(ds, QStringLiteral("select * from hykjl") + range + QStringLiteral(" and xz=:xz") + cardFilter + QStringLiteral(" order by sj asc"), q, v);
    };
    movements(dmsz->analysisCardSpending, QStringLiteral("消费"));
    movements(dmsz->analysisCardRecharges, QStringLiteral("充值"));
    // The member's name comes from hyk, so the columns carry a table alias and the shared range
    // text cannot be used. It is an inner join: an exchange whose card has no row in hyk does not
    // appear.
    OpenRange(dmsz->analysisPointExchanges,
              QStringLiteral("select a.*,b.name from jfdhjl a,hyk b where a.rqs>=:first and a.rqs<=:last and a.kh=b.kh") +
                  (q.card.isEmpty() ? QString() : QStringLiteral(" and a.kh=:kh")) + QStringLiteral(" order by a.sj asc"),
              q, card);

    // gateway payments
    OpenRange(dmsz->analysisWeChatPayments, QStringLiteral("select * from paylist") + range + QStringLiteral(" and payxz=:xz order by sj asc"), q,
              {{QStringLiteral("xz"), QStringLiteral("微信")}});
    OpenRange(dmsz->analysisAlipayPayments, QStringLiteral("select * from paylist") + range + QStringLiteral(" and payxz=:xz order by sj asc"), q,
              {{QStringLiteral("xz"), QStringLiteral("支付宝")}});

    // overview chart
    report::BuildChartData(conn, env, q.first, q.last);
    // Reads the rows BuildChartData has just written; the order by id fixes the order of the bars
    // in the overview chart.
    OpenRange(dmsz->analysisChart, QStringLiteral("select * from tchart1 where pcname=:pc and rqs1>=:first and rqs2<=:last order by id asc"), q, pc);

    // refunds and their total
    {
        // Refunds have their own method filter, independent of the one for bills; the same filter
        // goes into the grid here and into the total below, so that the two describe the same
        // rows.
        const QString filter = MethodFilter(q.refundMethod, QStringLiteral("m"));
        QVariantMap m;
        if (!filter.isEmpty()) m.insert(QStringLiteral("m"), q.refundMethod);
        OpenRange(dmsz->analysisRefunds, QStringLiteral("select * from tczd") + range + filter + QStringLiteral(" order by sj asc"), q, m);
    }
    const QString refundTotal = TotalText(conn, QStringLiteral("退款总金额："), QStringLiteral("select sum(tce) from tczd") + range, q, q.refundMethod);

    // daily settlements, departments, hours, zones (the business date's rows rebuilt first)
    OpenRange(dmsz->analysisDailyTotals, QStringLiteral("select * from rjs") + range + QStringLiteral(" order by rqs asc"), q);
    // The day's own figures are rebuilt before the range is summed up. Only the current business
    // date is rebuilt; other dates in the range are used as stored.
    report::BuildDepartmentAnalysis(conn, env, env.BusinessDate);
    report::BuildDepartmentRange(conn, env, q.first, q.last);
    // The range rows are matched by equality with both dates, not by >= and <=, because one row
    // covers a whole range: a row summed for a different pair of dates must not be mixed in.
    OpenRange(dmsz->analysisDepartments, QStringLiteral("select * from fxbmlj where rqs1=:first and rqs2=:last and pcname=:pc order by bh asc"), q, pc);
    report::BuildHourlyAnalysis(conn, env, env.BusinessDate);
    // `desc` applies to xz alone; the dates run upwards. TitleClick later cuts this clause off and
    // puts its own in its place.
    OpenRange(dmsz->analysisHours, QStringLiteral("select * from fxsd") + range + QStringLiteral(" order by rqs,xz desc"), q);
    report::BuildAreaAnalysis(conn, env, env.BusinessDate);
    OpenRange(dmsz->analysisZones, QStringLiteral("select * from fxqu") + range + QStringLiteral(" order by rqs,xz desc"), q);
    return {billTotal, refundTotal};
}

// Looks the card up in the member database chosen in the settings. With the internet choice the
// connection of memberQuery is used if it has one, otherwise the local one, and the card must also
// belong to this brand; with any other choice the card number alone decides.
bool CardExists(const TillSession &env, const QString &card) {
    const bool internet = env.MemberDbChoice.trimmed() == memberdb::kInternetChoice;
    TADOConnection *conn = internet && dmsz->memberQuery->Connection() ? dmsz->memberQuery->Connection() : dm->conn;
    TADOQuery q(conn);
    if (internet)
        report::OpenQuery(q, QStringLiteral("select kh,fdid from hyk where kh=:kh and ppid=:ppid"),
                          {{QStringLiteral("kh"), card}, {QStringLiteral("ppid"), env.BrandId.trimmed()}});
    else
        report::OpenQuery(q, QStringLiteral("select kh,name,cw,je from hyk where kh=:kh"), {{QStringLiteral("kh"), card}});
    return !q.IsEmpty();
}

// Builds the name for an exported grid, such as brand and store run together, then
// "(日期：first到last)-" and the title. The dates are inserted as given, so the caller decides their
// format.
QString ExportName(const TillSession &env, const QString &first, const QString &last, const QString &title) {
    return env.BrandName.trimmed() + env.StoreName.trimmed() + QStringLiteral("(日期：") + first + QStringLiteral("到") + last +
           QStringLiteral(")-") + title;
}

}  // namespace analysis

namespace {

const QString kSoon = QStringLiteral("该功能即将推出，敬请期待。");
const QString kSortHint = QStringLiteral("提示：点击表格标题可以按某列进行重新排序！");
const char *kQueryStyle = "QPushButton{background:rgb(235,105,7);color:white;border:none;border-radius:6px;font-size:18px;font-weight:bold;}"
                          "QPushButton:pressed{background:rgb(200,85,0);}";
const char *kBusyStyle = "QPushButton{background:rgb(192,192,192);color:#333;border:none;border-radius:6px;font-size:18px;font-weight:bold;}";
// HighlightButtons replaces the whole style sheet of a button with one of these two, so each has
// to describe the complete look, including the border and padding that keep the caption in place.
const char *kNavOn = "QPushButton{background:white;color:black;border:1px solid rgb(41,129,239);border-radius:0;font-size:16px;"
                     "text-align:left;padding-left:14px;font-weight:bold;}";
const char *kNavOff = "QPushButton{background:rgb(8,156,239);color:white;border:1px solid rgb(41,129,239);border-radius:0;font-size:16px;"
                      "text-align:left;padding-left:14px;}QPushButton:pressed{background:rgb(41,129,239);}";
const char *kExportStyle = "QPushButton{background:#0967ce;color:white;border:none;border-radius:4px;font-size:14px;padding:0 12px;}"
                           "QPushButton:pressed{background:#06519f;}";
const char *kGridStyle = "QTableView{background:white;gridline-color:#d5dbe3;font-size:14px;selection-background-color:#cfe4fb;"
                         "selection-color:#111;}QHeaderView::section{background:#e7eef7;color:#1f2937;font-size:14px;"
                         "padding:4px;border:none;border-right:1px solid #d5dbe3;border-bottom:1px solid #c4ccd6;}";

// The label is neither placed nor added to a layout here; that is left to the caller. A style
// passed in replaces the default completely, so it has to repeat the font size and colour it wants
// to keep.
QLabel *Text(QWidget *parent, const QString &text, const QString &style = QStringLiteral("font-size:15px;color:#1f2937;")) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

QDateEdit *Picker(QWidget *parent, const QString &name) {
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    // This format is for display only. Code that queries or names files takes date() and formats
    // it without dashes itself.
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setStyleSheet(QStringLiteral("QDateEdit{font-size:17px;padding:2px 6px;background:white;border:1px solid #9fb3c8;border-radius:4px;}"));
    return d;
}

void HighlightButtons(const QVector<QPushButton *> &bd, const QString &name) {
    // Entry 0 is the exit button, which has a look of its own and is never highlighted, so the
    // loop starts at 1. The buttons are matched by object name, "bd1" upwards.
    for (int i = 1; i < bd.size(); ++i) {
        if (!bd[i]) continue;
        bd[i]->setStyleSheet(QString::fromLatin1(bd[i]->objectName() == name ? kNavOn : kNavOff));
    }
}

// The view takes ownership of the chart. Series and axes are left out, as RefreshCharts replaces
// them on each run; it also switches the legend on again for the department pie.
QChartView *MakeChart(QWidget *parent, const QString &name, const QString &title) {
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setVisible(false);
    // Without animation a chart shows its final values at once after a query.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

double Sum(TADOQuery *ds, const QString &field) {
    double s = 0;
    // A closed data set counts as no rows and gives 0, which is what the footers show between
    // FormShow and the first query.
    const int n = ds->Active() ? ds->RecordCount() : 0;
    for (int i = 0; i < n; ++i) s += report::NumOf(ds->Value(i, field));
    return s;
}

}  // namespace

// Builds the window in a fixed order. `pages` must exist before the build...Page calls, because
// addPage adds to it, and the order of those calls is the page number: ShowPage(n) shows index n -
// 1. buildChartsPage, for example, is the fifth call and gets index 4, which button bd5 opens. A
// new page in the middle would shift the ones behind it away from their buttons.
Tyyfx::Tyyfx(QWidget *parent) : TForm(parent, QStringLiteral("yyfx")) {
    setWindowTitle(QStringLiteral("营业分析"));
    SetDesignSize(1024, 740, Size::Maximised);
    setStyleSheet(QStringLiteral("Tyyfx{background:%1;}").arg(QLatin1String(touch::kPage)));

    buildTopBar();
    buildNavigation();

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(176, 66, 842, 638);

    auto footer = Text(this, QStringLiteral("更多、更高级的智能营业分析工具，请使用<高级运营协助>"), QStringLiteral("font-size:13px;color:#5b6675;"));
    // The text holds angle brackets; with automatic detection a label could take them for markup
    // and drop the name between them.
    footer->setTextFormat(Qt::PlainText);
    footer->setGeometry(176, 710, 842, 28);

    buildBillsPage();
    buildDepartmentPage();
    buildHourlyPage();
    buildDailyPage();
    buildChartsPage();
    buildRefundsPage();
    buildStockPage();
    buildMemberPage();
    buildPayPage();
    buildZonePage();
    buildOtherPage();
}

void Tyyfx::buildTopBar() {
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("topBar"));
    top->setGeometry(0, 0, 1024, 60);
    top->setStyleSheet(QStringLiteral("#topBar{background:%1;}").arg(QLatin1String(touch::kBlue)));
    titleLabel = Text(top, QStringLiteral("营业分析中心"), QStringLiteral("color:white;font-size:24px;font-weight:bold;"));
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(18, 0, 220, 60);
    auto *from = Text(top, QStringLiteral("统计从"), QStringLiteral("color:white;font-size:17px;"));
    from->setGeometry(400, 0, 60, 60);
    fromDate = Picker(top, QStringLiteral("fromDate"));
    fromDate->setGeometry(460, 13, 150, 34);
    auto *to = Text(top, QStringLiteral("到"), QStringLiteral("color:white;font-size:17px;"));
    to->setGeometry(620, 0, 24, 60);
    toDate = Picker(top, QStringLiteral("toDate"));
    toDate->setGeometry(646, 13, 150, 34);
    queryButton = touch::MakeButton(top, QStringLiteral("queryButton"), QStringLiteral("查询"), QString::fromLatin1(kQueryStyle));
    queryButton->setGeometry(812, 9, 120, 42);
    connect(queryButton, &QPushButton::clicked, this, [this] { Guard([this] { queryClicked(); }, this); });
    auto *image2 = touch::MakeButton(top, QStringLiteral("closeIcon"), QStringLiteral("✕"),
                                     QStringLiteral("QPushButton{background:transparent;color:white;font-size:26px;border:none;}"));
    image2->setGeometry(962, 4, 56, 52);  // of the touch size
    connect(image2, &QPushButton::clicked, this, [this] { close(); });
}

void Tyyfx::buildNavigation() {
    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("navBar"));
    nav->setGeometry(0, 60, 170, 650);
    nav->setStyleSheet(QStringLiteral("#navBar{background:rgb(8,156,239);}"));
    // The position in this list is the button number: entry 0 closes the window, entries 1 to 11
    // open the pages in the order the constructor builds them. The loop below reads twelve
    // entries, so the list must not be shorter.
    const QStringList captions{QStringLiteral("退出"),        QStringLiteral("销售账单分析"), QStringLiteral("部门/类别分析"),
                               QStringLiteral("分时段分析"),  QStringLiteral("日营业分析"),   QStringLiteral("统计图表"),
                               QStringLiteral("退单明细"),    QStringLiteral("进销存明细"),   QStringLiteral("会员明细"),
                               QStringLiteral("微信支付宝明细"), QStringLiteral("区域分析"),  QStringLiteral("其他分析")};
    bd.resize(12);
    for (int i = 0; i < 12; ++i) {
        bd[i] = touch::MakeButton(nav, QStringLiteral("bd%1").arg(i), captions[i], QString::fromLatin1(kNavOff));
        if (i == 0) {
            bd[i]->setGeometry(0, 594, 170, 56);
            bd[i]->setStyleSheet(QStringLiteral("QPushButton{background:#06519f;color:white;border:none;font-size:17px;font-weight:bold;}"));
            connect(bd[i], &QPushButton::clicked, this, [this] { close(); });
        } else {
            // Buttons 1 to 11 stand 50 pixels apart from the top: number 11 starts at 500 and ends
            // at 550. That leaves a gap before the exit button, which fills the last 56 of the
            // bar's 650 pixels from 594 on.
            bd[i]->setGeometry(0, (i - 1) * 50, 170, 50);
            connect(bd[i], &QPushButton::clicked, this, [this, i] { Guard([this, i] { ShowPage(i); }, this); });
        }
    }
}

// Two grids one above the other: the bills, and below them the lines of the bill that was clicked.
// The lines are not part of the main query; billsGridClicked loads them into a data set of their
// own.
void Tyyfx::buildBillsPage() {
    QWidget *w = addPage(QStringLiteral("billsPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, QStringLiteral("支付方式：")));
    billMethodFilter = new QComboBox(w);
    billMethodFilter->setObjectName(QStringLiteral("billMethodFilter"));
    billMethodFilter->setMinimumSize(140, 34);
    billMethodFilter->setStyleSheet(QStringLiteral("font-size:15px;"));
    h->addWidget(billMethodFilter);
    h->addSpacing(20);
    billTotals = Text(w, QString(), QStringLiteral("font-size:17px;color:#c2410c;font-weight:bold;"));
    billTotals->setObjectName(QStringLiteral("billTotals"));
    h->addWidget(billTotals, 1);
    // The grid does not exist yet at this point. That works because the button keeps only the
    // grid's name and looks it up when it is clicked; the name given here must match the one
    // passed to addGrid.
    h->addWidget(addExportButton(w, QStringLiteral("billsExport"), QStringLiteral("销售账单"), QStringLiteral("billsGrid")));
    // The cast relies on addPage, which gives its pages a QVBoxLayout. A page with another kind of
    // layout must not go through this code.
    auto *v = static_cast<QVBoxLayout *>(w->layout());
    QTableView *bills = addGrid(w, QStringLiteral("billsGrid"), dmsz->analysisBills,
                             {{"dh", "单号"}, {"jzsj", "销售时间"}, {"th", "台号"}, {"ssje", "销售金额"}, {"zfxs", "支付方式"},
                              {"hyk", "会员卡号"}, {"skr", "收银员"}, {"zk", "折扣"}, {"zke", "折扣额"}});
    bills->setColumnWidth(1, 170);
    v->addWidget(bills, 3);
    v->addWidget(addFooter(w, QStringLiteral("billsGridFooter")));
    v->addWidget(Text(w, QStringLiteral("账单明细"), QStringLiteral("font-size:15px;font-weight:bold;color:#0967ce;")));
    v->addWidget(addGrid(w, QStringLiteral("billLinesGrid"), dmsz->analysisBillLines,
                      {{"mc", "名称"}, {"dj2", "单价"}, {"sl", "数量"}, {"zk", "折扣"}, {"tm", "条码"}, {"jg", "价格"}}),
                 2);
    // The slot ignores the clicked index; the handler reads the current row of the bills data set
    // instead.
    connect(bills, &QTableView::clicked, this, [this] { Guard([this] { billsGridClicked(); }, this); });
}

void Tyyfx::buildDepartmentPage() {
    QWidget *w = addPage(QStringLiteral("departmentPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, QStringLiteral("部门/类别分析")), 1);
    h->addWidget(addExportButton(w, QStringLiteral("departmentExport"), QStringLiteral("部门分析"), QStringLiteral("departmentGrid")));
    auto *v = static_cast<QVBoxLayout *>(w->layout());
    v->addWidget(addGrid(w, QStringLiteral("departmentGrid"), dmsz->analysisDepartments,
                      {{"rqs1", "开始日期"}, {"rqs2", "结束日期"}, {"bm", "部门/分类"}, {"sl", "总数量"}, {"fs", "总份数"},
                       {"je", "总金额"}, {"js", "总加收"}, {"bh", "编号"}}),
                 2);
    v->addWidget(addFooter(w, QStringLiteral("departmentGridFooter")));
    // The chart stays empty until RefreshCharts fills it from the same data set as the grid above,
    // so the slices and the rows show the same departments.
    departmentChart = MakeChart(w, QStringLiteral("departmentChart"), QString());
    v->addWidget(departmentChart, 3);
}

void Tyyfx::buildHourlyPage() {
    QWidget *w = addPage(QStringLiteral("hourlyPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, kSortHint, QStringLiteral("font-size:14px;color:#b45309;")), 1);
    h->addWidget(addExportButton(w, QStringLiteral("hourlyExport"), QStringLiteral("分时段明细"), QStringLiteral("hourlyGrid")));
    Cols cols{{"rqs", "日期"}, {"xz", "性质"}};
    // The columns start at six in the morning and run round midnight: k = 6 gives t6, k = 23 gives
    // t23, k = 24 gives t0 and k = 29 gives t5. That makes 24 columns, with the hours after
    // midnight at the end of the row.
    for (int k = 6; k < 30; ++k) cols.push_back({QStringLiteral("t%1").arg(k % 24), QStringLiteral("%1点").arg(k % 24)});
    QTableView *g = addGrid(w, QStringLiteral("hourlyGrid"), dmsz->analysisHours, cols);
    g->horizontalHeader()->setDefaultSectionSize(64);
    g->setColumnWidth(0, 90);
    g->setColumnWidth(1, 100);
    makeSortable(g);
    static_cast<QVBoxLayout *>(w->layout())->addWidget(g, 1);
}

void Tyyfx::buildDailyPage() {
    QWidget *w = addPage(QStringLiteral("dailyPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, kSortHint, QStringLiteral("font-size:14px;color:#b45309;")), 1);
    h->addWidget(addExportButton(w, QStringLiteral("dailyExport"), QStringLiteral("日结算明细"), QStringLiteral("dailyGrid")));
    Cols cols{{"rqs", "日期"},         {"xq", "星期"},        {"yye", "营业额"},        {"yyedx", "营业额大写"},
              {"ssje", "实收金额"},    {"zds", "总账单数"},   {"pjxf", "账单平均消费"}, {"zsl", "总数量"},
              {"zfs", "总份数"},       {"pjjg", "每份平均价格"}, {"mle", "总抹零额"},   {"tuican", "总退餐额"},
              {"qde", "总签单额"},     {"zkds", "总折扣单数"}, {"zke", "总折扣额"},      {"hykcz", "会员卡充值"},
              {"hykzs", "会员卡赠送"}, {"zlr", "总利润"},     {"dbjs", "总打包加收"},   {"zensong", "赠送"},
              {"skr", "收款人"}};
    // The settlement row stores up to twenty payment methods side by side, each as a name and an
    // amount, so the pairs zfs1/zfm1 to zfs20/zfm20 become forty neighbouring columns.
    for (int k = 1; k <= 20; ++k) {
        cols.push_back({QStringLiteral("zfs%1").arg(k), QStringLiteral("支付方式%1").arg(k)});
        cols.push_back({QStringLiteral("zfm%1").arg(k), QStringLiteral("支付金额%1").arg(k)});
    }
    cols += Cols{{"jsr", "结算人"}, {"fdid", "分店ID"}, {"fd", "分店"}};
    QTableView *g = addGrid(w, QStringLiteral("dailyGrid"), dmsz->analysisDailyTotals, cols);
    // Column 3 is yyedx, the turnover written out in words, which needs more room than the default
    // width. The index depends on the order of `cols` above.
    g->setColumnWidth(3, 220);
    makeSortable(g);
    auto *v = static_cast<QVBoxLayout *>(w->layout());
    v->addWidget(g, 2);
    dailyChart = MakeChart(w, QStringLiteral("dailyChart"), QString());
    v->addWidget(dailyChart, 3);
}

void Tyyfx::buildChartsPage() {
    QWidget *w = addPage(QStringLiteral("chartsPage"));
    auto *inner = new QTabWidget(w);
    inner->setObjectName(QStringLiteral("chartTabs"));
    inner->setStyleSheet(QStringLiteral("QTabBar::tab{font-size:15px;padding:6px 18px;}"));
    // The tab page is made without a parent because addTab below hands it to the tab widget.
    auto *overviewChartPage = new QWidget;
    overviewChartPage->setObjectName(QStringLiteral("overviewChartPage"));
    auto *v = new QVBoxLayout(overviewChartPage);
    overviewChart = MakeChart(overviewChartPage, QStringLiteral("overviewChart"), QStringLiteral("营业概览"));
    v->addWidget(overviewChart);
    inner->addTab(overviewChartPage, QStringLiteral("营业概览"));
    static_cast<QVBoxLayout *>(w->layout())->addWidget(inner);
}

void Tyyfx::buildRefundsPage() {
    QWidget *w = addPage(QStringLiteral("refundsPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, QStringLiteral("退款方式：")));
    refundMethodFilter = new QComboBox(w);
    refundMethodFilter->setObjectName(QStringLiteral("refundMethodFilter"));
    refundMethodFilter->setMinimumSize(140, 34);
    refundMethodFilter->setStyleSheet(QStringLiteral("font-size:15px;"));
    h->addWidget(refundMethodFilter);
    h->addSpacing(20);
    refundTotals = Text(w, QString(), QStringLiteral("font-size:17px;color:#c2410c;font-weight:bold;"));
    refundTotals->setObjectName(QStringLiteral("refundTotals"));
    h->addWidget(refundTotals, 1);
    h->addWidget(addExportButton(w, QStringLiteral("refundsExport"), QStringLiteral("退单账单明细"), QStringLiteral("refundsGrid")));
    auto *v = static_cast<QVBoxLayout *>(w->layout());
    QTableView *refunds = addGrid(w, QStringLiteral("refundsGrid"), dmsz->analysisRefunds,
                               {{"dh", "单号"},      {"cs", "退单次数"},   {"rqs", "日期"},    {"tce", "退单总额"},
                                {"tkfs", "退单方式"}, {"tcsl", "退单数量"}, {"tcfs", "退单份数"}, {"tcr", "退单人"},
                                {"th", "台号"},      {"zfs1", "支付方式1"}, {"zfm1", "金额"},   {"zfs2", "支付方式2"},
                                {"zfm2", "金额"},    {"xjtk", "现金退款"}, {"sj", "退单时间"}});
    v->addWidget(refunds, 3);
    v->addWidget(addFooter(w, QStringLiteral("refundsGridFooter")));
    v->addWidget(Text(w, QStringLiteral("退单商品"), QStringLiteral("font-size:15px;font-weight:bold;color:#0967ce;")));
    v->addWidget(addGrid(w, QStringLiteral("refundLinesGrid"), dmsz->analysisRefundLines, {{"mc", "退单商品名称"}, {"tcsl", "退单数量"}, {"tce", "退单额"}}), 2);
    // As on the bills page, a click loads the lines of the current refund into the lower grid.
    connect(refunds, &QTableView::clicked, this, [this] { Guard([this] { refundsGridClicked(); }, this); });
}

void Tyyfx::buildStockPage() {
    // Each entry gives the tab's caption, the grid's name, its data set, the export button's name
    // and the columns. The caption also becomes the title in the name of the exported file.
    // ShowPage uses StockPages to return to the first tab.
    StockPages = addTabs(addPage(QStringLiteral("stockPage")), QStringLiteral("stockTabs"),
                      {{QStringLiteral("进货明细"), QStringLiteral("purchasesGrid"), dmsz->analysisPurchases, QStringLiteral("purchasesExport"),
                        {{"sj", "进货时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"rks", "进货数量"}, {"rkdj", "进货单价"},
                         {"rke", "进货金额"}, {"zt", "状态"}, {"czr", "进货人"}, {"bz", "备注"}}},
                       {QStringLiteral("进货汇总"), QStringLiteral("purchaseTotalsGrid"), dmsz->analysisPurchaseTotals, QStringLiteral("purchaseTotalsExport"),
                        {{"tm", "条码"}, {"mc", "商品名称"}, {"rks", "进货数量"}, {"rke", "进货金额"}, {"wrks", "未确认数量"},
                         {"wrke", "未确认金额"}}},
                       {QStringLiteral("退货明细"), QStringLiteral("returnsGrid"), dmsz->analysisStockReturns, QStringLiteral("returnsExport"),
                        {{"sj", "退货时间"}, {"tm", "条码"}, {"mc", "名称"}, {"tks", "退货数"}, {"tkdj", "退货单价"},
                         {"tke", "退货金额"}, {"yy", "退货原因"}, {"czr", "退货人"}}},
                       {QStringLiteral("盘点明细"), QStringLiteral("stocktakeGrid"), dmsz->analysisStocktakes, QStringLiteral("stocktakeExport"),
                        {{"sj", "盘点时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"kcq", "账面库存"}, {"kcy", "实盘数"},
                         {"pypk", "盘盈盘亏"}, {"cs", "调整数量"}, {"yy", "盘点原因"}, {"bz", "备注"}, {"czr", "盘点人"}}},
                       {QStringLiteral("处理报损明细"), QStringLiteral("writeOffGrid"), dmsz->analysisWriteOffs, QStringLiteral("writeOffExport"),
                        {{"sj", "处理时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"cls", "报损数量"}, {"yy", "处理原因"},
                         {"bz", "备注"}, {"czr", "处理人"}}}});
}

void Tyyfx::buildMemberPage() {
    QWidget *w = addPage(QStringLiteral("memberPage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, QStringLiteral("输入会员卡号单独查某会员的明细:")));
    memberCardEdit = new QLineEdit(w);
    memberCardEdit->setObjectName(QStringLiteral("memberCardEdit"));
    memberCardEdit->setPlaceholderText(QStringLiteral("输入卡号后按回车"));
    memberCardEdit->setToolTip(QStringLiteral("输入卡号后按回车"));
    memberCardEdit->setMinimumSize(200, 34);
    memberCardEdit->setStyleSheet(QStringLiteral("font-size:16px;padding:2px 6px;border:1px solid #9fb3c8;border-radius:4px;background:white;"));
    h->addWidget(memberCardEdit);
    memberSearchButton = touch::MakeButton(w, QStringLiteral("memberSearchButton"), QStringLiteral("查询"), QString::fromLatin1(kExportStyle));
    memberSearchButton->setFixedSize(90, 34);
    h->addWidget(memberSearchButton);
    h->addStretch(1);
    connect(memberSearchButton, &QPushButton::clicked, this, [this] { Guard([this] { memberSearchClicked(); }, this); });
    touch::AlphanumericInput(memberCardEdit);
    touch::HookEdit(
        memberCardEdit,
        [this](QChar c) {
            // Enter starts the search as the button does; returning false keeps the character
            // itself out of the field.
            if (c == QLatin1Char('\r')) {
                Guard([this] { memberSearchClicked(); }, this);
                return false;
            }
            // Backspace is neither a letter nor a digit, so the test below would refuse it and a
            // typed card number could not be corrected.
            if (c == QLatin1Char('\b')) return true;
            // isLetterOrNumber alone would accept Chinese characters and full-width digits as
            // well; the limit of 128 narrows it to plain ASCII letters and digits.
            return c.unicode() < 128 && c.isLetterOrNumber();
        },
        {});
    // The first two grids read the same table split by kind of movement, so czkxf appears once as
    // the amount spent and once as the amount recharged.
    MemberPages = addTabs(w, QStringLiteral("memberTabs"),
                       {{QStringLiteral("会员消费明细"), QStringLiteral("memberSalesGrid"), dmsz->analysisCardSpending, QStringLiteral("memberSalesExport"),
                         {{"sj", "消费时间"}, {"kh", "会员卡号"}, {"name", "会员"}, {"cw", "称呼"}, {"czkxf", "消费金额"},
                          {"czkqe", "消费前金额"}, {"czkye", "消费后余额"}, {"dh", "单号"}, {"czr", "操作人"}}},
                        {QStringLiteral("会员充值明细"), QStringLiteral("memberRechargeGrid"), dmsz->analysisCardRecharges, QStringLiteral("memberRechargeExport"),
                         {{"sj", "充值时间"}, {"kh", "会员卡号"}, {"name", "会员"}, {"cw", "称谓"}, {"czkxf", "充值金额"},
                          {"czkqe", "充值前金额"}, {"czkye", "充值后余额"}, {"zfs1", "支付方式1"}, {"zfm1", "金额"},
                          {"zfs2", "支付方式2"}, {"zfm2", "金额"}, {"czr", "操作人"}}},
                        {QStringLiteral("会员积分兑换明细"), QStringLiteral("memberExchangeGrid"), dmsz->analysisPointExchanges, QStringLiteral("memberExchangeExport"),
                         {{"sj", "兑换时间"}, {"kh", "会员卡号"}, {"name", "会员"}, {"djf", "兑换积分"}, {"qjf", "兑换前积分"},
                          {"yjf", "兑换后积分"}, {"dhsp", "兑换商品"}, {"czr", "操作人"}}}});
}

void Tyyfx::buildPayPage() {
    // Both tabs show rows of paylist, split by Run into one data set per service, so they share
    // one list of columns.
    const Cols pay{{"sj", "时间"},      {"paybs", "标识"},        {"rqs", "日期"},           {"payid", "商户ID"},
                   {"paydh", "支付单号"}, {"pay_amount", "收到金额"}, {"bill_amount", "账单金额"}, {"trade_no", "服务商单号"},
                   {"dh", "单号"},      {"czr", "操作人"}};
    PayPages = addTabs(addPage(QStringLiteral("payPage")), QStringLiteral("payTabs"),
                    {{QStringLiteral("微信收款明细"), QStringLiteral("wechatGrid"), dmsz->analysisWeChatPayments, QStringLiteral("wechatExport"), pay},
                     {QStringLiteral("支付宝收款明细"), QStringLiteral("alipayGrid"), dmsz->analysisAlipayPayments, QStringLiteral("alipayExport"), pay}});
}

void Tyyfx::buildZonePage() {
    QWidget *w = addPage(QStringLiteral("zonePage"));
    auto *h = addBar(w);
    h->addWidget(Text(w, kSortHint, QStringLiteral("font-size:14px;color:#b45309;")), 1);
    h->addWidget(addExportButton(w, QStringLiteral("zoneExport"), QStringLiteral("分区明细"), QStringLiteral("zoneGrid")));
    Cols cols{{"rqs", "日期"}, {"xz", "性质"}};
    // Fourteen zones, A to N: the field name is the small letter and the title the capital, so the
    // third zone is field "c" under the title "C".
    for (char c = 'A'; c <= 'N'; ++c) cols.push_back({QString(QLatin1Char(c)).toLower(), QString(QLatin1Char(c))});
    QTableView *g = addGrid(w, QStringLiteral("zoneGrid"), dmsz->analysisZones, cols);
    g->horizontalHeader()->setDefaultSectionSize(50);
    g->setColumnWidth(0, 90);
    g->setColumnWidth(1, 80);
    makeSortable(g);
    static_cast<QVBoxLayout *>(w->layout())->addWidget(g, 1);
}

void Tyyfx::buildOtherPage() {
    QWidget *w = addPage(QStringLiteral("otherPage"));
    auto *l = Text(w, kSoon, QStringLiteral("font-size:22px;color:#5b6675;"));
    l->setAlignment(Qt::AlignCenter);
    static_cast<QVBoxLayout *>(w->layout())->addWidget(l, 1);
}

// The page is made without a parent; adding it to `pages` gives it one. The vertical layout
// installed here is what the build methods and addBar cast layout() to, so it must stay a
// QVBoxLayout.
QWidget *Tyyfx::addPage(const QString &name) {
    auto *w = new QWidget;
    w->setObjectName(name);
    pages->addWidget(w);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    return w;
}

QHBoxLayout *Tyyfx::addBar(QWidget *w) {
    auto *h = new QHBoxLayout;
    h->setSpacing(8);
    // The bar is appended to the page's layout, so it has to be requested before the grids if it
    // is to stand above them.
    static_cast<QVBoxLayout *>(w->layout())->addLayout(h);
    return h;
}

QPushButton *Tyyfx::addExportButton(QWidget *parent, const QString &name, const QString &title, const QString &grid) {
    auto *b = touch::MakeButton(parent, name, QStringLiteral("导出数据"), QString::fromLatin1(kExportStyle));
    b->setFixedHeight(34);
    ExportButtons.insert(name, b);
    // The grid is looked up by name at the moment of the click, so buttons can be made before
    // their grids. An unknown name gives a null pointer, which ExportGrid ignores.
    connect(b, &QPushButton::clicked, this, [this, grid, title] { Guard([this, grid, title] { ExportGrid(Grids.value(grid), title); }, this); });
    return b;
}

// Makes a grid bound to a data set and records it twice under its name: in Grids for export and
// sorting, and in m_cols so that TitleClick can turn a column number into a field. The name must
// therefore be unique in the window, or the later grid would replace the earlier one in both maps.
QTableView *Tyyfx::addGrid(QWidget *parent, const QString &name, TADODataSet *ds, const Cols &cols) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setStyleSheet(QString::fromLatin1(kGridStyle));
    BindDbGrid(g, ds, cols);
    g->verticalHeader()->setDefaultSectionSize(30);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setMinimumSectionSize(60);
    g->horizontalHeader()->setDefaultSectionSize(100);
    Grids.insert(name, g);
    m_cols.insert(name, cols);
    return g;
}

QLabel *Tyyfx::addFooter(QWidget *parent, const QString &name) {
    auto *l = Text(parent, QString(), QStringLiteral("font-size:14px;color:#1f2937;background:#f6e7c8;padding:4px 8px;"));
    l->setObjectName(name);
    Footers.insert(name, l);
    return l;
}

// Sorting is done by the database: a click on a title goes to TitleClick, which reopens the data
// set in a new order. The grid must come from addGrid, since it is found again by its object name.
// Its statement may have no parameters besides :first and :last, because TitleClick binds just
// these two; the hourly, daily and zone grids meet that.
void Tyyfx::makeSortable(QTableView *g) {
    // No arrow is shown until a title has been clicked, as the first order comes from the
    // statement.
    g->horizontalHeader()->setSortIndicatorShown(false);
    g->horizontalHeader()->setSectionsClickable(true);
    const QString name = g->objectName();
    connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, name](int c) { TitleClick(name, c); });
}

QTabWidget *Tyyfx::addTabs(QWidget *w, const QString &name, const QVector<std::tuple<QString, QString, TADODataSet *, QString, Cols>> &list) {
    auto *t = new QTabWidget(w);
    t->setObjectName(name);
    t->setStyleSheet(QStringLiteral("QTabBar::tab{font-size:15px;padding:6px 14px;}"));
    // Each entry becomes a page with the export button at the right above its grid. The tabs keep
    // the order of the list, so its first entry is the one ShowPage brings to the front.
    for (const auto &[caption, gridName, ds, button, cols] : list) {
        auto *tab = new QWidget;
        tab->setObjectName(gridName + QStringLiteral("Page"));
        auto *v = new QVBoxLayout(tab);
        v->setContentsMargins(4, 6, 4, 4);
        auto *h = new QHBoxLayout;
        h->addStretch(1);
        h->addWidget(addExportButton(tab, button, caption, gridName));
        v->addLayout(h);
        v->addWidget(addGrid(tab, gridName, ds, cols), 1);
        t->addTab(tab, caption);
    }
    static_cast<QVBoxLayout *>(w->layout())->addWidget(t, 1);
    return t;
}

// Brings the window back to its starting state each time it is shown: last week's range, the
// charts page in front, filters at kAll and no results. No query is run; the user starts it with
// the button.
void Tyyfx::FormShow() {
    const QDate today = qclock::Today();
    // Both ends of the range count, so going back seven days covers eight days with today.
    fromDate->setDate(today.addDays(-7));
    toDate->setDate(today);
    RestoreQueryButton();
    ShowPage(5);
    const QStringList methods = analysis::PaymentMethods(dm->conn);
    for (QComboBox *c : {billMethodFilter, refundMethodFilter}) {
        // The list is cleared first, otherwise each showing would add the methods once more.
        // Loading it here also picks up payment methods changed since the last time.
        c->clear();
        // kAll stands first, so index 0 below selects it; MethodFilter answers it with an empty
        // filter.
        c->addItem(analysis::kAll);
        c->addItems(methods);
        c->setCurrentIndex(0);
    }
    billTotals->clear();
    refundTotals->clear();
    for (TADODataSet *ds : {dmsz->analysisBills, dmsz->analysisBillLines, dmsz->analysisDepartments, dmsz->analysisHours, dmsz->analysisDailyTotals, dmsz->analysisChart, dmsz->analysisRefunds, dmsz->analysisRefundLines, dmsz->analysisPurchases, dmsz->analysisPurchaseTotals, dmsz->analysisStockReturns, dmsz->analysisStocktakes, dmsz->analysisWriteOffs, dmsz->analysisCardSpending, dmsz->analysisCardRecharges, dmsz->analysisPointExchanges, dmsz->analysisAlipayPayments, dmsz->analysisZones})
        ds->Close();
    // Runs after the data sets are closed: closed sets deliver no rows, so the charts become empty
    // and the footers return to zero.
    RefreshCharts();
    RefreshFooters();
}

void Tyyfx::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Tyyfx::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void Tyyfx::HighlightNavButton(const QString &name) { HighlightButtons(bd, name); }

void Tyyfx::ShowPage(int n) {
    // Only pages 1 to 11 exist; number 0 is the exit button and has no page.
    if (n < 1 || n > 11) return;
    HighlightNavButton(QStringLiteral("bd%1").arg(n));
    pages->setCurrentIndex(n - 1);
    // The pages with several tabs open at their first one, whichever tab was left in front before.
    if (n == 7) StockPages->setCurrentIndex(0);
    if (n == 8) MemberPages->setCurrentIndex(0);
}

// Undoes what queryClicked sets for the time of a query. FormShow calls it too, so the window does
// not open with the button in its busy state.
void Tyyfx::RestoreQueryButton() {
    queryButton->setEnabled(true);
    queryButton->setText(QStringLiteral("查询"));
    queryButton->setStyleSheet(QString::fromLatin1(kQueryStyle));
}

// Checks the range, marks the button as busy, runs the analysis and then refreshes what is
// computed from the data sets. The texts, charts and footers come last because they depend on Run
// having reopened the sets; if Run throws, they keep their old contents. memberSearchClicked calls
// this as well, so a card search renews the other pages too.
void Tyyfx::queryClicked() {
    const QString first = fromDate->date().toString(QStringLiteral("yyyyMMdd"));
    const QString last = toDate->date().toString(QStringLiteral("yyyyMMdd"));
    // With the year first and fixed widths, comparing the texts gives the same result as comparing
    // the dates. Equal dates pass and give a range of one day.
    if (first > last) {
        MessageBox(this, QStringLiteral("统计开始日期不能迟于结束日期。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    queryButton->setEnabled(false);
    queryButton->setText(QStringLiteral("正在统计"));
    queryButton->setStyleSheet(QString::fromLatin1(kBusyStyle));
    // The query below blocks the event loop, so an ordinary update would not be drawn until it is
    // over. repaint() draws the busy state now.
    queryButton->repaint();
    // The button comes back whatever happens; a failure then shows in the error box.
    struct Restore {
        Tyyfx *w;
        ~Restore() { w->RestoreQueryButton(); }
    } restore{this};
    // A card number left in the member page's field limits the member movements of an ordinary
    // query too; an empty field means all cards.
    analysis::Query q{first, last, billMethodFilter->currentText(), refundMethodFilter->currentText(), memberCardEdit->text().trimmed()};
    // Run sets the statements with their original order again, so the remembered sort orders no
    // longer hold. The next click on a title starts with ascending order.
    m_sort.clear();
    for (const QString &g : {QStringLiteral("dailyGrid"), QStringLiteral("hourlyGrid"), QStringLiteral("zoneGrid")})
        Grids.value(g)->horizontalHeader()->setSortIndicatorShown(false);
    // The range is kept because TitleClick has to bind it again when it reopens a data set; the
    // date fields may have been changed since this query.
    m_first = first;
    m_last = last;
    const auto totals = analysis::Run(dm->conn, Session(), q);
    billTotals->setText(totals.first);
    refundTotals->setText(totals.second);
    RefreshCharts();
    RefreshFooters();
}

// Adds up the rows the data sets hold now, so it must be called again after a query or after they
// are closed. Amounts of money are rounded to cents after adding, which removes the small errors
// of floating-point sums; quantities and portions are shown as summed.
void Tyyfx::RefreshFooters() {
    TADOQuery *bills = dmsz->analysisBills, *dept = dmsz->analysisDepartments, *refunds = dmsz->analysisRefunds;
    // The count needs the test for an open set, as in Sum; a closed one is shown as 0 bills.
    const int n = bills->Active() ? bills->RecordCount() : 0;
    Footers.value(QStringLiteral("billsGridFooter"))
        ->setText(QStringLiteral("合计：    销售时间 %1 单    销售金额 %2").arg(n).arg(FloatToStr(report::RoundCentsEven(Sum(bills, QStringLiteral("ssje"))))));
    Footers.value(QStringLiteral("departmentGridFooter"))
        ->setText(QStringLiteral("总计：    总数量 %1    总份数 %2    总金额 %3    总加收 %4")
                      .arg(FloatToStr(Sum(dept, QStringLiteral("sl"))), FloatToStr(Sum(dept, QStringLiteral("fs"))),
                           FloatToStr(report::RoundCentsEven(Sum(dept, QStringLiteral("je")))),
                           FloatToStr(report::RoundCentsEven(Sum(dept, QStringLiteral("js"))))));
    Footers.value(QStringLiteral("refundsGridFooter"))
        ->setText(QStringLiteral("总计：    退单总额 %1    退单数量 %2")
                      .arg(FloatToStr(report::RoundCentsEven(Sum(refunds, QStringLiteral("tce")))), FloatToStr(Sum(refunds, QStringLiteral("tcsl")))));
}

// Rebuilds the series of the three charts from the open data sets instead of changing them in
// place, so no bar or slice of an earlier query can remain. With closed data sets the series are
// simply empty.
void Tyyfx::RefreshCharts() {
    // Reads two fields of each row as a label and a number, in the order of the data set. A closed
    // set gives an empty list, so the code below needs no case of its own for it.
    auto rows = [](TADOQuery *ds, const QString &label, const QString &value) {
        QVector<QPair<QString, double>> out;
        const int n = ds->Active() ? ds->RecordCount() : 0;
        for (int i = 0; i < n; ++i) out.push_back({ds->Value(i, label).toString().trimmed(), report::NumOf(ds->Value(i, value))});
        return out;
    };
    // department pie: labels and values shown on the slices
    {
        QChart *c = departmentChart->chart();
        // The chart owns its series and deletes them here, so no pointer to a series may be kept
        // from one refresh to the next.
        c->removeAllSeries();
        auto *s = new QPieSeries;
        for (const auto &[label, v] : rows(dmsz->analysisDepartments, QStringLiteral("bm"), QStringLiteral("je"))) {
            QPieSlice *slice = s->append(label, v);
            slice->setLabel(label);
            slice->setLabelVisible(true);
        }
        c->addSeries(s);
        c->legend()->setVisible(true);
        c->legend()->setAlignment(Qt::AlignRight);
    }
    // Puts a filled series into a chart with fresh axes. The chart takes ownership of the series
    // and both axes. The categories must have the same order as the values in the bar sets, since
    // a value is matched to its label by position.
    auto bars = [](QChart *c, QAbstractBarSeries *s, const QStringList &categories) {
        for (QAbstractAxis *a : c->axes()) {
            c->removeAxis(a);
            // removeAxis gives the ownership back to the caller, so the axis has to be deleted
            // here; without that each query would leave two axes behind per chart. axes() returns
            // a list of its own, which makes removing during the loop possible.
            delete a;
        }
        c->removeAllSeries();
        c->addSeries(s);
        auto *x = new QBarCategoryAxis;
        x->append(categories);
        c->addAxis(x, Qt::AlignBottom);
        s->attachAxis(x);
        auto *y = new QValueAxis;
        y->setLabelFormat(QStringLiteral("%.0f"));
        c->addAxis(y, Qt::AlignLeft);
        s->attachAxis(y);
        // Comes after the axis is attached, because it rounds the range the axis has taken from
        // the series; before that there would be no range of the data to round.
        y->applyNiceNumbers();
    };
    // daily bars with value marks
    {
        auto *s = new QBarSeries;
        // One set holds the turnover of all days, one value per date, so the bars share a colour.
        // ChartPoints recognises this shape by the single set.
        auto *set = new QBarSet(QStringLiteral("营业额"));
        QStringList cats;
        for (const auto &[label, v] : rows(dmsz->analysisDailyTotals, QStringLiteral("rqs"), QStringLiteral("yye"))) {
            cats << label;
            *set << v;
        }
        s->append(set);
        s->setLabelsVisible(true);
        s->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars(dailyChart->chart(), s, cats);
    }
    // overview bars, one colour per bar, no marks
    {
        auto *s = new QStackedBarSeries;
        const auto points = rows(dmsz->analysisChart, QStringLiteral("mc2"), QStringLiteral("je"));
        QStringList cats;
        for (const auto &p : points) cats << p.first;
        for (int i = 0; i < points.size(); ++i) {
            auto *set = new QBarSet(points[i].first);
            // A set has one colour, so each bar gets a set of its own, filled with zeros except at
            // its own place. Three points of 5, 7 and 9 give the sets {5,0,0}, {0,7,0} and
            // {0,0,9}. Stacked on each other they show one full-width bar per category, where a
            // plain bar series would keep room for three bars in each.
            for (int k = 0; k < points.size(); ++k) *set << (k == i ? points[i].second : 0.0);
            s->append(set);
        }
        s->setBarWidth(0.6);
        bars(overviewChart->chart(), s, cats);
    }
}

// Reads the label and value of each point back from a chart, undoing the three shapes
// RefreshCharts builds. The result follows the order of the slices or bars, and a chart without a
// series gives an empty list.
QVector<QPair<QString, double>> Tyyfx::ChartPoints(QChartView *view) const {
    QVector<QPair<QString, double>> out;
    QChart *c = view->chart();
    if (c->series().isEmpty()) return out;
    if (auto *pie = qobject_cast<QPieSeries *>(c->series().first())) {
        for (QPieSlice *s : pie->slices()) out.push_back({s->label(), s->value()});
        return out;
    }
    auto *bars = qobject_cast<QAbstractBarSeries *>(c->series().first());
    if (!bars) return out;
    QStringList cats;
    for (QAbstractAxis *a : c->axes(Qt::Horizontal))
        if (auto *x = qobject_cast<QBarCategoryAxis *>(a)) cats = x->categories();
    const auto sets = bars->barSets();
    // One set means the values lie along the categories, as in the daily chart. An overview chart
    // with a single point also comes this way and gives the same pair, since its category and its
    // set have the same name.
    if (sets.size() == 1) {
        for (int i = 0; i < sets[0]->count(); ++i) out.push_back({cats.value(i), sets[0]->at(i)});
    } else {
        // In the overview chart the only real value of set i stands at place i, the diagonal that
        // RefreshCharts fills; the other places hold the zeros.
        for (int i = 0; i < sets.size(); ++i) out.push_back({sets[i]->label(), sets[i]->at(i)});
    }
    return out;
}

void Tyyfx::ExportGrid(QTableView *grid, const QString &title) {
    // Grids.value() returns null for a name that was not registered; there is nothing to export
    // then.
    if (!grid) return;
    const QString first = fromDate->date().toString(QStringLiteral("yyyyMMdd"));
    const QString last = toDate->date().toString(QStringLiteral("yyyyMMdd"));
    ::ExportGrid(grid, analysis::ExportName(Session(), first, last, title), this);
}

// Checks that the card exists before the full query is run, so a mistyped number gets a message
// instead of empty grids. An unknown number is cleared from the field, which also keeps it from
// filtering the next ordinary query.
void Tyyfx::memberSearchClicked() {
    const QString card = memberCardEdit->text().trimmed();
    if (card.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入会员卡号查询。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        memberCardEdit->setFocus();
        return;
    }
    if (analysis::CardExists(Session(), card)) {
        // The card is not passed on: queryClicked reads it from the same field, so the field must
        // keep its text here.
        queryClicked();
        return;
    }
    MessageBox(this, QStringLiteral("没有找到相关会员卡信息。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
    memberCardEdit->clear();
    memberCardEdit->setFocus();
}

namespace {
// Loads the lines of the current row's bill of `from` into `into`.
void LoadLines(TADOQuery *from, TADOQuery *into, const QString &table) {
    // Without a current bill, or with a bill that has no number, the lines already shown stay as
    // they are.
    if (!from->Active() || from->IsEmpty()) return;
    const QString dh = from->FieldByName(QStringLiteral("dh")).AsString();
    if (dh.isEmpty()) return;
    into->Close();
    // A table name cannot be bound as a parameter, so it is inserted into the text; the two
    // callers below pass fixed names. The bill number comes from the data and is bound.
    into->SetSQL(QStringLiteral("select * from %1 where dh=:dh order by sx asc").arg(table));
    into->Param(QStringLiteral("dh"), dh);
    into->Open();
}
}  // namespace

// The lines of bills are in cp and those of refunds in tc; both tables are keyed by dh and ordered
// by sx, which lets one function serve both.
void Tyyfx::billsGridClicked() { LoadLines(dmsz->analysisBills, dmsz->analysisBillLines, QStringLiteral("cp")); }
void Tyyfx::refundsGridClicked() { LoadLines(dmsz->analysisRefunds, dmsz->analysisRefundLines, QStringLiteral("tc")); }

// Sorts a grid by reopening its data set with another order by clause. For the hourly grid, a
// click on the title of t6 turns "... order by rqs,xz desc" into "... order by t6 asc", and a
// second click into "... order by t6 desc". Charts and footers are not recomputed, as the rows
// stay the same.
void Tyyfx::TitleClick(const QString &gridName, int column) {
    QTableView *g = Grids.value(gridName);
    // Gives null for an unknown name as well as for a grid with another kind of model; both end
    // here without a change.
    auto *model = g ? qobject_cast<TDataSetModel *>(g->model()) : nullptr;
    if (!model) return;
    TADOQuery *ds = model->DataSet();
    if (!ds || !ds->Active()) return;
    // Fetches the field name through the column list stored by addGrid. value() answers an unknown
    // grid or column with an empty entry, so the test below covers both. The name goes into the
    // SQL text, so it has to come from this fixed list.
    const QString field = m_cols.value(gridName).value(column).first;
    if (field.isEmpty()) return;
    // first click ascending, each further click on the same title turns it round
    Qt::SortOrder order = Qt::AscendingOrder;
    // Only a repeated click on the same field, last sorted upwards, turns the order to descending.
    // A third click finds descending stored and goes back to ascending, as does a click on another
    // title.
    if (m_sort.contains(gridName) && m_sort[gridName].first == field && m_sort[gridName].second == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    QString sql = ds->SQL();
    // Searching from the end finds the clause that closes the statement, whether it is the
    // original one or one added by an earlier click. Without cutting it off, a second order by
    // would be appended.
    const int at = sql.lastIndexOf(QStringLiteral(" order by "));
    if (at >= 0) sql.truncate(at);
    try {
        ds->Close();
        ds->SetSQL(sql + QStringLiteral(" order by %1 %2").arg(field, order == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc")));
        // The values of the last query are bound, not the dates in the fields now, so sorting
        // keeps the same rows.
        ds->Param(QStringLiteral("first"), m_first);
        ds->Param(QStringLiteral("last"), m_last);
        ds->Open();
        // The order is remembered and the arrow moved only after Open has succeeded; a failed
        // attempt does not count as a click.
        m_sort[gridName] = {field, order};
        g->horizontalHeader()->setSortIndicatorShown(true);
        g->horizontalHeader()->setSortIndicator(column, order);
    } catch (const EDatabaseError &e) {
        // A database error while sorting goes to the log and is not passed on, so the user gets no
        // error box for it.
        qWarning("sort ignored: %s", qPrintable(e.Message()));
    }
}

// The advanced analysis shell.
Tyyfx2::Tyyfx2(QWidget *parent) : TForm(parent, QStringLiteral("yyfx2")) {
    setWindowTitle(QStringLiteral("高级营业分析"));
    SetDesignSize(1024, 740, Size::Maximised);
    setStyleSheet(QStringLiteral("Tyyfx2{background:%1;}").arg(QLatin1String(touch::kPage)));
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("topBar"));
    top->setGeometry(0, 0, 1024, 60);
    top->setStyleSheet(QStringLiteral("#topBar{background:%1;}").arg(QLatin1String(touch::kBlue)));
    auto *title = Text(top, QStringLiteral("高级运营协助"), QStringLiteral("color:white;font-size:24px;font-weight:bold;"));
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setGeometry(18, 0, 220, 60);
    Text(top, QStringLiteral("统计从"), QStringLiteral("color:white;font-size:17px;"))->setGeometry(400, 0, 60, 60);
    fromDate = Picker(top, QStringLiteral("fromDate"));
    fromDate->setGeometry(460, 13, 150, 34);
    Text(top, QStringLiteral("到"), QStringLiteral("color:white;font-size:17px;"))->setGeometry(620, 0, 24, 60);
    toDate = Picker(top, QStringLiteral("toDate"));
    toDate->setGeometry(646, 13, 150, 34);
    queryButton = touch::MakeButton(top, QStringLiteral("queryButton"), QStringLiteral("查询"), QString::fromLatin1(kQueryStyle));
    queryButton->setGeometry(812, 9, 120, 42);
    auto *image2 = touch::MakeButton(top, QStringLiteral("closeIcon"), QStringLiteral("✕"),
                                     QStringLiteral("QPushButton{background:transparent;color:white;font-size:26px;border:none;}"));
    image2->setGeometry(962, 4, 56, 52);  // of the touch size
    connect(image2, &QPushButton::clicked, this, [this] { close(); });

    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("navBar"));
    nav->setGeometry(0, 60, 170, 650);
    nav->setStyleSheet(QStringLiteral("#navBar{background:rgb(8,156,239);}"));
    // Entry 0 closes the window and entries 1 to 3 give both the button's caption and the heading
    // of its page.
    const QStringList captions{QStringLiteral("退出"), QStringLiteral("运营协助"), QStringLiteral("原材料用量反算"), QStringLiteral("沽清时间分析")};
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(176, 66, 842, 638);
    // Twelve buttons are made as in the other window, though just the first four are used; the
    // rest are hidden in the loop.
    bd.resize(12);
    for (int i = 0; i < 12; ++i) {
        // value() returns an empty caption for the numbers from 4 on, where the index operator
        // would run past the end of the list.
        bd[i] = touch::MakeButton(nav, QStringLiteral("bd%1").arg(i), captions.value(i), QString::fromLatin1(kNavOff));
        if (i == 0) {
            bd[i]->setGeometry(0, 594, 170, 56);
            bd[i]->setStyleSheet(QStringLiteral("QPushButton{background:#06519f;color:white;border:none;font-size:17px;font-weight:bold;}"));
            connect(bd[i], &QPushButton::clicked, this, [this] { close(); });
        } else if (i <= 3) {
            bd[i]->setGeometry(0, (i - 1) * 50, 170, 50);
            connect(bd[i], &QPushButton::clicked, this, [this, i] { Guard([this, i] { ShowPage(i); }, this); });
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("page%1").arg(i));
            auto *v = new QVBoxLayout(w);
            auto *heading = Text(w, captions[i], QStringLiteral("font-size:22px;font-weight:bold;color:#0967ce;"));
            v->addWidget(heading);
            auto *l = Text(w, kSoon, QStringLiteral("font-size:22px;color:#5b6675;"));
            l->setAlignment(Qt::AlignCenter);
            v->addWidget(l, 1);
            // Pages are added in the order of the buttons, so button i belongs to index i - 1,
            // which ShowPage relies on.
            pages->addWidget(w);
        } else {
            bd[i]->hide();
        }
    }
    Text(this, QStringLiteral("Quilla收银系统——助您科学化、数据化管理"), QStringLiteral("font-size:13px;color:#5b6675;"))
        ->setGeometry(176, 710, 842, 28);
}

void Tyyfx2::FormShow() {
    // The same starting range as in the other window: today and the seven days before it.
    const QDate today = qclock::Today();
    fromDate->setDate(today.addDays(-7));
    toDate->setDate(today);
}

void Tyyfx2::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Tyyfx2::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void Tyyfx2::HighlightNavButton(const QString &name) { HighlightButtons(bd, name); }

void Tyyfx2::ShowPage(int n) {
    // The limit is 3 because only three pages are made; the hidden buttons 4 to 11 have none.
    if (n < 1 || n > 3) return;
    HighlightNavButton(QStringLiteral("bd%1").arg(n));
    pages->setCurrentIndex(n - 1);
}
