/*
 * Edits the rows of table taocan, which tie component products to a set meal, and shows them
 * twice: the rows of the chosen meal in MealRows and the whole table in AllRows. The combo boxes
 * and edits gather one component, setmeal::Add checks and writes it, and the delete buttons work
 * on the current row of one of the two grids. Each successful write is followed by ReloadLists, so
 * both grids show the stored state. The writing handlers ask for the set-meal right first and mark
 * Changed, and the close then queues a single whole-table update.
 */
#include "catalogue/Usztc.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Rights.h"
#include "catalogue/SetMealStore.h"
#include "catalogue/Ugg2.h"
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
constexpr int kW = 1000, kH = 720;

QLabel *Text(QWidget *parent, const QString &text, const QRect &r, const char *style = "color:" TOUCH_TEXT ";font-size:17px;") {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("QLabel{%1}").arg(QLatin1String(style)));
    return l;
}

// Sets the seven columns that both grids share. The widths are applied from the Reloaded signal
// rather than here, so they are set again after each reload; the widths array must keep one entry
// per column. With the grid as context object, the connection ends when the grid is destroyed.
void Columns(QTableView *grid, TADOQuery *ds) {
    TDataSetModel *m = BindGrid(grid, ds);
    m->SetColumns({{QStringLiteral("zbh"), S("主编号")},
                   {QStringLiteral("zmc"), S("主名称")},
                   {QStringLiteral("cbh"), S("从编号")},
                   {QStringLiteral("cmc"), S("从名称")},
                   {QStringLiteral("xh"), S("序号")},
                   {QStringLiteral("sl"), S("数量")},
                   {QStringLiteral("dj"), S("单价")}});
    QObject::connect(ds, &TADOQuery::Reloaded, grid, [grid] {
        static const int widths[] = {72, 110, 72, 120, 50, 50, 60};
        for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, widths[c]);
    });
}

