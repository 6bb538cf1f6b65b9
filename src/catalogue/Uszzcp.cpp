/*
 * Edits one product in a long scrolling page of groups, with section buttons that jump to a group.
 * OpenEditor puts the shared query dmsz->products into insert or edit state, records the old code,
 * barcode and name, loads the picture and then runs the window modally. Most controls are bound to
 * that query, while the picture and the old keys live in the window. FlatButton18Click gathers the
 * values and leaves checking and storing to productstore::Save; closing without a save cancels the
 * pending row. Default notes are the exception: a drop or a click on the cross goes to the
 * defaultnotes store at once.
 */
#include "catalogue/Uszzcp.h"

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
#include "catalogue/Uszbm.h"
#include "catalogue/Uszcpjt.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszzcp)

CatalogueHookSet &CatalogueHooks() {
    // Created at the first call and handed out by reference, so what other code assigns to a hook
    // is what FlatButton18Click later finds here.
    static CatalogueHookSet hooks;
    return hooks;
}

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1024, kH = 740, kPageW = 820;
// The drag source and the drop target in eventFilter must name the same type. Drags that do not
// carry it are not accepted by the link list.
const char *const kMime = "application/x-quilla-note";

// The chosen style has a 5 pixel left border and 16 pixels of padding, the other 21 pixels of
// padding and no border, so the text stays in place when a section is chosen.
QString SectionStyle(bool chosen) {
    return chosen ? QStringLiteral("QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";border:none;border-left:5px solid "
                                   TOUCH_PRIMARY ";font-size:17px;font-weight:700;text-align:left;padding-left:16px;}")
                  : QStringLiteral("QPushButton{background:#263445;color:" TOUCH_WHITE ";border:none;border-bottom:1px solid "
                                   "#34465b;font-size:17px;text-align:left;padding-left:21px;}"
                                   "QPushButton:pressed{background:#1b2633;}");
}

// The top margin of 18 pixels makes room for the title, which is drawn in that margin. The rules
// for QLabel and QCheckBox undo the bold type that the children would otherwise take from the box.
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
    // The base class is not called, so the cell's own value, the note number zfbh, never shows.
    // The picture is loaded once, at the first paint, and shared by all cells; if it cannot be
    // loaded, a red cross character is drawn in its place.
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &) const override {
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
    side->setObjectName(QStringLiteral("RzPanel10"));
    side->setGeometry(1, 52, 160, kH - 53);
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("#RzPanel10{background:#263445;}"));
    static const char *const sections[] = {"基本资料",   "商品图片", "规格价格", "打印设置",     "多名称设置", "折扣及积分",
                                           "商品属性", "营销属性", "默认做法备注", "进销存",   "其他设置"};
    // There are eleven sections but only ten groups, because 商品图片 lies inside the first group;
    // SectionClick makes up for the difference. The last button ends at 8 + 10 * 48 + 46 = 534,
    // above the save button at 560.
    for (int i = 0; i < 11; ++i) {
        QPushButton *b = touch::MakeButton(side, QStringLiteral("Section%1").arg(i + 1), S(sections[i]), SectionStyle(i == 0));
        b->setGeometry(0, 8 + i * 48, 160, 46);
        OnClick(b, this, [this, i] { SectionClick(i); });
        SectionButtons << b;
    }
    FlatButton18 = catui::Primary(side, QStringLiteral("FlatButton18"), S("保存"), QRect(10, 560, 140, 56));
    FlatButton19 = catui::Secondary(side, QStringLiteral("FlatButton19"), S("取消"), QRect(10, 624, 140, 56));
    OnClick(FlatButton18, this, [this] { FlatButton18Click(); });
    OnClick(FlatButton19, this, [this] { FlatButton19Click(); });

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(168, 56, kW - 172, kH - 60);
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea{background:%1;border:none;}").arg(QLatin1String(touch::kPage)));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("Page"));
    Page->setStyleSheet(QStringLiteral("#Page{background:%1;}").arg(QLatin1String(touch::kPage)));

    // The order of this table fixes the indexes by which the build methods reach Groups, and
    // SectionClick relies on it too. A new group in the middle shifts all of them.
    struct G {
        const char *caption;
        int h;
    } groups[] = {{"商品基本资料", 330}, {"规格价格", 600}, {"打印设置", 130}, {"多名称转换", 260},
                  {"折扣及积分", 150},   {"商品属性", 130}, {"营销属性", 130}, {"默认做法/备注", 360},
                  {"进销存", 180},       {"其他设置", 100}};
    int y = 0;
    for (const G &g : groups) {
        QGroupBox *box = Group(Page, S(g.caption), y, g.h);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(Groups.size() + 1));
        Groups << box;
        // Stacks the groups with a gap of 14: the first is 330 high, so the second starts at 344
        // and the third at 344 + 600 + 14 = 958. In the end y is the page height, 2510.
        y += g.h + 14;
    }
    Page->resize(kPageW, y);
    ScrollBox1->setWidget(Page);
    BuildBasic(Groups[0]);
    BuildPrices(Groups[1]);
    BuildOthers();
    BuildNotes(Groups[7]);
}

