/*
 * Lets the user add or change one product in a scrolling page of ten groups. OpenEditor is the way
 * in: it fills the lists, puts the shared products query into insert or edit state, remembers the
 * old code, barcode and name, and runs the window modally. Most controls are bound to that query,
 * while the picture bytes and the default note links travel beside it. saveClicked hands the
 * values and the query to productstore::Save, and FormClose cancels an edit that is still open. An
 * empty old name marks a new product throughout.
 */
#include "catalogue/ProductEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include "access/Rights.h"
#include "catalogue/CategoryStore.h"
#include "catalogue/DefaultNotes.h"
#include "catalogue/ProductCodes.h"
#include "catalogue/ProductStore.h"
#include "catalogue/CategoryDialog.h"
#include "catalogue/PictureCrop.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// OpenEditor asks EnsureWindow for this class by the same name written as a string, so a rename
// has to change both places.
REGISTER_WINDOW(Tszzcp)

CatalogueHookSet &CatalogueHooks() {
    // Created at the first call, so the hooks can be set from other start-up code whatever the
    // order of initialisation. The reference gives setters and saveClicked the same set.
    static CatalogueHookSet hooks;
    return hooks;
}

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// the page beside its scroll bar of the touch size
constexpr int kW = 1024, kH = 740, kPageW = 800;
// Private drag format: eventFilter puts the note name under it as UTF-8 and accepts drags over the
// link list by it, so text dragged in from elsewhere is not taken for a note.
const char *const kMime = "application/x-quilla-note";

// The caption starts at the same place in both states: 5 px border plus 16 px padding when chosen,
// 21 px padding when not. Change these numbers together, or the text jumps on a click.
QString SectionStyle(bool chosen) {
    return chosen ? QStringLiteral("QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";border:none;border-left:5px solid "
                                   TOUCH_PRIMARY ";font-size:17px;font-weight:700;text-align:left;padding-left:16px;}")
                  : QStringLiteral("QPushButton{background:#263445;color:" TOUCH_WHITE ";border:none;border-bottom:1px solid "
                                   "#34465b;font-size:17px;text-align:left;padding-left:21px;}"
                                   "QPushButton:pressed{background:#1b2633;}");
}

// The 18 px top margin is the strip in which the caption is drawn. Child positions count from the
// outer edge of the box, strip included, which is why the builders place their first controls at
// 24 px or lower.
QGroupBox *Group(QWidget *page, const QString &caption, int y, int h) {
    auto *g = new QGroupBox(caption, page);
    g->setGeometry(0, y, kPageW, h);
    g->setStyleSheet(QStringLiteral("QGroupBox{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:6px;"
                                    "margin-top:18px;font-size:18px;font-weight:700;color:" TOUCH_PRIMARY ";}"
                                    "QGroupBox::title{subcontrol-origin:margin;left:14px;padding:0 6px;}"
                                    "QLabel{font-weight:400;}QCheckBox{font-size:17px;font-weight:400;color:" TOUCH_TEXT ";}"));
    return g;
}

QLabel *Note(QWidget *parent, const QString &text, const QRect &r, const char *colour = TOUCH_SLATE) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:15px;}").arg(QLatin1String(colour)));
    return l;
}

QPushButton *Plus(QWidget *parent, const QString &name, const QRect &r) {
    QPushButton *b = catui::Primary(parent, name, QStringLiteral("+"), r);
    b->setToolTip(S("添加商品分类"));
    return b;
}

// The "删除" column of the link list: the program folder's cross picture.
class CrossDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &) const override {
        // Static, so the picture file is read at the first paint and not for each cell. A missing
        // or unreadable file leaves the pixmap null and the drawn sign takes its place. The base
        // paint is not called, so the note code held by this column stays hidden.
        static const QPixmap cross(sys::ProgramFile(QStringLiteral("img/cross.bmp")));
        const QRect r = opt.rect.adjusted(2, 2, -2, -2);
        if (!cross.isNull()) {
            p->drawPixmap(r, cross);
        } else {
            p->setPen(QColor(0xd1, 0x1a, 0x2a));
            p->drawText(opt.rect, Qt::AlignCenter, QStringLiteral("✕"));
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- building

Tszzcp::Tszzcp() : TCatalogueDialog(nullptr, QStringLiteral("szzcp"), S("商品设置"), kW, kH, 2) {
    setWindowTitle(S("商品设置"));
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("sectionBar"));
    side->setGeometry(1, 52, 160, kH - 53);
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("#sectionBar{background:#263445;}"));
    static const char *const sections[] = {"基本资料",   "商品图片", "规格价格", "打印设置",     "多名称设置", "折扣及积分",
                                           "商品属性", "营销属性", "默认做法备注", "进销存",   "其他设置"};
    // Eleven buttons stand for ten groups, because "商品图片" lies inside the first group. From index
    // 2 on, button i therefore belongs to Groups[i - 1], as SectionClick assumes. The last button
    // ends at 8 + 10 * 48 + 46 = 534, above the save button at 560.
    for (int i = 0; i < 11; ++i) {
        QPushButton *b = touch::MakeButton(side, QStringLiteral("section%1Button").arg(i + 1), S(sections[i]), SectionStyle(i == 0));
        b->setGeometry(0, 8 + i * 48, 160, 46);
        OnClick(b, this, [this, i] { SectionClick(i); });
        SectionButtons << b;
    }
    saveButton = catui::Primary(side, QStringLiteral("saveButton"), S("保存"), QRect(10, 560, 140, 56));
    cancelButton = catui::Secondary(side, QStringLiteral("cancelButton"), S("取消"), QRect(10, 624, 140, 56));
    OnClick(saveButton, this, [this] { saveClicked(); });
    OnClick(cancelButton, this, [this] { cancelClicked(); });

    pageScroll = new QScrollArea(this);
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    // 1024 - 172 = 852 px wide for a page of 800, which leaves 52 px for the vertical scroll bar.
    // The horizontal bar is switched off, so a wider page would be cut at the right.
    pageScroll->setGeometry(168, 56, kW - 172, kH - 60);
    pageScroll->setStyleSheet(QStringLiteral("QScrollArea{background:%1;border:none;}").arg(QLatin1String(touch::kPage)));
    pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("Page"));
    Page->setStyleSheet(QStringLiteral("#Page{background:%1;}").arg(QLatin1String(touch::kPage)));

    // The order of this table is fixed by the code around it: the builders take their group by
    // number, such as Groups[7] for the notes, and SectionClick maps buttons to it. A new entry in
    // the middle shifts them all.
    struct G {
        const char *caption;
        int h;
    } groups[] = {{"商品基本资料", 330}, {"规格价格", 600}, {"打印设置", 130}, {"多名称转换", 260},
                  {"折扣及积分", 150},   {"商品属性", 130}, {"营销属性", 130}, {"默认做法/备注", 360},
                  {"进销存", 180},       {"其他设置", 100}};
    // Running top edge with a gap of 14 px: the first group is at 0, the second at 330 + 14 = 344,
    // the third at 344 + 600 + 14 = 958. After the loop y is 2510, the height of the whole page.
    int y = 0;
    for (const G &g : groups) {
        QGroupBox *box = Group(Page, S(g.caption), y, g.h);
        box->setObjectName(QStringLiteral("section%1Group").arg(Groups.size() + 1));
        Groups << box;
        y += g.h + 14;
    }
    // The scroll area does not resize its widget by default, so the size given here decides how
    // far the page scrolls.
    Page->resize(kPageW, y);
    pageScroll->setWidget(Page);
    BuildBasic(Groups[0]);
    BuildPrices(Groups[1]);
    BuildOthers();
    BuildNotes(Groups[7]);
}

