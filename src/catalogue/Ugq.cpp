// The sold-out window ("沽清"): a click on a product flips its sold-out flag;
// "关闭" reloads the ordering screen's product page so the tiles follow.
#include "catalogue/Ugq.h"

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
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tgq)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 900, kH = 660;
}  // namespace

// The caption is ignored, so each command bound to this handler opens the same window. False is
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
    Image2 = TitleBar(this, S("商品沽清停售"), kW);
    auto *hint = Caption(this, S("请勾选需要沽清停售的商品"), QRect(16, 56, 500, 30));
    hint->setStyleSheet(QStringLiteral("font-size:16px;color:" TOUCH_FIGURE ";font-weight:bold;background:transparent;"));

    Group(this, S("筛选沽清商品"), QRect(16, 90, 868, 92));
    Caption(this, S("分类："), QRect(32, 126, 56, 44));
    RzComboBox1 = Combo(this, QStringLiteral("RzComboBox1"), QRect(88, 126, 200, 44), false);
    Caption(this, S("商品名称关键字："), QRect(312, 126, 140, 44));
    RzEdit1 = Edit(this, QStringLiteral("RzEdit1"), QRect(452, 126, 180, 44));
    // Limits the keyword to three characters; longer pasted text is cut as well.
    RzEdit1->setMaxLength(3);
    FlatButton3 = Button(this, QStringLiteral("FlatButton3"), S("查询"), QRect(644, 126, 120, 44), touch::PrimaryStyle());
    CheckBox1 = new QCheckBox(S("全选"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(776, 126, 90, 44);
    CheckBox1->setVisible(false);
    CheckBox1->setProperty("neverShown", true);

    // The query gets no connection or SQL here; the stock functions that take it open the list.
    Products = new TADOQuery(nullptr, this, QStringLiteral("products"));
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(16, 192, 868, 388));
    BindDbGrid(DBGridEh1, Products,
               {{QStringLiteral("gq"), S("沽清")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("bm"), S("分类")},
                {QStringLiteral("jg"), S("价格")}, {QStringLiteral("gqsj"), S("沽清时间")}, {QStringLiteral("kc"), S("库存")}});
    // The widths follow the field order above. They add up to 844 in a grid 868 wide, and the
    // stretched last column, kc, takes what is left.
    const int widths[] = {64, 260, 140, 90, 200, 90};
    for (int c = 0; c < 6; ++c) DBGridEh1->setColumnWidth(c, widths[c]);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(40);
    DBGridEh1->setItemDelegateForColumn(0, new CheckCells(DBGridEh1));
    FlatButton1 = Button(this, QStringLiteral("FlatButton1"), S("关闭"), QRect(724, 592, 160, 56), touch::SecondaryStyle());

    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    // A change of category replaces a keyword result, since LoadSoldOutGrid reads only the combo
    // box.
    GuardedConnect(RzComboBox1, &QComboBox::currentIndexChanged, this, [this] { LoadSoldOutGrid(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this] { DBGridEh1CellClick(); });
    touch::HookEdit(
        RzEdit1,
        [this](QChar k) {
            if (k != QLatin1Char('\r')) return true;
            // This callback does not come through OnClick or GuardedConnect, so it wraps its
            // handler in Guard itself.
            Guard([this] { FlatButton3Click(); }, this);
            return false;
        },
        nullptr);
}

void Tgq::FormShow() {
    // The categories come first because LoadSoldOutGrid reads the chosen one. The explicit load is
    // needed since currentIndexChanged stays silent when the index does not change.
    FillCategories(RzComboBox1);
    LoadSoldOutGrid();
    RzEdit1->clear();
    CheckBox1->setChecked(false);
}

void Tgq::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void Tgq::LoadSoldOutGrid() { stock::OpenSoldOutList(*Products, RzComboBox1->currentText()); }

// Searches by keyword alone, whatever category is chosen. A blank keyword leaves the list as it
// is.
void Tgq::FlatButton3Click() {
    if (RzEdit1->text().trimmed().isEmpty()) {
        Info(S("请输入商品关键字模糊查询"));
        return;
    }
    stock::OpenSoldOutSearch(*Products, RzEdit1->text());
}

// A click in any column flips the flag, and the product is identified by its name. The row number
// is kept across the reload, so a click on row 5 leaves the cursor on row 5.
void Tgq::DBGridEh1CellClick() {
    if (!Products->Active() || Products->IsEmpty() || Products->Eof()) return;
    const QString name = Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    if (name.isEmpty()) return;
    stock::ToggleSoldOut(name);
    const int row = Products->RecNo();
    // Painting is held back until the cursor is on its row again, so the grid does not show the
    // steps in between.
    DBGridEh1->setUpdatesEnabled(false);
    // Refresh is used rather than LoadSoldOutGrid, which would swap a keyword result for the
    // category's list.
    Products->Refresh();
    Products->SetRecNo(row);
    DBGridEh1->setUpdatesEnabled(true);
}

// Only this button asks for the product page to be reloaded; Image2 just closes the window. The
// hook is tested first because it may not be set.
void Tgq::FlatButton1Click() {
    close();
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
}