// Installs the key filter for a field; returning false swallows the key. The byte limit is tested
// before the rules of the kind. As it counts bytes, 60 for a name allows fewer than 60 Chinese
// characters.
void Tszzcp::HookField(QLineEdit *e, const QString &kind, int maxBytes) {
    catui::Hook(
        this, e,
        [this, e, kind, maxBytes](QChar k) {
            if (!catui::FitsBytes(e, k, maxBytes)) return false;
            if (kind == QLatin1String("barcode")) {
                // Enter does not save from the barcode field: it moves on to the name, or asks for
                // the code when the field is empty. A scanner that ends its code with Enter thus
                // leads straight to the name.
                if (k == QLatin1Char('\r')) {
                    if (e->text().trimmed().isEmpty()) catui::Info(this, S("必须填写商品条码。"));
                    else RzDBEdit2->setFocus();
                    return false;
                }
                return k == QLatin1Char('\b') || k == QLatin1Char('-') || touch::IsDigit(k) ||
                       (k.unicode() < 128 && k.isLetter());
            }
            // In all the other kinds Enter saves the whole product, so this must come before the
            // tests by kind, some of which would reject it.
            if (k == QLatin1Char('\r')) {
                FlatButton18Click();
                return false;
            }
            if (kind == QLatin1String("py")) {
                // A small letter gets an explanation, while other unfitting keys, digits among
                // them, are dropped without a message by the line below.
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
        kind != QLatin1String("chinese") && kind != QLatin1String("any"));
}

// The two helpers create a caption, 124 pixels left of its control, and the control itself, and
// enter the control in m_fields under its column name. FieldControl uses that map to find the
// field a refused save points at.
void Tszzcp::BuildBasic(QWidget *g) {
    TADOQuery *ds = DataSet();
    auto edit = [&](const QString &name, const QString &caption, const QRect &r, const QString &field,
                    const QString &kind, int bytes) {
        catui::Caption(g, caption, QRect(r.x() - 124, r.y(), 118, r.height()));
        QLineEdit *e = catui::Edit(g, name, r);
        BindDbEdit(e, ds, field);
        HookField(e, kind, bytes);
        m_fields.insert(field, e);
        return e;
    };
    auto combo = [&](const QString &name, const QString &caption, const QRect &r, const QString &field, bool editable) {
        catui::Caption(g, caption, QRect(r.x() - 124, r.y(), 118, r.height()));
        QComboBox *c = catui::Combo(g, name, r, editable);
        m_fields.insert(field, c);
        return c;
    };
    RzDBEdit1 = edit(QStringLiteral("RzDBEdit1"), S("商品条码："), QRect(140, 36, 300, 44), QStringLiteral("tm"),
                     QStringLiteral("barcode"), 30);
    RzDBEdit2 = edit(QStringLiteral("RzDBEdit2"), S("商品名称："), QRect(140, 88, 300, 44), QStringLiteral("mc"),
                     QStringLiteral("chinese"), 60);
    RzDBEdit3 = edit(QStringLiteral("RzDBEdit3"), S("拼音码："), QRect(140, 140, 300, 44), QStringLiteral("py"),
                     QStringLiteral("py"), catcodes::kPyBytes);
    RzDBEdit3->setToolTip(S("商品首拼音加末字全拼音（必需填大写英文）"));
    RzDBComboBox1 = combo(QStringLiteral("RzDBComboBox1"), S("商品单位："), QRect(140, 192, 300, 44), QStringLiteral("dw"), true);
    RzDBComboBox1->addItems(S("份 个 件 杯 斤 公斤 克 瓶 包 盅 盘 锅 只 条 打 串 包 杯 支 瓶 罐 桶 扎 盒 篮 箱 件 例 斤 两 "
                              "钱 克 千克 G KG 升 毫升")
                                .split(QLatin1Char(' ')));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("dw"));
    // The unit box is editable, so units outside the list can be typed; the hook goes to its inner
    // line edit, where the keys arrive, and limits them to 10 bytes.
    HookField(RzDBComboBox1->lineEdit(), QStringLiteral("any"), 10);
    RzDBComboBox2 = combo(QStringLiteral("RzDBComboBox2"), S("点单分类："), QRect(140, 244, 244, 44), QStringLiteral("bm"), false);
    FlatButton20 = Plus(g, QStringLiteral("FlatButton20"), QRect(392, 244, 48, 44));
    RzDBComboBox3 = combo(QStringLiteral("RzDBComboBox3"), S("统计分类："), QRect(584, 36, 170, 44), QStringLiteral("tjbm1"), false);
    FlatButton21 = Plus(g, QStringLiteral("FlatButton21"), QRect(762, 36, 44, 44));
    BindDbComboBox(RzDBComboBox2, ds, QStringLiteral("bm"));
    BindDbComboBox(RzDBComboBox3, ds, QStringLiteral("tjbm1"));

    catui::Caption(g, S("商品图片："), QRect(460, 96, 118, 40));
    Image1 = new QLabel(g);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(584, 96, 158, 89);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral("QLabel{background:#f3f5f8;border:1px dashed #9aa7b8;color:#9aa7b8;font-size:14px;}"));
    FlatButton22 = catui::Secondary(g, QStringLiteral("FlatButton22"), S("添加商品图片"), QRect(584, 196, 158, 40));
    FlatButton23 = catui::Secondary(g, QStringLiteral("FlatButton23"), S("清除商品图片"), QRect(584, 244, 158, 40));

    // textEdited fires for typing only and not for setText, so loading a product does not replace
    // its stored pinyin code.
    GuardedConnect(RzDBEdit2, &QLineEdit::textEdited, this, [this] { NameChange(); });
    const std::pair<QPushButton *, void (Tszzcp::*)()> handlers[] = {{FlatButton20, &Tszzcp::FlatButton20Click},
                                                                     {FlatButton21, &Tszzcp::FlatButton21Click},
                                                                     {FlatButton22, &Tszzcp::FlatButton22Click},
                                                                     {FlatButton23, &Tszzcp::FlatButton23Click}};
    for (const auto &[b, h] : handlers)
        OnClick(b, this, [this, h = h] { (this->*h)(); });
}

