// Every writing action of the back offices as a user without its right and
// as one with it: refused, the action says so and nothing changes; allowed,
// no refusal stands in its way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>

#include "BackOfficeFixture.h"
#include "access/Rights.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/MemberPage.h"
#include "backoffice/ProductPage.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/Udataclear.h"
#include "backoffice/Uszuser.h"
#include "backoffice/Uszzx.h"
#include "catalogue/Uszjxc.h"
#include "catalogue/Uszzcp2.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "support/XlsxWriter.h"
#include "sync/DataUp.h"
#include "ui/WindowRegistry.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

class BackOfficeRights : public BackOfficeTest {
public:
    void SetUp() override {
        BackOfficeTest::SetUp();
        if (!dataUp) dataUp = new TDataUp;
        Session().StoreId = QStringLiteral("900001");
        Session().BusinessDate = QStringLiteral("20261213");
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990001")}, {QStringLiteral("mc"), S("可乐")},
                                       {QStringLiteral("jg"), 10}, {QStringLiteral("kc"), 5}, {QStringLiteral("bm"), S("饮料")},
                                       {QStringLiteral("id"), QStringLiteral("000001")}});
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990002")}, {QStringLiteral("mc"), S("雪碧")},
                                       {QStringLiteral("jg"), 8}, {QStringLiteral("kc"), 3}, {QStringLiteral("bm"), S("饮料")},
                                       {QStringLiteral("id"), QStringLiteral("000002")}});
        Insert(QStringLiteral("hyk"), {{QStringLiteral("kh"), QStringLiteral("6001")}, {QStringLiteral("name"), S("张三")},
                                       {QStringLiteral("je"), 50}});
        Insert(QStringLiteral("yy"), {{QStringLiteral("dh"), QStringLiteral("000000000001")},
                                      {QStringLiteral("rqs"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))}});
        Insert(QStringLiteral("kcuser"), {{QStringLiteral("bh"), QStringLiteral("0400")}, {QStringLiteral("username"), S("乙")},
                                          {QStringLiteral("password"), QStringLiteral("own1")}});
        // a member sheet with a balance
        XlsxRows rows;
        QVector<XlsxCell> head, card;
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
        if (dataUp) dataUp->WaitIdle();
        for (const char *w : {"Tszzcp2", "TDataClear", "Tsjgl", "Tszjxc"}) FreeWindow(QLatin1String(w));
        BackOfficeTest::TearDown();
    }
    TBackOfficeShell *Console() { return qobject_cast<TBackOfficeShell *>(EnsureWindow(QStringLiteral("Tszzx"))); }
    template <class P>
    P *PageOf(const char *sheet) {
        auto *p = qobject_cast<P *>(Console()->Page(QString::fromLatin1(sheet)));
        if (p) p->ShellShown();
        return p;
    }
    // What any of the actions could change.
    QString Snapshot() {
        return Scalar(QStringLiteral(
            "select concat_ws('|',(select string_agg(bh||':'||coalesce(cast(jg as text),'')||':'||coalesce(cast(kc as text),'')"
            "||':'||coalesce(id,''),',' order by bh) from zcp),"
            "(select string_agg(kh||':'||coalesce(cast(je as text),''),',' order by kh) from hyk),"
            "(select count(*) from hykjl),(select count(*) from yy),(select count(*) from DataUpload),"
            "(select md5(string_agg(bh||coalesce(password,''),',' order by bh)) from kcuser))"));
    }
    QTemporaryDir dir;
    QString sheet;
};

struct Action {
    const char *button;     // the button as the user sees it
    const char *operation;  // the right it needs, by the name the action checks
    std::function<void(BackOfficeRights *)> press;
};

}  // namespace

TEST_F(BackOfficeRights, EveryWritingActionChecksItsRightWhereItRuns) {
    auto batch = [](BackOfficeRights *) {
        auto *w = qobject_cast<Tszzcp2 *>(EnsureWindow(QStringLiteral("Tszzcp2")));
        w->Ticked = {QStringLiteral("990001")};
        w->RzEdit[2]->setText(QStringLiteral("0.01"));
        return w;
    };
    const Action actions[] = {
        {"商品编辑 / 上移", "修改商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->MoveProduct(QStringLiteral("1")); }},
        {"商品编辑 / 新增", "增加商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->AddClick(); }},
        {"商品编辑 / 修改", "修改商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ModifyClick(); }},
        {"商品编辑 / 导出", "商品导出EXCEL", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ExportClick(); }},
        {"商品编辑 / 导入", "导入商品表格", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->ImportClick(); }},
        {"批量修改 / 批量更新所选商品", "修改商品", [batch](BackOfficeRights *t) { batch(t)->FlatButton18Click(); }},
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
         [](BackOfficeRights *) { qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")))->Backup()->BitBtn48Click(); }},
        {"数据备份及恢复 / 下载服务器数据至本地", "系统设置",
         [](BackOfficeRights *) { qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")))->Backup()->BitBtn49Click(); }},
        {"数据删除 / 删除销售单", "删除销售单",
         [](BackOfficeRights *) { qobject_cast<TDataClear *>(EnsureWindow(QStringLiteral("TDataClear")))->BitBtn1Click(); }},
        {"数据管理 / 清理营业数据", "删除营业记录",
         [](BackOfficeRights *) { qobject_cast<Tsjgl *>(EnsureWindow(QStringLiteral("Tsjgl")))->FlatButton3Click(); }},
        {"库存 / 库存清零", "库存清零",
         [](BackOfficeRights *) { qobject_cast<Tszjxc *>(EnsureWindow(QStringLiteral("Tszjxc")))->FlatButton8Click(); }},
        {"用户及操作权限 / 重置密码", "重置用户密码",
         [](BackOfficeRights *) { qobject_cast<Tszuser *>(EnsureWindow(QStringLiteral("Tszuser")))->FlatButton6Click(); }},
        {"会员编辑 / 删除", "删除会员", [](BackOfficeRights *t) { t->PageOf<MemberPage>("TShybj")->DeleteClick(); }},
        {"批量修改 / 批量删除所选商品", "删除商品", [batch](BackOfficeRights *t) { batch(t)->FlatButton3Click(); }},
        {"商品编辑 / 删除", "删除商品", [](BackOfficeRights *t) { t->PageOf<ProductPage>("TSspbj")->DeleteClick(); }},
    };
    const QString userNo = Session().UserNo.trimmed();
    for (const Action &a : actions) {
        SCOPED_TRACE(a.button);
        const QString operation = QString::fromUtf8(a.operation);
        const RightDef *right = FindRight(operation);
        ASSERT_NE(right, nullptr);
        const QString refusal = rightsmsg::Refused(operation);
        Exec(QStringLiteral("delete from hyk where kh='6666'"));  // the imported card of a case before
        // without the right: refused where it runs, nothing written
        Revoke(operation);
        const QString before = Snapshot();
        {
            ModalScript script;
            script.SetDefault(IDYES);  // every question answered yes: only the right may stop it
            a.press(this);
            EXPECT_TRUE(script.Texts().contains(refusal)) << qPrintable(script.Texts().join(QStringLiteral(" | ")));
        }
        EXPECT_EQ(Snapshot(), before);
        // with the right: no refusal
        Exec(QStringLiteral("update kcuser set %1=1 where trim(bh)=:u").arg(right->column), {{QStringLiteral("u"), userNo}});
        {
            ModalScript script;
            a.press(this);
            EXPECT_FALSE(script.Texts().contains(refusal)) << qPrintable(script.Texts().join(QStringLiteral(" | ")));
        }
    }
}
