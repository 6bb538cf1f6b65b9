// Every writing action of the back offices as a user without its right and
// as one with it: refused, the action says so and nothing changes; allowed,
// no refusal stands in its way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>

#include "BackOfficeFixture.h"
#include "access/Rights.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/CategoryPages.h"
#include "backoffice/DataManagement.h"
#include "backoffice/DeviceSettings.h"
#include "backoffice/FullReductionRules.h"
#include "backoffice/KitchenPrintingSetup.h"
#include "backoffice/MemberPage.h"
#include "backoffice/PayMethods.h"
#include "backoffice/PrintStations.h"
#include "backoffice/ProductPage.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/TablesAndZones.h"
#include "backoffice/TillNames.h"
#include "backoffice/UserRights.h"
#include "catalogue/BatchStocktake.h"
#include "catalogue/DepartmentListEditor.h"
#include "catalogue/StockHub.h"
#include "catalogue/SetMealWindow.h"
#include "catalogue/CombinationPlans.h"
#include "catalogue/BatchProductEditor.h"
#include "catalogue/NoteListEditor.h"
#include "checkout/MemberLookup.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/System.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/XlsxWriter.h"
#include "sync/DataUp.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

namespace {
// Decodes a literal as UTF-8. The Chinese names and messages in this file go through it, since a
// Latin-1 conversion would turn each byte of a character into a character of its own.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Holds the rows, the member sheet and the helpers the table of actions works on. Its members are
// public because the callbacks reach the fixture through a BackOfficeRights pointer, from lambdas
// and free functions that have no access to its protected members.
class BackOfficeRights : public BackOfficeTest {
public:
    void SetUp() override {
        BackOfficeTest::SetUp();
        qputenv("QUILLA_PRINTERS", "前台");  // the printers the settings windows list
        dataUp.get();
        Session().StoreId = QStringLiteral("900001");
        Session().BusinessDate = QStringLiteral("20261213");
        // Two products with neighbouring ids, so that a change of order has two rows to work on.
        // Snapshot reads price, stock and id of both, and would show a swap of the ids even with
        // every other column unchanged.
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990001")}, {QStringLiteral("mc"), S("可乐")},
                                       {QStringLiteral("jg"), 10}, {QStringLiteral("kc"), 5}, {QStringLiteral("bm"), S("饮料")},
                                       {QStringLiteral("id"), QStringLiteral("000001")}});
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990002")}, {QStringLiteral("mc"), S("雪碧")},
                                       {QStringLiteral("jg"), 8}, {QStringLiteral("kc"), 3}, {QStringLiteral("bm"), S("饮料")},
                                       {QStringLiteral("id"), QStringLiteral("000002")}});
        Insert(QStringLiteral("hyk"), {{QStringLiteral("kh"), QStringLiteral("6001")}, {QStringLiteral("name"), S("张三")},
                                       {QStringLiteral("je"), 50}});
        // The bill carries the real current date, not the fixed business date set above. Snapshot
        // counts the rows of yy, so deleting this bill without the right would show.
        Insert(QStringLiteral("yy"), {{QStringLiteral("dh"), QStringLiteral("000000000001")},
                                      {QStringLiteral("rqs"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))}});
        // A second user with a password of its own. Snapshot takes a digest over the numbers and
        // passwords of kcuser, so a reset that went through without its right would change it.
        Insert(QStringLiteral("kcuser"), {{QStringLiteral("bh"), QStringLiteral("0400")}, {QStringLiteral("username"), S("乙")},
                                          {QStringLiteral("password"), QStringLiteral("own1")}});
        // a member sheet with a balance
        XlsxRows rows;
        QVector<XlsxCell> head, card;
        // Headings and values are matched by position, nineteen of each, and a value added in one
        // list needs its partner in the other. The seventh pair is the balance, 99999. It lets the
        // same sheet serve two cases, one for the right to add members and one for the right to
        // recharge them.
        const QStringList h = {S("卡号"), S("姓名"), S("性别"), S("阳历农历"), S("生日月"), S("生日日"), S("余额"),
                               S("积分"), S("到期日期"), S("开卡日期"), S("开卡分店"), S("开卡分店ID"), S("状态"),
                               S("电话1"), S("电话2"), S("积分方案"), S("会员等级"), S("密码"), S("开卡人")};
        const QStringList c = {QStringLiteral("6666"), S("李四"), S("女"), S("阳历"), QStringLiteral("3"), QStringLiteral("8"),
                               QStringLiteral("99999"), QStringLiteral("0"), QStringLiteral("20301231"), QStringLiteral("20260101"),
                               S("江南店"), QStringLiteral("0001"), S("正常"), QString(), QString(), QStringLiteral("1"),
                               QString(), QString(), QString()};
        for (const QString &t : h) head << XlsxCell::T(t);
        for (const QString &t : c) card << XlsxCell::T(t);
        rows << head << card;
        sheet = dir.filePath(QStringLiteral("members.xlsx"));
        WriteXlsx(sheet, {{QStringLiteral("Sheet1"), rows}});
    }
    void TearDown() override {
        // Waits for the uploader first, while the windows and what the base class takes down are
        // still there. The pointer is tested because SetUp may have stopped before it was filled.
        if (dataUp) dataUp->WaitIdle();
        // A window stays alive after the press that opened it, which is why some cases hide one to
        // have it shown again. These are freed by class name before the base class cleans up.
        for (const char *w : {"Tszzcp2", "TDataClear", "Tsjgl", "Tszjxc", "Tszzffs", "Tszpcn", "Tszthqu", "Tszth", "Tszmj",
                              "Tsztc", "Tsztcdp", "TksPds", "Tszcpbm", "Tszzfsm", "Tszcpw", "Tszdy2", "Tszqt", "Thyks"})
            FreeWindow(QLatin1String(w));
        // The environment belongs to the whole process, so the printer list set in SetUp would
        // otherwise reach the tests that run after this one.
        qunsetenv("QUILLA_PRINTERS");
        BackOfficeTest::TearDown();
    }
    TBackOfficeShell *Console() { return qobject_cast<TBackOfficeShell *>(EnsureWindow(QStringLiteral("Tszzx"))); }
    template <class P>
    P *PageOf(const char *sheet) {
        // The parameter `sheet` is the name of the console page and hides the member of the same
        // name, which holds the path of the workbook. The cast gives null when the page is of
        // another class than P.
        auto *p = qobject_cast<P *>(Console()->Page(QString::fromLatin1(sheet)));
        // Runs at every fetch and not just the first, so the press with the right goes through the
        // same steps as the press without it.
        if (p) p->ShellShown();
        return p;
    }
    // What any of the actions could change.
    QString Snapshot() {
        // Folds the tables into one string, so a single comparison covers them all. The order by
        // inside each string_agg keeps the text the same for the same rows. The coalesce calls
        // matter: joining a null with || gives null, and string_agg skips nulls, so a product
        // without a stock figure would drop out of the snapshot unnoticed. The row count of
        // DataUpload also catches a refused action that queued something.
        return Scalar(QStringLiteral(
            "select concat_ws('|',(select string_agg(bh||':'||coalesce(cast(jg as text),'')||':'||coalesce(cast(kc as text),'')"
            "||':'||coalesce(id,''),',' order by bh) from zcp),"
            "(select string_agg(kh||':'||coalesce(cast(je as text),''),',' order by kh) from hyk),"
            "(select count(*) from hykjl),(select count(*) from yy),(select count(*) from DataUpload),"
            "(select md5(string_agg(bh||coalesce(password,''),',' order by bh)) from kcuser))"));
    }
    // Read and Run pass on to the inherited Scalar and Exec, for the callbacks that only hold a
    // pointer to the fixture.
    QString Read(const QString &sql) { return Scalar(sql); }
    void Run(const QString &sql) { Exec(sql); }
    QTemporaryDir dir;
    QString sheet;
};