void Tszzcp::BuildPrices(QWidget *g) {
    TADOQuery *ds = DataSet();
    auto price = [&](QWidget *parent, const QString &name, const QRect &r, const QString &field) {
        QLineEdit *e = catui::Edit(parent, name, r);
        BindDbEdit(e, ds, field);
        HookField(e, QStringLiteral("price"), 20);
        // jg and jgv each have two edits, the normal price and the middle size. The first one
        // created stays in the map, so a refusal about jg puts the focus on RzDBEdit5.
        if (!m_fields.contains(field)) m_fields.insert(field, e);
        return e;
    };
    catui::Caption(g, S("规格："), QRect(16, 36, 118, 44));
    RzDBComboBox4 = catui::Combo(g, QStringLiteral("RzDBComboBox4"), QRect(140, 36, 200, 44), false);
    RzDBComboBox4->addItems({S("常规规格"), S("多种规格"), S("称重"), S("大中小规格")});
    BindDbComboBox(RzDBComboBox4, ds, QStringLiteral("ggfs"));
    GuardedConnect(RzDBComboBox4, &QComboBox::currentIndexChanged, this, [this] { PriceModeChange(); });
    catui::Caption(g, S("规格描述："), QRect(346, 36, 118, 44));
    RzDBEdit4 = catui::Edit(g, QStringLiteral("RzDBEdit4"), QRect(470, 36, 200, 44));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("gg"));
    HookField(RzDBEdit4, QStringLiteral("chinese"), 10);
    m_fields.insert(QStringLiteral("gg"), RzDBEdit4);
    catui::Caption(g, S("零售价："), QRect(16, 88, 118, 44));
    RzDBEdit5 = price(g, QStringLiteral("RzDBEdit5"), QRect(140, 88, 200, 44), QStringLiteral("jg"));
    catui::Caption(g, S("会员价："), QRect(346, 88, 118, 44));
    RzDBEdit6 = price(g, QStringLiteral("RzDBEdit6"), QRect(470, 88, 200, 44), QStringLiteral("jgv"));

    Note(g, S("常规规格：商品只有一种销售价格。"), QRect(16, 140, 780, 22));
    Note(g, S("多种规格：商品根据用户设定的不同规格，按不同规格对应的价格销售。"), QRect(16, 162, 780, 22));
    Note(g, S("称重规格：商品只有一种销售价格，但销售数量可以为小数。"), QRect(16, 184, 780, 22));
    Note(g, S("大中小规格：商品按大中小三种预设的规格销售。"), QRect(16, 206, 780, 22));

    RzPanel1 = new QWidget(g);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(8, 236, 800, 200);
    const char *const sizes[] = {"大", "中", "小"};
    QLineEdit **retail[] = {&RzDBEdit7, &RzDBEdit9, &RzDBEdit11};
    QLineEdit **member[] = {&RzDBEdit8, &RzDBEdit10, &RzDBEdit12};
    // Rows are 大, 中, 小, and each has its retail and member column. The middle size has no columns
    // of its own but uses the normal price jg and jgv. The edits are numbered in pairs: i = 1
    // gives RzDBEdit9 and RzDBEdit10.
    const char *const fields[][2] = {{"jgd", "jgdv"}, {"jg", "jgv"}, {"jgx", "jgxv"}};
    for (int i = 0; i < 3; ++i) {
        const int y = 4 + i * 52;
        catui::Caption(RzPanel1, S("规格： ") + S(sizes[i]), QRect(8, y, 118, 44));
        catui::Caption(RzPanel1, S("零售价："), QRect(130, y, 80, 44));
        *retail[i] = price(RzPanel1, QStringLiteral("RzDBEdit%1").arg(7 + 2 * i), QRect(214, y, 160, 44),
                           QLatin1String(fields[i][0]));
        catui::Caption(RzPanel1, S("会员价："), QRect(380, y, 80, 44));
        *member[i] = price(RzPanel1, QStringLiteral("RzDBEdit%1").arg(8 + 2 * i), QRect(464, y, 160, 44),
                           QLatin1String(fields[i][1]));
    }
    m_fields.insert(QStringLiteral("jgd"), RzDBEdit7);
    m_fields.insert(QStringLiteral("jgx"), RzDBEdit11);
    catui::Caption(RzPanel1, S("默认规格："), QRect(8, 160, 118, 40));
    RzDBComboBox5 = catui::Combo(RzPanel1, QStringLiteral("RzDBComboBox5"), QRect(130, 160, 120, 40), false);
    RzDBComboBox5->addItems({S("大"), S("中"), S("小")});
    BindDbComboBox(RzDBComboBox5, ds, QStringLiteral("mrgg"));

    RzPanel2 = new QWidget(g);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    // Lies at the same place as RzPanel1; PriceModeChange shows at most one of the two.
    RzPanel2->setGeometry(8, 236, 800, 360);
    // All eight variant rows are created and bound from the start, and PriceModeChange only
    // decides how many can be seen. The last row starts at 4 + 7 * 44 = 312 and ends at 352,
    // inside the panel's 360.
    for (int i = 0; i < 8; ++i) {
        const int y = 4 + i * 44;
        catui::Caption(RzPanel2, S("规格描述") + QString::number(i + 1) + S("："), QRect(0, y, 112, 40));
        QLineEdit *n = catui::Edit(RzPanel2, QStringLiteral("RzDBEditVariant%1").arg(i + 1), QRect(116, y, 150, 40));
        BindDbEdit(n, ds, QStringLiteral("dgg%1").arg(i + 1));
        HookField(n, QStringLiteral("chinese"), 10);
        catui::Caption(RzPanel2, S("零售价："), QRect(270, y, 76, 40));
        QLineEdit *p = price(RzPanel2, QStringLiteral("RzDBEditVariantPrice%1").arg(i + 1), QRect(350, y, 120, 40),
                             QStringLiteral("djg%1").arg(i + 1));
        catui::Caption(RzPanel2, S("会员价："), QRect(474, y, 76, 40));
        QLineEdit *m = price(RzPanel2, QStringLiteral("RzDBEditVariantMember%1").arg(i + 1), QRect(554, y, 120, 40),
                             QStringLiteral("djgv%1").arg(i + 1));
        VariantNames << n;
        VariantPrices << p;
        VariantMemberPrices << m;
    }
    m_fields.insert(QStringLiteral("dgg1"), VariantNames[0]);
    m_fields.insert(QStringLiteral("djg1"), VariantPrices[0]);
    FlatButton24 = catui::Secondary(RzPanel2, QStringLiteral("FlatButton24"), S("添加规格"), QRect(684, 4, 110, 40));
    FlatButton25 = catui::Secondary(RzPanel2, QStringLiteral("FlatButton25"), S("收起规格"), QRect(684, 52, 110, 40));
    OnClick(FlatButton24, this, [this] { FlatButton24Click(); });
    OnClick(FlatButton25, this, [this] { FlatButton25Click(); });
}

