/*
 * Runs the console's statistics pages, which share one ConsoleStatistics board per shell: one date
 * and payment bar, one group of data sets, and maps of grids and export buttons. A StatisticsPage
 * builds its content from its title, binds its grids to numbered data sets and registers itself
 * with the board. A count fixes the query in m_counted and reads only the visible parts; the rest
 * are read when their page is shown, with m_read recording what is done. The bar is a single
 * widget that moves into the page being shown.
 */
#include "backoffice/ConsoleStatisticsPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include "backoffice/ConsolePageKit.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "reports/ReportEnv.h"
#include "reports/ReportSql.h"
#include "reports/AnalysisCentre.h"
#include "shared/Clock.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"

using namespace consolekit;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Field names go through Latin-1 and so must stay plain ASCII or Latin-1, while titles are read as
// UTF-8.
Columns Cols(std::initializer_list<std::pair<const char *, const char *>> list) {
    Columns c;
    for (const auto &[field, title] : list) c.push_back({QString::fromLatin1(field), QString::fromUtf8(title)});
    return c;
}

QTabWidget *Tabs(QWidget *parent, const QString &name) {
    auto *t = new QTabWidget(parent);
    t->setObjectName(name);
    t->setStyleSheet(QStringLiteral("QTabWidget::pane{border:1px solid #c9d3df;background:white;top:-1px;}"
                                    "QTabBar::tab{background:#e7eef7;color:#1f2937;font-size:15px;padding:8px 16px;"
                                    "border:1px solid #c9d3df;border-bottom:none;margin-right:2px;min-width:90px;}"
                                    "QTabBar::tab:selected{background:white;color:#0967ce;font-weight:700;}"));
    return t;
}

// The columns of the lists of the statistics pages.
struct ListColumns {
    // The members are filled by StatisticsColumns and handed to the grids as field and title
    // pairs; the order in a list is the order on screen.
    Columns bills, lines, ranking, purchases, summary, returns, stocktakes, writeoffs, memberBuys, recharges, points, shifts,
        payments;
};