// Installs a key check that sees one character at a time and returns true to let it into the box.
// `kind` chooses the allowed characters and the kind of touch keyboard, and maxBytes is the limit
// that FitsBytes tests before the other rules. Enter is consumed here: in the barcode it moves on,
// in the other kinds it saves.
void Tszzcp::HookField(QLineEdit *e, const QString &kind, int maxBytes) {
    catui::Hook(
        this, e,
        [this, e, kind, maxBytes](QChar k) {
            if (!catui::FitsBytes(e, k, maxBytes)) return false;
            if (kind == QLatin1String("barcode")) {
                if (k == QLatin1Char('\r')) {
                    if (e->text().trimmed().isEmpty()) catui::Info(this, S("必须填写商品条码。"));
                    else nameEdit->setFocus();
                    return false;
                }
                // isLetter accepts Chinese characters as well, so the test for codes below 128 is
                // what limits the barcode to ASCII letters, besides digits, the hyphen and
                // backspace.
                return k == QLatin1Char('\b') || k == QLatin1Char('-') || touch::IsDigit(k) ||
                       (k.unicode() < 128 && k.isLetter());
            }
            if (k == QLatin1Char('\r')) {
                saveClicked();
                return false;
            }
            if (kind == QLatin1String("py")) {
                // A small letter gets a message because it is the likely slip; other unsuitable
                // characters are refused silently by the return below.
                if (k.unicode() < 128 && k.isLower()) {
                    catui::Info(this, S("请切换到大写，输入大写英文。"));
                    return false;
                }
                return k == QLatin1Char('\b') || (k >= QLatin1Char('A') && k <= QLatin1Char('Z'));
            }
            if (kind == QLatin1String("chinese")) return dining::ChineseNameKeyPasses(k);
            if (kind == QLatin1String("price")) return dining::NumberKeyPasses(e, k, 2);
            if (kind == QLatin1String("digits")) return k == QLatin1Char('\b') || touch::IsDigit(k);
            return true;  // the unit takes anything
        },
        kind == QLatin1String("price") || kind == QLatin1String("digits")  ? touch::Holds::Digits
        : kind == QLatin1String("chinese") || kind == QLatin1String("any") ? touch::Holds::Text
                                                                           : touch::Holds::Letters);
}

// Builds the first group and starts m_fields, the map from a database field to its control.
// FieldControl reads that map when a refused save names the field to correct, so a control left
// out of it cannot get the focus that way.
void Tszzcp::BuildBasic(QWidget *g) {
    TADOQuery *ds = DataSet();
    auto edit = [&](const QString &name, const QString &caption, const QRect &r, const QString &field,
                    const QString &kind, int bytes) {
        // The caption starts 124 px left of the box and is 118 px wide, which leaves a gap of 6
        // px. A box at x = 140 thus has its caption at 16.
        catui::Caption(g, caption, QRect(r.x() - 124, r.y(), 118, r.height()));
        QLineEdit *e = catui::Edit(g, name, r);
        BindDbEdit(e, ds, field);
        HookField(e, kind, bytes);
        m_fields.insert(field, e);
        return e;
    };
    auto combo = [&](const QString &name, const QString &caption, const QRect &r, const QString &field, bool editable) {
        // Unlike `edit`, this leaves the binding to the caller, since the unit list gets its items
        // and its key check around it.
        catui::Caption(g, caption, QRect(r.x() - 124, r.y(), 118, r.height()));
        QComboBox *c = catui::Combo(g, name, r, editable);
        m_fields.insert(field, c);
        return c;
    };
    barcodeEdit = edit(QStringLiteral("barcodeEdit"), S("商品条码："), QRect(140, 36, 300, 44), QStringLiteral("tm"),
                     QStringLiteral("barcode"), 30);
    nameEdit = edit(QStringLiteral("nameEdit"), S("商品名称："), QRect(140, 88, 300, 44), QStringLiteral("mc"),
                     QStringLiteral("chinese"), 60);
    pinyinEdit = edit(QStringLiteral("pinyinEdit"), S("拼音码："), QRect(140, 140, 300, 44), QStringLiteral("py"),
                     QStringLiteral("py"), catcodes::kPyBytes);
    pinyinEdit->setToolTip(S("商品首拼音加末字全拼音（必需填大写英文）"));
    unitCombo = combo(QStringLiteral("unitCombo"), S("商品单位："), QRect(140, 192, 300, 44), QStringLiteral("dw"), true);
    unitCombo->addItems(S("份 个 件 杯 斤 公斤 克 瓶 包 盅 盘 锅 只 条 打 串 包 杯 支 瓶 罐 桶 扎 盒 篮 箱 件 例 斤 两 "
                              "钱 克 千克 G KG 升 毫升")
                                .split(QLatin1Char(' ')));
    BindDbComboBox(unitCombo, ds, QStringLiteral("dw"));
    // The key check goes on the inner line edit, which exists because this combo is made editable;
    // for a fixed list lineEdit() would be null.
    HookField(unitCombo->lineEdit(), QStringLiteral("any"), 10);
    categoryCombo = combo(QStringLiteral("categoryCombo"), S("点单分类："), QRect(140, 244, 244, 44), QStringLiteral("bm"), false);
    addCategoryButton = Plus(g, QStringLiteral("addCategoryButton"), QRect(392, 244, 48, 44));
    statisticsCategoryCombo = combo(QStringLiteral("statisticsCategoryCombo"), S("统计分类："), QRect(584, 36, 164, 44), QStringLiteral("tjbm1"), false);
    addStatisticsCategoryButton = Plus(g, QStringLiteral("addStatisticsCategoryButton"), QRect(752, 36, 44, 44));
    BindDbComboBox(categoryCombo, ds, QStringLiteral("bm"));
    BindDbComboBox(statisticsCategoryCombo, ds, QStringLiteral("tjbm1"));

    catui::Caption(g, S("商品图片："), QRect(460, 96, 118, 40));
    picture = new QLabel(g);
    picture->setObjectName(QStringLiteral("picture"));
    // The same 158 x 89 that the crop dialog delivers, so its picture fills the label without
    // scaling.
    picture->setGeometry(584, 96, 158, 89);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("QLabel{background:#f3f5f8;border:1px dashed #9aa7b8;color:#9aa7b8;font-size:14px;}"));
    addPictureButton = catui::Secondary(g, QStringLiteral("addPictureButton"), S("添加商品图片"), QRect(584, 196, 158, 40));
    clearPictureButton = catui::Secondary(g, QStringLiteral("clearPictureButton"), S("清除商品图片"), QRect(584, 244, 158, 40));

    // textEdited fires for typing and not for setText. Loading a product into the box therefore
    // leaves its stored pinyin code as it is.
    GuardedConnect(nameEdit, &QLineEdit::textEdited, this, [this] { NameChange(); });
    const std::pair<QPushButton *, void (Tszzcp::*)()> handlers[] = {{addCategoryButton, &Tszzcp::addCategoryClicked},
                                                                     {addStatisticsCategoryButton, &Tszzcp::addStatisticsCategoryClicked},
                                                                     {addPictureButton, &Tszzcp::addPictureClicked},
                                                                     {clearPictureButton, &Tszzcp::clearPictureClicked}};
    // The structured binding h refers to the local table, which is gone once this method returns;
    // `h = h` copies the member pointer into the lambda.
    for (const auto &[b, h] : handlers)
        OnClick(b, this, [this, h = h] { (this->*h)(); });
}

// A price box bound to `field`; the first box of a field is its focus target.
QLineEdit *Tszzcp::priceBox(QWidget *parent, const QString &name, const QRect &r, const QString &field) {
    QLineEdit *e = catui::Edit(parent, name, r);
    BindDbEdit(e, DataSet(), field);
    HookField(e, QStringLiteral("price"), 20);
    // The field "jg" gets two boxes, priceEdit here and mediumPriceEdit in the sizes panel.
    // BuildPrices makes priceEdit first, so that one remains the focus target.
    if (!m_fields.contains(field)) m_fields.insert(field, e);
    return e;
}