void Tszzcp::BuildOthers() {
    TADOQuery *ds = DataSet();
    auto list = [&](QWidget *g, const QString &name, const QString &caption, const QRect &r, const QString &field) {
        catui::Caption(g, caption, QRect(r.x() - 154, r.y(), 148, r.height()));
        QComboBox *c = catui::Combo(g, name, r, false);
        BindDbComboBox(c, ds, field);
        m_fields.insert(field, c);
        return c;
    };
    auto check = [&](QWidget *g, const QString &name, const QString &caption, const QPoint &at, const QString &field) {
        auto *c = new QCheckBox(caption, g);
        c->setObjectName(name);
        c->setGeometry(at.x(), at.y(), 300, 36);
        BindDbCheckBox(c, ds, field, 1, 0);
        // clicked comes from the user only, so loading a product into the box does not run
        // CheckBoxClick.
        GuardedConnect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxClick(c); });
        return c;
    };
    // 打印设置
    QWidget *g = Groups[2];
    RzDBComboBox6 = list(g, QStringLiteral("RzDBComboBox6"), S("打印位："), QRect(170, 36, 220, 44), QStringLiteral("cpw"));
    FlatButton26 = Plus(g, QStringLiteral("FlatButton26"), QRect(398, 36, 48, 44));
    OnClick(FlatButton26, this, [this] { FlatButton26Click(); });
    RzDBComboBox7 = list(g, QStringLiteral("RzDBComboBox7"), S("是否打印标签贴纸："), QRect(170, 84, 220, 40),
                         QStringLiteral("bqdy"));
    RzDBComboBox7->addItems({S("不打贴纸"), S("打印贴纸")});
    // 多名称转换
    g = Groups[3];
    QLineEdit **names[] = {&RzDBEdit13, &RzDBEdit14, &RzDBEdit15};
    QComboBox **stats[] = {&RzDBComboBox8, &RzDBComboBox9, &RzDBComboBox10};
    QComboBox **stations[] = {&RzDBComboBox11, &RzDBComboBox12, &RzDBComboBox13};
    // The product's first name is mc itself, so the extra ones count from 2. For i = 0 the row
    // holds mc2, tjbm2 and cpw2 in RzDBEdit13, RzDBComboBox8 and RzDBComboBox11.
    for (int i = 0; i < 3; ++i) {
        const int y = 36 + i * 56, n = i + 2;
        catui::Caption(g, S("商品名称") + QString::number(n) + S("："), QRect(0, y, 110, 44));
        QLineEdit *e = catui::Edit(g, QStringLiteral("RzDBEdit%1").arg(13 + i), QRect(114, y, 220, 44));
        BindDbEdit(e, ds, QStringLiteral("mc%1").arg(n));
        HookField(e, QStringLiteral("chinese"), 60);
        GuardedConnect(e, &QLineEdit::textEdited, this, [this] { NameChange(); });
        m_fields.insert(QStringLiteral("mc%1").arg(n), e);
        *names[i] = e;
        catui::Caption(g, S("统计分类") + QString::number(n) + S("："), QRect(336, y, 104, 44));
        *stats[i] = catui::Combo(g, QStringLiteral("RzDBComboBox%1").arg(8 + i), QRect(444, y, 140, 44), false);
        BindDbComboBox(*stats[i], ds, QStringLiteral("tjbm%1").arg(n));
        m_fields.insert(QStringLiteral("tjbm%1").arg(n), *stats[i]);
        catui::Caption(g, S("打印位") + QString::number(n) + S("："), QRect(586, y, 86, 44));
        *stations[i] = catui::Combo(g, QStringLiteral("RzDBComboBox%1").arg(11 + i), QRect(676, y, 130, 44), false);
        BindDbComboBox(*stations[i], ds, QStringLiteral("cpw%1").arg(n));
        m_fields.insert(QStringLiteral("cpw%1").arg(n), *stations[i]);
    }
    Note(g, S("说明：名称相似的商品可以进行多名称转换，提高点单效率。"), QRect(16, 210, 780, 30));
    // 折扣及积分
    g = Groups[4];
    catui::Caption(g, S("默认折扣："), QRect(16, 36, 118, 44));
    RzDBEdit16 = catui::Edit(g, QStringLiteral("RzDBEdit16"), QRect(140, 36, 100, 44));
    RzDBEdit16->setMaxLength(3);
    BindDbEdit(RzDBEdit16, ds, QStringLiteral("mrzk"));
    HookField(RzDBEdit16, QStringLiteral("digits"), 3);
    m_fields.insert(QStringLiteral("mrzk"), RzDBEdit16);
    Note(g, S("例：打八折请输80，打七五折请输75"), QRect(250, 36, 400, 44));
    RzDBCheckBox1 = check(g, QStringLiteral("RzDBCheckBox1"), S("不参与折扣"), QPoint(140, 92), QStringLiteral("zkfa"));
    RzDBCheckBox2 = check(g, QStringLiteral("RzDBCheckBox2"), S("不参与积分"), QPoint(400, 92), QStringLiteral("jffa"));
    // 商品属性
    g = Groups[5];
    RzDBComboBox14 = list(g, QStringLiteral("RzDBComboBox14"), S("打包是否加收："), QRect(170, 36, 200, 40),
                          QStringLiteral("dbjs"));
    RzDBComboBox14->addItems({S("打包加收"), S("打包不加收")});
    RzDBComboBox15 = list(g, QStringLiteral("RzDBComboBox15"), S("套餐或单品："), QRect(170, 82, 200, 40),
                          QStringLiteral("taocan"));
    RzDBComboBox15->addItems({S("单品"), S("套餐")});
    // 营销属性
    g = Groups[6];
    RzDBCheckBox3 = check(g, QStringLiteral("RzDBCheckBox3"), S("不参与满减优惠"), QPoint(40, 40), QStringLiteral("yxmj"));
    RzDBCheckBox4 = check(g, QStringLiteral("RzDBCheckBox4"), S("不参与第二份折扣优惠"), QPoint(360, 40), QStringLiteral("yxdebj"));
    RzDBCheckBox3->setEnabled(false);
    RzDBCheckBox4->setEnabled(false);
    Note(g, S("该功能即将推出，敬请期待。"), QRect(40, 84, 600, 30), TOUCH_FIGURE);
    // 进销存
    g = Groups[8];
    RzDBCheckBox5 = check(g, QStringLiteral("RzDBCheckBox5"), S("不允许超库存销售"), QPoint(40, 36), QStringLiteral("kms"));
    RzDBCheckBox6 = check(g, QStringLiteral("RzDBCheckBox6"), S("商品使用库存模式销售"), QPoint(400, 36), QStringLiteral("jxc"));
    catui::Caption(g, S("库存报警数："), QRect(16, 80, 124, 44));
    RzDBEdit17 = catui::Edit(g, QStringLiteral("RzDBEdit17"), QRect(146, 80, 140, 44));
    BindDbEdit(RzDBEdit17, ds, QStringLiteral("kbjs"));
    HookField(RzDBEdit17, QStringLiteral("digits"), 10);
    catui::Caption(g, S("过期日期："), QRect(300, 80, 110, 44));
    // The date edits are not bound to the query. Their change handlers write the fields, and
    // OpenEditor sets the dates when a product is opened. DateTimePicker2, the production date,
    // stays hidden and is therefore set by code only.
    DateTimePicker1 = new QDateEdit(g);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(414, 80, 200, 44);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setStyleSheet(QStringLiteral("QDateEdit{font-size:18px;background:#fff;border:1px solid " TOUCH_FIELD_BORDER ";}"));
    DateTimePicker2 = new QDateEdit(g);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->hide();
    GuardedConnect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    GuardedConnect(DateTimePicker2, &QDateEdit::dateChanged, this, [this] { DateTimePicker2Change(); });
    // 其他设置
    Note(Groups[9], S("暂无内容"), QRect(40, 40, 400, 30));
}

