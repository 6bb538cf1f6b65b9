/*
 * Runs the dialog in which set meals are put together: a meal and a component are picked on the
 * left, group, quantity and surcharge on the right, with the meal's own rows and the whole table
 * listed below. FormShow has to run before use, as the constructor only builds and connects the
 * controls. Choosing a component sets componentName and m_variant, which addClicked hands to
 * setmeal::Add together with the typed fields. Adds and deletes go through the store functions and
 * then reload both lists. The handlers set Changed, and FormClose turns it into one entry in the
 * data queue.
 */
#include "catalogue/SetMealWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tsztc)

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Every write of the set meals takes the fixed set-meal right.
bool MayWriteSetMeals() { return CheckUserRight(Session().UserNo, S("套餐固定搭配设置")); }
constexpr int kW = 750, kH = 500;

QLabel *Text(QWidget *parent, const QString &text, const QRect &r, const char *style = "color:" TOUCH_TEXT ";font-size:17px;") {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("QLabel{%1}").arg(QLatin1String(style)));
    return l;
}

// Binds a list to its query with the seven columns shown. cgg is not among them, so two rows that
// differ only in the variant look alike on screen.
void Columns(QTableView *grid, TADOQuery *ds) {
    TDataSetModel *m = BindGrid(grid, ds);
    m->SetColumns({{QStringLiteral("zbh"), S("主编号")},
                   {QStringLiteral("zmc"), S("主名称")},
                   {QStringLiteral("cbh"), S("从编号")},
                   {QStringLiteral("cmc"), S("从名称")},
                   {QStringLiteral("xh"), S("序号")},
                   {QStringLiteral("sl"), S("数量")},
                   {QStringLiteral("dj"), S("单价")}});
    // The widths are set again after each reload. The array and the loop limit must keep step with
    // the column list above.
    QObject::connect(ds, &TADOQuery::Reloaded, grid, [grid] {
        static const int widths[] = {64, 92, 64, 96, 46, 46, 56};
        for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, widths[c]);
    });
}

// Copies the query's current record, including columns the list does not show, because
// setmeal::DeleteRow compares every one of them.
setmeal::Row CurrentRow(TADOQuery *ds) {
    setmeal::Row r;
    const auto t = [ds](const char *f) {
        const TField v = ds->FieldByName(QLatin1String(f));
        // A null column must stay a null QString: DeleteRow tells it apart from empty text and
        // would otherwise miss the row.
        return v.IsNull() ? QString() : v.AsString();
    };
    r.fdid = t("fdid");
    r.fd = t("fd");
    r.zbh = t("zbh");
    r.zmc = t("zmc");
    r.cbh = t("cbh");
    r.cmc = t("cmc");
    r.cgg = t("cgg");
    r.xh = t("xh");
    r.sl = ds->FieldByName(QStringLiteral("sl")).Value();
    r.dj = ds->FieldByName(QStringLiteral("dj")).Value();
    return r;
}

}  // namespace

