/*
 * Maps the operation names used by the program to the right columns of kcuser and answers whether
 * a user holds a right. One table drives it all: FindRight searches it by name, RightByBox by
 * check box number, and CheckUserRight uses the row found to pick the column to read.
 * CheckUserRight also tells the user why an operation is refused, so its callers need only act on
 * the answer.
 */
#include "access/Rights.h"

#include "access/SuperUser.h"
#include "data/DataModules.h"
#include "ui/TouchBoxes.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"

namespace {

// These strings are set up during static initialisation and copied into the table by BuildTable.
// The first call of RightsTable() therefore belongs after start-up; one made from another file's
// static initialiser could find them still empty.
const QString kCash = QStringLiteral("收银操作权限");
const QString kShift = QStringLiteral("交班日结权限");
const QString kData = QStringLiteral("数据管理权限");
const QString kAnalysis = QStringLiteral("营业分析权限");
const QString kStock = QStringLiteral("进销存管理权限");
const QString kProducts = QStringLiteral("商品管理权限");
const QString kMembers = QStringLiteral("会员相关权限");
const QString kSettings = QStringLiteral("营业及系统设置权限");
const QString kUsers = QStringLiteral("系统用户管理权限");
const QString kMarketing = QStringLiteral("营销设置权限");

// Both searches take the first row that fits, so a name or box number used twice would hide the
// later row. Box numbers do not follow the row order: the second row has box 46. A new right needs
// a column in kcuser, a free box number and names that no other row holds.
QVector<RightDef> BuildTable() {
    // The prohibition flag defaults to false; only the two rows that hide purchase prices and
    // sales reports pass true.
    auto R = [](const char *column, const char *caption, const QString &group, int box, QStringList names,
                bool prohibition = false) {
        // Column names are plain ASCII, while captions arrive as UTF-8 bytes and would be garbled
        // if read as Latin-1.
        return RightDef{QString::fromLatin1(column), QString::fromUtf8(caption), group, box, prohibition, names};
    };
    using L = QStringList;
    return {
        R("ssyjz", "收银结账", kCash, 1, L{"商品销售", "销售", "结账", "埋单", "买单"}),
        R("std", "退单", kCash, 46, L{"退单", "退餐", "退菜"}),
        R("sxgzk", "修改折扣", kCash, 2, L{"修改折扣", "折扣", "改折扣", "打折"}),
        R("sxgdj", "修改单价", kCash, 3, L{"修改单价", "改单价", "改价格"}),
        R("szdcx", "账单查询", kCash, 4, L{"账单查询", "补打单", "补打单据", "补打账单", "查账单"}),
        R("sfjz", "反结账", kCash, 5, L{"反结账", "返回结账单", "反结账单"}),
        R("sgdsc", "挂单删除", kCash, 6, L{"挂单删除"}),
        R("sdjsc", "删除销售单", kCash, 7, L{"删除销售单", "删除账单", "删除销售单据"}),
        R("srckzzf", "日常收支支出", kCash, 8, L{"日常开支支付", "日常收支支付", "日常支付"}),
        R("sgq", "沽清", kCash, 9, L{"沽清", "停售", "取消沽清"}),
        R("szcfyj", "中餐返回预结单", kCash, 47, L{"返回预结单", "中餐返回预结单", "反预结"}),
        R("jsjb", "交班清机", kShift, 10, L{"交班", "清机", "交班清机"}),
        R("jsrj", "销售日结", kShift, 12, L{"日结算", "日结", "每日结算"}),
        R("jsxspx", "查看销售排行", kShift, 11, L{"销售排行", "查看销售排行", "查销售排行"}),
        R("jssc", "删除营业单信息", kData, 13, L{"删除营业记录", "删除销售记录", "删除营业信息", "删除销售信息", "删除结算记录"}),
        R("byyfx", "打开营业分析", kAnalysis, 14, L{"营业分析", "打开营业分析", "查营业分析"}),
        R("bjzjhj", "禁止查看进货价", kStock, 15, L{"禁止查看进货价", "隐藏进货价", "禁看进货价"}, true),
        R("bjzxsbb", "禁止查看销售报表", kStock, 16, L{"禁止查看销售报表", "禁看销售报表", "禁止查看销售数据"}, true),
        R("pxz", "商品新增", kProducts, 17, L{"商品新增", "增加商品", "添加商品"}),
        R("pxg", "商品修改", kProducts, 19, L{"商品修改", "修改商品", "修改出品"}),
        R("psc", "商品删除", kProducts, 18, L{"商品删除", "删除商品", "删除出品"}),
        R("pdce", "商品导出EXCEL", kProducts, 35, L{"商品导出EXCEL", "商品导出", "导出商品"}),
        R("pdre", "商品从EXCEL导入", kProducts, 36, L{"商品导入EXCEL", "导入商品EXCEL", "导入商品表格"}),
        R("krk", "商品进货", kStock, 20, L{"进货", "入库", "商品进货"}),
        R("kpd", "库存盘点", kStock, 22, L{"盘点", "商品盘点"}),
        R("kcl", "商品报损", kStock, 21, L{"处理", "报损", "商品处理", "商品报损"}),
        R("kth", "商品退货", kStock, 23, L{"退货", "商品退货"}),
        R("kkcql", "库存清零", kStock, 24, L{"库存清零", "清零", "一键清零"}),
        R("kdre", "入库从EXCEL导入", kStock, 37,
          L{"进货导入EXCEL", "导入进货EXCEL", "导入进货表格", "入库导入EXCEL", "导入入库EXCEL", "导入入库表格"}),
        R("hxz", "新增会员", kMembers, 25, L{"会员新增", "新增会员", "添加会员"}),
        R("hxg", "修改会员", kMembers, 27, L{"会员修改", "修改会员", "改会员"}),
        R("hsc", "删除会员", kMembers, 26, L{"会员删除", "删除会员", "删会员"}),
        R("hgs", "会员卡挂失", kMembers, 28, L{"会员卡挂失", "会员挂失", "挂失会员"}),
        R("hcz", "会员卡充值", kMembers, 29, L{"会员充值", "会员卡充值", "储值卡充值", "充值会员卡", "充值储值卡"}),
        R("hzs", "充值赠送", kMembers, 30, L{"会员充值赠送", "会员卡充值赠送", "储值卡充值赠送"}),
        R("hszzs", "设置会员充值赠送", kMembers, 40, L{"设置会员充值赠送", "设置会员卡充值赠送", "设置储值卡充值赠送"}),
        R("hjfdh", "会员积分兑换", kMembers, 31, L{"积分兑换", "会员积分兑换", "会员卡积分兑换"}),
        R("hhydj", "设置会员卡等级", kMembers, 34, L{"设置会员等级", "设置会员卡等级", "会员等级"}),
        R("xdmsz", "营业设置", kSettings, 33, L{"店面设置", "营业设置", "店面信息设置", "店设置"}),
        R("xxtsz", "系统设置", kSettings, 32, L{"系统设置", "系统信息设置", "软件系统设置"}),
        R("xyhsz", "系统用户设置", kUsers, 38, L{"用户设置", "员工设置", "用户权限设置"}),
        R("czyhmm", "重置用户密码", kUsers, 42, L{"重置用户密码", "重置密码"}),
        R("xzfsz", "支付方式设置", kSettings, 39, L{"支付方式设置", "支付名称设置"}),
        R("zkfa", "折扣方案设置", kSettings, 41, L{"折扣方案设置", "折扣方案"}),
        R("yxmj", "满减优惠设置", kMarketing, 43, L{"满减优惠设置"}),
        R("yxgdtc", "套餐固定搭配设置", kMarketing, 45, L{"套餐固定搭配设置"}),
        R("yxdptc", "套餐智能搭配设置", kMarketing, 44, L{"套餐智能搭配设置"}),
    };
}

}  // namespace