void Tszzcp::BuildNotes(QWidget *g) {
    Note(g, S("点单时自动弹出该表设定的做法/备注："), QRect(16, 30, 380, 28), TOUCH_TEXT);
    DBGridEh2 = catui::Grid(g, QStringLiteral("DBGridEh2"), QRect(16, 62, 380, 284));
    TDataSetModel *links = BindGrid(DBGridEh2, dmsz->productNoteLinks);
    // The second column is bound to zfbh but painted by CrossDelegate; a click in it removes the
    // link.
    links->SetColumns({{QStringLiteral("zfmc"), S("名称")}, {QStringLiteral("zfbh"), S("删除")}});
    DBGridEh2->setItemDelegateForColumn(1, new CrossDelegate(DBGridEh2));
    DBGridEh2->horizontalHeader()->setStretchLastSection(false);
    DBGridEh2->setColumnWidth(0, 300);
    DBGridEh2->setColumnWidth(1, 60);
    DBGridEh2->setAcceptDrops(true);
    DBGridEh2->viewport()->setAcceptDrops(true);
    // The filter sits on the viewport because a table view receives its mouse and drag events
    // there, not on the view itself.
    DBGridEh2->viewport()->installEventFilter(this);
    GuardedConnect(DBGridEh2, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh2CellClick(i.row(), i.column()); });
    // Sets the two widths again after each reload of the links, so they do not depend on what the
    // reload does to the columns.
    connect(dmsz->productNoteLinks, &TADOQuery::Reloaded, this, [this] {
        DBGridEh2->setColumnWidth(0, 300);
        DBGridEh2->setColumnWidth(1, 60);
    });

    Note(g, S("请从该表格拖拽到弹窗备注"), QRect(420, 30, 220, 28), TOUCH_TEXT);
    RzComboBox1 = catui::Combo(g, QStringLiteral("RzComboBox1"), QRect(646, 24, 158, 36), false);
    GuardedConnect(RzComboBox1, &QComboBox::currentIndexChanged, this, [this] { RzComboBox1Change(); });
    DBGridEh1 = catui::Grid(g, QStringLiteral("DBGridEh1"), QRect(420, 62, 384, 284));
    TDataSetModel *cat = BindGrid(DBGridEh1, dmsz->cookingNoteChoices);
    cat->SetColumns({{QStringLiteral("zfmc"), S("名称")}, {QStringLiteral("js"), S("加收")}});
    DBGridEh1->viewport()->installEventFilter(this);
    connect(dmsz->cookingNoteChoices, &TADOQuery::Reloaded, this, [this] { DBGridEh1->setColumnWidth(0, 270); });
}

// Every bound control of the window works on this one shared query, so the product being edited is
// always its current row.
TADOQuery *Tszzcp::DataSet() { return dmsz->products; }

// Gives null for a field without an entry in the map, which callers have to test.
QWidget *Tszzcp::FieldControl(const QString &field) const { return m_fields.value(field); }

// ---------------------------------------------------------------- showing and closing

void Tszzcp::FormShow() {
    // staged links a stopped till left behind must not reach this product
    defaultnotes::Discard(dm->conn, Session().TillName);
    // OpenEditor disables the barcode for an existing product, in which case the name takes the
    // focus.
    if (RzDBEdit1->isEnabled()) RzDBEdit1->setFocus();
    else RzDBEdit2->setFocus();
    ShowPicture();
    // Must be set before PriceModeChange, which reads it. Each opening starts with two variant
    // rows, however many the last product had unfolded.
    VariantRowsShown = 2;
    PriceModeChange();
    // notes: categories, catalogue, this product's links
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    q.Open();
    {
        // Without the blocker, adding and choosing entries would run the catalogue query in
        // between; it is run once, below, when the list is complete.
        QSignalBlocker b(RzComboBox1);
        RzComboBox1->clear();
        RzComboBox1->addItem(S("全部"));
        for (q.First(); !q.Eof(); q.Next()) RzComboBox1->addItem(q["zfbm"].AsString().trimmed());
        RzComboBox1->setCurrentIndex(0);
    }
    RzComboBox1Change();
    // Goes by OldName, which OpenEditor has to set before it shows the window.
    ReloadLinks();
    SectionClick(0);
    SectionTops.clear();
    for (QGroupBox *g : Groups) SectionTops << g->y();
}

void Tszzcp::FormClose() {
    TADOQuery *ds = DataSet();
    // Whatever is still being inserted or edited at this point is dropped. This is how the cancel
    // button and Esc lose the typed values, and why a save must have finished with the row before
    // the window closes.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    Guard([] { defaultnotes::Discard(dm->conn, Session().TillName); }, this);
    TCatalogueDialog::FormClose();
}

// Maps the eleven sections to ten groups: 0 is the page top, 1 the picture 80 pixels into the
// first group, and from 2 on it is Groups[index - 1], so index 2 scrolls to 344. The last two
// groups, at 2202 and 2396, cannot reach the top edge, since the scroll bar clamps the value at
// the end of the page.
void Tszzcp::SectionClick(int index) {
    for (int i = 0; i < SectionButtons.size(); ++i) SectionButtons[i]->setStyleSheet(SectionStyle(i == index));
    int top = 0;
    if (index == 0) top = 0;
    else if (index == 1) top = Groups[0]->y() + 80;  // the picture inside the first group
    else top = Groups[index - 1]->y();
    ScrollBox1->verticalScrollBar()->setValue(top);
}

void Tszzcp::PriceModeChange() {
    const QString mode = RzDBComboBox4->currentText();
    const bool variants = mode == S("多种规格"), sizes = mode == S("大中小规格") || mode == S("大中小");
    RzPanel2->setVisible(variants);
    RzPanel1->setVisible(sizes && !variants);
    for (int i = 0; i < 8; ++i) {
        const bool shown = i < VariantRowsShown;
        VariantNames[i]->setVisible(shown);
        VariantPrices[i]->setVisible(shown);
        VariantMemberPrices[i]->setVisible(shown);
    }
    // the captions of a row follow its edits
    for (QLabel *l : RzPanel2->findChildren<QLabel *>()) l->setVisible(l->y() < 4 + VariantRowsShown * 44);
    FlatButton24->setVisible(VariantRowsShown < 8);
    FlatButton25->setVisible(VariantRowsShown > 2);
    // The mode also changes while OpenEditor fills the query behind a hidden window; the focus
    // moves only when the user can see it.
    if (!isVisible()) return;
    if (variants) VariantNames[0]->setFocus();
    else if (sizes) RzDBEdit9->setFocus();
    else RzDBEdit5->setFocus();
}

void Tszzcp::FlatButton24Click() {
    if (VariantRowsShown < 8) ++VariantRowsShown;
    PriceModeChange();
}

void Tszzcp::FlatButton25Click() {
    // Folding back changes visibility only. The hidden rows keep their text and their binding to
    // the query.
    VariantRowsShown = 2;
    PriceModeChange();
}

