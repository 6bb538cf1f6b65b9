/*
 * Builds and manages set-meal plans that pair a product A with a product B at one price. A product
 * reaches a slot by button or by drag, and both ways end in TakeItem, which reads the current row
 * of the product list and asks for a variant where one is needed. Saving passes the slots, the
 * price and a free plan number to comboplan::Save; saving and deleting then reload the plan list
 * and the free numbers. Both also set Changed, which makes the close queue one update of the whole
 * plan table.
 */
#include "catalogue/CombinationPlans.h"

#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include "access/Rights.h"
#include "catalogue/SetMealStore.h"
#include "catalogue/VariantPicker.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "ui/GuardedConnect.h"
#include "ui/TimedBoxes.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tsztcdp)

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Every write of the combination plans takes the smart set-meal right.
bool MayWritePlans() { return CheckUserRight(Session().UserNo, S("套餐智能搭配设置")); }
// sized for the back office's panel it is docked into
constexpr int kW = 790, kH = 540;
// Private drag format that marks a drag as coming from the product list, so the item groups turn
// away text or files dragged in from elsewhere.
const char *const kMime = "application/x-quilla-product";

QLabel *Text(QWidget *parent, const QString &text, const QRect &r, const char *style = "color:" TOUCH_TEXT ";font-size:17px;") {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("QLabel{%1}").arg(QLatin1String(style)));
    return l;
}

// Frames accept drops by default here because the two item slots need it. The top margin leaves
// room for the caption, which the title rule places in the margin area.
QGroupBox *ItemGroup(QWidget *parent, const QString &name, const QString &caption, const QRect &r) {
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setAcceptDrops(true);
    g->setStyleSheet(QStringLiteral("QGroupBox{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:6px;"
                                    "margin-top:16px;font-size:16px;font-weight:700;color:" TOUCH_PRIMARY ";}"
                                    "QGroupBox::title{subcontrol-origin:margin;left:10px;padding:0 4px;}"));
    return g;
}

}  // namespace

// Layer 0, as the panel is docked and has no grey layer to take down. The queries must exist
// before the builders bind grids to them, and the controls before connectControls wires them.
Tsztcdp::Tsztcdp() : TCatalogueDialog(nullptr, QStringLiteral("sztcdp"), S("套餐搭配方案"), kW, kH, 0) {
    setWindowTitle(S("套餐搭配方案"));
    Products = new TADOQuery(dm->conn, this, QStringLiteral("Products"));
    Plans = new TADOQuery(dm->conn, this, QStringLiteral("Plans"));
    buildProductList();
    buildItems();
    buildPlanList();
    connectControls();
}

// The heading, the plan number and the single products with their two buttons.
void Tsztcdp::buildProductList() {
    Text(this, S("自由套餐搭配 A + B 组合"), QRect(16, 60, 300, 34), "color:" TOUCH_PRIMARY ";font-size:20px;font-weight:700;");
    catui::Caption(this, S("搭配方案："), QRect(500, 60, 100, 40));
    planNumberCombo = catui::Combo(this, QStringLiteral("planNumberCombo"), QRect(606, 60, 150, 40), false);
    planNumberCombo->setToolTip(S("套餐方案"));
    catui::Caption(this, S("商品分类："), QRect(0, 100, 100, 40));
    categoryCombo = catui::Combo(this, QStringLiteral("categoryCombo"), QRect(100, 100, 176, 40), false);
    productGrid = catui::Grid(this, QStringLiteral("productGrid"), QRect(16, 148, 260, 268));
    TDataSetModel *pm = BindGrid(productGrid, Products);
    pm->SetColumns({{QStringLiteral("mc"), S("名称")}, {QStringLiteral("jg"), S("价格")}});
    // The width is set at each reload and not once here, so it also holds after the category
    // changes and the query is opened again.
    connect(Products, &TADOQuery::Reloaded, this, [this] { productGrid->setColumnWidth(0, 150); });
    // An item view receives its mouse events on the viewport, so a filter on the grid itself would
    // miss the press that starts a drag.
    productGrid->viewport()->installEventFilter(this);
    Text(this, S("提示：可从表格直接拖拽或点击按钮添加"), QRect(16, 420, 260, 24), "color:" TOUCH_FIGURE ";font-size:14px;");
    addToAButton = catui::Primary(this, QStringLiteral("addToAButton"), S("添加到A"), QRect(16, 448, 125, 46));
    addToBButton = catui::Primary(this, QStringLiteral("addToBButton"), S("添加到B"), QRect(151, 448, 125, 46));
}

