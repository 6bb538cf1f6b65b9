/*
 * Shows the products of one category in a grid and starts the work on them: adding, changing,
 * deleting, reordering, export and import. The grid reads a list query that both back offices
 * share, while the product editors work on a second query opened for a single product. When the
 * shell is shown, the categories are loaded before the list, because the list is filtered by the
 * chosen category. The constructor enters the page in a pointer for its back office, through which
 * the catalogue and stock hooks find it for a refresh. The backup page has no list of its own and
 * hands export and import to the product page in the same shell.
 */
#include "backoffice/ProductPage.h"
#include "catalogue/SheetImportWindow.h"
#include "catalogue/BatchProductEditor.h"

#include <QSignalBlocker>

#include "access/Rights.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/CatalogueListStore.h"
#include "catalogue/StockStore.h"
#include "catalogue/ProductEditor.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "ui/DbControls.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The live product page of each back office, for the catalogue's refresh hooks.
ProductPage *restaurantPage = nullptr;
// Set by the constructor and cleared by the destructor, so the hooks must test them for null.
ProductPage *consolePage = nullptr;

// The purchase price comes last, so leaving it out moves no other column. The full set has 14
// columns, matching the 14 widths given to KeepColumnWidths in the constructor.
QVector<QPair<QString, QString>> Columns(bool withPurchasePrice) {
    QVector<QPair<QString, QString>> c = {
        {QStringLiteral("tm"), S("条码")},       {QStringLiteral("mc"), S("商品名称")},
        {QStringLiteral("bm"), S("商品分类")},   {QStringLiteral("dw"), S("单位")},
        {QStringLiteral("jg"), S("零售价")},     {QStringLiteral("jgv"), S("会员价")},
        {QStringLiteral("kc"), S("库存数")},     {QStringLiteral("gg"), S("规格")},
        {QStringLiteral("kbjs"), S("报警数")},   {QStringLiteral("Tzkfa"), S("不参与折扣")},
        {QStringLiteral("Tjffa"), S("不参与积分")}, {QStringLiteral("Tkms"), S("禁止超库存销售")},
        {QStringLiteral("kgqrq"), S("商品过期时间")}};
    if (withPurchasePrice) c.append({QStringLiteral("Tjhj"), S("进货价")});
    return c;
}

}  // namespace

TADOQuery *ProductPage::DataSet() {
    // one list for both back offices, living as long as the data modules
    auto *list = dmsz->findChild<TADOQuery *>(QStringLiteral("ProductList"), Qt::FindDirectChildrenOnly);
    // Created by the first page that asks and found by its object name afterwards. As the pages
    // share it, a load from one replaces the rows and the cursor of the other, which is one reason
    // why ShellShown loads the list again.
    if (!list) list = new TADOQuery(EditorSet()->Connection(), dmsz, QStringLiteral("ProductList"));
    return list;
}

TADOQuery *ProductPage::EditorSet() { return dmsz->products; }

ProductPage::ProductPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : ListPage(shell, title, video) {
    bopage::Caption(Body(), S("分类："), 10, 8, 60, 40);
    categoryCombo = new QComboBox(Body());
    categoryCombo->setObjectName(QStringLiteral("categoryCombo"));
    categoryCombo->setGeometry(70, 6, 220, 40);
    categoryCombo->setStyleSheet(bopage::ComboStyle());
    connect(categoryCombo, &QComboBox::currentIndexChanged, this, [this] { Run([this] { categoryChanged(); }); });

    productGrid = MakeGrid(QStringLiteral("productGrid"));
    // Bound with the full set of columns; RefreshProductGrid takes the purchase price out for
    // users who may not see it.
    m_model = BindDbGrid(productGrid, DataSet(), Columns(true));
    productGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    KeepColumnWidths(productGrid, {150, 150, 100, 60, 80, 80, 80, 80, 70, 100, 100, 130, 120, 80});
    connect(productGrid, &QTableView::doubleClicked, this, [this] { Run([this] { productGridDoubleClicked(); }); });

    const bool c = Console();
    AddAction(QStringLiteral("productAddButton"), S("添加"), [this] { AddClick(); });
    AddAction(QStringLiteral("productEditButton"), S("修改"), [this] { ModifyClick(); });
    AddAction(QStringLiteral("productDeleteButton"), S("删除"), [this] { DeleteClick(); });
    AddAction(QStringLiteral("productBatchEditButton"), S("批量修改"), [this] { BatchClick(); });
    AddAction(QStringLiteral("productMoveUpButton"), S("排序上移"), [this] { MoveUpClick(); });
    AddAction(QStringLiteral("productMoveDownButton"), S("排序下移"), [this] { MoveDownClick(); });
    if (!c) {
        AddAction(QStringLiteral("productExportButton"), S("导出数据"), [this] { ExportClick(); });
        AddAction(QStringLiteral("productImportButton"), S("导入数据"), [this] { ImportClick(); });
    }

    (c ? consolePage : restaurantPage) = this;
    // These functions capture no page but read the pointers when called. The second page to be
    // built can therefore set them again without harm, and they stay valid after a page is
    // destroyed.
    CatalogueHookSet &hooks = CatalogueHooks();
    hooks.refreshRestaurantProducts = [] {
        if (restaurantPage) restaurantPage->RefreshProductGrid();
    };
    hooks.refreshConsoleProducts = [] {
        if (consolePage) consolePage->RefreshProductGrid();
    };
    // A purchase, return, write-off or stocktake shows its stock in the
    // product list of the back office that is open; a closed one reloads
    // its list when it is shown again.
    StockHooks().refreshProductGrid = [] {
        for (ProductPage *p : {restaurantPage, consolePage})
            if (p && p->Shell() && p->Shell()->isVisible()) p->RefreshProductGrid();
    };
}