void Tszzcp::NameChange() {
    TADOQuery *ds = DataSet();
    // Without a row in insert or edit state there is nothing to change. Otherwise the code is
    // worked out anew from the main name and replaces whatever stood in the field.
    if (ds->State() != dsInsert && ds->State() != dsEdit) return;
    RzDBEdit3->setText(catcodes::PinyinCode(RzDBEdit2->text()));
}

// Keeps the text columns Tzkfa, Tjffa and Tkms, holding Y or N, in step with the boxes, whose own
// columns hold 1 or 0. The last branch also serves RzDBCheckBox6, for which it writes Tkms again
// from RzDBCheckBox5 and so leaves its value as it was.
void Tszzcp::CheckBoxClick(QCheckBox *box) {
    TADOQuery *ds = DataSet();
    if (!isVisible() || (ds->State() != dsInsert && ds->State() != dsEdit)) return;
    const auto yn = [](bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); };
    if (box == RzDBCheckBox1 || box == RzDBCheckBox3) ds->SetFieldValue(QStringLiteral("Tzkfa"), yn(RzDBCheckBox1->isChecked()));
    else if (box == RzDBCheckBox2 || box == RzDBCheckBox4) ds->SetFieldValue(QStringLiteral("Tjffa"), yn(RzDBCheckBox2->isChecked()));
    else ds->SetFieldValue(QStringLiteral("Tkms"), yn(RzDBCheckBox5->isChecked()));
}

void Tszzcp::DateTimePicker1Change() {
    TADOQuery *ds = DataSet();
    const QDate today = qclock::Now().date();
    if (isVisible() && DateTimePicker1->date() < today.addDays(-1)) {
        catui::Info(this, S("过期日期不能早于今天。"));
        // The blocker keeps setDate from calling this handler again. The corrected date is still
        // stored, because the write below reads the picker afterwards.
        QSignalBlocker b(DateTimePicker1);
        DateTimePicker1->setDate(today);
    }
    if (ds->State() == dsInsert || ds->State() == dsEdit)
        ds->SetFieldValue(QStringLiteral("kgqrq"), DateTimePicker1->date().toString(QStringLiteral("yyyyMMdd")));
}

void Tszzcp::DateTimePicker2Change() {
    TADOQuery *ds = DataSet();
    const QDate today = qclock::Now().date();
    // The mirror of the expiry check: a production date after today is set back to today, and only
    // while the window is visible. The field is written as eight digits, year first, so that its
    // text sorts by date.
    if (isVisible() && DateTimePicker2->date() > today) {
        catui::Info(this, S("生产日期不能迟于今天。"));
        QSignalBlocker b(DateTimePicker2);
        DateTimePicker2->setDate(today);
    }
    if (ds->State() == dsInsert || ds->State() == dsEdit)
        ds->SetFieldValue(QStringLiteral("kscrq"), DateTimePicker2->date().toString(QStringLiteral("yyyyMMdd")));
}

// ---------------------------------------------------------------- picture

void Tszzcp::ShowPicture() {
    QPixmap pm;
    // An empty picture and one that cannot be decoded both leave pm null, so both show the text
    // and hide the clear button.
    if (!Picture.isEmpty()) pm.loadFromData(Picture, "JPEG");
    if (pm.isNull()) {
        Image1->setPixmap(QPixmap());
        Image1->setText(S("无图片"));
    } else {
        Image1->setPixmap(pm);
    }
    FlatButton23->setVisible(!pm.isNull());
}

void Tszzcp::FlatButton22Click() {
    const QByteArray jpeg = ShowPictureCrop();
    // An empty result leaves the present picture alone. A new one is only held in Picture and
    // reaches the store with the save.
    if (jpeg.isEmpty()) return;
    Picture = jpeg;
    ShowPicture();
}

void Tszzcp::FlatButton23Click() {
    // Clears the copy in memory only; FlatButton18Click then passes hasPicture as false to the
    // save.
    Picture.clear();
    ShowPicture();
}

// ---------------------------------------------------------------- "+" buttons

void Tszzcp::FlatButton20Click() {
    if (!ShowCategoryDialog(categorystore::Kind::Category, true, this)) return;
    TADOQuery q(dm->conn);
    // Sorted downward, unlike the list in FillProductEditorLists, so that index 0, chosen below,
    // is the category with the highest bh. With rising codes that is the one just added.
    q.SetSQL(QStringLiteral("select bm from bm where bm<>:all order by bh desc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    RzDBComboBox2->clear();
    for (q.First(); !q.Eof(); q.Next()) RzDBComboBox2->addItem(q["bm"].AsString().trimmed());
    RzDBComboBox2->setCurrentIndex(0);
}

void Tszzcp::FlatButton21Click() {
    if (!ShowCategoryDialog(categorystore::Kind::StatCategory, true, this)) return;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select tjbm from tjbm where tjbm<>:all order by bh asc"));
    q.Param(QStringLiteral("all"), S("全部"));
    q.Open();
    for (QComboBox *c : {RzDBComboBox3, RzDBComboBox8, RzDBComboBox9, RzDBComboBox10}) {
        // The main box takes the first entry, while the boxes of the extra names look up the text
        // they had before. If that category is gone, findText gives -1 and the box is left without
        // a choice.
        const QString keep = c->currentText();
        c->clear();
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["tjbm"].AsString().trimmed());
        c->setCurrentIndex(c == RzDBComboBox3 ? 0 : c->findText(keep));
    }
}

void Tszzcp::FlatButton26Click() {
    if (auto *w = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tszcpw")))) w->ShowModal();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select cpw from cpw order by bh asc"));
    q.Open();
    for (QComboBox *c : {RzDBComboBox6, RzDBComboBox11, RzDBComboBox12, RzDBComboBox13}) {
        c->clear();
        // The choice for not printing is no row of table cpw, so it is put in by hand ahead of the
        // stations, as FillProductEditorLists does.
        c->addItem(S("不打印"));
        for (q.First(); !q.Eof(); q.Next()) c->addItem(q["cpw"].AsString().trimmed());
        c->setCurrentIndex(0);
    }
}

// ---------------------------------------------------------------- default notes

QString Tszzcp::LinkProductName() const { return OldName.trimmed(); }