// Items A and B, the plan's price and its save.
void Tsztcdp::buildItems() {
    itemGroupA = ItemGroup(this, QStringLiteral("itemGroupA"), S("套餐搭配 A 菜品"), QRect(290, 104, 200, 150));
    itemGroupB = ItemGroup(this, QStringLiteral("itemGroupB"), S("套餐搭配 B 菜品"), QRect(530, 104, 200, 150));
    // The table holds addresses of the member pointers, because the labels and buttons do not
    // exist yet; the loop creates them and stores them through these addresses. Both slots thus
    // come from one piece of code and differ in group and name suffix.
    struct Item {
        QGroupBox *g;
        QLabel **name, **variant;
        QPushButton **cancel, **size;
        const char *suffix;
    } items[] = {{itemGroupA, &itemNameA, &itemVariantA, &cancelItemA, &sizeItemA, "A"},
                 {itemGroupB, &itemNameB, &itemVariantB, &cancelItemB, &sizeItemB, "B"}};
    for (const Item &i : items) {
        *i.name = Text(i.g, QString(), QRect(10, 30, 180, 44), "color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;");
        (*i.name)->setObjectName(QStringLiteral("itemName") + QLatin1String(i.suffix));
        (*i.name)->setAcceptDrops(true);
        *i.variant = Text(i.g, QString(), QRect(10, 74, 180, 28), "color:" TOUCH_PRIMARY ";font-size:16px;");
        *i.cancel = catui::Secondary(i.g, QStringLiteral("cancelItem") + QLatin1String(i.suffix), S("取消"),
                                     QRect(118, 104, 74, 38));
        *i.size = catui::Secondary(i.g, QStringLiteral("sizeItem") + QLatin1String(i.suffix), S("大中小切换"),
                                   QRect(8, 104, 104, 38));
        (*i.size)->hide();
        // Drops on the group are handled in eventFilter, which tells A from B by the watched
        // object.
        i.g->installEventFilter(this);
    }
    Text(this, QStringLiteral("+"), QRect(490, 150, 40, 50), "color:" TOUCH_PRIMARY ";font-size:36px;font-weight:700;")
        ->setAlignment(Qt::AlignCenter);
    Text(this, QStringLiteral("="), QRect(730, 150, 40, 50), "color:" TOUCH_PRIMARY ";font-size:36px;font-weight:700;")
        ->setAlignment(Qt::AlignCenter);
    catui::Caption(this, S("套餐价格："), QRect(480, 262, 100, 46));
    priceEdit = catui::Edit(this, QStringLiteral("priceEdit"), QRect(580, 262, 150, 46));
    Text(this, S("元"), QRect(736, 262, 30, 46));
    savePlanButton = catui::Primary(this, QStringLiteral("savePlanButton"), S("保存该搭配方案"), QRect(290, 262, 180, 46));
    rulesButton = catui::Secondary(this, QStringLiteral("rulesButton"), S("套餐规则介绍"), QRect(290, 60, 120, 40));
    rulesButton->hide();
}

// The saved plans with their search and delete.
void Tsztcdp::buildPlanList() {
    auto *manage = ItemGroup(this, QStringLiteral("planGroup"), S("已有套餐搭配管理"), QRect(290, 318, 486, 216));
    // Uses the same frame as the item slots, but a product dropped on the plan list has no
    // meaning.
    manage->setAcceptDrops(false);
    catui::Caption(manage, S("查找套餐："), QRect(0, 28, 96, 40));
    planSearchEdit = catui::Edit(manage, QStringLiteral("planSearchEdit"), QRect(96, 28, 86, 40));
    deletePlanButton = catui::Secondary(manage, QStringLiteral("deletePlanButton"), S("删除该套餐方案"), QRect(336, 28, 146, 40));
    deletePlanLeftButton = catui::Secondary(manage, QStringLiteral("deletePlanLeftButton"), S("删除该套餐方案"), QRect(186, 28, 146, 40));
    planGrid = catui::Grid(manage, QStringLiteral("planGrid"), QRect(10, 76, 466, 130));
    TDataSetModel *plans = BindGrid(planGrid, Plans);
    plans->SetColumns({{QStringLiteral("fa"), S("方案")},
                       {QStringLiteral("mca"), S("搭配菜品 A")},
                       {QStringLiteral("mcb"), S("搭配菜品 B")},
                       {QStringLiteral("tcje"), S("套餐价格")},
                       {QStringLiteral("jsje"), S("减收金额")},
                       {QStringLiteral("jrsj"), S("加入时间")}});
    connect(Plans, &TADOQuery::Reloaded, this, [this] {
        // One width for each column in the order set above: 44 for fa through to 150 for jrsj. A
        // column added there needs an entry here and a higher loop bound.
        static const int widths[] = {44, 104, 104, 72, 72, 150};
        for (int c = 0; c < 6; ++c) planGrid->setColumnWidth(c, widths[c]);
    });
}

