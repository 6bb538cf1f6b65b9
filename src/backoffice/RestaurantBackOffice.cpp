/*
 * Describes the restaurant back office as data and hands that description to the general shell,
 * which Tszz extends. BuildVariant fills one ShellVariant with the look, the tree of pages, the
 * navigation buttons and the table of forms docked into panels. Pages are given as factory
 * functions that take the shell, while buttons, docks and the accessors of Tszz refer to them by
 * sheet name, so these texts must agree. Some buttons carry hooks that open data rows, bind a page
 * or refuse it at the moment of the click.
 */
#include "backoffice/RestaurantBackOffice.h"

#include "access/Rights.h"
#include "backoffice/BackOfficePages.h"
#include "backoffice/CategoryPages.h"
#include "backoffice/DataManagement.h"
#include "backoffice/MemberPage.h"
#include "backoffice/ProductPage.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SettingsStore.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Factory for pages built from shell, title and video name. The lambda keeps the bare pointers and
// converts them when it runs, so callers must pass string literals or other text that lives as
// long as the variant. Without a video the page gets an empty QString.
template <class P>
std::function<BackOfficePage *(TBackOfficeShell *)> Make(const char *title, const char *video = nullptr) {
    return [title, video](TBackOfficeShell *s) -> BackOfficePage * {
        return new P(s, QString::fromUtf8(title), video ? QString::fromUtf8(video) : QString());
    };
}
// For pages that know their own title and take just the shell.
template <class P>
std::function<BackOfficePage *(TBackOfficeShell *)> MakeSettings() {
    return [](TBackOfficeShell *s) -> BackOfficePage * { return new P(s); };
}
// Factory for a page that holds an empty panel for a docked form. The panel name must match the
// one given for the form in v.docks. With no video named, the title is used in its place, unlike
// Make and Soon, which pass an empty text.
std::function<BackOfficePage *(TBackOfficeShell *)> Dock(const char *title, const char *panel, const char *note = "",
                                                          const char *video = nullptr) {
    return [=](TBackOfficeShell *s) -> BackOfficePage * {
        return new DockPage(s, QString::fromUtf8(title), QString::fromLatin1(panel), QString::fromUtf8(note),
                            video ? QString::fromUtf8(video) : QString::fromUtf8(title));
    };
}
// Placeholder page for a function announced but not available yet; the title and the optional
// video are handled as in Make.
std::function<BackOfficePage *(TBackOfficeShell *)> Soon(const char *title, const char *video = nullptr) {
    return [=](TBackOfficeShell *s) -> BackOfficePage * {
        return new ComingSoonPage(s, QString::fromUtf8(title), video ? QString::fromUtf8(video) : QString());
    };
}
// A page of dialog buttons; each dialog asks its right, then opens over the grey layer.
PageDialogButton DialogButton(const char *name, const char *caption, const char *text, const char *form,
                              const char *right = "") {
    // Converted here so that the click action owns its copies and does not depend on the pointers
    // passed in.
    const QString f = QString::fromLatin1(form), r = QString::fromUtf8(right);
    return {QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(text), [f, r] {
                // The right is asked at each click and not when the page is built, so it is the
                // user logged in at that moment who counts. An empty right skips the question.
                if (!r.isEmpty() && !CheckUserRight(Session().UserNo, r)) return;
                bopage::OpenDialog(f);
            }};
}

// Finds a page by sheet name and checks its class. The result is null when there is no such page
// or it is of another class, so the hooks below test it before use.
template <class P>
P *PageOf(const TBackOfficeShell *s, const char *sheet) {
    return qobject_cast<P *>(s->Page(QString::fromLatin1(sheet)));
}

