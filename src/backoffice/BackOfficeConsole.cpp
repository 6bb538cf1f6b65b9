/*
 * Describes the back-office console as data and supplies the few actions that are its own.
 * BuildVariant fills one ShellVariant with pages, buttons, docks and form lists, and
 * TBackOfficeShell is constructed from it; the entries refer to one another only by name, so a
 * sheet, panel or button name has to be spelled alike wherever it occurs. Tszzx adds the work done
 * at each showing, the exit through bt8 and the return through bt9. The button hooks reach the
 * window or its pages through the shell pointer they are handed.
 */
#include "backoffice/BackOfficeConsole.h"
#include "data/OpenOrderFilter.h"

#include "backoffice/BackOfficePages.h"
#include "backoffice/ConsoleDayEndPage.h"
#include "backoffice/ConsoleRankingPage.h"
#include "backoffice/ConsoleShiftPage.h"
#include "backoffice/ConsoleStatisticsPage.h"
#include "backoffice/ConsoleStatisticsStore.h"
#include "backoffice/CategoryPages.h"
#include "backoffice/MemberPage.h"
#include "backoffice/ProductPage.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SettingsStore.h"
#include "backoffice/DataManagement.h"
#include "catalogue/StockStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "reports/RangeAnalysis.h"
#include "reports/ReportEnv.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "ui/GridExport.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszzx)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

using PageMaker = std::function<BackOfficePage *(TBackOfficeShell *)>;
// Gives back a factory instead of a page, so the page table can be built before a shell exists.
// The lambda keeps the bare title pointer, which therefore has to outlive it; the string literals
// used in the table do.
template <class P>
PageMaker Make(const char *title) {
    return [title](TBackOfficeShell *s) -> BackOfficePage * { return new P(s, QString::fromUtf8(title)); };
}
// For page classes whose constructor takes the shell alone and so needs no title from the table.
template <class P>
PageMaker MakeSettings() {
    return [](TBackOfficeShell *s) -> BackOfficePage * { return new P(s); };
}
// Both pointers are captured as they are, so pass literals. The panel text becomes the object name
// of the DockPage's panel, and an entry in v.docks has to carry the same text for a form to be
// matched with it.
PageMaker Dock(const char *title, const char *panel) {
    return [=](TBackOfficeShell *s) -> BackOfficePage * {
        return new DockPage(s, QString::fromUtf8(title), QString::fromLatin1(panel));
    };
}
// Gives null when the sheet has no page or holds a page of another class, so callers test the
// result before use.
template <class P>
P *PageOf(const TBackOfficeShell *s, const char *sheet) {
    return qobject_cast<P *>(s->Page(QString::fromLatin1(sheet)));
}