void Tszzcp::BuildPrices(QWidget *g) {
    TADOQuery *ds = DataSet();
    catui::Caption(g, S("规格："), QRect(16, 36, 118, 44));
    priceModeCombo = catui::Combo(g, QStringLiteral("priceModeCombo"), QRect(140, 36, 200, 44), false);
    // These texts are compared literally in PriceModeChange and saveClicked, and OpenEditor sets
    // "常规规格" as the start value, so a changed wording has to be changed there too.
    priceModeCombo->addItems({S("常规规格"), S("多种规格"), S("称重"), S("大中小规格")});
    BindDbComboBox(priceModeCombo, ds, QStringLiteral("ggfs"));
    // Connected after the items are in. Adding the first item changes the current index, and
    // PriceModeChange would then reach variantsPanel, which is not made until the end of this
    // method.
    GuardedConnect(priceModeCombo, &QComboBox::currentIndexChanged, this, [this] { PriceModeChange(); });
    catui::Caption(g, S("规格描述："), QRect(346, 36, 118, 44));
    specEdit = catui::Edit(g, QStringLiteral("specEdit"), QRect(470, 36, 200, 44));
    BindDbEdit(specEdit, ds, QStringLiteral("gg"));
    HookField(specEdit, QStringLiteral("chinese"), 10);
    m_fields.insert(QStringLiteral("gg"), specEdit);
    catui::Caption(g, S("零售价："), QRect(16, 88, 118, 44));
    priceEdit = priceBox(g, QStringLiteral("priceEdit"), QRect(140, 88, 200, 44), QStringLiteral("jg"));
    catui::Caption(g, S("会员价："), QRect(346, 88, 118, 44));
    memberPriceEdit = priceBox(g, QStringLiteral("memberPriceEdit"), QRect(470, 88, 200, 44), QStringLiteral("jgv"));

    Note(g, S("常规规格：商品只有一种销售价格。"), QRect(16, 140, 780, 22));
    Note(g, S("多种规格：商品根据用户设定的不同规格，按不同规格对应的价格销售。"), QRect(16, 162, 780, 22));
    Note(g, S("称重规格：商品只有一种销售价格，但销售数量可以为小数。"), QRect(16, 184, 780, 22));
    Note(g, S("大中小规格：商品按大中小三种预设的规格销售。"), QRect(16, 206, 780, 22));
    // Both panels start at the same point, (8, 236) in the group. They share that space because
    // PriceModeChange shows at most one of them.
    buildSizesPanel(g);
    buildVariantsPanel(g);
}

// 大中小规格: the three sizes with their retail and member prices.
void Tszzcp::buildSizesPanel(QWidget *g) {
    TADOQuery *ds = DataSet();
    sizesPanel = new QWidget(g);
    sizesPanel->setObjectName(QStringLiteral("sizesPanel"));
    sizesPanel->setGeometry(8, 236, 800, 200);
    const char *const sizes[] = {"大", "中", "小"};
    // Tables of member addresses, so that one loop can create and store six boxes. The arrays here
    // run in parallel in the order large, medium, small; a change of order has to be made in all
    // of them.
    QLineEdit **retail[] = {&largePriceEdit, &mediumPriceEdit, &smallPriceEdit};
    QLineEdit **member[] = {&largeMemberPriceEdit, &mediumMemberPriceEdit, &smallMemberPriceEdit};
    // The medium size has no fields of its own: it uses jg and jgv, the same as the ordinary
    // retail and member price. A product switched between the two modes keeps that price.
    const char *const fields[][2] = {{"jgd", "jgdv"}, {"jg", "jgv"}, {"jgx", "jgxv"}};
    const char *const retailNames[] = {"largePriceEdit", "mediumPriceEdit", "smallPriceEdit"};
    const char *const memberNames[] = {"largeMemberPriceEdit", "mediumMemberPriceEdit", "smallMemberPriceEdit"};
    for (int i = 0; i < 3; ++i) {
        // Rows start at 4, 56 and 108. The last one ends at 108 + 44 = 152, just above the default
        // size at 160.
        const int y = 4 + i * 52;
        catui::Caption(sizesPanel, S("规格： ") + S(sizes[i]), QRect(8, y, 118, 44));
        catui::Caption(sizesPanel, S("零售价："), QRect(130, y, 80, 44));
        *retail[i] = priceBox(sizesPanel, QLatin1String(retailNames[i]), QRect(214, y, 160, 44),
                           QLatin1String(fields[i][0]));
        catui::Caption(sizesPanel, S("会员价："), QRect(380, y, 80, 44));
        *member[i] = priceBox(sizesPanel, QLatin1String(memberNames[i]), QRect(464, y, 160, 44),
                           QLatin1String(fields[i][1]));
    }
    m_fields.insert(QStringLiteral("jgd"), largePriceEdit);
    m_fields.insert(QStringLiteral("jgx"), smallPriceEdit);
    catui::Caption(sizesPanel, S("默认规格："), QRect(8, 160, 118, 40));
    defaultSizeCombo = catui::Combo(sizesPanel, QStringLiteral("defaultSizeCombo"), QRect(130, 160, 120, 40), false);
    defaultSizeCombo->addItems({S("大"), S("中"), S("小")});
    BindDbComboBox(defaultSizeCombo, ds, QStringLiteral("mrgg"));
}

// 多种规格: eight variants with their prices.
void Tszzcp::buildVariantsPanel(QWidget *g) {
    TADOQuery *ds = DataSet();
    variantsPanel = new QWidget(g);
    variantsPanel->setObjectName(QStringLiteral("variantsPanel"));
    variantsPanel->setGeometry(8, 236, 800, 360);
    // Creates all eight rows at once; later they are merely shown or hidden. Row i starts at 4 + i
    // * 44, so the eighth is at 312 and ends at 352 within the 360 px panel. PriceModeChange
    // repeats this formula to find the captions of a row.
    for (int i = 0; i < 8; ++i) {
        const int y = 4 + i * 44;
        catui::Caption(variantsPanel, S("规格描述") + QString::number(i + 1) + S("："), QRect(0, y, 112, 40));
        QLineEdit *n = catui::Edit(variantsPanel, QStringLiteral("variantName%1").arg(i + 1), QRect(116, y, 150, 40));
        // Rows count from 0 and fields from 1: the first row is bound to dgg1, djg1 and djgv1, the
        // eighth to dgg8, djg8 and djgv8.
        BindDbEdit(n, ds, QStringLiteral("dgg%1").arg(i + 1));
        HookField(n, QStringLiteral("chinese"), 10);
        catui::Caption(variantsPanel, S("零售价："), QRect(270, y, 76, 40));
        QLineEdit *p = priceBox(variantsPanel, QStringLiteral("variantPrice%1").arg(i + 1), QRect(350, y, 120, 40),
                             QStringLiteral("djg%1").arg(i + 1));
        catui::Caption(variantsPanel, S("会员价："), QRect(474, y, 76, 40));
        QLineEdit *m = priceBox(variantsPanel, QStringLiteral("variantMemberPrice%1").arg(i + 1), QRect(554, y, 120, 40),
                             QStringLiteral("djgv%1").arg(i + 1));
        // The three lists grow together, so the same index gives the name and both prices of one
        // variant. Code elsewhere indexes them from 0 to 7 without a size check.
        VariantNames << n;
        VariantPrices << p;
        VariantMemberPrices << m;
    }
    // Name boxes do not come from priceBox, so the first has to be entered here to be reachable
    // for focus. saveClicked copies only the first variant into its values; the other rows are
    // bound to the query that Save also receives.
    m_fields.insert(QStringLiteral("dgg1"), VariantNames[0]);
    m_fields.insert(QStringLiteral("djg1"), VariantPrices[0]);
    addVariantButton = catui::Secondary(variantsPanel, QStringLiteral("addVariantButton"), S("添加规格"), QRect(684, 4, 110, 40));
    foldVariantsButton = catui::Secondary(variantsPanel, QStringLiteral("foldVariantsButton"), S("收起规格"), QRect(684, 52, 110, 40));
    OnClick(addVariantButton, this, [this] { addVariantClicked(); });
    OnClick(foldVariantsButton, this, [this] { foldVariantsClicked(); });
}