ShellVariant BuildVariant() {
    ShellVariant v;
    v.className = QStringLiteral("Tszz");
    v.caption = S("设置");
    v.width = 989;
    v.height = 686;
    v.maximised = false;
    // Prefix and counts have to fit the button table below: bdl1 to bdl6 are the main buttons,
    // bta1 to bta24 the sub buttons. Adding a button means raising its count.
    v.mainPrefix = QStringLiteral("bdl");
    v.mainCount = 6;
    v.subCount = 24;
    v.mainChosen = QColor(0xE7, 0x93, 0x21);
    v.mainOther = QColor(0xEB, 0x69, 0x07);
    v.mainText = Qt::white;
    v.subChosen = Qt::white;
    v.subChosenText = Qt::black;
    v.subOther = QColor(0x08, 0x9C, 0xEF);
    v.subOtherText = Qt::white;
    v.emptySubClearsSubs = false;
    // Each main page lists its sheets as name, caption and factory. The sheet name is the key used
    // by v.buttons, v.docks and PageOf; the caption is only shown.
    v.pages = {
        {QStringLiteral("productGroup"), S("商品管理"),
         {{QStringLiteral("productSheet"), S("商品管理"), Make<ProductPage>("商品管理", "商品管理")},
          {QStringLiteral("orderCategorySheet"), S("点单分类"), Make<CategoryPage>("点单分类", "点单分类")},
          {QStringLiteral("statCategorySheet"), S("统计分类"), Make<StatCategoryPage>("统计分类", "统计分类")},
          {QStringLiteral("noteSheet"), S("做法备注"), Make<NotePage>("做法备注", "做法备注")},
          {QStringLiteral("chosenDishSheet"), S("自选菜"), Soon("自选菜")}}},
        {QStringLiteral("marketingGroup"), S("营销方案"),
         {{QStringLiteral("marketingSheet"), S("营销方案"),
           [](TBackOfficeShell *s) -> BackOfficePage * {
               return new DialogButtonsPage(
                   s, S("营销方案"),
                   {DialogButton("fullReductionButton", "营销账单 满减优惠方案 设置", "账单满一定金额后减免，可设置多档满减优惠",
                                 "Tszmj", "满减优惠设置")},
                   S("营销方案"));
           }},
          {QStringLiteral("fixedSetSheet"), S("套餐固定搭配"), Dock("套餐固定搭配", "setMealDock")},
          {QStringLiteral("smartSetSheet"), S("套餐智能搭配"), Dock("套餐智能搭配", "smartSetDock")}}},
        {QStringLiteral("memberGroup"), S("会员管理"),
         {{QStringLiteral("memberSheet"), S("会员管理"), Make<MemberPage>("会员管理", "会员管理")},
          {QStringLiteral("memberOptionsSheet"), S("会员相关设置"),
           [](TBackOfficeShell *s) -> BackOfficePage * {
               // The right is asked here when the dialog opens, and the dialog asks the same right
               // again before it saves a rule.
               return new DialogButtonsPage(
                   s, S("会员相关设置"),
                   {DialogButton("bonusRulesButton", "会员卡充值赠送规则设置", "会员卡充值满一定金额时赠送的金额",
                                 "Thykczgz", "设置会员卡充值赠送")},
                   S("会员相关设置"));
           }}}},
        {QStringLiteral("businessGroup"), S("营业设置"),
         {{QStringLiteral("businessSheet"), S("营业管理"), MakeSettings<BusinessPage>()},
          {QStringLiteral("userSheet"), S("系统用户管理"), Dock("系统用户管理", "userDock")},
          {QStringLiteral("passwordSheet"), S("修改用户密码"),
           [](TBackOfficeShell *s) -> BackOfficePage * {
               // No right is passed, so the click opens the dialog directly; it concerns the
               // password of the user who is logged in.
               return new DialogButtonsPage(
                   s, S("修改用户密码"),
                   {DialogButton("passwordButton", "修改用户密码", "修改当前登录用户的密码", "Tszpassword")},
                   S("修改用户密码"));
           }},
          {QStringLiteral("payMethodSheet"), S("支付方式设置"), Dock("支付方式设置", "payMethodDock")},
          {QStringLiteral("tableSheet"), S("台号设置"),
           Dock("台号设置", "tableDock", "提示：该设置的台号仅用于中餐模式下使用。")},
          {QStringLiteral("discountSheet"), S("折扣方案"), MakeSettings<DiscountPage>()}}},
        {QStringLiteral("systemGroup"), S("系统设置"),
         {{QStringLiteral("storeInfoSheet"), S("店面信息"), MakeSettings<StoreInfoPage>()},
          {QStringLiteral("generalSystemSheet"), S("一般系统设置"),
           [](TBackOfficeShell *s) -> BackOfficePage * {
               // The first two entries open forms by class name. The backup and the sales deletion
               // run functions instead, so they are written out as plain entries with their own
               // action.
               return new DialogButtonsPage(
                   s, S("一般系统设置"),
                   {DialogButton("systemSettingsButton", "系统设置", "包括对收银界面、收款规则、进销存相关等等的详细设置", "Tszxt2",
                                 "系统设置"),
                    DialogButton("tillNamesButton", "收银电脑设置", "在网络联机收银状态下，录入本店所有收银机的名称", "Tszpcn",
                                 "系统设置"),
                    {QStringLiteral("backupButton"), S("手动备份数据库"), S("把本机数据库完整备份到一个文件"),
                     [] { ManualDatabaseBackup(FindWindowInstance(QStringLiteral("Tszz"))); }},
                    {QStringLiteral("deleteSalesButton"), S("删除销售单"), S("删除一段日期内已结账的销售单据"), [] { OpenSalesDeletion(); }}},
                   S("一般系统设置"));
           }},
          {QStringLiteral("advancedSystemSheet"), S("高级系统设置"), MakeSettings<AdvancedSystemPage>()}}},
        {QStringLiteral("deviceGroup"), S("设备设置"),
         {{QStringLiteral("tillDeviceSheet"), S("收银桌面设备"),
           [](TBackOfficeShell *s) -> BackOfficePage * {
               return new DialogButtonsPage(
                   s, S("收银桌面设备"),
                   {DialogButton("tillDevicesButton", "收银桌面周边设备设置",
                                 "包括对小票打印机、钱箱、顾显屏、标签贴纸机、电脑广告副屏等收银桌面周边设备的详细设置", "Tszqt")},
                   S("收银桌面设备"));
           }},
          {QStringLiteral("kitchenPrintingSheet"), S("后台打印设置"), MakeSettings<PrintingPage>()},
          {QStringLiteral("printingDiagramSheet"), S("后台打印示意图"), Soon("后台打印示意图")},
          {QStringLiteral("networkSheet"), S("网络通讯"), Soon("网络通讯", "网络通讯")},
          {QStringLiteral("otherSettingsSheet"), S("其他设置"), Soon("其他设置", "系统其它设置")}}},
    };
    // Fills a ShellButton from literals. Main and sub name the pair of buttons that belong to the
    // page, so a main button also names the sub button it stands for: bdl5 leads to bta21 and its
    // generalSystemSheet, although storeInfoSheet comes first in that group.
    auto btn = [](const char *name, const char *caption, const char *main, const char *sub, const char *page,
                  const char *right = "") {
        ShellButton b;
        b.name = QString::fromLatin1(name);
        b.caption = QString::fromUtf8(caption);
        b.main = QString::fromLatin1(main);
        b.sub = QString::fromLatin1(sub);
        b.page = QString::fromLatin1(page);
        b.right = QString::fromUtf8(right);
        return b;
    };
    // The six main buttons repeat the target of one of their sub buttons and carry no right of
    // their own. A right given on a sub button is the text known to the rights check.
    v.buttons = {
        btn("bdl1", "商品管理", "bdl1", "bta1", "productSheet"),
        btn("bdl2", "营销方案", "bdl2", "bta7", "marketingSheet"),
        btn("bdl3", "会员管理", "bdl3", "bta8", "memberSheet"),
        btn("bdl4", "营业管理", "bdl4", "bta9", "businessSheet"),
        btn("bdl5", "系统设置", "bdl5", "bta21", "generalSystemSheet"),
        btn("bdl6", "设备设置", "bdl6", "bta11", "tillDeviceSheet"),
        btn("bta1", "商品管理", "bdl1", "bta1", "productSheet"),
        btn("bta2", "点单分类", "bdl1", "bta2", "orderCategorySheet"),
        btn("bta14", "统计分类", "bdl1", "bta14", "statCategorySheet"),
        btn("bta3", "做法备注", "bdl1", "bta3", "noteSheet"),
        btn("bta4", "自选菜", "bdl1", "bta4", "chosenDishSheet"),
        btn("bta5", "套餐固定搭配", "bdl2", "bta5", "fixedSetSheet", "套餐固定搭配设置"),
        btn("bta6", "套餐智能搭配", "bdl2", "bta6", "smartSetSheet", "套餐智能搭配设置"),
        btn("bta7", "营销方案", "bdl2", "bta7", "marketingSheet"),
        btn("bta8", "会员管理", "bdl3", "bta8", "memberSheet"),
        btn("bta23", "会员相关设置", "bdl3", "bta23", "memberOptionsSheet"),
        btn("bta9", "营业管理", "bdl4", "bta9", "businessSheet"),
        btn("bta16", "系统用户管理", "bdl4", "bta16", "userSheet", "用户设置"),
        btn("bta17", "修改用户密码", "bdl4", "bta17", "passwordSheet"),
        btn("bta18", "支付方式设置", "bdl4", "bta18", "payMethodSheet", "支付方式设置"),
        btn("bta19", "中餐台号设置", "bdl4", "bta19", "tableSheet"),
        btn("bta24", "折扣方案", "bdl4", "bta24", "discountSheet", "折扣方案设置"),
        btn("bta10", "店面信息", "bdl5", "bta10", "storeInfoSheet", "店面设置"),
        btn("bta21", "一般系统设置", "bdl5", "bta21", "generalSystemSheet"),
        btn("bta22", "高级系统设置", "bdl5", "bta22", "advancedSystemSheet", "系统设置"),
        btn("bta11", "收银桌面设备", "bdl6", "bta11", "tillDeviceSheet"),
        btn("bta12", "后台打印设置", "bdl6", "bta12", "kitchenPrintingSheet"),
        btn("bta15", "后台打印示意图", "bdl6", "bta15", "printingDiagramSheet"),
        btn("bta13", "网络通讯", "bdl6", "bta13", "networkSheet"),
        btn("bta20", "其他设置", "bdl6", "bta20", "otherSettingsSheet"),
    };
    // Hooks are attached by button name after the table is complete. A renamed button without a
    // change here would silently lose its hook, and its page would show without its data.
    for (ShellButton &b : v.buttons) {
        if (b.name == QLatin1String("bta22")) {
            // This button asks for the right "系统设置"; the flag tells the shell to close when that
            // is refused, as CoverButtonClick does on the page itself.
            b.closeOnRefusal = true;
            // The database box is not bound to a row, as its value comes from the settings file,
            // so it is filled separately.
            b.after = [](TBackOfficeShell *s) {
                if (auto *p = PageOf<AdvancedSystemPage>(s, "advancedSystemSheet")) p->LoadDatabaseBox();
            };
        } else if (b.name == QLatin1String("bdl4")) {
            // The row must be open before the page's controls are bound to it. The sub button bta9
            // leads to the same sheet without a hook and shows the row opened here.
            b.before = [](TBackOfficeShell *s) {
                settingsave::OpenRowForEdit(settingspages::BusinessRow(), QStringLiteral("setall"));
                if (auto *p = PageOf<BusinessPage>(s, "businessSheet")) p->Bind();
                return true;
            };
        } else if (b.name == QLatin1String("bdl5")) {
            // The order matters: LoadSystemPages opens the identity row that StoreInfoPage::Bind
            // then uses without opening it. Swapped, the store information would be bound before
            // its row is loaded.
            b.before = [](TBackOfficeShell *s) {
                if (auto *p = PageOf<AdvancedSystemPage>(s, "advancedSystemSheet")) p->LoadSystemPages();
                if (auto *p = PageOf<StoreInfoPage>(s, "storeInfoSheet")) p->Bind();
                return true;
            };
        } else if (b.name == QLatin1String("bta24")) {
            // Opens the settings row and binds the boxes at each click on the button, then lets
            // the page show even if the lookup found none.
            b.before = [](TBackOfficeShell *s) {
                if (auto *p = PageOf<DiscountPage>(s, "discountSheet")) p->Open();
                return true;
            };
        } else if (b.name == QLatin1String("bta12")) {
            // Load answers false in supermarket mode, after telling the user why; false here keeps
            // the page from opening, as does a missing page.
            b.before = [](TBackOfficeShell *s) {
                auto *p = PageOf<PrintingPage>(s, "kitchenPrintingSheet");
                return p && p->Load();
            };
        } else if (b.name == QLatin1String("bta15")) {
            // The diagram has nothing to load, so just the shop mode is tested.
            // RefuseInSupermarket answers true for a refusal, hence the negation.
            b.before = [](TBackOfficeShell *s) { return !RefuseInSupermarket(s); };
        }
    }
    // Form class, panel name and sheet. The first five panels come from the Dock factories above;
    // kitchenPrintingDock is created by PrintingPage and made known to the shell in the
    // constructor of Tszz.
    v.docks = {{QStringLiteral("Tsztc"), QStringLiteral("setMealDock"), QStringLiteral("fixedSetSheet")},
               {QStringLiteral("Tsztcdp"), QStringLiteral("smartSetDock"), QStringLiteral("smartSetSheet")},
               {QStringLiteral("Tszuser"), QStringLiteral("userDock"), QStringLiteral("userSheet")},
               {QStringLiteral("Tszzffs"), QStringLiteral("payMethodDock"), QStringLiteral("payMethodSheet")},
               {QStringLiteral("Tszth"), QStringLiteral("tableDock"), QStringLiteral("tableSheet")},
               {QStringLiteral("Tszdy2"), QStringLiteral("kitchenPrintingDock"), QStringLiteral("kitchenPrintingSheet")}};
    v.closeForms = {QStringLiteral("Tsztc"), QStringLiteral("Tsztcdp")};
    return v;
}
}  // namespace

