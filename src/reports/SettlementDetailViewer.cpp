/*
 * Shows the rows behind a settlement figure in a tabbed, read-only dialog. ShowShiftDetail and
 * ShowDailyDetail are the ways in: each picks the data set for the requested kind, opens it with
 * the matching statement, then has ShowViewer create the window if needed, select the page and
 * show it. The rows are never handed to the window. Its grids are bound in the constructor to the
 * same dm data sets, so RowsOf, ShowPage and those bindings must agree on which kind belongs to
 * which data set.
 */
#include "reports/SettlementDetailViewer.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "data/DataModules.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

// ShowViewer asks EnsureWindow for this class by the string "Tyybbt", so renaming the class means
// changing that string too.
REGISTER_WINDOW(Tyybbt)

namespace {

using Cols = QVector<QPair<QString, QString>>;

// The viewer's data sets: bills, member-card movements, and the one shared
// by the cash book and the returned items.
TADODataSet *BillRows() { return dm->detailBills; }
TADODataSet *MemberRows() { return dm->detailRecharges; }
// The grids of cashBookPage and refundsPage are both bound to this one data set, so opening it for
// one list replaces the rows behind the other.
TADODataSet *OtherRows() { return dm->detailReturns; }

// CashBills and Bills share a data set and a page; only the statement opened on it can tell them
// apart. A new kind needs a case here and in ShowPage.
TADOQuery *RowsOf(settlement::Detail kind) {
    switch (kind) {
    case settlement::Detail::CashBills:
    case settlement::Detail::Bills: return BillRows();
    case settlement::Detail::Recharges: return MemberRows();
    case settlement::Detail::Returns: return OtherRows();
    }
    // Reached only by a value outside the cases above, which then falls back to the bills.
    return BillRows();
}

const char *kGridStyle = "QTableView{background:white;gridline-color:#d5dbe3;font-size:15px;selection-background-color:#cfe4fb;"
                         "selection-color:#111;}QHeaderView::section{background:#e7eef7;color:#1f2937;font-size:15px;"
                         "padding:4px;border:none;border-right:1px solid #d5dbe3;border-bottom:1px solid #c4ccd6;}";

}  // namespace

Tyybbt::Tyybbt(QWidget *parent) : TForm(parent, QStringLiteral("yybbt")) {
    setWindowTitle(QStringLiteral("查看营业数据"));
    // Without a system frame there is no native title bar or close button, so the label and the
    // button below stand in for them.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(960, 600);
    setStyleSheet(QStringLiteral("Tyybbt{background:%1;border:1px solid #06519f;}").arg(QLatin1String(touch::kPage)));

    titleLabel = new QLabel(QStringLiteral("  详细营业数据"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(0, 0, 960, 52);
    titleLabel->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:21px;font-weight:bold;").arg(QLatin1String(touch::kBlue)));
    closeIcon = touch::MakeButton(this, QStringLiteral("closeIcon"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:26px;}"
                                              "QPushButton:pressed{background:#06519f;}"));
    closeIcon->setGeometry(904, 0, 56, 52);
    connect(closeIcon, &QPushButton::clicked, this, [this] { Guard([this] { closeClicked(); }, this); });

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(12, 64, 936, 524);
    pages->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #c4ccd6;background:white;}"
        "QTabBar::tab{font-size:16px;padding:8px 22px;background:#dbe6f3;color:#1f2937;border:1px solid #c4ccd6;"
        "border-bottom:none;margin-right:2px;}"
        "QTabBar::tab:selected{background:white;color:#0967ce;font-weight:bold;}"));
    // Builds one tab and hands its grid back through the pointer. The page widget starts without a
    // parent; addTab gives it to the tab widget, which then owns it.
    auto page = [this](const QString &name, const QString &title, QTableView **grid, TADOQuery *ds, const Cols &cols) {
        auto *w = new QWidget;
        w->setObjectName(name);
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        QTableView *g = DetailGrid(w, QStringLiteral("DBGridEh%1").arg(name.right(1)), ds, cols);
        g->horizontalHeader()->setDefaultSectionSize(110);
        v->addWidget(g);
        pages->addTab(w, title);
        *grid = g;
        return w;
    };
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    billsPage = page(QStringLiteral("billsPage"), S("营业表"), &billGrid, BillRows(),
                     {{S("dh"), S("单号")}, {S("rqs"), S("日期")}, {S("jzsj"), S("结账时间")}, {S("ssje"), S("实收金额")},
                      {S("zfxs"), S("支付形式")}, {S("spmc"), S("销售商品")}});
    memberPage = page(QStringLiteral("memberPage"), S("会员表"), &memberGrid, MemberRows(),
                     {{S("rqs"), S("日期")}, {S("sj"), S("时间")}, {S("kh"), S("卡号")}, {S("czkxf"), S("充值额")},
                      {S("zfs1"), S("支付1")}, {S("zfm1"), S("支付1金额")}, {S("zfs2"), S("支付2")}, {S("zfm2"), S("支付2金额")},
                      {S("zsm"), S("赠送额")}, {S("czr"), S("操作人")}});
    cashBookPage = page(QStringLiteral("cashBookPage"), S("日常收支"), &cashBookGrid, OtherRows(),
                     {{S("xm"), S("收支项目")}, {S("lb"), S("类别")}, {S("je"), S("金额")}, {S("rqs"), S("日期")}, {S("bz"), S("备注")}});
    refundsPage = page(QStringLiteral("refundsPage"), S("退单表"), &refundGrid, OtherRows(),
                     {{S("rqs"), S("日期")}, {S("cs"), S("退单次数")}, {S("dh"), S("单号")}, {S("mc"), S("商品名称")},
                      {S("tcsl"), S("退单数量")}, {S("tce"), S("退单金额")}, {S("sj"), S("时间")}, {S("tcr"), S("退单人")}});
    // the widest lists fit the page without scrolling sideways
    memberGrid->horizontalHeader()->setDefaultSectionSize(80);
    refundGrid->horizontalHeader()->setDefaultSectionSize(100);
    // Column indexes count from zero in the lists above, so 2 is jzsj here, and 1 and 6 below are
    // sj. These widths must follow the default sizes, because setting a default resizes the
    // existing columns. The member list then needs 180 + 9 × 80 = 900 pixels and the refund list
    // 180 + 7 × 100 = 880, both within the 936 of the tabs.
    billGrid->setColumnWidth(2, 180);
    memberGrid->setColumnWidth(1, 180);
    refundGrid->setColumnWidth(6, 180);
}