// A caption and a combo bound to `field`.
QComboBox *Tszzcp::boundList(QWidget *g, const QString &name, const QString &caption, const QRect &r, const QString &field) {
    catui::Caption(g, caption, QRect(r.x() - 154, r.y(), 148, r.height()));
    QComboBox *c = catui::Combo(g, name, r, false);
    // Bound while the list is still empty. The items follow from the builder that called this, or,
    // for the print place, from FillProductEditorLists at every opening.
    BindDbComboBox(c, DataSet(), field);
    m_fields.insert(field, c);
    return c;
}

// A check box bound to `field` (1 ticked, 0 not).
QCheckBox *Tszzcp::boundCheck(QWidget *g, const QString &name, const QString &caption, const QPoint &at, const QString &field) {
    auto *c = new QCheckBox(caption, g);
    c->setObjectName(name);
    c->setGeometry(at.x(), at.y(), 300, 36);
    BindDbCheckBox(c, DataSet(), field, 1, 0);
    // clicked comes from the user and not from setChecked, so showing another product's values
    // does not run CheckBoxClick.
    GuardedConnect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxClick(c); });
    return c;
}

void Tszzcp::BuildOthers() {
    buildPrinting();
    buildMoreNames();
    buildDiscounts();
    buildAttributes();
    buildMarketing();
    buildStock();
    buildOtherSettings();
}

// 打印设置: the print station and the label sticker.
void Tszzcp::buildPrinting() {
    QWidget *g = Groups[2];
    printPlaceCombo = boundList(g, QStringLiteral("printPlaceCombo"), S("打印位："), QRect(170, 36, 220, 44), QStringLiteral("cpw"));
    addPrintPlaceButton = Plus(g, QStringLiteral("addPrintPlaceButton"), QRect(398, 36, 48, 44));
    OnClick(addPrintPlaceButton, this, [this] { addPrintPlaceClicked(); });
    stickerCombo = boundList(g, QStringLiteral("stickerCombo"), S("是否打印标签贴纸："), QRect(170, 84, 220, 40),
                         QStringLiteral("bqdy"));
    stickerCombo->addItems({S("不打贴纸"), S("打印贴纸")});
}

// 多名称转换: the second to fourth names with their categories and stations.
void Tszzcp::buildMoreNames() {
    TADOQuery *ds = DataSet();
    QWidget *g = Groups[3];
    QLineEdit **names[] = {&name2Edit, &name3Edit, &name4Edit};
    QComboBox **stats[] = {&statisticsCategory2Combo, &statisticsCategory3Combo, &statisticsCategory4Combo};
    QComboBox **stations[] = {&printPlace2Combo, &printPlace3Combo, &printPlace4Combo};
    for (int i = 0; i < 3; ++i) {
        // Row 0 holds the second name, because the first one is in the basic group: i = 0 gives n
        // = 2 and the fields mc2, tjbm2 and cpw2.
        const int y = 36 + i * 56, n = i + 2;
        catui::Caption(g, S("商品名称") + QString::number(n) + S("："), QRect(0, y, 110, 44));
        QLineEdit *e = catui::Edit(g, QStringLiteral("name%1Edit").arg(n), QRect(114, y, 220, 44));
        BindDbEdit(e, ds, QStringLiteral("mc%1").arg(n));
        HookField(e, QStringLiteral("chinese"), 60);
        GuardedConnect(e, &QLineEdit::textEdited, this, [this] { NameChange(); });
        m_fields.insert(QStringLiteral("mc%1").arg(n), e);
        *names[i] = e;
        catui::Caption(g, S("统计分类") + QString::number(n) + S("："), QRect(336, y, 104, 44));
        *stats[i] = catui::Combo(g, QStringLiteral("statisticsCategory%1Combo").arg(n), QRect(444, y, 140, 44), false);
        BindDbComboBox(*stats[i], ds, QStringLiteral("tjbm%1").arg(n));
        m_fields.insert(QStringLiteral("tjbm%1").arg(n), *stats[i]);
        catui::Caption(g, S("打印位") + QString::number(n) + S("："), QRect(586, y, 86, 44));
        *stations[i] = catui::Combo(g, QStringLiteral("printPlace%1Combo").arg(n), QRect(676, y, 120, 44), false);
        BindDbComboBox(*stations[i], ds, QStringLiteral("cpw%1").arg(n));
        m_fields.insert(QStringLiteral("cpw%1").arg(n), *stations[i]);
    }
    Note(g, S("说明：名称相似的商品可以进行多名称转换，提高点单效率。"), QRect(16, 210, 780, 30));
}

// 折扣及积分: the default discount and the two exclusions.
void Tszzcp::buildDiscounts() {
    TADOQuery *ds = DataSet();
    QWidget *g = Groups[4];
    catui::Caption(g, S("默认折扣："), QRect(16, 36, 118, 44));
    defaultDiscountEdit = catui::Edit(g, QStringLiteral("defaultDiscountEdit"), QRect(140, 36, 100, 44));
    defaultDiscountEdit->setMaxLength(3);
    // The value is the percentage still charged: 80 for 打八折, 75 for 打七五折 and 100 for no discount,
    // which is also what OpenEditor gives a new product.
    BindDbEdit(defaultDiscountEdit, ds, QStringLiteral("mrzk"));
    HookField(defaultDiscountEdit, QStringLiteral("digits"), 3);
    m_fields.insert(QStringLiteral("mrzk"), defaultDiscountEdit);
    Note(g, S("例：打八折请输80，打七五折请输75"), QRect(250, 36, 400, 44));
    noDiscountBox = boundCheck(g, QStringLiteral("noDiscountBox"), S("不参与折扣"), QPoint(140, 92), QStringLiteral("zkfa"));
    noPointsBox = boundCheck(g, QStringLiteral("noPointsBox"), S("不参与积分"), QPoint(400, 92), QStringLiteral("jffa"));
}

// 商品属性: the packing surcharge and set meal or single.
void Tszzcp::buildAttributes() {
    QWidget *g = Groups[5];
    packingSurchargeCombo = boundList(g, QStringLiteral("packingSurchargeCombo"), S("打包是否加收："), QRect(170, 36, 200, 40),
                          QStringLiteral("dbjs"));
    // The item texts double as field values. The start values "打包不加收" and "单品" in OpenEditor have
    // to match an item letter by letter in order to be found in these lists.
    packingSurchargeCombo->addItems({S("打包加收"), S("打包不加收")});
    setMealOrSingleCombo = boundList(g, QStringLiteral("setMealOrSingleCombo"), S("套餐或单品："), QRect(170, 82, 200, 40),
                          QStringLiteral("taocan"));
    setMealOrSingleCombo->addItems({S("单品"), S("套餐")});
}

// 营销属性: the promotions, not offered yet.
void Tszzcp::buildMarketing() {
    QWidget *g = Groups[6];
    noFullReductionBox = boundCheck(g, QStringLiteral("noFullReductionBox"), S("不参与满减优惠"), QPoint(40, 40), QStringLiteral("yxmj"));
    noSecondItemDiscountBox = boundCheck(g, QStringLiteral("noSecondItemDiscountBox"), S("不参与第二份折扣优惠"), QPoint(360, 40), QStringLiteral("yxdebj"));
    // Disabled but still bound, so the stored values are shown and cannot be changed here. A new
    // product opened from the restaurant gets 0 for both.
    noFullReductionBox->setEnabled(false);
    noSecondItemDiscountBox->setEnabled(false);
    Note(g, S("该功能即将推出，敬请期待。"), QRect(40, 84, 600, 30), TOUCH_FIGURE);
}