const QVector<RightDef> &RightsTable() {
    // Built once, at the first call, and kept until the program ends. The pointers that FindRight
    // and RightByBox return point into this table, so callers may keep them but never delete them.
    static const QVector<RightDef> table = BuildTable();
    return table;
}

// "退餐" finds the row of column std, as do "退单" and "退菜"; the same word with a space in front finds
// nothing. Callers must be ready for nullptr.
const RightDef *FindRight(const QString &operation) {
    for (const RightDef &r : RightsTable())
        if (r.names.contains(operation, Qt::CaseSensitive)) return &r;
    return nullptr;
}

// Searches by the box field, not by position: 46 gives the row of column std, and 0 gives nullptr
// because no row uses it.
const RightDef *RightByBox(int box) {
    for (const RightDef &r : RightsTable())
        if (r.box == box) return &r;
    return nullptr;
}

namespace rightsmsg {
QString NoSuchUser() { return QStringLiteral("该员工编号不存在！"); }
QString Unknown(const QString &operation) { return QStringLiteral("无法识别") + operation + QStringLiteral("是什么操作！"); }
QString Refused(const QString &operation) { return QStringLiteral("抱歉！您没有") + operation + QStringLiteral("操作的权限。"); }
QString RefusedTitle() { return QStringLiteral("没有操作权限"); }
QString RefusedButton() { return QStringLiteral("好的"); }
}  // namespace rightsmsg

bool CheckUserRight(const QString &userNo, const QString &operation) {
    // Asked before the query, so a reserved number needs no row in kcuser. It also returns before
    // the name is looked up, so even an unknown operation passes. For the two prohibitions this
    // true means that the thing is hidden.
    if (superuser::IsReservedNumber(userNo)) return true;

    TADOQuery q(dm->conn);
    // All columns are fetched because the one to test is known only once the operation name has
    // been looked up.
    q.SetSQL(QStringLiteral("select * from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), userNo.trimmed());
    q.Open();
    // A missing user is reported before the name is examined, so a call with both wrong shows only
    // this message.
    if (q.IsEmpty()) {
        MessageBox(nullptr, rightsmsg::NoSuchUser(), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const RightDef *right = FindRight(operation);
    if (!right) {
        MessageBox(nullptr, rightsmsg::Unknown(operation), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The column's value is returned as it stands; the prohibition flag is not consulted here, so
    // the caller has to know which way round its operation reads.
    const bool answer = q.FieldByName(right->column).AsBoolean();
    // For a prohibition, false means nothing is hidden, which is no refusal to report. The test
    // compares the name passed in, not the row found: "隐藏进货价" reads the same column as "禁止查看进货价"
    // but does show the message on false.
    if (!answer && operation != kHidePurchasePrice && operation != kHideSalesReports)
        ShowMsgBox(rightsmsg::Refused(operation), rightsmsg::RefusedTitle(), rightsmsg::RefusedButton(), 0);
    return answer;
}