Tsztc::Tsztc() : TCatalogueDialog(nullptr, QStringLiteral("sztc"), S("套餐设置"), kW, kH, 0) {
    setWindowTitle(S("套餐设置"));
    // Both queries have the window as parent, so Qt deletes them with it. They must exist before
    // Columns binds the lists to them.
    MealRows = new TADOQuery(dm->conn, this, QStringLiteral("MealRows"));
    AllRows = new TADOQuery(dm->conn, this, QStringLiteral("AllRows"));

    // Four rows of inputs (the product pickers on the left, group, quantity
    // and surcharge on the right), the two lists side by side, their delete
    // buttons under them: the whole window fits a back-office page panel.
    constexpr int rowY[] = {58, 104, 150, 196}, rowH = 42;
    catui::Caption(this, S("套餐主商品："), QRect(8, rowY[0], 128, rowH));
    mealCategoryCombo = catui::Combo(this, QStringLiteral("mealCategoryCombo"), QRect(140, rowY[0], 120, rowH), false);
    mealCombo = catui::Combo(this, QStringLiteral("mealCombo"), QRect(266, rowY[0], 186, rowH), false);
    mealCombo->setToolTip(S("套餐主商品，就是套餐的名称，如果没有，在商品管理里面添加，和添加普通商品一样。"));
    catui::Caption(this, S("套餐配套商品："), QRect(8, rowY[1], 128, rowH));
    componentCategoryCombo = catui::Combo(this, QStringLiteral("componentCategoryCombo"), QRect(140, rowY[1], 120, rowH), false);
    componentCombo = catui::Combo(this, QStringLiteral("componentCombo"), QRect(266, rowY[1], 186, rowH), false);
    componentCombo->setToolTip(S("该套餐搭配的商品"));
    componentNameCaption = Text(this, S("搭配商品名称"), QRect(30, rowY[2], 106, rowH));
    componentName = Text(this, QString(), QRect(140, rowY[2], 150, rowH), "color:" TOUCH_FIGURE ";font-size:19px;font-weight:700;");
    componentName->setObjectName(QStringLiteral("componentName"));
    Text(this, S("规格"), QRect(298, rowY[2], 36, rowH));
    componentVariant = Text(this, QString(), QRect(338, rowY[2], 114, rowH), "color:" TOUCH_PRIMARY ";font-size:17px;font-weight:700;");
    variantButton = catui::Secondary(this, QStringLiteral("variantButton"), S("大/中/小"), QRect(140, rowY[3], 120, rowH));

    const int rx = 458, fx = 588;  // right-hand captions, their fields
    catui::Caption(this, S("套餐序号："), QRect(rx, rowY[0], 126, rowH));
    groupCombo = catui::Combo(this, QStringLiteral("groupCombo"), QRect(fx, rowY[0], 104, rowH), false);
    // Two digits with a leading zero, "01" to "30". The lists sort by xh, and as text "2" would
    // come after "10".
    for (int i = 1; i <= 30; ++i) groupCombo->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    catui::Caption(this, S("套餐配套数量："), QRect(rx, rowY[1], 126, rowH));
    quantityEdit = catui::Edit(this, QStringLiteral("quantityEdit"), QRect(fx, rowY[1], 104, rowH));
    Text(this, S("份"), QRect(fx + 108, rowY[1], 30, rowH));
    catui::Caption(this, S("每份加收单价："), QRect(rx, rowY[2], 126, rowH));
    surchargeEdit = catui::Edit(this, QStringLiteral("surchargeEdit"), QRect(fx, rowY[2], 104, rowH));
    Text(this, S("元"), QRect(fx + 108, rowY[2], 30, rowH));
    addButton = catui::Primary(this, QStringLiteral("addButton"), S("添加到套餐"), QRect(fx, rowY[3], 150, 46));
    // two lines between the size button and the add button
    auto *hint = Text(this, S("提示：套餐序号如果相同，即此套餐所搭配出品是多选一，如果套餐序号不同，即唯一。"),
                      QRect(268, rowY[3] - 2, 312, 46), "color:" TOUCH_FIGURE ";font-size:14px;");
    hint->setObjectName(QStringLiteral("setMealHint"));
    hint->setWordWrap(true);

    // the whole table gets the wider list: its two delete buttons sit under it
    mealGrid = catui::Grid(this, QStringLiteral("mealGrid"), QRect(8, 250, 300, 194));
    Columns(mealGrid, MealRows);
    Text(this, S("总表："), QRect(316, 248, 80, 22), "color:" TOUCH_PRIMARY ";font-size:15px;font-weight:700;");
    allRowsGrid = catui::Grid(this, QStringLiteral("allRowsGrid"), QRect(316, 270, 426, 174));
    Columns(allRowsGrid, AllRows);
    const char *smaller = "QPushButton{font-size:18px;}";
    deleteComponentButton = catui::Secondary(this, QStringLiteral("deleteComponentButton"), S("删除搭配的商品"), QRect(8, 450, 200, 46));
    deleteTableRowButton = catui::Secondary(this, QStringLiteral("deleteTableRowButton"), S("删除套餐单项配套出品"), QRect(316, 450, 204, 46));
    deleteAllComponentsButton = catui::Secondary(this, QStringLiteral("deleteAllComponentsButton"), S("删除此套餐所有配套出品"), QRect(526, 450, 216, 46));
    // The smaller font is appended to the button's style, not set in its place, so the rest of its
    // look stays.
    for (QPushButton *b : {deleteTableRowButton, deleteAllComponentsButton})
        b->setStyleSheet(b->styleSheet() + QLatin1String(smaller));

    // "activated" comes only from the user's choice, while currentIndexChanged on mealCombo also
    // comes when code changes the index. Code that refills mealCombo therefore has to hold its
    // signals back.
    GuardedConnect(mealCategoryCombo, &QComboBox::activated, this, [this] { mealCategoryChanged(); });
    GuardedConnect(mealCombo, &QComboBox::currentIndexChanged, this, [this] { mealChanged(); });
    GuardedConnect(componentCategoryCombo, &QComboBox::activated, this, [this] { componentCategoryChanged(); });
    GuardedConnect(componentCombo, &QComboBox::activated, this, [this] { componentChanged(); });
    catui::Hook(this, quantityEdit, [this](QChar k) { return quantityKeyPress(k); }, touch::Holds::Digits);
    catui::Hook(this, surchargeEdit, [this](QChar k) { return surchargeKeyPress(k); }, touch::Holds::Digits);
    const std::pair<QPushButton *, void (Tsztc::*)()> handlers[] = {
        {addButton, &Tsztc::addClicked}, {deleteComponentButton, &Tsztc::deleteComponentClicked},
        {deleteTableRowButton, &Tsztc::deleteTableRowClicked}, {deleteAllComponentsButton, &Tsztc::deleteAllComponentsClicked},
        {variantButton, &Tsztc::variantClicked}};
    // The member pointer is copied into the lambda, because the handlers array is gone once the
    // constructor returns.
    for (const auto &[b, h] : handlers)
        OnClick(b, this, [this, h = h] { (this->*h)(); });
}

