// The sold-out window ("沽清"): a click on a product flips its sold-out flag;
// "关闭" reloads the ordering screen's product page so the tiles follow.
#include "catalogue/SoldOutWindow.h"

#include <QHeaderView>
#include <QLabel>

#include "access/Rights.h"
#include "catalogue/StockStore.h"
#include "catalogue/StockUi.h"
#include "data/TillSession.h"
#include "order/OrderCommands.h"
#include "order/OrderScreens.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tgq)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 900, kH = 660;
}  // namespace

// The caption is ignored, as each command bound to this handler opens the same window. False is
// returned only when the right is refused.
bool RunSoldOutCommand(const QString &) {
    if (!CheckUserRight(Session().UserNo, S("沽清"))) {
        // the navigation put the grey layer up for the window
        if (Tbackground2 *b = background2.Existing()) b->close();
        return false;
    }
    if (auto *w = qobject_cast<Tgq *>(EnsureWindow(QStringLiteral("Tgq")))) w->ShowModal();
    return true;
}

void ConnectSoldOutCommand() { ordercmd::ConnectCommand(ordercmd::kSoldOut, RunSoldOutCommand); }

Tgq::Tgq(QWidget *parent) : TForm(parent, QStringLiteral("gq")) {
    setWindowTitle(S("沽清"));
    SetDesignSize(kW, kH);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Tgq{background:%1;}").arg(QLatin1String(touch::kPage)));
    titleCloseButton = TitleBar(this, S("商品沽清停售"), kW);
    auto *hint = Caption(this, S("请勾选需要沽清停售的商品"), QRect(16, 56, 500, 30));
    hint->setStyleSheet(QStringLiteral("font-size:16px;color:" TOUCH_FIGURE ";font-weight:bold;background:transparent;"));

    Group(this, S("筛选沽清商品"), QRect(16, 90, 868, 92));
    Caption(this, S("分类："), QRect(32, 126, 56, 44));
    categoryCombo = Combo(this, QStringLiteral("categoryCombo"), QRect(88, 126, 200, 44), false);
    Caption(this, S("商品名称关键字："), QRect(312, 126, 140, 44));
    keywordEdit = Edit(this, QStringLiteral("keywordEdit"), QRect(452, 126, 180, 44));
    // The keyword is limited to three characters.
    keywordEdit->setMaxLength(3);
    searchButton = Button(this, QStringLiteral("searchButton"), S("查询"), QRect(644, 126, 120, 44), touch::PrimaryStyle());
    selectAllBox = new QCheckBox(S("全选"), this);
    selectAllBox->setObjectName(QStringLiteral("selectAllBox"));
    selectAllBox->setGeometry(776, 126, 90, 44);
    selectAllBox->setVisible(false);
    selectAllBox->setProperty("neverShown", true);

    Products = new TADOQuery(nullptr, this, QStringLiteral("soldOutProducts"));
    productGrid = Grid(this, QStringLiteral("productGrid"), QRect(16, 192, 868, 388));
    BindDbGrid(productGrid, Products,
               {{QStringLiteral("gq"), S("沽清")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("bm"), S("分类")},
                {QStringLiteral("jg"), S("价格")}, {QStringLiteral("gqsj"), S("沽清时间")}, {QStringLiteral("kc"), S("库存")}});
    // One width for each of the six bound fields, in the same order; a new column needs an entry
    // here and a higher loop bound.
    const int widths[] = {64, 260, 140, 90, 200, 90};
    for (int c = 0; c < 6; ++c) productGrid->setColumnWidth(c, widths[c]);
    // The widths add up to 844 of the grid's 868 pixels; the last column takes up what is left.
    productGrid->horizontalHeader()->setStretchLastSection(true);
    productGrid->verticalHeader()->setDefaultSectionSize(40);
    // Column 0 is the gq flag, drawn as a check mark instead of its stored value.
    productGrid->setItemDelegateForColumn(0, new CheckCells(productGrid));
    closeButton = Button(this, QStringLiteral("closeButton"), S("关闭"), QRect(724, 592, 160, 56), touch::SecondaryStyle());

    OnClick(searchButton, this, [this] { searchClicked(); });
    OnClick(closeButton, this, [this] { closeClicked(); });
    connect(titleCloseButton, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(categoryCombo, &QComboBox::currentIndexChanged, this, [this] { LoadSoldOutGrid(); });
    GuardedConnect(productGrid, &QTableView::clicked, this, [this] { productGridClicked(); });
    touch::HookEdit(
        keywordEdit,
        [this](QChar k) {
            // Enter runs the search and answers false; every other character answers true. The
            // search goes through Guard here because this callback is not connected by OnClick or
            // GuardedConnect.
            if (k != QLatin1Char('\r')) return true;
            Guard([this] { searchClicked(); }, this);
            return false;
        },
        nullptr);
}

void Tgq::FormShow() {
    // The combo is filled first because LoadSoldOutGrid reads its current text.
    FillCategories(categoryCombo);
    LoadSoldOutGrid();
    keywordEdit->clear();
    selectAllBox->setChecked(false);
}

void Tgq::FormClose() {
    // Existing gives the layer only if there is one, hence the null test. Doing this on close
    // covers each way of leaving the window.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// Filters by category alone; a keyword still standing in the edit has no effect on this list.
void Tgq::LoadSoldOutGrid() { stock::OpenSoldOutList(*Products, categoryCombo->currentText()); }

void Tgq::searchClicked() {
    // A keyword of spaces counts as empty; the list on screen then stays as it is.
    if (keywordEdit->text().trimmed().isEmpty()) {
        Info(S("请输入商品关键字模糊查询"));
        return;
    }
    // Replaces the category list in the same query, passing only the keyword and not the chosen
    // category.
    stock::OpenSoldOutSearch(*Products, keywordEdit->text());
}

// A click in any column counts: the product is taken from the query's current record, not from the
// clicked cell.
void Tgq::productGridClicked() {
    // Without a current record there is no name to read.
    if (!Products->Active() || Products->IsEmpty() || Products->Eof()) return;
    const QString name = Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    if (name.isEmpty()) return;
    stock::ToggleSoldOut(name);
    // The position is noted before Refresh and set again afterwards, so the clicked product stays
    // current and a second click flips it back.
    const int row = Products->RecNo();
    // Painting is held off so that the reload and the move back to the row appear as one change.
    productGrid->setUpdatesEnabled(false);
    Products->Refresh();
    Products->SetRecNo(row);
    productGrid->setUpdatesEnabled(true);
}

void Tgq::closeClicked() {
    close();
    // The hook may be unset, so it is tested first. The reload follows the close, when the flags
    // have already been written by the clicks.
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
}