// Fills the tables in an order that matters at one point: the buttons are listed first and get
// their hooks in a second pass that finds them by name. The rest is plain data.
ShellVariant BuildVariant() {
    ShellVariant v;
    v.className = QStringLiteral("Tszzx");
    v.caption = S("设置");
    v.width = 1024;
    v.height = 768;
    v.maximised = true;
    v.mainPrefix = QStringLiteral("bt");
    // Together with the prefix "bt" this covers the main buttons bt1 to bt9; the sub-buttons are
    // named bta plus a number.
    v.mainCount = 9;
    v.subCount = 32;
    v.mainChosen = QColor(0xE4, 0xC9, 0xFF);
    v.mainOther = Qt::white;
    v.mainText = QColor(0x3b, 0x2a, 0x6b);
    v.subChosen = QColor(0xE4, 0xC9, 0xFF);
    v.subOther = Qt::white;
    v.subChosenText = QColor(0x3b, 0x2a, 0x6b);
    v.subOtherText = QColor(0x1f, 0x29, 0x37);
    v.emptySubClearsSubs = true;
    // Each group has a sheet name, a title and its sub-pages, and each sub-page has a sheet name,
    // a title and a factory. The sub-page sheet names are the keys used by the buttons, the docks
    // and PageOf, so renaming one means changing it in all these places.
    v.pages = {
        {QStringLiteral("TSspgl"), S("商品管理"),
         {{QStringLiteral("TSspbj"), S("商品编辑"), Make<ProductPage>("商品编辑")},
          {QStringLiteral("TSsppd"), S("库存盘点"), Dock("库存盘点", "stockTakeDock")},
          {QStringLiteral("TSspbs"), S("商品报损"), Dock("商品报损", "lossDock")},
          {QStringLiteral("TSspth"), S("商品退货"), Dock("向供应商退货", "supplierReturnDock")},
          {QStringLiteral("TStcsz"), S("套餐设置"), Dock("套餐设置", "setMealDock")},
          {QStringLiteral("TSspfl"), S("商品分类"), Make<CategoryPage>("商品分类")},
          {QStringLiteral("TSbzsz"), S("做法备注"), Make<NotePage>("做法备注")},
          {QStringLiteral("TSbfhf"), S("备份恢复"), Make<ProductBackupPage>("备份恢复商品数据")}}},
        {QStringLiteral("TSjh"), S("进货"), {{QStringLiteral("TSjh1"), S("进货"), Dock("进货", "purchaseDock")}}},
        {QStringLiteral("TShygl"), S("会员管理"),
         {{QStringLiteral("TShybj"), S("会员编辑"), Make<MemberPage>("会员编辑")},
          {QStringLiteral("TShycz"), S("会员充值"), Dock("会员充值", "rechargeDock")},
          {QStringLiteral("TSjfdh"), S("积分兑换"), Dock("积分兑换", "pointsExchangeDock")},
          {QStringLiteral("TShylx"), S("会员类型"), Dock("会员类型", "memberTypeDock")},
          {QStringLiteral("TShycs"), S("会员参数设置"), Dock("会员参数设置", "memberOptionsDock")},
          {QStringLiteral("TShybf"), S("备份恢复会员数据"), Make<MemberBackupPage>("备份恢复会员数据")}}},
        {QStringLiteral("TSyx"), S("营销"), {{QStringLiteral("TSyx1"), S("营销"), Dock("营销", "marketingDock")}}},
        {QStringLiteral("TSjjrj"), S("交接日结"),
         {{QStringLiteral("TSjjb"), S("交接班"), Make<ShiftPage>("交接班")},
          {QStringLiteral("TSrj"), S("日结"), Make<DayEndPage>("日结")},
          {QStringLiteral("TSxspx"), S("销售汇总"), Make<DayRankingPage>("销售汇总")}}},
        {QStringLiteral("TSyytj"), S("营业统计"),
         {{QStringLiteral("TSxsmx"), S("销售明细"), Make<StatisticsPage>("销售明细")},
          {QStringLiteral("TSxshz"), S("销售汇总"), Make<StatisticsPage>("销售汇总")},
          {QStringLiteral("TSyytj1"), S("营业统计"), Make<StatisticsPage>("营业统计")},
          {QStringLiteral("TSjhth"), S("进货退货明细"), Make<StatisticsPage>("进货退货盘点报损")},
          {QStringLiteral("TShymx"), S("会员明细"), Make<StatisticsPage>("会员明细")},
          {QStringLiteral("TSjjbmx"), S("交接班明细"), Make<StatisticsPage>("交接班明细")},
          {QStringLiteral("TSwxzfb"), S("微信支付宝明细"), Make<StatisticsPage>("微信支付宝明细")}}},
        {QStringLiteral("TSxtsz"), S("系统设置"),
         {{QStringLiteral("TSsycs"), S("收银参数"), MakeSettings<CashierSettingsPage>()},
          {QStringLiteral("TSdysz"), S("打印及顾显屏设置"), Dock("打印及顾显屏设置", "printerDisplayDock")},
          {QStringLiteral("TSzffs"), S("支付方式"), Dock("支付方式", "payMethodDock")},
          {QStringLiteral("TSxgmm"), S("修改密码"), Dock("修改密码", "passwordDock")},
          {QStringLiteral("TSyhqx"), S("用户及操作权限"), Dock("用户及操作权限", "userDock")},
          {QStringLiteral("TSsjbf"), S("数据备份及恢复"), MakeSettings<BackupPage>()}}},
    };
    // Turns a row of literals into a ShellButton. The hooks, column and refusalNote are not
    // parameters; the loop after the table sets them for the few buttons that need them.
    auto btn = [](const char *name, const char *caption, const char *main, const char *sub, const char *page,
                  const char *help, const char *right = "") {
        ShellButton b;
        b.name = QString::fromLatin1(name);
        b.caption = QString::fromUtf8(caption);
        b.main = QString::fromLatin1(main);
        b.sub = QString::fromLatin1(sub);
        b.page = QString::fromLatin1(page);
        b.help = QString::fromLatin1(help);
        b.right = QString::fromUtf8(right);
        return b;
    };
    // A main button repeats the sub-button and sheet it opens with: bt1 carries bta1 and TSspbj,
    // the same pair as the bta1 row. bt2 and bt4 have a page but no sub-button, and bt8 and bt9
    // have neither because they only run an action. bta18 and bta20 share the sheet TSdysz, so a
    // sheet name does not identify one button.
    v.buttons = {
        btn("bt1", "商品管理", "bt1", "bta1", "TSspbj", "spgl"),
        btn("bt2", "进货", "bt2", "", "TSjh1", "jh", "商品进货"),
        btn("bt3", "会员管理", "bt3", "bta8", "TShybj", "hygl"),
        btn("bt4", "营销", "bt4", "", "TSyx1", "yx"),
        btn("bt5", "交接日结", "bt5", "bta14", "TSjjb", "jjrj"),
        btn("bt6", "营业统计", "bt6", "bta25", "TSxsmx", "yytj"),
        btn("bt7", "系统设置", "bt7", "bta17", "TSsycs", "xtsz"),
        btn("bt8", "退出系统", "", "", "", ""),
        btn("bt9", "返回收银", "", "", "", ""),
        btn("bta1", "商品编辑", "bt1", "bta1", "TSspbj", "spbj"),
        btn("bta2", "库存盘点", "bt1", "bta2", "TSsppd", "kcpd", "商品盘点"),
        btn("bta3", "商品报损", "bt1", "bta3", "TSspbs", "spbs", "商品报损"),
        btn("bta24", "向供应商退货", "bt1", "bta24", "TSspth", "xgysth", "商品退货"),
        btn("bta4", "套餐设置", "bt1", "bta4", "TStcsz", "tcsz"),
        btn("bta5", "商品分类", "bt1", "bta5", "TSspfl", "spfl"),
        btn("bta6", "备注设置", "bt1", "bta6", "TSbzsz", "bzsz"),
        btn("bta7", "备份恢复商品数据", "bt1", "bta7", "TSbfhf", "bfhfspsj"),
        btn("bta8", "会员编辑", "bt3", "bta8", "TShybj", "hybj"),
        btn("bta9", "会员充值", "bt3", "bta9", "TShycz", "hycz", "会员充值"),
        btn("bta10", "积分兑换", "bt3", "bta10", "TSjfdh", "jfdh", "会员积分兑换"),
        btn("bta11", "会员类型", "bt3", "bta11", "TShylx", "hylx"),
        btn("bta12", "会员参数设置", "bt3", "bta12", "TShycs", "hycssz"),
        btn("bta13", "备份恢复会员数据", "bt3", "bta13", "TShybf", "bfhfhysj"),
        btn("bta14", "交接班", "bt5", "bta14", "TSjjb", "jjb"),
        btn("bta15", "日结", "bt5", "bta15", "TSrj", "rj"),
        btn("bta16", "销售汇总", "bt5", "bta16", "TSxspx", "xspx"),
        btn("bta17", "收银参数", "bt7", "bta17", "TSsycs", "sycs"),
        btn("bta18", "打印设置", "bt7", "bta18", "TSdysz", "dysz"),
        btn("bta19", "支付方式", "bt7", "bta19", "TSzffs", "zffs", "支付方式设置"),
        btn("bta20", "顾显及副屏", "bt7", "bta20", "TSdysz", "gxjfp"),
        btn("bta21", "修改密码", "bt7", "bta21", "TSxgmm", "xgmm"),
        btn("bta22", "用户及操作权限", "bt7", "bta22", "TSyhqx", "yhjczqx"),
        btn("bta23", "数据备份及恢复", "bt7", "bta23", "TSsjbf", "sjbfjhf"),
        btn("bta25", "销售明细", "bt6", "bta25", "TSxsmx", "xsmx"),
        btn("bta26", "销售汇总", "bt6", "bta26", "TSxshz", "xshz"),
        btn("bta27", "营业统计", "bt6", "bta27", "TSyytj1", "yytj"),
        btn("bta28", "进货退货盘点报损", "bt6", "bta28", "TSjhth", "jhthpdbs"),
        btn("bta29", "会员明细", "bt6", "bta29", "TShymx", "hymx"),
        btn("bta30", "交接班明细", "bt6", "bta30", "TSjjbmx", "jjbmx"),
        btn("bta31", "微信支付宝明细", "bt6", "bta31", "TSwxzfb", "wxzfbmx"),
    };
    // Goes by reference, since the hooks must land in v.buttons itself. The names compared here
    // have to match the rows above; a renamed button would lose its hook without an error.
    for (ShellButton &b : v.buttons) {
        const QString n = b.name;
        if (n == QLatin1String("bta3") || n == QLatin1String("bta24")) b.refusalNote = true;
        if (n == QLatin1String("bta9") || n == QLatin1String("bta10")) {
            // Set in addition to main, which is already "bt3" for these two rows.
            b.column = QStringLiteral("bt3");
            b.refusalNote = true;
            if (n == QLatin1String("bta9")) b.after = [](TBackOfficeShell *) { ResetRechargePage(); };
            else b.after = [](TBackOfficeShell *) { ResetPointsPage(); };
        }
        if (n == QLatin1String("bt8")) {
            // The cast is unchecked, so this variant may only be given to a Tszzx. The hook
            // returns false, as bt8 has no page to go to; hooks of buttons that do lead to a page
            // return true.
            b.before = [](TBackOfficeShell *s) {
                static_cast<Tszzx *>(s)->bt8Click();
                return false;
            };
        } else if (n == QLatin1String("bt9")) {
            b.before = [](TBackOfficeShell *s) {
                static_cast<Tszzx *>(s)->bt9Click();
                return false;
            };
        } else if (n == QLatin1String("bt2")) {
            // Clears the preset name left in the purchase form. Nothing happens when the window or
            // its label is not found.
            b.after = [](TBackOfficeShell *) {
                if (QWidget *krk = FindWindowInstance(QStringLiteral("Tkrk")))
                    if (auto *l = krk->findChild<QLabel *>(QStringLiteral("presetName"))) l->clear();
            };
        } else if (n == QLatin1String("bt6")) {
            // Only the main button resets the statistics. The sub-buttons bta25 to bta31 have no
            // such hook, so a change between those pages does not trigger this reset.
            b.after = [](TBackOfficeShell *s) { ConsoleStatistics::Of(s)->Reset(); };
        } else if (n == QLatin1String("bt7")) {
            // Reloads the cashier settings on each use of bt7, which opens with that page; the
            // sub-button bta17 opens the same page without this reload.
            b.before = [](TBackOfficeShell *s) {
                if (auto *p = PageOf<CashierSettingsPage>(s, "TSsycs")) p->Load();
                return true;
            };
        } else if (n == QLatin1String("bta18")) {
            b.before = [](TBackOfficeShell *) {
                TADODataSet *ds = dmsz->consoleCategories;
                // The dataset has to be open before CanModify and IsEmpty can say anything about
                // its rows.
                if (!ds->Active()) ds->Open();
                // The empty test matters because in the VCL, Edit on an empty dataset starts a new
                // record instead of changing one.
                if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
                return true;
            };
        }
    }
    // Each entry gives the form class, the panel and the sheet holding that panel. Panel and sheet
    // have to agree with the Dock call in v.pages: Tkrk goes with "purchaseDock" on TSjh1 in both
    // tables. A new docked form therefore needs a Dock page, an entry here and a place in
    // closeForms.
    v.docks = {{QStringLiteral("Tsztc"), QStringLiteral("setMealDock"), QStringLiteral("TStcsz")},
               {QStringLiteral("Tkrk"), QStringLiteral("purchaseDock"), QStringLiteral("TSjh1")},
               {QStringLiteral("Tyxsz"), QStringLiteral("marketingDock"), QStringLiteral("TSyx1")},
               {QStringLiteral("Tszzffs"), QStringLiteral("payMethodDock"), QStringLiteral("TSzffs")},
               {QStringLiteral("Tszpassword"), QStringLiteral("passwordDock"), QStringLiteral("TSxgmm")},
               {QStringLiteral("Tszuser"), QStringLiteral("userDock"), QStringLiteral("TSyhqx")},
               {QStringLiteral("Tszqt"), QStringLiteral("printerDisplayDock"), QStringLiteral("TSdysz")},
               {QStringLiteral("TksPds"), QStringLiteral("stockTakeDock"), QStringLiteral("TSsppd")},
               {QStringLiteral("TksCl"), QStringLiteral("lossDock"), QStringLiteral("TSspbs")},
               {QStringLiteral("TksTh"), QStringLiteral("supplierReturnDock"), QStringLiteral("TSspth")},
               {QStringLiteral("Tszhykcz"), QStringLiteral("rechargeDock"), QStringLiteral("TShycz")},
               {QStringLiteral("Tszjfdh"), QStringLiteral("pointsExchangeDock"), QStringLiteral("TSjfdh")},
               {QStringLiteral("Tszhykdj"), QStringLiteral("memberTypeDock"), QStringLiteral("TShylx")},
               {QStringLiteral("Thykczgz"), QStringLiteral("memberOptionsDock"), QStringLiteral("TShycs")}};
    // Holds every form class of v.docks and also Tsztcdp, which has no dock of its own.
    v.closeForms = {QStringLiteral("Tsztc"),    QStringLiteral("Tsztcdp"), QStringLiteral("Tkrk"),
                    QStringLiteral("Tyxsz"),    QStringLiteral("Tszzffs"), QStringLiteral("Tszpassword"),
                    QStringLiteral("Tszuser"),  QStringLiteral("Tszqt"),   QStringLiteral("TksPds"),
                    QStringLiteral("TksCl"),    QStringLiteral("TksTh"),   QStringLiteral("Tszjfdh"),
                    QStringLiteral("Tszhykdj"), QStringLiteral("Thykczgz"), QStringLiteral("Tszhykcz")};
    // The same three classes stand in freeForms and createFirst, and all of them are in closeForms
    // too; keep the lists in step when one changes.
    v.freeForms = {QStringLiteral("Tszhykcz"), QStringLiteral("Tszjfdh"), QStringLiteral("Tszhykdj")};
    v.createFirst = {QStringLiteral("Tszhykcz"), QStringLiteral("Tszjfdh"), QStringLiteral("Tszhykdj")};
    return v;
}
}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for every
// shell constructed from it. Later calls return the same object.
const ShellVariant &BackOfficeConsole() {
    static const ShellVariant v = BuildVariant();
    return v;
}