// One row of the table: a button paired with one right. A button that needs two rights has two
// rows, as the import of members does. Each press runs twice, first with the right revoked and
// then with it granted, so it must work from whatever state its own first run left behind.
struct Action {
    const char *button;     // the button as the user sees it
    const char *operation;  // the right it needs, by the name the action checks
    std::function<void(BackOfficeRights *)> press;
    // What the action writes beyond the snapshot, read before and after each
    // press: unchanged without the right, changed with it.
    std::function<QString(BackOfficeRights *)> written = nullptr;
    // Puts back what the action works on, before each press.
    std::function<void(BackOfficeRights *)> prepare = nullptr;
};

// A value the action writes, by a statement.
std::function<QString(BackOfficeRights *)> Reads(const char *sql) {
    // Captures the pointer and not the text, so `sql` has to outlive the table. String literals
    // do; a buffer built on the spot would not.
    return [sql](BackOfficeRights *t) { return t->Read(QString::fromUtf8(sql)); };
}
// A statement run before each press.
std::function<void(BackOfficeRights *)> Runs(const char *sql) {
    // The statement runs twice in a case, once before each press, so it has to be repeatable. The
    // inserts carry a `where not exists` for this: the refused press leaves the row in place, and
    // the second run then adds nothing.
    return [sql](BackOfficeRights *t) { t->Run(QString::fromUtf8(sql)); };
}
template <class W>
W *Shown(const char *name) {
    // Opens the window and shows it only if it is hidden, so one that is already visible keeps the
    // lists it has loaded. A case whose rows are written behind the window's back must hide it
    // first or reopen its data set.
    auto *w = qobject_cast<W *>(EnsureWindow(QLatin1String(name)));
    if (w && !w->isVisible()) w->show();
    return w;
}

}  // namespace