QTableView *DetailGrid(QWidget *parent, const QString &name, TADOQuery *ds, const QVector<QPair<QString, QString>> &columns) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setStyleSheet(QString::fromLatin1(kGridStyle));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BindDbGrid(g, ds, columns);
    g->verticalHeader()->setVisible(false);
    // The hidden vertical header still sets the row height, here 30 pixels.
    g->verticalHeader()->setDefaultSectionSize(30);
    // The last column takes whatever width the others leave free.
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Escape closes the window and returns true to mark the key as handled; other keys return false.
bool Tyybbt::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void Tyybbt::closeClicked() { close(); }

// Only brings the page forward and loads nothing, so the caller must have opened the data set
// first. No kind leads to cashBookPage, which is reached by its tab.
void Tyybbt::ShowPage(settlement::Detail kind) {
    switch (kind) {
    case settlement::Detail::CashBills:
    case settlement::Detail::Bills: pages->setCurrentWidget(billsPage); break;
    case settlement::Detail::Recharges: pages->setCurrentWidget(memberPage); break;
    case settlement::Detail::Returns: pages->setCurrentWidget(refundsPage); break;
    }
}

namespace {
void ShowViewer(settlement::Detail kind) {
    if (!yybbt) EnsureWindow(QStringLiteral("Tyybbt"));
    // If the window could not be created, nothing is shown, although the data set has already been
    // opened.
    if (!yybbt) return;
    yybbt->ShowPage(kind);
    yybbt->ShowModal();
}
}  // namespace

// The rows are opened before the window appears. For Returns, RowsOf gives detailReturns, the
// statement fills it for the interval and till, and ShowPage selects refundsPage, whose grid is
// bound to that data set.
void ShowShiftDetail(settlement::Detail kind, const QString &start, const QString &end, const QString &till) {
    settlement::OpenIntervalDetail(RowsOf(kind), kind, start, end, till);
    ShowViewer(kind);
}

// Takes the same path as ShowShiftDetail, but selects by one date instead of an interval and till.
void ShowDailyDetail(settlement::Detail kind, const QString &date) {
    settlement::OpenDailyDetail(RowsOf(kind), kind, date);
    ShowViewer(kind);
}