const ShellVariant &RestaurantBackOffice() {
    // Built on the first call and kept until the program ends, so the reference handed to the
    // shell stays valid for each window made from it.
    static const ShellVariant v = BuildVariant();
    return v;
}

// Pages exist once the base constructor has run, so the panel can be looked up here. Without this
// entry in m_panels, Shell()->Panel("kitchenPrintingDock") would not find it, and PrintingPage
// could not show or hide it.
Tszz::Tszz(QWidget *parent) : TBackOfficeShell(RestaurantBackOffice(), QStringLiteral("szz"), parent) {
    // the printing page's panel docks the simple kitchen printing form
    if (BackOfficePage *p = Page(QStringLiteral("kitchenPrintingSheet")))
        if (QWidget *panel = p->findChild<QWidget *>(QStringLiteral("kitchenPrintingDock"))) m_panels.insert(panel->objectName(), panel);
}

// The accessors look the page up at each call and give null if the sheet is not there; callers
// have to test the result.
BusinessPage *Tszz::Business() const { return PageOf<BusinessPage>(this, "businessSheet"); }
DiscountPage *Tszz::Discount() const { return PageOf<DiscountPage>(this, "discountSheet"); }
StoreInfoPage *Tszz::StoreInfo() const { return PageOf<StoreInfoPage>(this, "storeInfoSheet"); }
AdvancedSystemPage *Tszz::Advanced() const { return PageOf<AdvancedSystemPage>(this, "advancedSystemSheet"); }
PrintingPage *Tszz::Printing() const { return PageOf<PrintingPage>(this, "kitchenPrintingSheet"); }

void Tszz::FormShow() { TBackOfficeShell::FormShow(); }
void Tszz::FormClose() { TBackOfficeShell::FormClose(); }