// 进销存: the stock mode, the alarm and the expiry date.
void Tszzcp::buildStock() {
    TADOQuery *ds = DataSet();
    QWidget *g = Groups[8];
    noOversellBox = boundCheck(g, QStringLiteral("noOversellBox"), S("不允许超库存销售"), QPoint(40, 36), QStringLiteral("kms"));
    stockModeBox = boundCheck(g, QStringLiteral("stockModeBox"), S("商品使用库存模式销售"), QPoint(400, 36), QStringLiteral("jxc"));
    catui::Caption(g, S("库存报警数："), QRect(16, 80, 124, 44));
    stockAlarmEdit = catui::Edit(g, QStringLiteral("stockAlarmEdit"), QRect(146, 80, 140, 44));
    BindDbEdit(stockAlarmEdit, ds, QStringLiteral("kbjs"));
    HookField(stockAlarmEdit, QStringLiteral("digits"), 10);
    catui::Caption(g, S("过期日期："), QRect(300, 80, 110, 44));
    expiryDateEdit = new QDateEdit(g);
    expiryDateEdit->setObjectName(QStringLiteral("expiryDateEdit"));
    expiryDateEdit->setGeometry(414, 80, 200, 44);
    expiryDateEdit->setCalendarPopup(true);
    expiryDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    expiryDateEdit->setStyleSheet(QStringLiteral("QDateEdit{font-size:18px;background:#fff;border:1px solid " TOUCH_FIELD_BORDER ";}"));
    productionDateEdit = new QDateEdit(g);
    productionDateEdit->setObjectName(QStringLiteral("productionDateEdit"));
    // Stays hidden and needs no place on the page. It carries the production date between
    // OpenEditor and productionDateChanged, which writes it to kscrq.
    productionDateEdit->hide();
    // The date boxes are not bound to the query. These handlers write the field on a change, and
    // OpenEditor has to put the stored date into the box.
    GuardedConnect(expiryDateEdit, &QDateEdit::dateChanged, this, [this] { expiryDateChanged(); });
    GuardedConnect(productionDateEdit, &QDateEdit::dateChanged, this, [this] { productionDateChanged(); });
}

// 其他设置
void Tszzcp::buildOtherSettings() {
    Note(Groups[9], S("暂无内容"), QRect(40, 40, 400, 30));
}

// Two grids side by side: on the left the notes linked to this product, on the right the catalogue
// to drag them from. Both show shared queries of dmsz, whose SQL ReloadLinks and
// noteCategoryChanged replace. The drag itself is handled in eventFilter.
void Tszzcp::BuildNotes(QWidget *g) {
    Note(g, S("点单时自动弹出该表设定的做法/备注："), QRect(16, 30, 380, 28), TOUCH_TEXT);
    noteLinkGrid = catui::Grid(g, QStringLiteral("noteLinkGrid"), QRect(16, 62, 380, 284));
    TDataSetModel *links = BindGrid(noteLinkGrid, dmsz->productNoteLinks);
    // Column 1 carries the note code but is painted as a cross by the delegate, and
    // noteLinkGridClicked takes a click in it as a deletion. The column order, the delegate and
    // that test belong together.
    links->SetColumns({{QStringLiteral("zfmc"), S("名称")}, {QStringLiteral("zfbh"), S("删除")}});
    noteLinkGrid->setItemDelegateForColumn(1, new CrossDelegate(noteLinkGrid));
    noteLinkGrid->horizontalHeader()->setStretchLastSection(false);
    noteLinkGrid->setColumnWidth(0, 260);
    noteLinkGrid->setColumnWidth(1, 60);
    noteLinkGrid->setAcceptDrops(true);
    // In a table view the mouse and drop events arrive at the viewport, so accepting drops and the
    // event filter have to be set there and not just on the grid.
    noteLinkGrid->viewport()->setAcceptDrops(true);
    noteLinkGrid->viewport()->installEventFilter(this);
    GuardedConnect(noteLinkGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { noteLinkGridClicked(i.row(), i.column()); });
    // Sets the widths again whenever the query is reopened, which happens after each link added or
    // removed. `this` as context ends the connection together with the window, while the query
    // belongs to the data module.
    connect(dmsz->productNoteLinks, &TADOQuery::Reloaded, this, [this] {
        noteLinkGrid->setColumnWidth(0, 260);
        noteLinkGrid->setColumnWidth(1, 60);
    });

    Note(g, S("请从该表格拖拽到弹窗备注"), QRect(420, 30, 220, 28), TOUCH_TEXT);
    noteCategoryCombo = catui::Combo(g, QStringLiteral("noteCategoryCombo"), QRect(640, 24, 156, 36), false);
    GuardedConnect(noteCategoryCombo, &QComboBox::currentIndexChanged, this, [this] { noteCategoryChanged(); });
    noteCatalogueGrid = catui::Grid(g, QStringLiteral("noteCatalogueGrid"), QRect(420, 62, 376, 284));
    TDataSetModel *cat = BindGrid(noteCatalogueGrid, dmsz->cookingNoteChoices);
    cat->SetColumns({{QStringLiteral("zfmc"), S("名称")}, {QStringLiteral("js"), S("加收")}});
    noteCatalogueGrid->viewport()->installEventFilter(this);
    connect(dmsz->cookingNoteChoices, &TADOQuery::Reloaded, this, [this] { noteCatalogueGrid->setColumnWidth(0, 262); });
}

// The editor has no copy of its own: it works on the current row of the shared products query, the
// one the product lists use through dmsz. An insert or edit left open here would therefore be met
// by the next user of that query.
TADOQuery *Tszzcp::DataSet() { return dmsz->products; }

// Gives null for a field without a control, so the caller has to test the result.
QWidget *Tszzcp::FieldControl(const QString &field) const { return m_fields.value(field); }

// ---------------------------------------------------------------- showing and closing

void Tszzcp::FormShow() {
    // staged links a stopped till left behind must not reach this product
    defaultnotes::Discard(dm->conn, Session().TillName);
    // OpenEditor has enabled the barcode for a new product and locked it for an existing one. A
    // disabled box cannot take the focus, so the name gets it then.
    if (barcodeEdit->isEnabled()) barcodeEdit->setFocus();
    else nameEdit->setFocus();
    ShowPicture();
    // Has to come before PriceModeChange, which lays the rows out by this count. That call is made
    // by hand because the combo sends no signal when two products in a row have the same mode.
    VariantRowsShown = 2;
    PriceModeChange();
    // notes: categories, catalogue, this product's links
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    q.Open();
    {
        // Without the blocker, clearing and refilling would run noteCategoryChanged, and with it a
        // query, for each change of the index. One call after the loop does the work once.
        QSignalBlocker b(noteCategoryCombo);
        noteCategoryCombo->clear();
        noteCategoryCombo->addItem(S("全部"));
        for (q.First(); !q.Eof(); q.Next()) noteCategoryCombo->addItem(q["zfbm"].AsString().trimmed());
        noteCategoryCombo->setCurrentIndex(0);
    }
    noteCategoryChanged();
    ReloadLinks();
    SectionClick(0);
    SectionTops.clear();
    for (QGroupBox *g : Groups) SectionTops << g->y();
}

void Tszzcp::FormClose() {
    TADOQuery *ds = DataSet();
    // This is where an edit is abandoned: cancelClicked merely closes the window, and a query
    // still in insert or edit state goes back to its stored row here.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    // Staged links carry an empty product name and the name of this till. Left in the table, they
    // would match the next new product at the same till and appear in its list.
    Guard([] { defaultnotes::Discard(dm->conn, Session().TillName); }, this);
    TCatalogueDialog::FormClose();
}

void Tszzcp::SectionClick(int index) {
    for (int i = 0; i < SectionButtons.size(); ++i) SectionButtons[i]->setStyleSheet(SectionStyle(i == index));
    // Index 1 scrolls to 80 px inside the first group, index 2 to Groups[1] at 344. The scroll bar
    // limits the value to its maximum, so the last groups cannot reach the top edge: index 10 asks
    // for 2396 and stops at the end of the page.
    int top = 0;
    if (index == 0) top = 0;
    else if (index == 1) top = Groups[0]->y() + 80;  // the picture inside the first group
    else top = Groups[index - 1]->y();
    pageScroll->verticalScrollBar()->setValue(top);
}