// Refills a product box from one category, or from all products when the category is empty, in
// code order, and selects the first. It does so silently: the caller has to bring the lists up to
// date itself.
void Tsztc::FillProducts(QComboBox *box, const QString &category) {
    TADOQuery q(dm->conn);
    if (category.isEmpty()) {
        q.SetSQL(QStringLiteral("select mc from zcp order by bh asc"));
    } else {
        q.SetSQL(QStringLiteral("select mc from zcp where bm=:bm order by bh asc"));
        q.Param(QStringLiteral("bm"), category);
    }
    q.Open();
    QStringList names;
    names.reserve(q.RecordCount());
    for (int r = 0; r < q.RecordCount(); ++r) names << q.Value(r, 0).toString().trimmed();
    // Clearing and filling move the current index. Unblocked, each move of mealCombo would run
    // mealChanged and query both lists halfway through.
    QSignalBlocker block(box);
    box->clear();
    box->addItems(names);
    // With no products the index is -1 and currentText is empty, which componentChanged checks
    // for.
    box->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// Runs both queries again, the left one for the meal now selected in mealCombo, the right one for
// the whole table. mealCombo must be filled before this is called.
void Tsztc::ReloadLists() {
    MealRows->SetSQL(QStringLiteral("select * from taocan where zmc=:zmc order by cbh asc, xh asc"));
    MealRows->Param(QStringLiteral("zmc"), mealCombo->currentText());
    MealRows->Open();
    AllRows->SetSQL(QStringLiteral("select * from taocan order by zbh, cbh asc, xh asc"));
    AllRows->Open();
}

// Puts the window back to its starting state at each opening, so nothing from the last use carries
// over, and reads categories and products afresh.
void Tsztc::FormShow() {
    groupCombo->setCurrentIndex(0);
    // With no name here setmeal::Add refuses, so the user has to pick a component first, even
    // though componentCombo already shows its first product.
    componentName->clear();
    componentVariant->clear();
    m_variant.clear();
    Changed = false;
    quantityEdit->setText(QStringLiteral("1"));
    surchargeEdit->setText(QStringLiteral("0"));
    TADOQuery q(dm->conn);
    // The entry "全部" is left out, so the boxes offer only the other categories.
    q.SetSQL(QStringLiteral("select bm from bm where bm<>:all order by bh asc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    for (QComboBox *c : {mealCategoryCombo, componentCategoryCombo}) {
        QSignalBlocker b(c);
        c->clear();
        // One result fills both boxes; First rewinds it for the second.
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["bm"].AsString().trimmed());
        c->setCurrentIndex(0);
    }
    // The empty category lists all products at opening, whatever category the boxes show. Picking
    // a category narrows them.
    FillProducts(mealCombo, QString());
    FillProducts(componentCombo, QString());
    componentNameCaption->hide();
    componentName->hide();
    variantButton->hide();
    // Comes last because it reads the meal from mealCombo, and the silent fill above has not
    // triggered a reload.
    ReloadLists();
}

// However many changes were made, one entry is queued for the whole table, marked "全表更新". Clearing
// the flag keeps a second close from queueing it again.
void Tsztc::FormClose() {
    if (Changed)
        dataqueue::Insert(dm->conn, Session().TillName.trimmed(), QStringLiteral("taocan"), S("全表更新"), QString(),
                          QString(), qclock::Now());
    Changed = false;
    TCatalogueDialog::FormClose();
}

// FillProducts raises no signal, so mealChanged is called by hand to show the rows of the meal now
// selected.
void Tsztc::mealCategoryChanged() {
    FillProducts(mealCombo, mealCategoryCombo->currentText());
    mealChanged();
}

// Another meal starts again at group "01".
void Tsztc::mealChanged() {
    ReloadLists();
    groupCombo->setCurrentIndex(0);
}

void Tsztc::componentCategoryChanged() { FillProducts(componentCombo, componentCategoryCombo->currentText()); }

// Asks setmeal::Describe how the product is sold and shows the matching controls: the size button
// for a sized product, the variant picker for one with variants, neither for a plain one.
void Tsztc::componentChanged() {
    const QString name = componentCombo->currentText();
    if (name.isEmpty()) return;
    const setmeal::Choice c = setmeal::Describe(dm->conn, name);
    // Cleared first, so that the variant of the product chosen before is not stored with this one.
    m_variant.clear();
    // Set for plain products too, where the label is hidden: addClicked reads the name to store
    // from it.
    componentName->setText(c.display);
    if (c.sized) {
        componentNameCaption->show();
        componentName->show();
        variantButton->show();
    } else if (c.needsVariant) {
        // The picker is run before the labels are shown; its answer is kept in m_variant for the
        // add and also shown in componentVariant.
        m_variant = ShowVariantPicker(name);
        componentNameCaption->show();
        componentName->show();
        variantButton->hide();
    } else {
        componentNameCaption->hide();
        componentName->hide();
        variantButton->hide();
    }
    componentVariant->setText(m_variant);
}

void Tsztc::variantClicked() {
    // The price lookup needs the bare product name from componentCombo, while the letter to change
    // stands in componentName: "可乐" and "中可乐" give "大可乐" when that size has a price. The new text
    // is also what gets stored.
    componentName->setText(setmeal::NextSize(dm->conn, componentCombo->currentText(), componentName->text()));
}

// True lets the key into the field. Enter adds the component and is held back; otherwise only
// digits and backspace pass, so no sign or decimal point can be typed.
bool Tsztc::quantityKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        addClicked();
        return false;
    }
    return key == QLatin1Char('\b') || touch::IsDigit(key);
}