// A new product has no old name yet, so its links are the rows with an empty mc that are still
// marked 未确定. An existing one is looked up by OldName rather than the text in the name field, so
// typing a new name does not empty the list. Both queries keep to the rows of this till.
void Tszzcp::ReloadLinks() {
    TADOQuery *links = dmsz->productNoteLinks;
    if (LinkProductName().isEmpty())
        links->SetSQL(QStringLiteral("select id,bh,mc,zfbh,zfmc,qr from zfsm2 where coalesce(mc,'')='' and qr=:qr and "
                                     "pcname=:pc order by id asc"));
    else
        links->SetSQL(QStringLiteral("select id,bh,mc,zfbh,zfmc,qr from zfsm2 where mc=:mc and pcname=:pc order by id asc"));
    // All three parameters are set for either query, although neither statement contains all of
    // them; Param has to accept a name the SQL does not use.
    links->Param(QStringLiteral("mc"), LinkProductName());
    links->Param(QStringLiteral("qr"), S("未确定"));
    links->Param(QStringLiteral("pc"), Session().TillName);
    links->Open();
}

void Tszzcp::RzComboBox1Change() {
    TADOQuery *cat = dmsz->cookingNoteChoices;
    const QString group = RzComboBox1->currentText();
    // Both an empty box and the entry 全部 mean the whole catalogue.
    if (group.isEmpty() || group == S("全部")) {
        cat->SetSQL(QStringLiteral("select bh,zfbm,zfmc,js from zfsm order by id asc"));
    } else {
        cat->SetSQL(QStringLiteral("select bh,zfbm,zfmc,js from zfsm where zfbm=:g order by id asc"));
        cat->Param(QStringLiteral("g"), group);
    }
    cat->Open();
}

void Tszzcp::DBGridEh2DragDrop(const QString &noteName) {
    if (noteName.trimmed().isEmpty()) return;
    // The link is stored right away under the old name and code, both empty for a new product.
    // Link answers with the text of a refusal or with nothing, and the list is reloaded in either
    // case.
    const QString refusal = defaultnotes::Link(dm->conn, Session().TillName, LinkProductName(), OldCode, noteName,
                                               Session().StoreId, Session().StoreName);
    if (!refusal.isEmpty()) catui::Info(this, refusal);
    ReloadLinks();
}

void Tszzcp::DBGridEh2CellClick(int row, int column) {
    TADOQuery *links = dmsz->productNoteLinks;
    // Only the cross column reacts. The row is checked against the query because the values below
    // are read from it by row number.
    if (column != 1 || row < 0 || row >= links->RecordCount()) return;
    defaultnotes::Remove(dm->conn, Session().TillName, links->Value(row, QStringLiteral("mc")).toString(),
                         links->Value(row, QStringLiteral("id")).toString(),
                         links->Value(row, QStringLiteral("zfbh")).toString());
    ReloadLinks();
}

bool Tszzcp::eventFilter(QObject *watched, QEvent *event) {
    // The drag starts at the press itself, without waiting for the mouse to move. Returning true
    // keeps the press from the view, which is why the row is selected by hand first. A press on
    // empty space or with another button goes on to the base class.
    if (watched == DBGridEh1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex i = DBGridEh1->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && i.isValid()) {
            DBGridEh1->selectRow(i.row());
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(kMime), dmsz->cookingNoteChoices->Value(i.row(), QStringLiteral("zfmc")).toString().toUtf8());
            // The drag takes over the mime data, and Qt deletes the drag object when it is over,
            // so neither is freed here. exec returns only after the drop.
            auto *drag = new QDrag(DBGridEh1);
            drag->setMimeData(mime);
            drag->exec(Qt::CopyAction);
            return true;
        }
    }
    if (watched == DBGridEh2->viewport()) {
        // Qt delivers a drop only where the drag was accepted, so both entering and moving must be
        // answered. Both event classes derive from QDropEvent, which makes the cast valid.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *de = static_cast<QDropEvent *>(event);
            if (de->mimeData()->hasFormat(QLatin1String(kMime))) {
                de->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *de = static_cast<QDropEvent *>(event);
            const QString note = QString::fromUtf8(de->mimeData()->data(QLatin1String(kMime)));
            // The drop is accepted before the note is linked, since a refusal there opens a
            // message.
            de->acceptProposedAction();
            Guard([this, note] { DBGridEh2DragDrop(note); }, this);
            return true;
        }
    }
    return TCatalogueDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- save

void Tszzcp::FlatButton18Click() {
    // the right is checked at the save too: the editor opens from more places than the product page
    if (!CheckUserRight(Session().UserNo, OldName.trimmed().isEmpty() ? S("商品新增") : S("商品修改"))) return;
    TADOQuery *ds = DataSet();
    // Save gets both the query and the texts of the controls. Fields not copied here, such as the
    // member prices and variants 2 to 8, can reach it only through their binding to ds. The code
    // bh has no control and comes from the query.
    productstore::SaveInput in;
    productstore::ProductValues &v = in.values;
    v.bh = ds->FieldByName(QStringLiteral("bh")).AsString();
    v.tm = RzDBEdit1->text();
    v.mc = RzDBEdit2->text();
    v.py = RzDBEdit3->text();
    v.dw = RzDBComboBox1->currentText();
    v.bm = RzDBComboBox2->currentText();
    v.tjbm1 = RzDBComboBox3->currentText();
    v.ggfs = RzDBComboBox4->currentText();
    v.mrgg = RzDBComboBox5->currentText();
    // Two edits are bound to jg, so the value is taken from the one that belongs to the mode:
    // RzDBEdit9, the middle size, for 大中小规格, and RzDBEdit5 for the others.
    v.jg = RzDBComboBox4->currentText() == S("大中小规格") ? RzDBEdit9->text() : RzDBEdit5->text();
    v.jgd = RzDBEdit7->text();
    v.jgx = RzDBEdit11->text();
    v.dgg1 = VariantNames[0]->text();
    v.djg1 = VariantPrices[0]->text();
    v.mc2 = RzDBEdit13->text();
    v.mc3 = RzDBEdit14->text();
    v.mc4 = RzDBEdit15->text();
    v.tjbm2 = RzDBComboBox8->currentText();
    v.tjbm3 = RzDBComboBox9->currentText();
    v.tjbm4 = RzDBComboBox10->currentText();
    v.cpw2 = RzDBComboBox11->currentText();
    v.cpw3 = RzDBComboBox12->currentText();
    v.cpw4 = RzDBComboBox13->currentText();
    v.mrzk = RzDBEdit16->text();
    // The keys as they were at opening, all empty for a new product. They let Save tell the stored
    // product from the values typed now.
    in.oldCode = OldCode;
    in.oldBarcode = OldBarcode;
    in.oldName = OldName;
    in.hasPicture = !Picture.isEmpty();
    in.jpeg = Picture;
    // A blank discount becomes 100, the full price on the scale where 80 stands for 八折.
    if (v.mrzk.trimmed().isEmpty()) RzDBEdit16->setText(QStringLiteral("100"));

    const productstore::SaveResult r = productstore::Save(ds, in, Session());
    // A refusal leaves the window open with its values, so the user can correct them. The focus
    // goes to the control of the column Save names, if the map holds one.
    if (!r.saved) {
        catui::Show(this, r.refusal.messages, r.refusal.caption);
        if (QWidget *f = FieldControl(r.refusal.focus)) f->setFocus();
        return;
    }
    // FromConsole, set by OpenEditor, decides which product page is refreshed. A hook nobody has
    // set is empty and must not be called.
    const auto &refresh = FromConsole ? CatalogueHooks().refreshConsoleProducts : CatalogueHooks().refreshRestaurantProducts;
    if (refresh) refresh();
    // Accepted is what makes OpenEditor return true; each other way out counts as no change.
    SetModalResult(QDialog::Accepted);
}