// Copies the query's current row into the form DeleteRow expects. A null text field becomes an
// empty string, while sl and dj are passed on as raw values so that a null or a number keeps its
// type. The caller must have made sure that there is a current row.
setmeal::Row CurrentRow(TADOQuery *ds) {
    setmeal::Row r;
    const auto t = [ds](const char *f) {
        const TField v = ds->FieldByName(QLatin1String(f));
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
    MealRows = new TADOQuery(dm->conn, this, QStringLiteral("MealRows"));
    AllRows = new TADOQuery(dm->conn, this, QStringLiteral("AllRows"));

    catui::Caption(this, S("套餐主商品："), QRect(10, 66, 140, 46));
    RzComboBox1 = catui::Combo(this, QStringLiteral("RzComboBox1"), QRect(156, 66, 150, 46), false);
    RzComboBox2 = catui::Combo(this, QStringLiteral("RzComboBox2"), QRect(314, 66, 250, 46), false);
    RzComboBox2->setToolTip(S("套餐主商品，就是套餐的名称，如果没有，在商品管理里面添加，和添加普通商品一样。"));
    catui::Caption(this, S("套餐配套商品："), QRect(10, 120, 140, 46));
    RzComboBox3 = catui::Combo(this, QStringLiteral("RzComboBox3"), QRect(156, 120, 150, 46), false);
    RzComboBox4 = catui::Combo(this, QStringLiteral("RzComboBox4"), QRect(314, 120, 250, 46), false);
    RzComboBox4->setToolTip(S("该套餐搭配的商品"));
    RzLabel7 = Text(this, S("搭配商品名称"), QRect(156, 174, 110, 40));
    RzLabel8 = Text(this, QString(), QRect(270, 174, 160, 40), "color:" TOUCH_FIGURE ";font-size:19px;font-weight:700;");
    RzLabel8->setObjectName(QStringLiteral("RzLabel8"));
    Text(this, S("规格"), QRect(436, 174, 40, 40));
    RzLabel9 = Text(this, QString(), QRect(478, 174, 86, 40), "color:" TOUCH_PRIMARY ";font-size:17px;font-weight:700;");
    FlatButton5 = catui::Secondary(this, QStringLiteral("FlatButton5"), S("大/中/小"), QRect(156, 220, 150, 40));

    const int rx = 590;
    catui::Caption(this, S("套餐序号："), QRect(rx, 66, 150, 46));
    RzComboBox5 = catui::Combo(this, QStringLiteral("RzComboBox5"), QRect(rx + 156, 66, 120, 46), false);
    // Pads to two digits, so 1 becomes "01" and 10 stays "10"; as text the numbers then sort in
    // counting order.
    for (int i = 1; i <= 30; ++i) RzComboBox5->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    catui::Caption(this, S("套餐配套数量："), QRect(rx, 120, 150, 46));
    RzEdit1 = catui::Edit(this, QStringLiteral("RzEdit1"), QRect(rx + 156, 120, 120, 46));
    Text(this, S("份"), QRect(rx + 284, 120, 40, 46));
    catui::Caption(this, S("每份加收单价："), QRect(rx, 174, 150, 46));
    RzEdit2 = catui::Edit(this, QStringLiteral("RzEdit2"), QRect(rx + 156, 174, 120, 46));
    Text(this, S("元"), QRect(rx + 284, 174, 40, 46));
    FlatButton1 = catui::Primary(this, QStringLiteral("FlatButton1"), S("添加到套餐"), QRect(rx + 156, 226, 160, 50));
    auto *hint = Text(this, S("提示：套餐序号如果相同，即此套餐所搭配出品是多选一，如果套餐序号不同，即唯一。"),
                      QRect(10, 282, 980, 28), "color:" TOUCH_FIGURE ";font-size:15px;");
    hint->setObjectName(QStringLiteral("RzLabel10"));

    DBGridEh1 = catui::Grid(this, QStringLiteral("DBGridEh1"), QRect(10, 316, 484, 330));
    Columns(DBGridEh1, MealRows);
    Text(this, S("总表："), QRect(506, 310, 80, 20), "color:" TOUCH_PRIMARY ";font-size:15px;font-weight:700;");
    DBGridEh2 = catui::Grid(this, QStringLiteral("DBGridEh2"), QRect(506, 330, 484, 316));
    Columns(DBGridEh2, AllRows);
    FlatButton2 = catui::Secondary(this, QStringLiteral("FlatButton2"), S("删除搭配的商品"), QRect(10, 656, 200, 50));
    FlatButton3 = catui::Secondary(this, QStringLiteral("FlatButton3"), S("删除套餐单项配套出品"), QRect(506, 656, 230, 50));
    FlatButton4 = catui::Secondary(this, QStringLiteral("FlatButton4"), S("删除此套餐所有配套出品"), QRect(746, 656, 244, 50));

    // activated fires only when the user picks an entry, and also when the same entry is picked
    // again, so choosing the same component once more reopens its size or variant choice.
    // RzComboBox2 alone listens to any index change, because the meal list has to follow it.
    GuardedConnect(RzComboBox1, &QComboBox::activated, this, [this] { RzComboBox1Change(); });
    GuardedConnect(RzComboBox2, &QComboBox::currentIndexChanged, this, [this] { RzComboBox2Change(); });
    GuardedConnect(RzComboBox3, &QComboBox::activated, this, [this] { RzComboBox3Change(); });
    GuardedConnect(RzComboBox4, &QComboBox::activated, this, [this] { RzComboBox4Change(); });
    catui::Hook(this, RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    catui::Hook(this, RzEdit2, [this](QChar k) { return RzEdit2KeyPress(k); }, true);
    const std::pair<QPushButton *, void (Tsztc::*)()> handlers[] = {
        {FlatButton1, &Tsztc::FlatButton1Click}, {FlatButton2, &Tsztc::FlatButton2Click},
        {FlatButton3, &Tsztc::FlatButton3Click}, {FlatButton4, &Tsztc::FlatButton4Click},
        {FlatButton5, &Tsztc::FlatButton5Click}};
    for (const auto &[b, h] : handlers)
        OnClick(b, this, [this, h = h] { (this->*h)(); });
}

// An empty category lists every product. The box's signals are blocked while it is refilled and
// set to its first entry, or to -1 when there is none, so no change handler runs; a caller that
// needs one must call it.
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
    QSignalBlocker block(box);
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// The first list is found by the meal's name as shown in RzComboBox2, so that box has to be filled
// before this runs. The second list takes no filter.
void Tsztc::ReloadLists() {
    MealRows->SetSQL(QStringLiteral("select * from taocan where zmc=:zmc order by cbh asc, xh asc"));
    MealRows->Param(QStringLiteral("zmc"), RzComboBox2->currentText());
    MealRows->Open();
    AllRows->SetSQL(QStringLiteral("select * from taocan order by zbh, cbh asc, xh asc"));
    AllRows->Open();
}

void Tsztc::FormShow() {
    RzComboBox5->setCurrentIndex(0);
    RzLabel8->clear();
    RzLabel9->clear();
    m_variant.clear();
    Changed = false;
    RzEdit1->setText(QStringLiteral("1"));
    RzEdit2->setText(QStringLiteral("0"));
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select bm from bm where bm<>:all order by bh asc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    // Both category boxes are filled from one result; First() rewinds it for the second pass.
    for (QComboBox *c : {RzComboBox1, RzComboBox3}) {
        QSignalBlocker b(c);
        c->clear();
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["bm"].AsString().trimmed());
        c->setCurrentIndex(0);
    }
    // Both product boxes start with every product although the category boxes already show their
    // first entry. A category narrows the list only once the user picks one.
    FillProducts(RzComboBox2, QString());
    FillProducts(RzComboBox4, QString());
    RzLabel7->hide();
    RzLabel8->hide();
    FlatButton5->hide();
    ReloadLists();
}

void Tsztc::FormClose() {
    // However many rows were changed, one entry for the whole table is queued. Resetting Changed
    // afterwards keeps a second close from queueing it again.
    if (Changed)
        dataqueue::Insert(dm->conn, Session().TillName.trimmed(), QStringLiteral("taocan"), S("全表更新"), QString(),
                          QString(), qclock::Now());
    Changed = false;
    TCatalogueDialog::FormClose();
}

void Tsztc::RzComboBox1Change() {
    FillProducts(RzComboBox2, RzComboBox1->currentText());
    // Called by hand because FillProducts blocks the signal that would otherwise bring the meal's
    // rows.
    RzComboBox2Change();
}

void Tsztc::RzComboBox2Change() {
    ReloadLists();
    RzComboBox5->setCurrentIndex(0);
}

void Tsztc::RzComboBox3Change() { FillProducts(RzComboBox4, RzComboBox3->currentText()); }

// Describe sorts the component into three cases: a sized product gets the 大/中/小 button, one with
// variants opens the picker at once, and a plain one hides the extra controls. RzLabel8 receives
// the display name in all three, even when hidden, because FlatButton1Click passes its text on to
// Add.
void Tsztc::RzComboBox4Change() {
    const QString name = RzComboBox4->currentText();
    if (name.isEmpty()) return;
    const setmeal::Choice c = setmeal::Describe(dm->conn, name);
    // Clears the variant of the component picked before, so that it cannot be added to a product
    // without variants.
    m_variant.clear();
    RzLabel8->setText(c.display);
    if (c.sized) {
        RzLabel7->show();
        RzLabel8->show();
        FlatButton5->show();
    } else if (c.needsVariant) {
        m_variant = ShowVariantPicker(name);
        RzLabel7->show();
        RzLabel8->show();
        FlatButton5->hide();
    } else {
        RzLabel7->hide();
        RzLabel8->hide();
        FlatButton5->hide();
    }
    RzLabel9->setText(m_variant);
}

void Tsztc::FlatButton5Click() {
    // The next size is worked out from the name now on the label, so repeated presses step onward
    // from there.
    RzLabel8->setText(setmeal::NextSize(dm->conn, RzComboBox4->currentText(), RzLabel8->text()));
}

// False swallows the key. Enter adds the component and is swallowed too; otherwise only digits and
// backspace reach the field.
bool Tsztc::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return key == QLatin1Char('\b') || touch::IsDigit(key);
}

