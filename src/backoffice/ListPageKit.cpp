/*
 * Lays out a list page and runs its actions under the page's guard. A derived page calls MakeGrid
 * and AddAction while it builds itself; both record what they create, and Relayout places the
 * recorded grid and buttons again at each resize. The free functions work on a grid or query
 * handed to them and keep the column widths and the selected row across a reload.
 */
#include "backoffice/ListPageKit.h"

#include <QHeaderView>
#include <QResizeEvent>

#include "backoffice/BackOfficeShell.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"

// A page built without a shell counts as not being the console. The answer is fixed at
// construction.
ListPage::ListPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : BackOfficePage(shell, title, video),
      m_console(shell && shell->Variant().className == QLatin1String("Tszzx")) {}

void ListPage::Info(const QString &text) {
    MessageBox(this, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}
void ListPage::Error(const QString &text) { MessageBox(this, text, QStringLiteral("错误"), MB_OK | MB_ICONWARNING); }
bool ListPage::Ask(const QString &text) {
    return MessageBox(this, text, QStringLiteral("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
void ListPage::Run(const std::function<void()> &f) { Guard(f, this); }

// The position and width given here are provisional; Relayout sets the real ones. Buttons appear
// from left to right in the order of the calls.
QPushButton *ListPage::AddAction(const QString &name, const QString &caption, std::function<void()> click) {
    QPushButton *b = bopage::Action(Body(), name, caption, 0, 0, 100);
    connect(b, &QPushButton::clicked, this, [this, click] { Run(click); });
    m_actions << b;
    return b;
}

// Relayout sizes only the grid made last, so a page with a second grid has to place the other one
// itself.
QTableView *ListPage::MakeGrid(const QString &name) {
    auto *g = new QTableView(Body());
    g->setObjectName(name);
    g->setStyleSheet(QStringLiteral("QTableView{background:#ffffff;font-size:16px;gridline-color:#e1e6ee;"
                                    "border:1px solid #c9d3df;selection-background-color:#0967ce;"
                                    "selection-color:#ffffff;}"
                                    "QHeaderView::section{background:#e8eef6;font-size:15px;font-weight:600;"
                                    "border:none;border-right:1px solid #d7dde5;padding:4px;}"));
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(34);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSortingEnabled(false);
    m_grid = g;
    return g;
}

void ListPage::resizeEvent(QResizeEvent *e) {
    BackOfficePage::resizeEvent(e);
    Relayout();
}

// In a body of 800 x 600 with the filter row at 52, the buttons start at 542 and the grid is 482
// high. Five buttons would get 150 each and are held to 130; eight get (784 - 56) / 8 = 91, so the
// row still fits.
void ListPage::Relayout() {
    const int w = Body()->width(), h = Body()->height();
    const int buttonsTop = h - 58;
    if (m_grid) m_grid->setGeometry(8, m_filterHeight, w - 16, buttonsTop - m_filterHeight - 8);
    const int n = m_actions.size();
    if (n == 0) return;
    const int gap = 8;
    const int bw = qMin(130, (w - 16 - gap * (n - 1)) / n);
    int x = 8;
    for (QPushButton *b : std::as_const(m_actions)) {
        b->setGeometry(x, buttonsTop, bw, 48);
        x += bw + gap;
    }
}

// Needs the model to be set already: without one, no width is applied and no connection is made.
// Surplus widths or columns are ignored.
void KeepColumnWidths(QTableView *grid, const QVector<int> &widths) {
    auto apply = [grid, widths] {
        if (!grid->model()) return;
        for (int i = 0; i < widths.size() && i < grid->model()->columnCount(); ++i) grid->setColumnWidth(i, widths[i]);
    };
    apply();
    // The connection belongs to the present model, so a grid given another model needs this call
    // again.
    if (grid->model()) QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, apply);
}

QString CurrentText(TADOQuery *ds, const QString &field) {
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->Eof()) return QString();
    return ds->FieldByName(field).AsString().trimmed();
}

// Without a match the current row stays. FindRow counts from 0 and SetRecNo from 1, hence the + 1.
void SelectRow(TADOQuery *ds, const QString &field, const QString &value) {
    if (!ds || !ds->Active()) return;
    const QString want = value.trimmed();
    const int row = ds->FindRow(field, [&want](const QVariant &v) { return v.toString().trimmed() == want; });
    if (row >= 0) ds->SetRecNo(row + 1);
}