void Tszzcp::FlatButton19Click() { close(); }

// ---------------------------------------------------------------- opening

void FillProductEditorLists(Tszzcp *w, bool restaurant) {
    // Runs the query once and fills all the given boxes from it, rewinding for each. The entries
    // in first go ahead of the rows. The parameter all is set even for statements that do not use
    // it.
    auto fill = [](const QVector<QComboBox *> &boxes, const QString &sql, const QString &col, const QStringList &first) {
        TADOQuery q(dm->conn);
        q.SetSQL(sql);
        q.Param(QStringLiteral("all"), S("全部"));
        q.Open();
        for (QComboBox *c : boxes) {
            // Keeps clearing and adding entries from being taken for a choice by whatever listens
            // to the box.
            QSignalBlocker b(c);
            c->clear();
            c->addItems(first);
            for (q.First(); !q.Eof(); q.Next()) c->addItem(q[col].AsString().trimmed());
        }
    };
    fill({w->RzDBComboBox2}, QStringLiteral("select bm from bm where bm<>:all order by bh asc"), QStringLiteral("bm"), {});
    // The statistics categories and the stations of the extra names are filled for the restaurant
    // only; the console gets just the product categories and the main station.
    if (restaurant) {
        fill({w->RzDBComboBox3, w->RzDBComboBox8, w->RzDBComboBox9, w->RzDBComboBox10},
             QStringLiteral("select tjbm from tjbm where tjbm<>:all order by bh asc"), QStringLiteral("tjbm"), {});
        fill({w->RzDBComboBox6, w->RzDBComboBox11, w->RzDBComboBox12, w->RzDBComboBox13},
             QStringLiteral("select cpw from cpw order by bh asc"), QStringLiteral("cpw"), {S("不打印")});
    } else {
        fill({w->RzDBComboBox6}, QStringLiteral("select cpw from cpw order by bh asc"), QStringLiteral("cpw"), {S("不打印")});
    }
}

namespace {

// Edits the row on which dmsz->products stands, or appends one. The lists are filled first because
// the starting values of a new product come from their first entries. The result is true only
// after a successful save.
bool OpenEditor(bool adding, bool restaurant) {
    auto *w = static_cast<Tszzcp *>(EnsureWindow(QStringLiteral("Tszzcp")));
    TADOQuery *ds = Tszzcp::DataSet();
    if (!ds->Active()) ds->Open();
    w->FromConsole = !restaurant;
    FillProductEditorLists(w, restaurant);
    const QDate today = qclock::Now().date();
    // The window may still hold the picture of the product opened before, and a product without
    // one would otherwise show it.
    w->Picture.clear();
    if (adding) {
        ds->Append();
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
        // Written through the query, not the controls, and after Append, since the fields need a
        // row in insert state. The map runs in key order, not in the order written above, so no
        // value may depend on another.
        for (auto it = start.begin(); it != start.end(); ++it) ds->SetFieldValue(it.key(), it.value());
        // An empty category list leaves bm unset.
        if (w->RzDBComboBox2->count()) ds->SetFieldValue(QStringLiteral("bm"), w->RzDBComboBox2->itemText(0));
        if (restaurant) {
            if (w->RzDBComboBox3->count()) ds->SetFieldValue(QStringLiteral("tjbm1"), w->RzDBComboBox3->itemText(0));
            for (const char *f : {"cpw2", "cpw3", "cpw4"}) ds->SetFieldValue(QLatin1String(f), S("不打印"));
            for (const char *f : {"yxmj", "yxdebj"}) ds->SetFieldValue(QLatin1String(f), 0);
            // In 超市模式 new products start under stock management, in the other modes without it.
            ds->SetFieldValue(QStringLiteral("jxc"), Session().ShopMode == S("超市模式") ? 1 : 0);
        }
        // 36500 days are about a hundred years, so in effect no expiry. The picker signals only
        // when its date really changes, so the map above sets kgqrq and kscrq itself instead of
        // relying on the handlers.
        w->DateTimePicker1->setDate(today.addDays(36500));
        w->DateTimePicker2->setDate(today);
        w->RzDBEdit1->setEnabled(true);
    } else {
        ds->Edit();
        w->OldCode = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        w->OldBarcode = ds->FieldByName(QStringLiteral("tm")).AsString().trimmed();
        w->OldName = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
        const auto date = [](const QString &s) { return QDate::fromString(s.trimmed(), QStringLiteral("yyyyMMdd")); };
        const QDate expiry = date(ds->FieldByName(QStringLiteral("kgqrq")).AsString());
        const QDate made = date(ds->FieldByName(QStringLiteral("kscrq")).AsString());
        {
            // A missing or unreadable date shows a default in the picker. With the signals
            // blocked, that default is not written into the product merely by opening it.
            QSignalBlocker a(w->DateTimePicker1), b(w->DateTimePicker2);
            w->DateTimePicker1->setDate(expiry.isValid() ? expiry : today.addDays(36500));
            w->DateTimePicker2->setDate(made.isValid() ? made : today);
        }
        // The picture is read by a query of its own, by code. A missing row or a null photo leaves
        // Picture empty.
        TADOQuery pic(dm->conn);
        pic.SetSQL(QStringLiteral("select photo from zcp where bh=:bh"));
        pic.Param(QStringLiteral("bh"), w->OldCode);
        pic.Open();
        if (!pic.IsEmpty() && !pic["photo"].IsNull()) w->Picture = pic["photo"].AsBytes();
        // The barcode of an existing product cannot be edited; FormShow puts the focus on the name
        // instead.
        w->RzDBEdit1->setEnabled(false);
    }
    if (restaurant) background2->show();
    return w->ShowModal() == QDialog::Accepted;
}

}  // namespace

bool OpenProductEditorRestaurant(bool adding) { return OpenEditor(adding, true); }
bool OpenProductEditorConsole(bool adding) { return OpenEditor(adding, false); }