bool Tsztc::RzEdit2KeyPress(QChar key) {
    // The number check also sees Enter, which therefore reaches the add below only if that check
    // lets it pass.
    if (!dining::NumberKeyPasses(RzEdit2, key, 2)) return false;
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return true;
}

void Tsztc::FlatButton1Click() {
    if (!MayWriteSetMeals()) return;
    // The values are matched to the members of Component by position: meal, component, display
    // name, variant, group, quantity, surcharge. Quantity and surcharge go as typed text, which
    // leaves checking them to Add.
    setmeal::Component c{RzComboBox2->currentText(), RzComboBox4->currentText(), RzLabel8->text(), m_variant,
                         RzComboBox5->currentText(), RzEdit1->text(), RzEdit2->text()};
    const setmeal::Refusal r = setmeal::Add(dm->conn, Session(), c);
    if (r.Refused()) {
        // a write the database refused says why; the fields stay as typed
        if (r.caption.isEmpty()) ShowErrorBox(r.message, this);
        else catui::Show(this, {r.message}, r.caption);
        return;
    }
    ReloadLists();
    m_variant.clear();
    RzLabel9->clear();
    RzLabel7->hide();
    RzLabel8->hide();
    FlatButton5->hide();
    Changed = true;
}

void Tsztc::FlatButton2Click() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("您确定要删除吗？"))) return;
    // The order of the tests matters: CurrentRow may read the row only after the query is known to
    // be open and not empty. A DeleteRow that returns false ends in the same message.
    if (!MealRows->Active() || MealRows->IsEmpty() || !setmeal::DeleteRow(dm->conn, CurrentRow(MealRows))) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}

void Tsztc::FlatButton3Click() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("你确定要删除吗？"))) return;
    // Same steps as FlatButton2Click, but on the current row of the whole table, which may belong
    // to another meal than the one chosen above.
    if (!AllRows->Active() || AllRows->IsEmpty() || !setmeal::DeleteRow(dm->conn, CurrentRow(AllRows))) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}

void Tsztc::FlatButton4Click() {
    if (!MayWriteSetMeals()) return;
    Changed = true;
    if (!catui::Warn(this, S("您确定要删除吗？"))) return;
    // The meal to delete is the one of the current row in the right-hand grid, by its number zbh,
    // not the one in RzComboBox2. DeleteMeal's result below 1 counts as a failure.
    if (!AllRows->Active() || AllRows->IsEmpty() ||
        setmeal::DeleteMeal(dm->conn, AllRows->FieldByName(QStringLiteral("zbh")).AsString()) < 1) {
        catui::Error(this, S("删除失败"));
        return;
    }
    ReloadLists();
}