TEST_F(BackOfficeRights, EveryWritingActionChecksItsRightWhereItRuns) {
    // Replaces the ticked set instead of adding to it, so both presses of the update and of the
    // deletion work on product 990001 alone. The field is filled so that an update has a value to
    // write.
    auto batch = [](BackOfficeRights *) {
        auto *w = qobject_cast<Tszzcp2 *>(EnsureWindow(QStringLiteral("Tszzcp2")));
        w->Ticked = {QStringLiteral("990001")};
        w->fieldEdit[2]->setText(QStringLiteral("0.01"));
        return w;
    };
    // The rows run in this order on one database and one set of windows, and some lean on those
    // above them. A saved pay method, till, zone, tier or print station is what the later rows of
    // the same window move or delete, so a save has to stay ahead of them.
    const Action actions[] = {
        {"商品编辑 / 上移", "修改商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->MoveProduct(QStringLiteral("1")); }},
        {"商品编辑 / 新增", "增加商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->AddClick(); }},
        {"商品编辑 / 修改", "修改商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ModifyClick(); }},
        {"商品编辑 / 导出", "商品导出EXCEL", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ExportClick(); }},
        {"商品编辑 / 导入", "导入商品表格", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ImportClick(); }},
        {"批量修改 / 批量更新所选商品", "修改商品", [batch](BackOfficeRights *t) { batch(t)->updateClicked(); }},
        {"会员编辑 / 新增", "新增会员", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->AddClick(); }},
        {"会员编辑 / 修改", "修改会员", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->ModifyClick(); }},
        {"会员编辑 / 充值", "会员充值", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->RechargeClick(); }},
        {"会员编辑 / 积分兑换", "会员积分兑换", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->PointsClick(); }},
        {"备份恢复会员数据 / 导入数据", "新增会员",
         [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->ImportFile(t->sheet); }},
        {"备份恢复会员数据 / 导入数据（余额）", "会员充值",
         [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->ImportFile(t->sheet); }},
        {"备份恢复会员数据 / 导出数据", "修改会员", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->ExportClick(); }},
        {"数据备份及恢复 / 上传数据至服务器", "系统设置",
         [](BackOfficeRights *) { qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")))->Backup()->uploadClicked(); }},
        {"数据备份及恢复 / 下载服务器数据至本地", "系统设置",
         [](BackOfficeRights *) { qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")))->Backup()->downloadClicked(); }},
        {"数据删除 / 删除销售单", "删除销售单",
         [](BackOfficeRights *) { qobject_cast<TDataClear *>(EnsureWindow(QStringLiteral("TDataClear")))->deleteSalesClicked(); }},
        {"数据管理 / 清理营业数据", "删除营业记录",
         [](BackOfficeRights *) { qobject_cast<Tsjgl *>(EnsureWindow(QStringLiteral("Tsjgl")))->cleanClicked(); }},
        {"库存 / 库存清零", "库存清零",
         [](BackOfficeRights *) { qobject_cast<Tszjxc *>(EnsureWindow(QStringLiteral("Tszjxc")))->zeroStockClicked(); }},
        {"用户及操作权限 / 重置密码", "重置用户密码",
         [](BackOfficeRights *) { qobject_cast<Tszuser *>(EnsureWindow(QStringLiteral("Tszuser")))->resetPasswordClicked(); }},
        {"会员编辑 / 删除", "删除会员", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->DeleteClick(); }},
        {"批量修改 / 批量删除所选商品", "删除商品", [batch](BackOfficeRights *t) { batch(t)->deleteClicked(); }},
        {"商品编辑 / 删除", "删除商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->DeleteClick(); }},
        // the settings windows of both back offices
        {"支付方式设置 / 保存", "支付方式设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszzffs>("Tszzffs");
             // The refused press can leave its new record open in the editor. Cancel drops it, so
             // the Add that follows starts from a clean state in both presses.
             w->Editor()->Cancel();
             w->Editor()->Add();
             w->payMethodEdit->setText(S("代金券"));
             w->Editor()->Save();
         },
         Reads("select count(*) from zffs")},
        {"支付方式设置 / 排序上移", "支付方式设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszzffs>("Tszzffs");
             w->Editor()->Cancel();
             // Finds the pay method that the save case wrote. A move keeps the number of rows, so
             // the reading lists each name with its id: A=1,B=2 turning into B=1,A=2 shows, where
             // a count would stay at 2.
             w->Editor()->DataSet()->Locate(QStringLiteral("zffs"), S("代金券"));
             w->MovePayMethod(true);
         },
         Reads("select string_agg(zffs||'='||id, ',' order by id) from zffs")},
        {"支付方式设置 / 删除", "支付方式设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszzffs>("Tszzffs");
             w->Editor()->Cancel();
             // Comes after the move, which needs this row. The refused press must leave it there,
             // since the press with the right looks it up once more.
             w->Editor()->DataSet()->Locate(QStringLiteral("zffs"), S("代金券"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from zffs")},
        {"收银电脑设置 / 保存", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszpcn>("Tszpcn");
             w->Editor()->Cancel();
             w->Editor()->Add();
             // The deletion below finds the till by this name, so the two have to be changed
             // together.
             w->tillNameEdit->setText(QStringLiteral("POS9"));
             w->Editor()->Save();
         },
         Reads("select count(*) from pcname")},
        {"收银电脑设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszpcn>("Tszpcn");
             w->Editor()->Cancel();
             w->Editor()->DataSet()->Locate(QStringLiteral("pcname"), QStringLiteral("POS9"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from pcname")},
        {"台号分区设置 / 保存", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszthqu>("Tszthqu");
             w->Editor()->Cancel();
             w->Editor()->Add();
             w->zoneEdit->setText(S("大厅"));
             w->Editor()->Save();
         },
         Reads("select count(*) from thqu")},
        {"台号分区设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszthqu>("Tszthqu");
             w->Editor()->Cancel();
             w->Editor()->DataSet()->Locate(QStringLiteral("qu"), S("大厅"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from thqu")},
        {"台号设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszth>("Tszth");
             w->Editor()->Cancel();
             // The row A9 is inserted by a statement of its own, past the window's data set.
             // Closing and opening the set reads the table again; otherwise Locate could miss the
             // row when the window was open already.
             w->Editor()->DataSet()->Close();
             w->Editor()->DataSet()->Open();
             w->Editor()->DataSet()->Locate(QStringLiteral("th"), QStringLiteral("A9"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from th"), Runs("insert into th (bh,th) select '901','A9' where not exists (select 1 from th where bh='901')")},
        {"满减优惠设置 / 保存", "满减优惠设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszmj>("Tszmj");
             w->Editor()->Cancel();
             w->Editor()->Add();
             // Threshold and reduction are both filled in before the save, which goes through the
             // window's own click handler and not straight through its editor.
             w->thresholdEdit->setText(QStringLiteral("777"));
             w->reductionEdit->setText(QStringLiteral("77"));
             w->saveClicked();
         },
         Reads("select count(*) from yxsz")},
        {"满减优惠设置 / 执行", "满减优惠设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszmj>("Tszmj");
             w->Editor()->Cancel();
             // The reading for this case pairs each id with its threshold, so it shows tiers that
             // changed places or numbers even when their count stays the same.
             w->tierGridCellClicked(0, 1);
         },
         Reads("select string_agg(id||':'||coalesce(cast(mj as text),''), ',' order by id) from yxsz")},
        {"满减优惠设置 / 删除", "满减优惠设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszmj>("Tszmj");
             w->Editor()->Cancel();
             // Takes whichever tier stands first, since the reading only counts rows and any one
             // of them will do.
             w->Editor()->DataSet()->First();
             w->Editor()->Delete();
         },
         Reads("select count(*) from yxsz")},
        {"套餐固定搭配 / 删除此套餐所有配套出品", "套餐固定搭配设置",
         [](BackOfficeRights *) { Shown<Tsztc>("Tsztc")->deleteAllComponentsClicked(); }, Reads("select count(*) from taocan"),
         [](BackOfficeRights *t) {
             // Empties the table before adding the one component, so both presses start from a
             // count of 1 and a deletion with the right has to bring it down.
             t->Run(QStringLiteral("delete from taocan"));
             t->Run(S("insert into taocan (zbh,zmc,cbh,cmc,xh,sl,dj) values ('000001','可乐','000002','雪碧','01',1,0)"));
             if (auto *w = qobject_cast<Tsztc *>(EnsureWindow(QStringLiteral("Tsztc")))) w->hide();  // shown again: lists reloaded
         }},
        {"套餐智能搭配 / 删除", "套餐智能搭配设置", [](BackOfficeRights *) { Shown<Tsztcdp>("Tsztcdp")->deletePlanClicked(); },
         Reads("select count(*) from taocandp2"),
         [](BackOfficeRights *t) {
             t->Run(S("insert into taocandp2 (fa,mca,mcb,tcje) select '01','可乐','雪碧',15 "
                      "where not exists (select 1 from taocandp2 where fa='01')"));
             // Hidden here so that Shown shows it again at the next press and the plan inserted
             // just above is in its list.
             if (auto *w = qobject_cast<Tsztcdp *>(EnsureWindow(QStringLiteral("Tsztcdp")))) w->hide();
         }},
        {"商品批量盘点 / 批量确认盘点", "商品盘点",
         [](BackOfficeRights *) {
             auto *w = Shown<TksPds>("TksPds");
             // Fills in a stocktake entry by code, keyed by the product's name. The count of 7 has
             // to differ from the stock of 5 set before each press: with equal figures a confirmed
             // count would leave the reading as it was, and the check with the right would fail.
             TksPds::Entry e;
             e.ticked = true;
             e.count = QStringLiteral("7");
             w->Counts[S("芬达")] = e;
             w->confirmAllClicked();
         },
         Reads("select cast(kc as text) from zcp where bh='990009'"),
         [](BackOfficeRights *t) {
             t->Run(S("insert into zcp (bh,mc,jg,kc,bm,id) select '990009','芬达',6,5,'饮料','000009' "
                      "where not exists (select 1 from zcp where bh='990009')"));
             // The insert above does nothing once the product exists, so the stock is put back to
             // 5 by a statement of its own.
             t->Run(QStringLiteral("update zcp set kc=5 where bh='990009'"));
         }},
        {"商品分类 / 删除", "系统设置",
         [](BackOfficeRights *t) {
             auto *p = t->PageOf<CategoryPage>("TSspfl");
             // Works on a row made for this case, so no product of the fixture hangs on the
             // category that is deleted.
             p->DataSet()->Locate(QStringLiteral("bm"), S("临时"));
             p->DeleteClick();
         },
         Reads("select count(*) from bm"), Runs("insert into bm (bh,bm) select '50','临时' where not exists (select 1 from bm where bh='50')")},
        {"做法备注 / 删除", "系统设置",
         [](BackOfficeRights *t) {
             auto *p = t->PageOf<NotePage>("TSbzsz");
             p->DataSet()->Locate(QStringLiteral("zfmc"), S("少冰"));
             p->DeleteClick();
         },
         Reads("select count(*) from zfsm"),
         Runs("insert into zfsm (id,bh,zfmc,js) select '901','901','少冰',0 where not exists (select 1 from zfsm where bh='901')")},
        {"出品部门设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszcpbm>("Tszcpbm");
             w->Editor()->Cancel();
             // This window deletes from the same table as the category page above. It has a row of
             // its own, number 51 against 50, so neither case depends on the outcome of the other.
             w->Editor()->DataSet()->Locate(QStringLiteral("bm"), S("旧类"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from bm"), Runs("insert into bm (bh,bm) select '51','旧类' where not exists (select 1 from bm where bh='51')")},
        {"点菜说明设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszzfsm>("Tszzfsm");
             w->Editor()->Cancel();
             w->Editor()->DataSet()->Locate(QStringLiteral("zfmc"), S("去辣"));
             w->Editor()->Delete();
         },
         Reads("select count(*) from zfsm"),
         Runs("insert into zfsm (id,bh,zfmc,js) select '902','902','去辣',0 where not exists (select 1 from zfsm where bh='902')")},
        {"打印位设置 / 保存", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszcpw>("Tszcpw");
             // Same purpose as the editor's Cancel in the cases above: an addition left open by
             // the refused press is dropped before a new one begins.
             w->cancelClicked();
             w->addClicked();
             w->stationEdit->setText(S("厨房9"));
             w->saveClicked();
         },
         Reads("select count(*) from cpw")},
        {"打印位设置 / 删除", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszcpw>("Tszcpw");
             w->cancelClicked();
             w->Stations->Locate(QStringLiteral("cpw"), S("厨房9"));
             w->deleteClicked();
         },
         Reads("select count(*) from cpw")},
        {"后台打印简易设置 / 保存", "系统设置",
         [](BackOfficeRights *) {
             auto *w = Shown<Tszdy2>("Tszdy2");
             // The prepare step sets the stored mode to 'x' before each press. A save therefore
             // has to change the reading, whatever mode was stored before the case began.
             w->noKitchenPrintRadio->click();
             w->saveClicked();
         },
         Reads("select coalesce(htdyms,'') from setall where id='1'"), Runs("update setall set htdyms='x' where id='1'")},
        {"收银桌面周边设备设置 / 保存", "系统设置", [](BackOfficeRights *) { Shown<Tszqt>("Tszqt")->saveClicked(); },
         [](BackOfficeRights *) { return TIniFile(sys::ProgramFile(QStringLiteral("set.ini"))).ReadString("szqt", "xpjfs"); },
         [](BackOfficeRights *) { TIniFile(sys::ProgramFile(QStringLiteral("set.ini"))).WriteString("szqt", "xpjfs", "x9"); }},
        // the till's member lookup and the settlement centre's holder
        {"查找会员 / 确定", "销售",
         [](BackOfficeRights *) {
             // The outcome is no table row but the card number held in the session, so the reading
             // is taken from there: empty before the press, and filled only when the member is
             // accepted.
             auto *w = qobject_cast<Thyks *>(EnsureWindow(QStringLiteral("Thyks")));
             w->cardEdit->setText(QStringLiteral("6001"));
             w->okClicked();
         },
         [](BackOfficeRights *) { return Session().MemberCardNo; },
         [](BackOfficeRights *t) {
             // Without this a card number left by an earlier press would be there already, and
             // accepting the same card again would look like nothing written.
             Session().MemberCardNo.clear();
             t->Run(QStringLiteral("update hyk set drqs='20991231' where kh='6001'"));
         }},
        {"查找会员 / 取消会员", "销售",
         [](BackOfficeRights *) { qobject_cast<Thyks *>(EnsureWindow(QStringLiteral("Thyks")))->detachClicked(); },
         [](BackOfficeRights *) { return Session().MemberCardNo; },
         [](BackOfficeRights *) { Session().MemberCardNo = QStringLiteral("6001"); }},
        {"结算中心 / 打印日结报表", "日结算",
         [](BackOfficeRights *) {
             auto *w = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
             w->previewOnlyCheck->setChecked(true);  // the preview only
             w->dailyDate->setDateTime(qclock::Now());
             w->printDailyClicked();
         },
         Reads("select count(*) from rjs"),
         [](BackOfficeRights *t) {
             // Starts both presses from an empty table, so a settlement written with the right
             // shows as a count above zero.
             t->Run(QStringLiteral("delete from rjs"));
             // a bill of the business date the settlement is built for
             t->Run(QStringLiteral("insert into yy (dh,rqs,zdje,ssje) select '000000000002','20261212',10,10 "
                                   "where not exists (select 1 from yy where dh='000000000002')"));
         }},
    };
    // Trimmed here and in the update below, so that padding blanks on either side cannot keep the
    // user's row from matching.
    const QString userNo = Session().UserNo.trimmed();
    for (const Action &a : actions) {
        SCOPED_TRACE(a.button);
        const QString operation = QString::fromUtf8(a.operation);
        // An operation name the rights table does not know ends the whole test at this point,
        // because the column of the right is needed further down.
        const RightDef *right = FindRight(operation);
        ASSERT_NE(right, nullptr);
        // The refusal is built from the operation's name, so the checks look for the message about
        // this very right and not for just any refusal.
        const QString refusal = rightsmsg::Refused(operation);
        Exec(QStringLiteral("delete from hyk where kh='6666'"));  // the imported card of a case before
        // Gives an empty text for a row without a reading, so the comparison after the refused
        // press holds by itself and only Snapshot speaks for that row.
        const auto written = [&] { return a.written ? a.written(this) : QString(); };
        // without the right: refused where it runs, nothing written
        Revoke(operation);
        if (a.prepare) a.prepare(this);
        // Both readings come after the prepare step, so the rows it adds, such as product 990009,
        // count as the state before the press and not as a change.
        const QString before = Snapshot(), writtenBefore = written();
        {
            ModalScript script;
            script.SetDefault(IDYES);  // every question answered yes: only the right may stop it
            a.press(this);
            // Looks for the refusal among all the texts shown, since other questions may come up
            // on the way. A failure prints the whole list.
            EXPECT_TRUE(script.Texts().contains(refusal)) << qPrintable(script.Texts().join(QStringLiteral(" | ")));
        }
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(written(), writtenBefore);
        // with the right: no refusal, and what the action writes is written
        Exec(QStringLiteral("update kcuser set %1=1 where trim(bh)=:u").arg(right->column), {{QStringLiteral("u"), userNo}});
        if (a.prepare) a.prepare(this);
        // Read again instead of reusing the first value, because the prepare step may itself have
        // changed what is read.
        const QString writtenBeforeAllowed = written();
        {
            // A script of its own, so the refusal collected during the first press is not among
            // the texts looked at here.
            ModalScript script;
            // A row without a reading gets no standing yes for this press: it only has to get past
            // the check of its right, and its effect is not looked at.
            if (a.written) script.SetDefault(IDYES);
            a.press(this);
            EXPECT_FALSE(script.Texts().contains(refusal)) << qPrintable(script.Texts().join(QStringLiteral(" | ")));
        }
        if (a.written) {
            // Guards against a case that passes for the wrong reason: a press that never reaches
            // its write would also leave everything unchanged in the refused half.
            EXPECT_NE(written(), writtenBeforeAllowed) << "nothing written with the right";
        }
    }
}