// Shows the panel that fits the price mode and the variant rows opened so far, then moves the
// focus to the first price or name to fill in. It runs on a change of the combo, at every showing,
// and after rows are added or folded.
void Tszzcp::PriceModeChange() {
    const QString mode = priceModeCombo->currentText();
    const bool variants = mode == S("多种规格"), sizes = mode == S("大中小规格") || mode == S("大中小");
    variantsPanel->setVisible(variants);
    sizesPanel->setVisible(sizes && !variants);
    // With two rows shown the caption limit below is 4 + 2 * 44 = 92: captions at 4 and 48 stay,
    // those of the third row at 92 are hidden with their boxes.
    for (int i = 0; i < 8; ++i) {
        const bool shown = i < VariantRowsShown;
        VariantNames[i]->setVisible(shown);
        VariantPrices[i]->setVisible(shown);
        VariantMemberPrices[i]->setVisible(shown);
    }
    // the captions of a row follow its edits
    for (QLabel *l : variantsPanel->findChildren<QLabel *>()) l->setVisible(l->y() < 4 + VariantRowsShown * 44);
    addVariantButton->setVisible(VariantRowsShown < 8);
    foldVariantsButton->setVisible(VariantRowsShown > 2);
    // The mode can also change while OpenEditor loads the record into the hidden window. The
    // panels are set then too, but the focus is left to FormShow.
    if (!isVisible()) return;
    if (variants) VariantNames[0]->setFocus();
    else if (sizes) mediumPriceEdit->setFocus();
    else priceEdit->setFocus();
}

void Tszzcp::addVariantClicked() {
    // Eight is the number of rows that buildVariantsPanel made; a higher count would have no boxes
    // to show.
    if (VariantRowsShown < 8) ++VariantRowsShown;
    PriceModeChange();
}

void Tszzcp::foldVariantsClicked() {
    // Folding hides rows three to eight and leaves their contents alone, so values typed there are
    // kept and come back with "添加规格".
    VariantRowsShown = 2;
    PriceModeChange();
}

void Tszzcp::NameChange() {
    TADOQuery *ds = DataSet();
    // Outside insert and edit there is no open record to take a new code, so the box is left
    // alone.
    if (ds->State() != dsInsert && ds->State() != dsEdit) return;
    // Derives the code afresh at each keystroke and replaces one typed by hand. A correction of
    // the pinyin code therefore has to come after the name is complete. A blank name gives an
    // empty code.
    pinyinEdit->setText(catcodes::PinyinCode(nameEdit->text()));
}

void Tszzcp::CheckBoxClick(QCheckBox *box) {
    TADOQuery *ds = DataSet();
    if (!isVisible() || (ds->State() != dsInsert && ds->State() != dsEdit)) return;
    // The exclusions are kept twice: as 1 or 0 through the bound box, and as "Y" or "N" in a field
    // beside it, such as zkfa and Tzkfa. This method writes the letter, so both agree after a
    // click.
    const auto yn = [](bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); };
    if (box == noDiscountBox || box == noFullReductionBox) ds->SetFieldValue(QStringLiteral("Tzkfa"), yn(noDiscountBox->isChecked()));
    else if (box == noPointsBox || box == noSecondItemDiscountBox) ds->SetFieldValue(QStringLiteral("Tjffa"), yn(noPointsBox->isChecked()));
    else ds->SetFieldValue(QStringLiteral("Tkms"), yn(noOversellBox->isChecked()));
}

void Tszzcp::expiryDateChanged() {
    TADOQuery *ds = DataSet();
    const QDate today = qclock::Now().date();
    if (isVisible() && expiryDateEdit->date() < today.addDays(-1)) {
        catui::Info(this, S("过期日期不能早于今天。"));
        // Blocks the signal of the corrected date, which would otherwise call this method again
        // from within itself. The write below then stores the corrected date once.
        QSignalBlocker b(expiryDateEdit);
        expiryDateEdit->setDate(today);
    }
    // Not tied to the window being visible, unlike the check above: for a new product OpenEditor
    // sets the date before the window shows, and that value is stored as well. The field takes
    // text of the form 20250131.
    if (ds->State() == dsInsert || ds->State() == dsEdit)
        ds->SetFieldValue(QStringLiteral("kgqrq"), expiryDateEdit->date().toString(QStringLiteral("yyyyMMdd")));
}

void Tszzcp::productionDateChanged() {
    TADOQuery *ds = DataSet();
    const QDate today = qclock::Now().date();
    // Checked only while the window is shown, so a stored date from the future raises no message
    // during loading. As with the expiry date, the correction is made with signals blocked and
    // then stored.
    if (isVisible() && productionDateEdit->date() > today) {
        catui::Info(this, S("生产日期不能迟于今天。"));
        QSignalBlocker b(productionDateEdit);
        productionDateEdit->setDate(today);
    }
    if (ds->State() == dsInsert || ds->State() == dsEdit)
        ds->SetFieldValue(QStringLiteral("kscrq"), productionDateEdit->date().toString(QStringLiteral("yyyyMMdd")));
}

// ---------------------------------------------------------------- picture

void Tszzcp::ShowPicture() {
    QPixmap pm;
    // No bytes and bytes that cannot be decoded both leave pm null, and both end in the text "无图片"
    // with the clear button hidden.
    if (!Picture.isEmpty()) pm.loadFromData(Picture, "JPEG");
    if (pm.isNull()) {
        picture->setPixmap(QPixmap());
        picture->setText(S("无图片"));
    } else {
        picture->setPixmap(pm);
    }
    clearPictureButton->setVisible(!pm.isNull());
}

void Tszzcp::addPictureClicked() {
    const QByteArray jpeg = ShowPictureCrop();
    // Empty means the user left the crop dialog without saving, so the present picture is kept.
    if (jpeg.isEmpty()) return;
    // Held in the window for now: the picture goes to the store with saveClicked, and cancelling
    // the editor drops it.
    Picture = jpeg;
    ShowPicture();
}

void Tszzcp::clearPictureClicked() {
    // Emptying the bytes is enough, since saveClicked derives hasPicture from them. The stored
    // picture is untouched until then.
    Picture.clear();
    ShowPicture();
}

// ---------------------------------------------------------------- "+" buttons

void Tszzcp::addCategoryClicked() {
    // Nothing was added when this returns false, so the lists and the chosen category stay as they
    // are.
    if (!ShowCategoryDialog(categorystore::Kind::Category, true, this)) return;
    TADOQuery q(dm->conn);
    // Descending, while FillProductEditorLists sorts ascending: the highest code comes first and
    // index 0 below selects it. A new category numbered 06 after 01 to 05 is thus chosen at once.
    q.SetSQL(QStringLiteral("select bm from bm where bm<>:all order by bh desc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    categoryCombo->clear();
    for (q.First(); !q.Eof(); q.Next()) categoryCombo->addItem(q["bm"].AsString().trimmed());
    categoryCombo->setCurrentIndex(0);
}

void Tszzcp::addStatisticsCategoryClicked() {
    if (!ShowCategoryDialog(categorystore::Kind::StatCategory, true, this)) return;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select tjbm from tjbm where tjbm<>:all order by bh asc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    for (QComboBox *c : {statisticsCategoryCombo, statisticsCategory2Combo, statisticsCategory3Combo, statisticsCategory4Combo}) {
        // Clearing the list loses the choice, so the text is noted first. The first combo moves to
        // index 0; the other three return to their old text, or show nothing when findText gives
        // -1 because it is gone.
        const QString keep = c->currentText();
        c->clear();
        // One result serves all four lists, so First has to rewind it for each of them; otherwise
        // the second list would start at the end and stay empty.
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["tjbm"].AsString().trimmed());
        c->setCurrentIndex(c == statisticsCategoryCombo ? 0 : c->findText(keep));
    }
}

void Tszzcp::addPrintPlaceClicked() {
    // When the window cannot be had, the cast gives null and the lists below are simply read
    // again.
    if (auto *w = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tszcpw")))) w->ShowModal();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select cpw from cpw order by bh asc"));
    q.Open();
    for (QComboBox *c : {printPlaceCombo, printPlace2Combo, printPlace3Combo, printPlace4Combo}) {
        c->clear();
        // "不打印" is not a row of cpw, so it is put in front by hand, as FillProductEditorLists
        // does. It is also the start value of a new product.
        c->addItem(S("不打印"));
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["cpw"].AsString().trimmed());
        c->setCurrentIndex(0);
    }
}