// Compares with this first, because a newer page of the same back office may have taken over the
// pointer.
ProductPage::~ProductPage() {
    if (restaurantPage == this) restaurantPage = nullptr;
    if (consolePage == this) consolePage = nullptr;
}

void ProductPage::ShellShown() {
    LoadCategories();
    RefreshProductGrid();
}

void ProductPage::LoadCategories() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select bm from bm order by bh asc"));
    q.Open();
    // Clearing and filling the box changes its index, and without the blocker that would run
    // categoryChanged in the middle of loading.
    const QSignalBlocker block(categoryCombo);
    categoryCombo->clear();
    for (q.First(); !q.Eof(); q.Next()) categoryCombo->addItem(q["bm"].AsString().trimmed());
    // Goes to the first category and does not keep an earlier choice. Without categories the index
    // is -1 and the current text is empty.
    categoryCombo->setCurrentIndex(categoryCombo->count() ? 0 : -1);
}

void ProductPage::RefreshProductGrid() {
    // Set at each refresh, so the list follows the editor query if that was given another
    // connection.
    DataSet()->SetConnection(EditorSet()->Connection());
    cataloguelist::OpenProducts(DataSet(), categoryCombo->currentText());
    // This right takes something away: a user who holds it does not see the purchase price. It is
    // read at each refresh, so a change of user shows in the columns from the next one.
    const bool barred = CheckUserRight(Session().UserNo, kHidePurchasePrice);
    m_model->SetColumns(Columns(!barred));
}