// The shared number filter is asked first, also for Enter, so Enter adds only if the filter lets
// it through.
bool Tsztc::surchargeKeyPress(QChar key) {
    if (!dining::NumberKeyPasses(surchargeEdit, key, 2)) return false;
    if (key == QLatin1Char('\r')) {
        addClicked();
        return false;
    }
    return true;
}

// Sends the fields to setmeal::Add as they stand, since all checks on them are made there. After a
// refusal nothing on the window changes; after success the group, quantity and surcharge stay for
// the next component.
void Tsztc::addClicked() {
    if (!MayWriteSetMeals()) return;
    // The values are matched to Component by position and all are QString, so a swapped pair would
    // still compile. The order must follow the struct: meal, product, display, variant, group,
    // qty, surcharge.
    setmeal::Component c{mealCombo->currentText(), componentCombo->currentText(), componentName->text(), m_variant,
                         groupCombo->currentText(), quantityEdit->text(), surchargeEdit->text()};
    const setmeal::Refusal r = setmeal::Add(dm->conn, Session(), c);
    if (r.Refused()) {
        // a write the database refused says why; the fields stay as typed
        if (r.caption.isEmpty()) ShowErrorBox(r.message, this);
        else catui::Show(this, {r.message}, r.caption);
        return;
    }
    ReloadLists();
    m_variant.clear();
    componentVariant->clear();
    componentNameCaption->hide();
    componentName->hide();
    variantButton->hide();
    Changed = true;
}

// Deletes the current row of the left list, which belongs to the selected meal. The right is
// checked before the question is asked.
void Tsztc::deleteComponentClicked() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("您确定要删除吗？"))) return;
    // The tests run left to right, so the current row is read only from an open list that has
    // rows. A row changed or deleted elsewhere since the last reload no longer matches and ends in
    // the error message.
    if (!MealRows->Active() || MealRows->IsEmpty() || !setmeal::DeleteRow(dm->conn, CurrentRow(MealRows))) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}

// Same steps as deleteComponentClicked, but on the full table, so the row may belong to a meal
// other than the one in mealCombo.
void Tsztc::deleteTableRowClicked() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("你确定要删除吗？"))) return;
    if (!AllRows->Active() || AllRows->IsEmpty() || !setmeal::DeleteRow(dm->conn, CurrentRow(AllRows))) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}

// The meal to empty is the one on the current row of the full table, not the one chosen in
// mealCombo. All rows with its zbh go, in every group.
void Tsztc::deleteAllComponentsClicked() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("您确定要删除吗？"))) return;
    // Fewer than one deleted row counts as a failure, for example when another till has already
    // removed the meal's components.
    if (!AllRows->Active() || AllRows->IsEmpty() ||
        setmeal::DeleteMeal(dm->conn, AllRows->FieldByName(QStringLiteral("zbh")).AsString()) < 1) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}