void Tsztcdp::connectControls() {
    GuardedConnect(categoryCombo, &QComboBox::activated, this, [this] { LoadSingleProducts(); });
    OnClick(addToAButton, this, [this] { TakeItem(true); });
    OnClick(addToBButton, this, [this] { TakeItem(false); });
    // The name label and m_aVariant are both read by the save, so clearing the labels alone would
    // leave a variant behind without its product.
    connect(cancelItemA, &QPushButton::clicked, this, [this] {
        itemNameA->clear();
        itemVariantA->clear();
        m_aVariant.clear();
    });
    connect(cancelItemB, &QPushButton::clicked, this, [this] {
        itemNameB->clear();
        itemVariantB->clear();
        m_bVariant.clear();
    });
    OnClick(savePlanButton, this, [this] { savePlanClicked(); });
    // Two buttons at different places in the panel share one action, which works on the current
    // row of the plan list.
    for (QPushButton *b : {deletePlanLeftButton, deletePlanButton}) OnClick(b, this, [this] { deletePlanClicked(); });
    connect(rulesButton, &QPushButton::clicked, this, [this] {
        catui::Info(this, S("套餐智能搭配【规则说明】：\r\n设置菜品A与菜品B，并设定该组合的套餐价格；\r\n当点餐时，系统智能分析客人菜谱里是否含有套餐组合，有则全部按套餐价格销售（在账单总价体现）。\r\n当客人菜单同时可组合成2种以上的套餐组合时，系统自动选取价格最高的套餐组合来销售。\r\n另外，不同规格的商品可组成不同套餐。\r\n还可选择套餐优先还是折扣优先的打折方案。"));
    });
    catui::Hook(this, priceEdit, [this](QChar k) { return priceKeyPress(k); }, touch::Holds::Digits);
    // Lets each key through; the search itself hangs on textChanged, so it also follows changes
    // that come without a key press.
    catui::Hook(this, planSearchEdit, [](QChar) { return true; }, touch::Holds::Text);
    GuardedConnect(planSearchEdit, &QLineEdit::textChanged, this, [this] { planSearchChanged(); });
}

void Tsztcdp::FormShow() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select bm from bm order by bh asc"));
    q.Open();
    categoryCombo->clear();
    for (q.First(); !q.Eof(); q.Next()) categoryCombo->addItem(q["bm"].AsString().trimmed());
    // With no categories the index stays at -1 and the text is empty, which LoadSingleProducts
    // takes as no filter. Filling the list does not start a load, because activated fires on a
    // user's choice only.
    categoryCombo->setCurrentIndex(0);
    for (QLabel *l : {itemNameA, itemNameB, itemVariantA, itemVariantB}) l->clear();
    m_aVariant.clear();
    m_bVariant.clear();
    priceEdit->clear();
    {
        // Holds back textChanged while the box is cleared, so the plans are loaded once, by the
        // call further down, and not twice.
        QSignalBlocker b(planSearchEdit);
        planSearchEdit->clear();
    }
    priceEdit->setFocus();
    FillFreePlanNumbers();
    // Has to come after the category list is filled, since it reads the combo's current text.
    LoadSingleProducts();
    planSearchChanged();
    Changed = false;
}

void Tsztcdp::FormClose() {
    // However many plans were saved or deleted, one entry for the whole table is queued at the
    // close. The flag is then reset so that a second close does not queue it again.
    if (Changed)
        dataqueue::Insert(dm->conn, Session().TillName.trimmed(), QStringLiteral("taocandp2"), S("全表更新"), QString(),
                          QString(), qclock::Now());
    Changed = false;
    TCatalogueDialog::FormClose();
}

void Tsztcdp::FillFreePlanNumbers() {
    planNumberCombo->clear();
    // Reloaded after a save and after a delete: a used number leaves the list and a released one
    // returns. The first free number is preselected.
    planNumberCombo->addItems(comboplan::FreePlanNumbers(dm->conn));
    planNumberCombo->setCurrentIndex(0);
}

void Tsztcdp::LoadSingleProducts() {
    const QString category = categoryCombo->currentText();
    if (category.isEmpty() || category == S("全部")) {
        Products->SetSQL(QStringLiteral("select mc,jg from zcp where taocan=:tc order by id asc"));
    } else {
        Products->SetSQL(QStringLiteral("select mc,jg from zcp where taocan=:tc and bm=:bm order by id asc"));
        Products->Param(QStringLiteral("bm"), category);
    }
    // Both statements restrict taocan to "单品", so set meals themselves are not offered as parts of
    // a plan.
    Products->Param(QStringLiteral("tc"), S("单品"));
    Products->Open();
}

void Tsztcdp::TakeItem(bool a) {
    // A drop or click with an empty product list ends here and leaves the slot as it was.
    if (!Products->Active() || Products->IsEmpty()) return;
    const QString name = Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    const setmeal::Choice c = setmeal::Describe(dm->conn, name);
    // The picker opens only for products that need a variant. Otherwise the variant is empty, and
    // that empty value still overwrites the one left by the slot's previous product.
    const QString variant = c.needsVariant ? ShowVariantPicker(name) : QString();
    (a ? itemNameA : itemNameB)->setText(c.display);
    (a ? itemVariantA : itemVariantB)->setText(variant);
    (a ? m_aVariant : m_bVariant) = variant;
}