// ---------------------------------------------------------------- default notes

QString Tszzcp::LinkProductName() const { return OldName.trimmed(); }

void Tszzcp::ReloadLinks() {
    TADOQuery *links = dmsz->productNoteLinks;
    // A product not yet saved has no name to hang links on, so they are staged with an empty mc,
    // the mark "未确定" and the till name. LinkProductName uses the name from the opening, not the
    // box, so a new name typed but not saved does not lose the list.
    if (LinkProductName().isEmpty())
        links->SetSQL(QStringLiteral("select id,bh,mc,zfbh,zfmc,qr from zfsm2 where coalesce(mc,'')='' and qr=:qr and "
                                     "pcname=:pc order by id asc"));
    else
        links->SetSQL(QStringLiteral("select id,bh,mc,zfbh,zfmc,qr from zfsm2 where mc=:mc and pcname=:pc order by id asc"));
    links->Param(QStringLiteral("mc"), LinkProductName());
    links->Param(QStringLiteral("qr"), S("未确定"));
    links->Param(QStringLiteral("pc"), Session().TillName);
    links->Open();
}

void Tszzcp::noteCategoryChanged() {
    TADOQuery *cat = dmsz->cookingNoteChoices;
    const QString group = noteCategoryCombo->currentText();
    // An empty text means that the combo has no selection; it is treated like "全部" and shows the
    // whole catalogue. The parameter g is set just in the branch whose SQL contains it.
    if (group.isEmpty() || group == S("全部")) {
        cat->SetSQL(QStringLiteral("select bh,zfbm,zfmc,js from zfsm order by id asc"));
    } else {
        cat->SetSQL(QStringLiteral("select bh,zfbm,zfmc,js from zfsm where zfbm=:g order by id asc"));
        cat->Param(QStringLiteral("g"), group);
    }
    cat->Open();
}

void Tszzcp::noteDropped(const QString &noteName) {
    if (noteName.trimmed().isEmpty()) return;
    // Link answers with a text when it refuses and with an empty one when the link was made. The
    // old name and code are passed, both empty for a new product, which matches the search in
    // ReloadLinks.
    const QString refusal = defaultnotes::Link(dm->conn, Session().TillName, LinkProductName(), OldCode, noteName,
                                               Session().StoreId, Session().StoreName);
    if (!refusal.isEmpty()) catui::Info(this, refusal);
    ReloadLinks();
}

void Tszzcp::noteLinkGridClicked(int row, int column) {
    TADOQuery *links = dmsz->productNoteLinks;
    // Clicks outside the cross column do nothing. The row number comes from the view while the
    // values are read from the query, so it is checked against the record count first.
    if (column != 1 || row < 0 || row >= links->RecordCount()) return;
    // The link is identified by name, position and note code of the clicked row. It is removed
    // without a question, and the list is read again.
    defaultnotes::Remove(dm->conn, Session().TillName, links->Value(row, QStringLiteral("mc")).toString(),
                         links->Value(row, QStringLiteral("id")).toString(),
                         links->Value(row, QStringLiteral("zfbh")).toString());
    ReloadLinks();
}

// Carries a note from the catalogue grid to the link grid. A press on the right starts the drag,
// and the left accepts it on entry and movement and makes the link at the drop. Other events go on
// to the base class.
bool Tszzcp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == noteCatalogueGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex i = noteCatalogueGrid->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && i.isValid()) {
            // The press is consumed by the return below and does not reach the grid, so the row
            // has to be selected by hand.
            noteCatalogueGrid->selectRow(i.row());
            // setMimeData passes the data to the drag, and Qt deletes the drag object itself when
            // it is finished, so neither is freed here. exec runs its own event loop and returns
            // after the drop or its cancellation.
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(kMime), dmsz->cookingNoteChoices->Value(i.row(), QStringLiteral("zfmc")).toString().toUtf8());
            auto *drag = new QDrag(noteCatalogueGrid);
            drag->setMimeData(mime);
            drag->exec(Qt::CopyAction);
            return true;
        }
    }
    if (watched == noteLinkGrid->viewport()) {
        // Qt delivers a drop only where the drag was accepted before, so both events need the
        // answer. The enter and move event classes derive from QDropEvent, which makes one cast
        // fit both.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *de = static_cast<QDropEvent *>(event);
            if (de->mimeData()->hasFormat(QLatin1String(kMime))) {
                de->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *de = static_cast<QDropEvent *>(event);
            const QString note = QString::fromUtf8(de->mimeData()->data(QLatin1String(kMime)));
            de->acceptProposedAction();
            // An exception must not pass from an event filter into Qt, so the database work runs
            // through Guard. Missing data gives a blank name, which noteDropped ignores.
            Guard([this, note] { noteDropped(note); }, this);
            return true;
        }
    }
    return TCatalogueDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- save

void Tszzcp::saveClicked() {
    // the right is checked at the save too: the editor opens from more places than the product page
    if (!CheckUserRight(Session().UserNo, OldName.trimmed().isEmpty() ? S("商品新增") : S("商品修改"))) return;
    TADOQuery *ds = DataSet();
    productstore::SaveInput in;
    productstore::ProductValues &v = in.values;
    // Read from the query because no control shows the code. The values below come from the
    // controls, so they are what the user sees at the moment of saving.
    v.bh = ds->FieldByName(QStringLiteral("bh")).AsString();
    v.tm = barcodeEdit->text();
    v.mc = nameEdit->text();
    v.py = pinyinEdit->text();
    v.dw = unitCombo->currentText();
    v.bm = categoryCombo->currentText();
    v.tjbm1 = statisticsCategoryCombo->currentText();
    v.ggfs = priceModeCombo->currentText();
    v.mrgg = defaultSizeCombo->currentText();
    // Two boxes stand for the field jg. With sizes the medium box counts, in the other modes the
    // ordinary price; reading the wrong one could take a price the user did not edit.
    v.jg = priceModeCombo->currentText() == S("大中小规格") ? mediumPriceEdit->text() : priceEdit->text();
    v.jgd = largePriceEdit->text();
    v.jgx = smallPriceEdit->text();
    v.dgg1 = VariantNames[0]->text();
    v.djg1 = VariantPrices[0]->text();
    v.mc2 = name2Edit->text();
    v.mc3 = name3Edit->text();
    v.mc4 = name4Edit->text();
    v.tjbm2 = statisticsCategory2Combo->currentText();
    v.tjbm3 = statisticsCategory3Combo->currentText();
    v.tjbm4 = statisticsCategory4Combo->currentText();
    v.cpw2 = printPlace2Combo->currentText();
    v.cpw3 = printPlace3Combo->currentText();
    v.cpw4 = printPlace4Combo->currentText();
    v.mrzk = defaultDiscountEdit->text();
    // The state at the opening, trimmed, goes along with the new values so that Save can compare
    // them. All three are empty for a new product.
    in.oldCode = OldCode;
    in.oldBarcode = OldBarcode;
    in.oldName = OldName;
    in.hasPicture = !Picture.isEmpty();
    in.jpeg = Picture;
    if (v.mrzk.trimmed().isEmpty()) defaultDiscountEdit->setText(QStringLiteral("100"));

    const productstore::SaveResult r = productstore::Save(ds, in, Session());
    // After a refusal the window stays open and the method ends before the refresh, so the input
    // can be corrected and saved again. The refusal names a field, and FieldControl finds the
    // control for it, if there is one.
    if (!r.saved) {
        catui::Show(this, r.refusal.messages, r.refusal.caption);
        if (QWidget *f = FieldControl(r.refusal.focus)) f->setFocus();
        return;
    }
    // The list to refresh is that of the side the editor was opened from. A hook nobody has set is
    // empty and must be tested, since calling an empty one would throw.
    const auto &refresh = FromConsole ? CatalogueHooks().refreshConsoleProducts : CatalogueHooks().refreshRestaurantProducts;
    if (refresh) refresh();
    // Accepted is what OpenEditor turns into its true result, so it is set after a successful save
    // and nowhere else here.
    SetModalResult(QDialog::Accepted);
}