ListColumns StatisticsColumns() {
    ListColumns c;
    c.bills = Cols({{"dh", "单号"}, {"jzsj", "销售时间"}, {"ssje", "销售金额"}, {"hyk", "会员卡号"}, {"zfxs", "支付方式"},
                 {"skr", "收银员"}});
    c.lines = Cols({{"tm", "条码"}, {"mc", "名称"}, {"dj2", "单价"}, {"sl", "数量"}, {"jg", "价格"}, {"zk", "折扣"}});
    c.ranking = Cols({{"mc", "商品名称"}, {"sl", "数量"}, {"je", "金额"}, {"bm", "分类"}});
    c.purchases = Cols({{"sj", "进货时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"rks", "进货数量"}, {"rkdj", "进货单价"},
                 {"rke", "进货金额"}, {"zt", "状态"}, {"czr", "进货人"}, {"bz", "备注"}});
    c.summary = Cols({{"tm", "条码"}, {"mc", "商品名称"}, {"rks", "进货数量"}, {"rke", "进货金额"}, {"wrks", "未确认数量"},
                 {"wrke", "未确认金额"}});
    c.returns = Cols({{"sj", "退货时间"}, {"tm", "条码"}, {"mc", "名称"}, {"tks", "退货数"}, {"tkdj", "退货单价"},
                 {"tke", "退货金额"}, {"yy", "退货原因"}, {"czr", "退货人"}});
    c.stocktakes = Cols({{"sj", "盘点时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"kcq", "账面库存"}, {"kcy", "实盘数"},
                 {"pypk", "盘盈盘亏"}, {"cs", "调整数量"}, {"yy", "盘点原因"}, {"bz", "备注"}, {"czr", "盘点人"}});
    c.writeoffs = Cols({{"sj", "报损时间"}, {"tm", "条码"}, {"mc", "商品名称"}, {"cls", "报损数量"}, {"yy", "报损原因"},
                 {"bz", "备注"}, {"czr", "报损人"}});
    c.memberBuys = Cols({{"sj", "消费时间"}, {"kh", "会员卡号"}, {"name", "会员姓名"}, {"czkxf", "消费金额"}});
    c.recharges = Cols({{"sj", "充值时间"}, {"kh", "会员卡号"}, {"name", "会员姓名"}, {"czkxf", "充值金额"},
                 {"zfs1", "支付方式1"}, {"zfm1", "金额"}, {"zfs2", "支付方式2"}, {"zfm2", "金额"}, {"czr", "操作人"}});
    c.points = Cols({{"sj", "兑换时间"}, {"kh", "会员卡号"}, {"name", "会员姓名"}, {"djf", "兑换积分"}, {"dhsp", "兑换商品"},
                 {"czr", "操作人"}});
    c.shifts = Cols({{"qjsj1", "开始时间"}, {"qjsj2", "结束时间"}, {"sy", "收银"}, {"yye", "销售金额"}, {"ssje", "实收金额"},
                 {"mle", "抹零额"}, {"tce", "退单额"}, {"hykcz", "会员卡充值"}, {"hykzs", "会员卡赠送"}});
    // Adds zfs1, zfm1 up to zfs10, zfm10, a method and its amount side by side. With the 9 columns
    // before and the 4 appended after the loop, the shift list has 33 columns.
    for (int n = 1; n <= 10; ++n) {
        c.shifts.push_back({QStringLiteral("zfs%1").arg(n), S("支付方式") + QString::number(n)});
        c.shifts.push_back({QStringLiteral("zfm%1").arg(n), S("支付额") + QString::number(n)});
    }
    c.shifts += Cols({{"rczc", "日常支出"}, {"rcsr", "日常收入"}, {"qjrq", "交班日期"}, {"qjr", "交班人"}});
    c.payments = Cols({{"sj", "时间"}, {"paybs", "标识"}, {"rqs", "日期"}, {"payid", "商户ID"}, {"paydh", "支付单号"},
                 {"pay_amount", "收到金额"}, {"bill_amount", "账单金额"}, {"trade_no", "服务商单号"}, {"dh", "单号"},
                 {"czr", "操作人"}});
    return c;
}

// The columns `fields` of a grid at the width of a short figure.
void NarrowColumns(QTableView *g, const Columns &cols, std::initializer_list<const char *> fields) {
    // Widths are set by position in cols, so this needs the same list the grid was bound with. The
    // grid must already exist: the callers fetch it from Grids, which gives null until
    // ExportableGrid has registered it.
    for (int i = 0; i < cols.size(); ++i)
        for (const char *f : fields)
            if (cols[i].first == QLatin1String(f)) g->setColumnWidth(i, 80);
}

}  // namespace

// ---------------------------------------------------------------- the board

ConsoleStatistics *ConsoleStatistics::Of(TBackOfficeShell *shell) {
    // The board is a direct child of the shell, so the first page creates it, later pages find it,
    // and it is destroyed with the shell.
    if (auto *b = shell->findChild<ConsoleStatistics *>(QString(), Qt::FindDirectChildrenOnly)) return b;
    return new ConsoleStatistics(shell);
}

ConsoleStatistics::ConsoleStatistics(TBackOfficeShell *shell) : QObject(shell), m_shell(shell) {
    setObjectName(QStringLiteral("ConsoleStatistics"));
    // The sets may start without a connection when dm is null; ShellShown gives them the report
    // connection.
    Sets = new consolestats::StatisticsSets(dm ? dm->conn : nullptr, this);

    // Created without a parent on purpose of placement: the StatisticsPage constructor checks for
    // that and lets the first page adopt the bar.
    Bar = new QWidget;
    Bar->setObjectName(QStringLiteral("statisticsBar"));
    Bar->setAttribute(Qt::WA_StyledBackground, true);
    Bar->setStyleSheet(QStringLiteral("#statisticsBar{background:white;border:1px solid #d5dde8;border-radius:6px;}"));
    auto *v = new QVBoxLayout(Bar);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(4);
    auto *h = new QHBoxLayout;
    h->setSpacing(6);
    v->addLayout(h);
    statisticsFromDate = DatePicker(Bar, QStringLiteral("statisticsFromDate"));
    statisticsToDate = DatePicker(Bar, QStringLiteral("statisticsToDate"));
    statisticsFromDate->setMinimumWidth(140);
    statisticsToDate->setMinimumWidth(140);
    paymentFilter = new QComboBox(Bar);
    paymentFilter->setObjectName(QStringLiteral("paymentFilter"));
    paymentFilter->setFixedHeight(40);
    paymentFilter->setMinimumWidth(110);
    paymentFilter->setStyleSheet(bopage::ComboStyle());
    paymentFilter->addItem(S("全部"));
    statisticsCountButton = Action(Bar, QStringLiteral("statisticsCountButton"), S("统计"), true);
    statisticsCountButton->setMinimumWidth(100);
    salesTotalLabel = new QLabel(Bar);
    salesTotalLabel->setObjectName(QStringLiteral("salesTotalLabel"));
    salesTotalLabel->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#d9480f;font-size:17px;font-weight:700;}"));
    h->addWidget(Caption(Bar, S("统计从"), 16));
    h->addWidget(statisticsFromDate);
    h->addWidget(Caption(Bar, S("到"), 16));
    h->addWidget(statisticsToDate);
    h->addSpacing(8);
    h->addWidget(Caption(Bar, S("支付方式"), 16));
    h->addWidget(paymentFilter);
    h->addStretch();
    h->addWidget(statisticsCountButton);
    v->addWidget(salesTotalLabel);

    connect(statisticsCountButton, &QPushButton::clicked, this, [this] { Guard([this] { statisticsCountClicked(); }, m_shell); });
    // Connected after the first entry was added, because adding to an empty combo box moves its
    // index from -1 to 0 and would start a count during construction. Choosing a method counts at
    // once, whereas changed dates wait for the button.
    connect(paymentFilter, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { statisticsCountClicked(); }, m_shell); });
}