// The extra backup group can be added only here, after the base constructor, because Backup()
// looks the page up in the shell. The rectangle is relative to the page's Body, which starts below
// the title bar.
Tszzx::Tszzx(QWidget *parent) : TBackOfficeShell(BackOfficeConsole(), QStringLiteral("szzx"), parent) {
    if (BackupPage *p = Backup()) AddLocalDataGroup(p->Body(), QRect(8, 294, 740, 120), QStringLiteral("backupButton"), S("数据库备份"));
}

CashierSettingsPage *Tszzx::CashierSettings() const { return PageOf<CashierSettingsPage>(this, "TSsycs"); }
BackupPage *Tszzx::Backup() const { return PageOf<BackupPage>(this, "TSsjbf"); }

// Runs at each showing, so it also undoes what the last one left behind: bt9Click disabled its
// button, and it is enabled again here. The two settings rows are opened for editing before the
// base call, so they are ready when the pages are shown. The names come from the session each
// time, which keeps them right after another user has signed in.
void Tszzx::FormShow() {
    if (QPushButton *b = Button(QStringLiteral("bt9"))) b->setEnabled(true);
    settingsave::OpenRowForEdit(settingspages::SetallRow(), QStringLiteral("setall"));
    settingsave::OpenRowForEdit(settingspages::IdentityRow(), QStringLiteral("copyright"));
    TBackOfficeShell::FormShow();  // pages, then the docked forms
    userNameLabel->setText(Session().UserName);
    storeNameLabel->setText(Session().StoreName);
    // the stocktake marks cleared on the products that carry any; a failure is ignored
    try {
        // Inside the try so that a database error here leaves the console usable; it is only
        // logged.
        stock::ClearStocktakeMarks();
    } catch (const std::exception &e) {
        qWarning("console: stocktake marks not cleared (%s)", e.what());
    }
}