void Tszzcp::cancelClicked() { close(); }

// ---------------------------------------------------------------- opening

void FillProductEditorLists(Tszzcp *w, bool restaurant) {
    // Fills several lists from one query: it runs once, and First rewinds it for each combo.
    // `first` holds fixed entries to stand before the rows, such as "不打印".
    auto fill = [](const QVector<QComboBox *> &boxes, const QString &sql, const QString &col, const QStringList &first) {
        TADOQuery q(dm->conn);
        q.SetSQL(sql);
        q.Param(QStringLiteral("all"), S("全部"));
        q.Open();
        for (QComboBox *c : boxes) {
            // Clearing and refilling would look like a choice by the user to whoever listens to
            // the combo, so its signals are held back meanwhile.
            QSignalBlocker b(c);
            c->clear();
            c->addItems(first);
            for (q.First(); !q.Eof(); q.Next()) c->addItem(q[col].AsString().trimmed());
        }
    };
    fill({w->categoryCombo}, QStringLiteral("select bm from bm where bm<>:all order by bh asc"), QStringLiteral("bm"), {});
    // The restaurant side fills all four statistics and print place lists; the console side fills
    // the categories and the first print place.
    if (restaurant) {
        fill({w->statisticsCategoryCombo, w->statisticsCategory2Combo, w->statisticsCategory3Combo, w->statisticsCategory4Combo},
             QStringLiteral("select tjbm from tjbm where tjbm<>:all order by bh asc"), QStringLiteral("tjbm"), {});
        fill({w->printPlaceCombo, w->printPlace2Combo, w->printPlace3Combo, w->printPlace4Combo},
             QStringLiteral("select cpw from cpw order by bh asc"), QStringLiteral("cpw"), {S("不打印")});
    } else {
        fill({w->printPlaceCombo}, QStringLiteral("select cpw from cpw order by bh asc"), QStringLiteral("cpw"), {S("不打印")});
    }
}

namespace {

// Prepares the window and runs it until it is closed; true means that a product was saved. The
// order counts: the lists are filled first, then the query enters insert or edit state, and the
// old values and dates are set before the window is shown.
bool OpenEditor(bool adding, bool restaurant) {
    auto *w = static_cast<Tszzcp *>(EnsureWindow(QStringLiteral("Tszzcp")));
    TADOQuery *ds = Tszzcp::DataSet();
    if (!ds->Active()) ds->Open();
    w->FromConsole = !restaurant;
    FillProductEditorLists(w, restaurant);
    const QDate today = qclock::Now().date();
    // Cleared on both paths, because the window object may have served another product before, and
    // the branch for an existing product sets it only when there is a photo.
    w->Picture.clear();
    if (adding) {
        ds->Append();
        // The empty old name is the mark of a new product: LinkProductName then leads to staged
        // links, and saveClicked asks for the right to add and not to change.
        w->OldCode.clear();
        w->OldBarcode.clear();
        w->OldName.clear();
        const TillSession &s = Session();
        const QVariantMap start{{QStringLiteral("fdid"), s.StoreId},   {QStringLiteral("fd"), s.StoreName},
                                {QStringLiteral("kbjs"), 0},           {QStringLiteral("kbzq"), 0},
                                {QStringLiteral("kc"), 0},             {QStringLiteral("Tjhj"), 0},
                                {QStringLiteral("Tjhs"), 0},           {QStringLiteral("mrzk"), 100},
                                {QStringLiteral("ggfs"), S("常规规格")}, {QStringLiteral("cpw"), S("不打印")},
                                {QStringLiteral("dbjs"), S("打包不加收")}, {QStringLiteral("bqdy"), S("不打贴纸")},
                                {QStringLiteral("taocan"), S("单品")},  {QStringLiteral("mrgg"), S("中")},
                                {QStringLiteral("dw"), S("份")},        {QStringLiteral("zkfa"), 0},
                                {QStringLiteral("jffa"), 0},           {QStringLiteral("kms"), 0},
                                {QStringLiteral("gq"), 0},             {QStringLiteral("sel"), 0},
                                {QStringLiteral("Tzkfa"), S("N")},      {QStringLiteral("Tjffa"), S("N")},
                                {QStringLiteral("Tkms"), S("N")},       {QStringLiteral("photobs"), S("无图片")},
                                {QStringLiteral("kgqrq"), today.addDays(36500).toString(QStringLiteral("yyyyMMdd"))},
                                {QStringLiteral("kscrq"), today.toString(QStringLiteral("yyyyMMdd"))}};
        // Possible only after Append, which opened the new record. The texts for the lists have to
        // equal their items, and the zeros and "N" values belong together as the two forms of the
        // same switches.
        for (auto it = start.begin(); it != start.end(); ++it) ds->SetFieldValue(it.key(), it.value());
        // A new product starts in the first category of the list; with no categories the field is
        // left unset.
        if (w->categoryCombo->count()) ds->SetFieldValue(QStringLiteral("bm"), w->categoryCombo->itemText(0));
        if (restaurant) {
            if (w->statisticsCategoryCombo->count()) ds->SetFieldValue(QStringLiteral("tjbm1"), w->statisticsCategoryCombo->itemText(0));
            for (const char *f : {"cpw2", "cpw3", "cpw4"}) ds->SetFieldValue(QLatin1String(f), S("不打印"));
            for (const char *f : {"yxmj", "yxdebj"}) ds->SetFieldValue(QLatin1String(f), 0);
            // In supermarket mode a new product is sold by stock from the start (1), in other
            // modes not (0).
            ds->SetFieldValue(QStringLiteral("jxc"), Session().ShopMode == S("超市模式") ? 1 : 0);
        }
        // 36500 days are 100 years of 365 days, in effect no expiry. The same dates are in the
        // start values because setDate sends no signal when the box already shows that day, and
        // the handler would then store nothing.
        w->expiryDateEdit->setDate(today.addDays(36500));
        w->productionDateEdit->setDate(today);
        w->barcodeEdit->setEnabled(true);
    } else {
        ds->Edit();
        // Taken before the user can change a control, and trimmed, so that filling blanks in the
        // columns do not count as a difference.
        w->OldCode = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        w->OldBarcode = ds->FieldByName(QStringLiteral("tm")).AsString().trimmed();
        w->OldName = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
        const auto date = [](const QString &s) { return QDate::fromString(s.trimmed(), QStringLiteral("yyyyMMdd")); };
        const QDate expiry = date(ds->FieldByName(QStringLiteral("kgqrq")).AsString());
        const QDate made = date(ds->FieldByName(QStringLiteral("kscrq")).AsString());
        {
            // With signals blocked, a default shown for a missing or unreadable date is not
            // written to the record. Opening a product and saving it without touching the date
            // leaves that field alone.
            QSignalBlocker a(w->expiryDateEdit), b(w->productionDateEdit);
            w->expiryDateEdit->setDate(expiry.isValid() ? expiry : today.addDays(36500));
            w->productionDateEdit->setDate(made.isValid() ? made : today);
        }
        // The photo is read by its own query with the product code. No row or a NULL photo leaves
        // Picture empty, and the window then shows "无图片".
        TADOQuery pic(dm->conn);
        pic.SetSQL(QStringLiteral("select photo from zcp where bh=:bh"));
        pic.Param(QStringLiteral("bh"), w->OldCode);
        pic.Open();
        if (!pic.IsEmpty() && !pic["photo"].IsNull()) w->Picture = pic["photo"].AsBytes();
        // The barcode of an existing product is fixed in this window; FormShow sees the disabled
        // box and starts at the name.
        w->barcodeEdit->setEnabled(false);
    }
    if (restaurant) background2->show();
    return w->ShowModal() == QDialog::Accepted;
}

}  // namespace

bool OpenProductEditorRestaurant(bool adding) { return OpenEditor(adding, true); }
bool OpenProductEditorConsole(bool adding) { return OpenEditor(adding, false); }