// Hidden columns are left out. The order is the model's, even if columns were dragged to other
// places on the screen.
QStringList ProductPage::ColumnCaptions() const {
    QStringList out;
    for (int i = 0; i < m_model->columnCount(); ++i)
        if (!productGrid->isColumnHidden(i)) out << m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

void ProductPage::MoveProduct(const QString &direction) {
    if (direction != QLatin1String("1") && direction != QLatin1String("2")) return;
    if (!CheckUserRight(Session().UserNo, S("修改商品"))) return;  // the order is part of the product record
    const QString code = CurrentText(DataSet(), QStringLiteral("bh"));
    if (code.isEmpty()) return;
    // The move stays within the chosen category. It has three outcomes: a message to show, nothing
    // moved and nothing said, or a move that needs the list reloaded.
    const cataloguelist::MoveResult r = cataloguelist::Move(dm->conn, cataloguelist::List::Products, code, direction,
                                                            categoryCombo->currentText(), Session().SyncMode);
    if (!r.message.isEmpty()) {
        Info(r.message);
        return;
    }
    if (!r.moved) return;
    RefreshProductGrid();
    SelectRow(DataSet(), QStringLiteral("bh"), code);  // by its code: two products may share an order number
}

void ProductPage::AddClick() {
    if (!CheckUserRight(Session().UserNo, S("增加商品"))) return;
    if (cataloguelist::ProductCount(dm->conn) >= cataloguelist::kMaxProducts) {
        Info(S("最多只能输入999999个商品，超过数量无法输入。"));
        return;
    }
    if (!DataSet()->Active()) RefreshProductGrid();
    TADOQuery *ds = EditorSet();
    cataloguelist::OpenProductRow(ds, QString());  // no row: the new one is appended
    // Asked only after the query has been opened, as it concerns that result.
    if (!ds->CanModify()) {
        Error(S("当前数据库不能被修改。"));
        return;
    }
    if (Console()) {
        Shell()->ShowHelpPicture(QStringLiteral("sptj"));
        OpenProductEditorConsole(true);
    } else {
        OpenProductEditorRestaurant(true);
    }
}

void ProductPage::ModifyClick() {
    if (!CheckUserRight(Session().UserNo, S("修改商品"))) return;
    const QString code = CurrentText(DataSet(), QStringLiteral("bh"));
    if (code.isEmpty()) {
        Info(S("无内容可修改。"));
        return;
    }
    // the editor works on the whole stored row, read afresh
    TADOQuery *ds = EditorSet();
    cataloguelist::OpenProductRow(ds, code);
    // The product may have been deleted elsewhere since the list was loaded; the refresh then
    // takes its row out of the grid.
    if (ds->IsEmpty()) {
        Info(S("无内容可修改。"));
        RefreshProductGrid();
        return;
    }
    if (!ds->CanModify()) {
        Error(S("当前数据库不能被修改。"));
        return;
    }
    if (Console()) OpenProductEditorConsole(false);
    else OpenProductEditorRestaurant(false);
}

void ProductPage::DeleteClick() {
    if (!CheckUserRight(Session().UserNo, S("删除商品"))) return;
    TADOQuery *ds = DataSet();
    // Code and name are copied before the questions are asked, so the product deleted is the one
    // that was current at the click.
    const QString code = CurrentText(ds, QStringLiteral("bh"));
    const QString name = CurrentText(ds, QStringLiteral("mc"));
    if (code.isEmpty()) {
        Info(S("无内容可删除。"));
        return;
    }
    if (!Ask(Console() ? S("您确定要删除吗？") : S("您确定要删除商品<") + name + S(">吗？"))) return;
    // A second question comes only when set meals contain the product, because their rows go with
    // it.
    if (cataloguelist::SetMealRows(dm->conn, code) > 0 &&
        !Ask(name + S(" 属于组合套餐项目的一个商品，如果删除，系统会将所有和此商品有关的套餐项目一同删除，您是否确认删除？")))
        return;
    try {
        cataloguelist::DeleteProduct(dm->conn, code, Session().SyncMode);
    } catch (const std::exception &e) {
        // The log keeps the code and the reason, while the user sees only a short message. The
        // list is not refreshed after a failure.
        qWarning("product %s not deleted: %s", qPrintable(code), e.what());
        Error(S("删除失败"));
        return;
    }
    ds->Refresh();
}

void ProductPage::BatchClick() {
    if (Console()) {
        Shell()->ShowHelpPicture(QStringLiteral("spplxg"));
        OpenBatchProductEdit(false);
    } else {
        OpenBatchProductEdit(true);
    }
}

void ProductPage::ExportClick() {
    if (!CheckUserRight(Session().UserNo, S("商品导出EXCEL"))) return;
    Shell()->ExportGrid(productGrid, S("总商品列表"));
}

void ProductPage::ImportClick() {
    // the import checks the right "导入商品表格" itself
    if (!OpenProductSheetImport()) return;
    // Reached only when the import reports success; otherwise the list stays as it was.
    RefreshProductGrid();
}

// ---------------------------------------------------------------- backup page

ProductBackupPage::ProductBackupPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : ListPage(shell, title, video) {
    auto *box = new QWidget(Body());
    box->setObjectName(QStringLiteral("ProductBackupBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#ProductBackupBox{background:white;border-radius:6px;}"));
    box->setGeometry(10, 10, 640, 210);
    bopage::Caption(box, S("把全部商品资料导出为EXCEL等格式的文件保存，可用于备份或在其他电脑上导入。"), 16, 8, 600, 40)->setWordWrap(true);
    productExportButton = bopage::Action(box, QStringLiteral("productExportButton"), S("导出数据"), 16, 52, 200, 44);
    bopage::Caption(box, S("从EXCEL商品资料表格导入商品，表格的格式必须严格按照系统要求。"), 16, 108, 600, 40)->setWordWrap(true);
    productImportButton = bopage::Action(box, QStringLiteral("productImportButton"), S("导入数据"), 16, 152, 200, 44);
    connect(productExportButton, &QPushButton::clicked, this, [this] {
        Run([this] {
            // The product page is looked up at the click, not when this page is built, so the
            // order in which the shell creates its pages does not matter. The check of the export
            // right is made inside ExportClick.
            if (ProductPage *p = Products()) p->ExportClick();
        });
    });
    connect(productImportButton, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (ProductPage *p = Products()) p->ImportClick();
        });
    });
}

// Takes the first product page among the shell's descendants. Without one the result is null, and
// both buttons then do nothing.
ProductPage *ProductBackupPage::Products() const {
    for (BackOfficePage *p : Shell()->findChildren<BackOfficePage *>())
        if (auto *pp = qobject_cast<ProductPage *>(p)) return pp;
    return nullptr;
}
