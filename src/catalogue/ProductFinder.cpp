/*
 * The search box, the result query and the grid form one chain: a text change reruns
 * finder::Search on Results, the bound grid shows the rows, and the query's current row is the
 * product that would be chosen. Enter, the button and a double click put that row's tm into
 * ChosenBarcode and close the window. ShowProductFinder wraps this for callers: it resets the
 * shared window, searches the given text, runs it modally and returns ChosenBarcode, which stays
 * empty when nothing was picked.
 */
#include "catalogue/ProductFinder.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/DataModules.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tczsp)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 860, kH = 600;
}  // namespace

namespace finder {

QString Pattern(const QString &text) {
    QString t = text.trimmed();
    // The backslash goes first; done later, it would double the ones just added before % and _. So
    // " 5%_a " becomes "%5\%\_a%" and matches the characters as typed.
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

void Search(TADOQuery *ds, const QString &text) {
    // A blank text would give the pattern "%%", which matches every non-null value, so the query
    // is closed instead of listing the whole table.
    if (text.trimmed().isEmpty()) {
        ds->Close();
        return;
    }
    ds->SetSQL(QStringLiteral("select tm,mc,dw,gg,jg,jgv,bh from zcp where tm ilike :p escape '\\' or "
                              "mc ilike :p escape '\\' or py ilike :p escape '\\' order by bh asc"));
    ds->Param(QStringLiteral("p"), Pattern(text));
    ds->Open();
}

}  // namespace finder

Tczsp::Tczsp(QWidget *parent) : TCatalogueDialog(parent, QStringLiteral("czsp"), S("商品查找"), kW, kH, 3) {
    setWindowTitle(S("查找商品"));
    Results = new TADOQuery(dm->conn, this, QStringLiteral("Results"));

    searchHint = new QLabel(S("可以输入商品条码、商品名称或商品拼音首拼进行模糊查找："), this);
    searchHint->setObjectName(QStringLiteral("searchHint"));
    searchHint->setGeometry(24, 64, 812, 30);
    searchHint->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    searchEdit = catui::Edit(this, QStringLiteral("searchEdit"), QRect(24, 100, 650, 54));
    searchEdit->setStyleSheet(searchEdit->styleSheet() + QStringLiteral("QLineEdit{font-size:24px;font-weight:700;}"));
    findButton = catui::Primary(this, QStringLiteral("findButton"), S("查找"), QRect(686, 100, 150, 54));

    resultGrid = catui::Grid(this, QStringLiteral("resultGrid"), QRect(24, 168, 812, 372));
    TDataSetModel *model = BindGrid(resultGrid, Results);
    model->SetColumns({{QStringLiteral("tm"), S("条码")},
                       {QStringLiteral("mc"), S("名称")},
                       {QStringLiteral("dw"), S("单位")},
                       {QStringLiteral("gg"), S("规格")},
                       {QStringLiteral("jg"), S("价格")},
                       {QStringLiteral("jgv"), S("会员价")}});
    // The widths are set again on each reload. They add up to 790 of the grid's 812 pixels, and
    // their order follows the columns set above.
    connect(Results, &TADOQuery::Reloaded, this, [this] {
        static const int widths[] = {200, 250, 70, 90, 90, 90};
        for (int c = 0; c < 6; ++c) resultGrid->setColumnWidth(c, widths[c]);
    });
    keysHint = new QLabel(S("提示：键盘上下键可选择商品，回车键确定选择需要的商品。"), this);
    keysHint->setObjectName(QStringLiteral("keysHint"));
    keysHint->setGeometry(24, 552, 812, 30);
    keysHint->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:17px;}"));

    catui::Hook(this, searchEdit, [this](QChar k) { return searchKeyPress(k); }, touch::Holds::Letters);
    GuardedConnect(searchEdit, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    OnClick(findButton, this, [this] { findClicked(); });
    GuardedConnect(resultGrid, &QTableView::doubleClicked, this, [this] { resultGridDoubleClicked(); });
}

// The cursor goes to the end without a selection, so typing extends the caller's text instead of
// replacing it.
void Tczsp::FormShow() {
    ChosenBarcode.clear();
    searchEdit->setFocus();
    searchEdit->end(false);
}

void Tczsp::FormClose() { TCatalogueDialog::FormClose(); }

bool Tczsp::FormKeyDown(QKeyEvent *e) {
    // The arrows move the query's row while the focus stays in the search box. They count as
    // handled even without results; a focused grid gets them through the base class.
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !resultGrid->hasFocus()) {
        if (Results->Active() && !Results->IsEmpty()) {
            if (e->key() == Qt::Key_Up) Results->Prior();
            else Results->Next();
            // Next on the last row can run past the end, where findClicked would take nothing;
            // Last brings it back to a real row.
            if (Results->Eof()) Results->Last();
        }
        return true;
    }
    return TCatalogueDialog::FormKeyDown(e);
}

void Tczsp::searchChanged() { finder::Search(Results, searchEdit->text()); }

bool Tczsp::searchKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        findClicked();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

// It does not search again, since the results already follow the text. Without a current row, or
// with a blank tm, ChosenBarcode stays as it was and the window still closes.
void Tczsp::findClicked() {
    if (Results->Active() && !Results->IsEmpty() && !Results->Eof()) {
        const QString tm = Results->FieldByName(QStringLiteral("tm")).AsString().trimmed();
        if (!tm.isEmpty()) ChosenBarcode = tm;
    }
    close();
}

void Tczsp::resultGridDoubleClicked() {
    if (Results->Active() && !Results->IsEmpty())
        ChosenBarcode = Results->FieldByName(QStringLiteral("tm")).AsString().trimmed();
    close();
}

QString ShowProductFinder(const QString &text, bool greyLayer) {
    auto *w = static_cast<Tczsp *>(EnsureWindow(QStringLiteral("Tczsp")));
    // The window is kept between calls, so the last choice and the last rows are dropped before
    // the new search.
    w->ChosenBarcode.clear();
    w->Results->Close();
    {
        // the caller's text is searched as it is put in
        QSignalBlocker block(w->searchEdit);
        w->searchEdit->setText(text);
    }
    // The signal was blocked, and setText reports no change for an equal text anyway, so the
    // search is called here and runs exactly once.
    w->searchChanged();
    if (greyLayer) background3->show();
    w->ShowModal();
    return w->ChosenBarcode;
}