bool Tsztcdp::priceKeyPress(QChar key) {
    // The number filter comes first, so Enter saves only if the filter lets it pass. It then
    // returns false, as the save has dealt with the key.
    if (!dining::NumberKeyPasses(priceEdit, key, 2)) return false;
    if (key == QLatin1Char('\r')) {
        savePlanClicked();
        return false;
    }
    return true;
}

void Tsztcdp::savePlanClicked() {
    if (!MayWritePlans()) return;
    bool taken = false;
    // Returns an empty text on success, otherwise the refusal to show. The plan goes over as the
    // boxes show it, the price still as text, so the checks on it lie with the callee.
    const QString refusal = comboplan::Save(
        dm->conn, Session(), {planNumberCombo->currentText(), itemNameA->text(), m_aVariant, itemNameB->text(), m_bVariant, priceEdit->text()},
        &taken);
    if (!refusal.isEmpty()) {
        catui::Info(this, refusal);
        // The chosen number was no longer free, so the list is read again before the user retries.
        // The items and the price stay filled in.
        if (taken) FillFreePlanNumbers();
        // The focus depends on the exact wording of the refusal; if the text changes in
        // comboplan::Save, it must change here too.
        if (refusal == S("必须填写套餐价格！")) priceEdit->setFocus();
        return;
    }
    // Emptied only after a success, ready for the next plan.
    for (QLabel *l : {itemNameA, itemNameB, itemVariantA, itemVariantB}) l->clear();
    m_aVariant.clear();
    m_bVariant.clear();
    priceEdit->clear();
    priceEdit->setFocus();
    planSearchChanged();
    FillFreePlanNumbers();
    Changed = true;
    TimedInfoBox(S("设置套餐搭配成功！"), 2000, this);
}

void Tsztcdp::deletePlanClicked() {
    if (!MayWritePlans()) return;
    // The right is checked before the question, so a user without it is not asked to confirm
    // something that would then be refused.
    if (!catui::Warn(this, S("您确定要删除吗？"))) return;
    if (!Plans->Active() || Plans->IsEmpty()) return;
    // The plan is deleted by its number fa, taken from the current row of the plan list.
    dm->conn->Execute(QStringLiteral("delete from taocandp2 where fa=:fa"),
                      {{QStringLiteral("fa"), Plans->FieldByName(QStringLiteral("fa")).AsString().trimmed()}});
    // Reloads with the search text still applied, so a filtered list stays filtered after the
    // delete.
    planSearchChanged();
    FillFreePlanNumbers();
    Changed = true;
}

void Tsztcdp::planSearchChanged() {
    const QString t = planSearchEdit->text().trimmed();
    // An empty or blank search shows the whole table in order of plan number; other text goes
    // through the pattern that belongs to SearchSql, so the two have to be changed together.
    if (t.isEmpty()) {
        Plans->SetSQL(QStringLiteral("select * from taocandp2 order by fa asc"));
    } else {
        Plans->SetSQL(comboplan::SearchSql());
        Plans->Param(QStringLiteral("p"), comboplan::SearchPattern(t));
    }
    Plans->Open();
}

bool Tsztcdp::eventFilter(QObject *watched, QEvent *event) {
    // Starts a drag at the press itself, without waiting for the mouse to move. A press beside the
    // rows or with another button goes on to the base class.
    if (watched == productGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex i = productGrid->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && i.isValid()) {
            // The press is consumed below and the grid does not select by itself. The row must be
            // selected first because the drag carries no product, just the marker, and TakeItem
            // reads the current row.
            productGrid->selectRow(i.row());
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(kMime), QByteArray("1"));
            auto *drag = new QDrag(productGrid);
            drag->setMimeData(mime);
            // Does not return until the drag ends, so a drop on a group is handled while this call
            // is still running.
            drag->exec(Qt::CopyAction);
            return true;
        }
    }
    if (watched == itemGroupA || watched == itemGroupB) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events both derive from QDropEvent in Qt, so one cast serves the two
            // types.
            auto *de = static_cast<QDropEvent *>(event);
            if (de->mimeData()->hasFormat(QLatin1String(kMime))) {
                de->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            // Qt delivers a drop after an accepted drag, so the format is not tested again.
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            const bool a = watched == itemGroupA;
            // Event filters do not run through OnClick, so the guard is set here for the database
            // work and the picker that TakeItem may start.
            Guard([this, a] { TakeItem(a); }, this);
            return true;
        }
    }
    return TCatalogueDialog::eventFilter(watched, event);
}