// Takes the controls as they stand now. The method is the visible text of the combo box, including
// "全部" for no choice of method, and the card stays empty while no member page has created its
// edit.
consolestats::Query ConsoleStatistics::CurrentQuery() const {
    consolestats::Query q;
    q.first = statisticsFromDate->date().toString(QStringLiteral("yyyyMMdd"));
    q.last = statisticsToDate->date().toString(QStringLiteral("yyyyMMdd"));
    q.method = paymentFilter->currentText().trimmed();
    q.card = cardNumberEdit ? cardNumberEdit->text().trimmed() : QString();
    return q;
}

void ConsoleStatistics::statisticsCountClicked() {
    const consolestats::Query q = CurrentQuery();
    // A refused range returns before anything is changed, so the previous total and lists stay on
    // screen.
    if (consolestats::StartAfterEnd(q)) {
        MessageBox(m_shell, S("统计开始日期不能迟于结束日期。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The total is read before the query is stored. If that read throws, m_counted and m_read
    // still describe the previous count together.
    salesTotalLabel->setText(consolestats::Total(ReportConn(), q));
    m_counted = q;
    // Forgetting what was read makes PageShown read hidden pages again under the new query when
    // the user turns to them.
    m_read.clear();
    // Only the page on screen reads now: the ranking alone groups every line
    // of the range, and most counts look at one page.
    QList<consolestats::Part> parts;
    for (const auto &[page, part] : std::as_const(m_pages))
        if (page && page->isVisible()) parts << part;
    // With no registered page visible there is nothing to choose by, so all parts in kParts are
    // read.
    if (parts.isEmpty()) parts = QList<consolestats::Part>(std::begin(consolestats::kParts), std::end(consolestats::kParts));
    try {
        for (consolestats::Part part : std::as_const(parts)) OpenPart(part);
    } catch (...) {
        // what was opened before the failure stays visible; the chart
        // follows the rows it has
        RedrawChart();
        // Rethrown so that the Guard around the click or key still receives the failure; the
        // redraw alone would hide it.
        throw;
    }
    RedrawChart();
}

// Nothing is read before the first count, and a part is read once per count. The stored query is
// used, not the controls: after counting one day and then changing the date without a new count,
// another page still shows the counted day.
void ConsoleStatistics::PageShown(consolestats::Part part) {
    if (!m_counted || m_read.contains(part)) return;
    OpenPart(part);
    if (part == consolestats::Part::Chart) RedrawChart();
}

void ConsoleStatistics::AddPage(QWidget *page, consolestats::Part part) { m_pages.push_back({page, part}); }

// Needs a stored query, which both callers make sure of. The part is marked only after Open
// returned, so a read that throws is tried again the next time the page is shown.
void ConsoleStatistics::OpenPart(consolestats::Part part) {
    consolestats::Open(ReportConn(), Session(), *m_counted, part, Sets);
    m_read.insert(part);
}

// The row of the grid is used directly as the row of data set 29, so the list has to stay in the
// data set's order. Set 30 feeds the line grid under the bills and is opened anew for the clicked
// number; a click outside the rows read, or on a blank number, leaves the lines unchanged.
void ConsoleStatistics::billGridClicked(int row) {
    TADODataSet *bills = Sets->Set(29);
    if (!bills->Active() || row < 0 || row >= bills->RowsRead()) return;
    const QString dh = bills->Value(row, QStringLiteral("dh")).toString().trimmed();
    if (dh.isEmpty()) return;
    Sets->Set(30)->SetConnection(ReportConn());
    consolestats::OpenBillLines(Sets->Set(30), dh);
}

// True lets the key into the edit. Enter starts the search and is swallowed. Otherwise digits
// pass, and letters only below code 128: "a" is accepted, "é" (233) and "-" are not.
bool ConsoleStatistics::cardNumberKeyPress(QChar key) {
    if (key == QLatin1Char('\b')) return true;
    if (key == QLatin1Char('\r')) {
        cardNumberEnter();
        return false;
    }
    return key.isDigit() || (key.unicode() < 128 && key.isLetter());
}

void ConsoleStatistics::cardNumberEnter() {
    if (!cardNumberEdit) return;
    const QString card = cardNumberEdit->text().trimmed();
    if (card.isEmpty()) {
        MessageBox(m_shell, S("请输入会员卡号查询。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        cardNumberEdit->setFocus();
        return;
    }
    // The card is checked first so that a mistyped number is not answered with empty lists. The
    // count then reads the same edit again through CurrentQuery.
    if (consolestats::CardExists(Session(), card)) {
        statisticsCountClicked();
        return;
    }
    MessageBox(m_shell, S("没有找到相关会员卡信息。"), S("信息"), MB_OK | MB_ICONINFORMATION);
    // Cleared so that the unknown number does not restrict a later count.
    cardNumberEdit->clear();
    cardNumberEdit->setFocus();
}

void ConsoleStatistics::Reset() {
    if (cardNumberEdit) cardNumberEdit->clear();
    salesTotalLabel->clear();
    // Clearing and refilling the combo box changes its index, and each change would otherwise
    // start a count. The blocker lasts to the end of the method and so covers setCurrentIndex too.
    const QSignalBlocker quiet(paymentFilter);
    paymentFilter->clear();
    paymentFilter->addItem(S("全部"));
    paymentFilter->addItems(analysis::PaymentMethods(ReportConn()));
    paymentFilter->setCurrentIndex(0);
}

// Reached through the ShellShown of the statistics pages, all on this one board; repeated calls
// set the same connection and today's date again.
void ConsoleStatistics::ShellShown() {
    Sets->SetConnection(ReportConn());
    statisticsFromDate->setDate(qclock::Now().date());
    statisticsToDate->setDate(qclock::Now().date());
}

// The slot must already have a layout, which the StatisticsPage constructor gives it. A bar
// already in the slot is left alone.
void ConsoleStatistics::AdoptBar(QWidget *slot) {
    if (Bar->parentWidget() == slot) return;
    if (QWidget *old = Bar->parentWidget())
        if (old->layout()) old->layout()->removeWidget(Bar);
    Bar->setParent(slot);
    slot->layout()->addWidget(Bar);
    // setParent hides a widget that gets a new parent, so the bar has to be shown again
    // explicitly.
    Bar->show();
}

void ConsoleStatistics::RedrawChart() {
    // No chart exists until the page "营业统计" has been built, and counts on other pages also come
    // through here.
    if (!salesChart) return;
    QChart *c = salesChart->chart();
    // removeAxis hands the axis back to the caller, so it is deleted here, while removeAllSeries
    // deletes the series itself. Without this clearing each redraw would add another pair of axes.
    for (QAbstractAxis *a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }
    c->removeAllSeries();
    TADODataSet *rows = Sets->Set(32);
    // A data set that was never opened counts as no rows and gives an empty chart.
    const int n = rows->Active() ? rows->RecordCount() : 0;
    QStringList labels;
    QVector<double> values;
    for (int i = 0; i < n; ++i) {
        labels << rows->Value(i, QStringLiteral("mc2")).toString().trimmed();
        values << report::NumOf(rows->Value(i, QStringLiteral("je")));
    }
    // one bar per row, each its own colour and legend entry
    auto *series = new QStackedBarSeries;
    // Each set carries its own value at its own position and 0 elsewhere. For 5, 8 and 2 the sets
    // are 5 0 0, 0 8 0 and 0 0 2; stacked, each category shows a single bar of full width, which
    // side-by-side bars would not give.
    for (int i = 0; i < n; ++i) {
        auto *set = new QBarSet(labels[i]);
        for (int k = 0; k < n; ++k) *set << (k == i ? values[i] : 0.0);
        series->append(set);
    }
    series->setBarWidth(0.6);
    // The series and each axis have to be in the chart before attachAxis can link them. The chart
    // takes ownership of them.
    c->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setMin(0);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Rounding the scale makes sense only when there are values to take a range from.
    if (n > 0) y->applyNiceNumbers();
}

// Reads back the diagonal RedrawChart wrote: bar i is the value at position i of set i, so the
// example above returns 5, 8 and 2 with their labels. It is empty when there is no chart page or
// nothing has been drawn yet.
QVector<QPair<QString, double>> ConsoleStatistics::ChartBars() const {
    QVector<QPair<QString, double>> out;
    if (!salesChart || salesChart->chart()->series().isEmpty()) return out;
    auto *s = qobject_cast<QStackedBarSeries *>(salesChart->chart()->series().first());
    if (!s) return out;
    const QList<QBarSet *> sets = s->barSets();
    for (int i = 0; i < sets.size(); ++i) out.push_back({sets[i]->label(), sets[i]->at(i)});
    return out;
}

// The grid is looked up by the name ExportableGrid registered it under. With a shell that is not a
// Tszzx the click does nothing.
void ConsoleStatistics::ExportGrid(const QString &gridName, const QString &title) {
    auto *console = qobject_cast<Tszzx *>(m_shell);
    if (console) console->ExportGrid(Grids.value(gridName), title);
}

// ---------------------------------------------------------------- the pages

StatisticsPage::StatisticsPage(TBackOfficeShell *shell, const QString &title)
    : BackOfficePage(shell, title), m_board(ConsoleStatistics::Of(shell)) {
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(10, 2, 10, 10);
    outer->setSpacing(8);
    m_slot = new QWidget(Body());
    m_slot->setObjectName(QStringLiteral("BarSlot"));
    auto *sl = new QVBoxLayout(m_slot);
    sl->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_slot);
    // Only the first page built takes the bar here; the others get it in showEvent.
    if (!m_board->Bar->parentWidget()) m_board->AdoptBar(m_slot);

    const ListColumns c = StatisticsColumns();
    using consolestats::Part;
    // The title decides the content and must match exactly. Any other title gives a page with just
    // the bar slot. This first branch leaves m_part at its initial value; the others set the part
    // their grids or chart depend on.
    if (title == S("销售明细")) {
        buildBillLists(outer, c.bills, c.lines);
    } else if (title == S("销售汇总")) {
        m_part = Part::Ranking;
        outer->addWidget(ExportableGrid(Body(), QStringLiteral("rankingGrid"), 31, S("销售汇总"), c.ranking), 1);
    } else if (title == S("营业统计")) {
        m_part = Part::Chart;
        buildSalesChart(outer);
    } else if (title == S("进货退货盘点报损")) {
        m_part = Part::Stock;
        // The number in each entry picks the data set the grid is bound to through Sets->Set, so a
        // wrong number would show another list's rows under these columns.
        addTabbedGrids(outer, QStringLiteral("StockTabs"),
                       {{"purchaseGrid", "进货明细", 33, c.purchases, QString()},
                        {"purchaseSummaryGrid", "进货汇总", 34, c.summary, QString()},
                        {"supplierReturnGrid", "退货明细", 35, c.returns,
                         S("此处的退货明细统计的是向供货商退货的明细数据，非顾客退货明细数据")},
                        {"stocktakeGrid", "盘点明细", 46, c.stocktakes, QString()},
                        {"writeOffGrid", "报损明细", 44, c.writeoffs, QString()}});
        // short figures in narrower columns: a purchase's state and a count's
        // book stock, direction and size stay on the screen beside the name
        NarrowColumns(m_board->Grids.value(QStringLiteral("purchaseGrid")), c.purchases, {"rks", "rkdj", "rke", "zt"});
        NarrowColumns(m_board->Grids.value(QStringLiteral("stocktakeGrid")), c.stocktakes, {"kcq", "kcy", "pypk", "cs"});
    } else if (title == S("会员明细")) {
        m_part = Part::Members;
        buildCardNumberRow(outer);
        addTabbedGrids(outer, QStringLiteral("MemberTabs"),
                       {{"memberPurchaseGrid", "会员消费明细", 37, c.memberBuys, QString()},
                        {"memberRechargeGrid", "会员充值明细", 38, c.recharges, QString()},
                        {"pointsExchangeGrid", "会员兑奖明细", 39, c.points, QString()}});
    } else if (title == S("交接班明细")) {
        m_part = Part::Shifts;
        outer->addWidget(ExportableGrid(Body(), QStringLiteral("shiftGrid"), 40, S("交接班明细"), c.shifts), 1);
    } else if (title == S("微信支付宝明细")) {
        m_part = Part::Payments;
        addTabbedGrids(outer, QStringLiteral("PayTabs"), {{"wechatPaymentGrid", "微信收款明细", 41, c.payments, QString()},
                                                          {"alipayPaymentGrid", "支付宝收款明细", 42, c.payments, QString()}});
    }
    // Registered last because the part is passed by value and is known only after the branches
    // above.
    m_board->AddPage(this, m_part);
}

// "销售明细": the bills and, under them, the lines of the bill clicked.
void StatisticsPage::buildBillLists(QVBoxLayout *outer, const QVector<QPair<QString, QString>> &bills,
                                    const QVector<QPair<QString, QString>> &lines) {
    // both lists share the page, their rows of the touch size; the bills'
    // columns fit beside the list's scroll bar, so that no sideways bar takes
    // the place of a row
    outer->addWidget(ExportableGrid(Body(), QStringLiteral("billGrid"), 29, S("销售明细"), bills), 1);
    // Built with Grid directly, so this list has no export button. Its rows come from
    // billGridClicked, which opens set 30.
    QTableView *lineGrid = Grid(Body(), QStringLiteral("billLineGrid"), m_board->Sets->Set(30), lines);
    lineGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_board->Grids.insert(QStringLiteral("billLineGrid"), lineGrid);
    outer->addWidget(Caption(Body(), S("商品明细（点击上面的单据查看）"), 15, true));
    outer->addWidget(lineGrid, 1);
    // The bill grid is fetched from the map that ExportableGrid filled above, so this cannot move
    // before that call.
    QTableView *billGrid = m_board->Grids.value(QStringLiteral("billGrid"));
    const int widths[] = {110, 150, 80, 100, 140, 60};  // 单号 ... 收银员 (the last takes what is left)
    // One width per bill column, six of each, replacing those Grid set: jzsj goes from 170 to 150.
    // Changing the bill columns means changing the widths and this count with them.
    for (int c = 0; c < 6; ++c) billGrid->setColumnWidth(c, widths[c]);
    connect(billGrid, &QTableView::clicked, this, [this](const QModelIndex &i) {
        Guard([this, i] { m_board->billGridClicked(i.row()); }, this);
    });
}

// "营业统计": the chart "营业统计分析".
void StatisticsPage::buildSalesChart(QVBoxLayout *outer) {
    auto *chart = new QChart;
    chart->setTitle(S("营业统计分析"));
    chart->setTitleFont(QFont(chart->titleFont().family(), 15, QFont::Bold));
    // Without animation a redraw shows its final bars at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignTop);
    auto *view = new QChartView(chart, Body());
    view->setObjectName(QStringLiteral("salesChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(QStringLiteral("QChartView{background:white;border:1px solid #d5dde8;}"));
    // From here on RedrawChart has a chart to draw into; it stays empty until a count or PageShown
    // fills it.
    m_board->salesChart = view;
    outer->addWidget(view, 1);
}

// "会员明细": the card number edit above the member lists.
void StatisticsPage::buildCardNumberRow(QVBoxLayout *outer) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *edit = new QLineEdit(Body());
    edit->setObjectName(QStringLiteral("cardNumberEdit"));
    edit->setPlaceholderText(S("输入卡号后按回车"));
    edit->setFixedSize(260, 40);
    edit->setStyleSheet(bopage::EditStyle());
    touch::HookEdit(edit, [this](QChar k) {
        // The result comes back through a captured local, so pass starts as true and the key goes
        // through if the handler ends without giving an answer.
        bool pass = true;
        Guard([&] { pass = m_board->cardNumberKeyPress(k); }, this);
        return pass;
    }, [] {});
    // a card number of letters and digits: half-width, no input method
    touch::AlphanumericInput(edit);
    // The board is shared, so from now on CurrentQuery carries this text for counts started on the
    // other statistics pages too.
    m_board->cardNumberEdit = edit;
    row->addWidget(Caption(Body(), S("会员卡号："), 16, true));
    row->addWidget(edit);
    row->addWidget(Caption(Body(), S("（回车只看该卡；清空卡号后点“统计”看全部）"), 14));
    row->addStretch();
    outer->addLayout(row);
}

void StatisticsPage::addTabbedGrids(QVBoxLayout *outer, const QString &name, std::initializer_list<TabbedGrid> pages) {
    QTabWidget *tabs = Tabs(Body(), name);
    for (const TabbedGrid &p : pages) {
        const QString t = QString::fromUtf8(p.tab);
        // The tab's text serves three purposes: tab label, caption above the grid and title of the
        // export.
        tabs->addTab(ExportableGrid(tabs, QString::fromLatin1(p.grid), p.set, t, p.cols, p.note), t);
    }
    outer->addWidget(tabs, 1);
}

// The grid name is the key in the board's shared maps, so it has to be unique across the
// statistics pages; a second insert under the same name would replace the first. The button is
// named after it, for example billGridExport.
QWidget *StatisticsPage::ExportableGrid(QWidget *parent, const QString &grid, int set, const QString &title,
                                        const QVector<QPair<QString, QString>> &cols, const QString &note) {
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("QWidget{background:transparent;}"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(Caption(w, title, 16, true));
    if (!note.isEmpty()) {
        QLabel *n = Caption(w, note, 14);
        n->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#eb6907;font-size:14px;}"));
        top->addWidget(n);
    }
    top->addStretch();
    QPushButton *b = ExportButton(w, grid + QStringLiteral("Export"));
    top->addWidget(b);
    v->addLayout(top);
    QTableView *g = Grid(w, grid, m_board->Sets->Set(set), cols);
    v->addWidget(g, 1);
    m_board->Grids.insert(grid, g);
    m_board->ExportButtons.insert(grid, b);
    ConsoleStatistics *board = m_board;
    // The click keeps the names and the board by value, because the arguments are gone by then;
    // the grid itself is looked up only when the export runs.
    connect(b, &QPushButton::clicked, this, [this, board, grid, title] { Guard([=] { board->ExportGrid(grid, title); }, this); });
    return w;
}

void StatisticsPage::ShellShown() { m_board->ShellShown(); }

void StatisticsPage::showEvent(QShowEvent *e) {
    // The bar moves in before the base class handles the event, so the page appears with it in
    // place.
    m_board->AdoptBar(m_slot);
    BackOfficePage::showEvent(e);
    // Reading waits until the page is shown, which is what lets a count skip hidden pages. It runs
    // in Guard because it can throw from the database, and Qt does not support exceptions leaving
    // an event handler.
    Guard([this] { m_board->PageShown(m_part); }, this);
}