bool Tszzx::BuildChartData(const QString &first, const QString &last) {
    return report::BuildChartData(ReportConn(), Session(), first, last);
}
bool Tszzx::BuildPurchaseSummary(const QString &first, const QString &last) {
    return report::BuildPurchaseSummary(ReportConn(), Session(), first, last);
}
bool TillHasOpenLines() { return openorder::HasOpenLines(); }

// Checks, asks, tidies and then ends the program, in that order. Open lines refuse the exit before
// the question is put, and either early return leaves the console as it was.
void Tszzx::bt8Click() {
    if (TillHasOpenLines()) {
        InfoBox(S("还有商品未结账，请先结账或删除再退出。"), this);
        return;
    }
    if (!YesNoBox(S("确认退出系统吗？"), this)) return;
    try {
        // Housekeeping only: a failed purge is logged and the exit goes on.
        dataqueue::PurgeHandled(dm->conn, qclock::Now());
    } catch (const std::exception &e) {
        qWarning("exit: handled queue rows not purged (%s)", e.what());
    }
    // The console closes first; the program end follows only if the main window has an endProgram
    // handler set.
    close();
    if (BackOfficeMainWindow().endProgram) BackOfficeMainWindow().endProgram();
}

void Tszzx::bt9Click() {
    // A disabled button takes no clicks, so a second tap during closing does nothing. FormShow
    // enables it again; unlike bt8Click, this path leaves the program running.
    if (QPushButton *b = Button(QStringLiteral("bt9"))) b->setEnabled(false);
    close();
}
