/*
 * Carries out the commands that change lines of the open order and repaints the order afterwards.
 * A command works on a CurrentLine that ReadLine took from table cp, and writes through statements
 * limited by Filter and filled by openorder::Bind. Portion changes go through UpdatePortions and
 * carry on to set-meal components through ScaleComponents. Removals first pass ReadLinesTaken and
 * MayTakeAway, and RecordTaken leaves an audit record where one is due. The boolean result tells
 * the caller whether to go on to RefreshOrderSummary, which picks between reopening and refreshing
 * the grid by the caption it is given.
 */
#include "order/OrderCommands.h"
#include "data/TillSession.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>

#include "platform/Application.h"
#include "data/DataModules.h"
#include "access/AuditTrail.h"
#include "access/Rights.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "order/OrderScreens.h"
#include "platform/Modal.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"

using openorder::LocalQuery;

namespace ordercmd {

namespace {
// The Chinese texts here are compared with stored column values and captions, so they are decoded
// explicitly as UTF-8 instead of relying on a default conversion.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The map is a function-local static, so it exists from the first call on. A unit may therefore
// connect its command during static initialisation, whatever the order in which the units are
// initialised.
QHash<int, ConnectedCommand> &Connected() {
    static QHash<int, ConnectedCommand> c;
    return c;
}

// The condition holds named parameters, so a statement built with it needs openorder::Bind before
// it is opened or executed.
QString Filter() { return QLatin1String(openorder::kFilter); }

// Open lines matching `where` (bound by `bind`) as a record sees them: their
// names and quantities, their amount, and whether any was sent to the kitchen.
struct LinesTaken {
    bool sent = false;
    QString detail;
    double amount = 0;
};
// Builds one record text from the matching lines, such as "Ax2;Bx1.5" for two lines. With no
// matching line the text stays empty, which DeleteWholeOrder uses as its sign of an empty order.
LinesTaken ReadLinesTaken(const QString &where, const std::function<void(LocalQuery &)> &bind) {
    LocalQuery q;
    // The brackets around the second condition matter: DeleteLine passes one with "or" in it,
    // which would otherwise escape the open-order filter and match lines of other orders.
    q.SetSQL(QStringLiteral("select mc,sl,jg,zcsc from cp where %1 and (%2) order by sx asc").arg(Filter(), where));
    openorder::Bind(q);
    if (bind) bind(q);
    q.Open();
    LinesTaken t;
    QStringList parts;
    for (q.First(); !q.Eof(); q.Next()) {
        // The flag sticks once set, so a single sent line marks the whole selection as sent.
        t.sent = t.sent || q["zcsc"].AsString().trimmed() == S("已送厨");
        t.amount += q["jg"].AsFloat();
        parts << q["mc"].AsString().trimmed() + QLatin1Char('x') + FloatToStr(q["sl"].AsFloat());
    }
    t.detail = parts.join(QLatin1Char(';'));
    return t;
}

// Sent dishes and whole orders leave only with the right "退单" and a record.
bool MayTakeAway(const LinesTaken &t, bool wholeOrder) {
    // A single line the kitchen has not received may go without asking for the right. Clearing the
    // whole order asks for it even when nothing was sent.
    if (!t.sent && !wholeOrder) return true;
    return CheckUserRight(Session().UserNo, S("退单"));
}

// Writes through dm->conn, the connection the deletions use. A caller that has opened a
// DbTransaction there gets the record and the deletion committed together.
void RecordTaken(const QString &what, const LinesTaken &t) {
    audit::Record(dm->conn, {what, t.detail, Session().CurrentTable, t.amount, QString(), QString()});
}
}  // namespace

// The order of the rows is the order of the search in GroupOf, where the first group holding the
// caption wins. A new spelling of a button has to be added here exactly as the button shows it.
const QVector<GroupCaptions> &CaptionTable() {
    static const QVector<GroupCaptions> t = {
        {kQuantity, {S("数量"), S("修改数量"), S("改数量")}},
        {kAddOne, {S("加"), S("加一")}},
        {kRemoveOne, {S("减/删除"), S("减"), S("减一")}},
        {kDeleteLine, {S("删除"), S("删"), S("单项删除")}},
        {kDeleteOrder, {S("全单删除"), S("全删")}},
        {kSize, {S("修改大中小"), S("大中小")}},
        {kSuspend, {S("挂/解单"), S("挂单"), S("解单"), S("挂起"), S("解挂"), S("解挂单"), S("挂解单"), S("送厨"),
                    S("中餐挂起")}},
        {kDiscount, {S("折扣"), S("打折"), S("修改折扣"), S("改折扣"), S("单品折扣"), S("全单折扣")}},
        {kPrice, {S("单价"), S("修改单价"), S("改单价"), S("修改价格"), S("修改金额"), S("改金额")}},
        {kSoldOut, {S("沽清"), S("沽清停售"), S("取消沽清"), S("停售"), S("取消停售")}},
        {kRefund, {S("退餐"), S("退货"), S("退菜"), S("退单")}},
        {kReverse, {S("反结账"), S("返回结账单"), S("返回账单"), S("反账单")}},
        {kTables, {S("房台"), S("餐台"), S("台号"), S("开台"), S("房台开台"), S("中餐开台"), S("开房台")}},
        {kNavigation, {S("设置"), S("功能"), S("综合设置"), S("商品管理"), S("其他"), S("其它")}},
        {kMember, {S("会员"), S("会员卡"), S("刷会员卡"), S("取消会员")}},
        {kNotes, {S("做法"), S("做法说明"), S("备注")}},
        {kSpec, {S("修改规格"), S("规格"), S("改规格")}},
        {kSaleMode, {S("堂食"), S("打包"), S("堂食/打包"), S("堂食打包"), S("销售方式")}},
        {kOrderSaleMode, {S("全单堂食"), S("全单打包"), S("全单堂食/全单打包"), S("全单堂食打包")}},
        {kRename, {S("转名"), S("多名称"), S("多名称转换")}},
        {kBillQuery, {S("账单查询"), S("重打账单"), S("补打账单"), S("补打单")}},
        {kExpenses, {S("日常收支")}},
        {kCheckout, {S("结账"), S("买单"), S("埋单")}},
    };
    return t;
}

int GroupOf(const QString &caption) {
    for (const GroupCaptions &g : CaptionTable())
        if (g.captions.contains(caption)) return g.group;
    return kNoCommand;
}

// Connecting a group a second time replaces its earlier command.
void ConnectCommand(int group, ConnectedCommand command) { Connected()[group] = std::move(command); }

bool RunConnectedCommand(int group, const QString &caption) {
    // A missing group yields an empty function, which counts as success so that the figures are
    // still refreshed. The command runs from a copy, so it stays valid even if the map changes
    // during the call.
    const ConnectedCommand c = Connected().value(group);
    return c ? c(caption) : true;
}

QString NoDiscountText() { return S("该商品被设置为不参与折扣。"); }
QString MemberPriceNoDiscountText() {
    return S("该商品使用了会员价，并且被设置为会员价不参与其他折扣，所以不能打折。");
}
QString NoPriceChangeText() { return S("该商品设置不参与任何折扣，不能修改单价。"); }

// Whatever is not "堂食" counts as packed. A product flagged "打包加收" on a line with an empty xsfs
// therefore pays the surcharge.
bool PaysPacking(const QString &packFlag, const QString &xsfs) {
    return packFlag.trimmed() == S("打包加收") && xsfs.trimmed() != S("堂食");
}

// Goes up one level through taocan. A line without a parent and a line number that is not found
// both give back sx, so the caller gets a usable number in either case.
QString ParentLineNo(const QString &sx) {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select taocan from cp where sx=:sx and %1").arg(Filter()));
    q.Param(QStringLiteral("sx"), sx);
    openorder::Bind(q);
    q.Open();
    if (!q.IsEmpty()) {
        const QString parent = q["taocan"].AsString().trimmed();
        if (!parent.isEmpty()) return parent;
    }
    return sx;
}

QString PackFlagOf(const QString &bh) {
    LocalQuery z;
    z.SetSQL(QStringLiteral("select dbjs from zcp where bh=:bh"));
    z.Param(QStringLiteral("bh"), bh.trimmed());
    z.Open();
    return z.IsEmpty() ? QString() : z["dbjs"].AsString().trimmed();
}

// When the line does not exist the record keeps its defaults and Found() is false. Commands work
// on this copy and do not read the quantity again, so it has to be read afresh after a change.
CurrentLine ReadLine(const QString &sx) {
    CurrentLine r;
    LocalQuery q;
    openorder::OpenLine(q,
                        QStringLiteral("sx,sj,bh,mc,dw,bm,cpw,sl,fs,dj,jg,jsdj,dbjs,zk,zke,sm,th,id,ggfs,gg,xsfs,hyj,"
                                       "taocan"),
                        sx);
    if (q.IsEmpty()) return r;
    r.sx = q["sx"].AsString();
    r.bh = q["bh"].AsString();
    r.mc = q["mc"].AsString();
    r.dw = q["dw"].AsString();
    r.sl = q["sl"].AsFloat();
    r.fs = q["fs"].AsInteger();
    r.dj = q["dj"].AsFloat();
    r.jsdj = q["jsdj"].AsFloat();
    r.ggfs = q["ggfs"].AsString();
    r.xsfs = q["xsfs"].AsString();
    r.hyj = q["hyj"].AsString();
    r.taocan = q["taocan"].AsString();
    // The line and the product both have a column dbjs with different meanings: on the line it is
    // the surcharge amount, in zcp it is the flag text. The flag has to come from the product.
    r.packFlag = PackFlagOf(r.bh);
    return r;
}

// Digits that FloatToStr does not print are dropped, which keeps binary remainders from piling up
// over repeated steps. Text that does not parse gives 0.
double ViaText(double v) { return StrToFloatDef(FloatToStr(v), 0); }

// Opens no transaction itself. ChangePortions holds one around the line and its components, so a
// set meal and its parts change together.
void UpdatePortions(const QString &sx, const QString *bh, double sl, double jg, double dbjs, int fs, double js) {
    LocalQuery u;
    QString sql = QStringLiteral("update cp set sl=:sl,jg=:jg,jg2=:jg2,dbjs=:dbjs,fs=:fs,js=:js where %1 and sx=:sx")
                      .arg(Filter());
    // With bh the update hits nothing if the line number now belongs to another product. The
    // parameter is set further down under the same test, because the statement has no :bh
    // otherwise.
    if (bh) sql += QStringLiteral(" and bh=:bh");
    u.SetSQL(sql);
    u.Param(QStringLiteral("sl"), sl);
    u.Param(QStringLiteral("jg"), jg);
    u.Param(QStringLiteral("jg2"), jg);
    u.Param(QStringLiteral("dbjs"), dbjs);
    u.Param(QStringLiteral("fs"), fs);
    u.Param(QStringLiteral("js"), js);
    u.Param(QStringLiteral("sx"), sx.trimmed());
    if (bh) u.Param(QStringLiteral("bh"), bh->trimmed());
    openorder::Bind(u);
    u.ExecSQL();
}

// Works from the quantities the components hold now, so a component count that was changed by hand
// keeps its proportion. For a line without components the loop finds no rows, which is why
// ChangePortions can call this for any line.
void ScaleComponents(const QString &parentSx, const QString &parentBh, double oldSets, double sets) {
    const double surcharge = Session().TakeawaySurcharge;
    LocalQuery c;
    c.SetSQL(QStringLiteral("select sx,sl,dj,ggfs,jsdj,xsfs,bh from cp where taocan=:taocan and %1 order by sx ASC")
                 .arg(Filter()));
    c.Param(QStringLiteral("taocan"), parentSx.trimmed());
    openorder::Bind(c);
    c.Open();
    for (c.First(); !c.Eof(); c.Next()) {
        const QString bh = c["bh"].AsString().trimmed();
        // the component's count per set meal: what it holds now for the
        // sets it stood at, or the set meal's recipe when that is nothing
        double perSet = 0;
        if (oldSets > 0) {
            // Example: 4 pieces at 2 sets make 2 per set, so 3 sets give 6 pieces, and at a dj of
            // 5 the amount becomes 30.
            perSet = c["sl"].AsFloat() / oldSets;
        } else {
            LocalQuery t;
            t.SetSQL(QStringLiteral("select sl from taocan where zbh=:zbh and cbh=:cbh"));
            t.Param(QStringLiteral("zbh"), parentBh.trimmed());
            t.Param(QStringLiteral("cbh"), bh);
            t.Open();
            // A component that the recipe does not list keeps 0 per set and is written with
            // quantity and amount 0.
            if (!t.IsEmpty()) perSet = t["sl"].AsFloat();
        }
        const double sl = ViaText(perSet * sets);
        const double jg = ViaText(sl * c["dj"].AsFloat());
        const bool pays = PaysPacking(PackFlagOf(bh), c["xsfs"].AsString());
        const double jsdj = c["jsdj"].AsFloat();
        int fs;
        double dbjs, js;
        // A weighed component counts as one portion whatever it weighs, so its surcharge and js
        // are charged once. For the others both grow with the portions.
        if (c["ggfs"].AsString().trimmed() == S("称重")) {
            fs = 1;
            dbjs = pays ? surcharge : 0;
            js = jsdj;
        } else {
            // Portions are whole numbers, so a quantity of 2.5 is charged as 3 portions while the
            // amount still uses 2.5.
            fs = qRound(sl);
            dbjs = pays ? fs * surcharge : 0;
            js = fs * jsdj;
        }
        UpdatePortions(c["sx"].AsString(), nullptr, sl, jg, dbjs, fs, js);
    }
}

namespace {

// One portion more (step +1) or less (-1) of the line and its components.
void ChangePortions(const CurrentLine &line, int step) {
    const double surcharge = Session().TakeawaySurcharge;
    // Starts from the quantity in the record, not from the table. Example: sl 2 with step +1 gives
    // 3, and at a dj of 12.5 the amount is 37.5.
    const double q = ViaText(line.sl + step);
    const double jg = ViaText(q * line.dj);
    const bool pays = PaysPacking(line.packFlag, line.xsfs);
    int fs;
    double dbjs, js;
    // One step changes the weight by 1, but the line remains one portion, so its surcharge and js
    // do not move.
    if (line.Weighed()) {
        fs = 1;
        dbjs = pays ? surcharge : 0;
        js = line.jsdj;
    } else {
        // The portion count moves from its own old value and is not derived from the quantity.
        fs = line.fs + step;
        const double p = ViaText(line.fs + step);
        dbjs = pays ? p * surcharge : 0;
        js = p * line.jsdj;
    }
    // Covers the line and its components. If the second write fails, the set meal must not stand
    // at a new quantity beside components for the old one.
    DbTransaction tx(dm->conn);
    UpdatePortions(line.sx, &line.bh, q, jg, dbjs, fs, js);
    ScaleComponents(line.sx, line.bh, line.sl, line.sl + step);
    tx.Commit();
}

// The card number in the session goes first, in either mode. After that it is only a matter of
// emptying the labels of the screen in use, and widgets that are not found are skipped.
void ClearMemberOfOrder() {
    Session().MemberCardNo.clear();
    if (screen::SupermarketMode()) {
        if (QWidget *cs = FindWindowInstance(QStringLiteral("Tcs"))) {
            for (const char *n : {"memberCard", "memberSummary"})
                if (auto *l = cs->findChild<QLabel *>(QLatin1String(n))) l->clear();
            if (QWidget *p = cs->findChild<QWidget *>(QStringLiteral("memberBar"))) p->hide();
        }
    } else {
        for (const char *n : {"memberCard", "memberSummary", "memberName", "memberAddress"}) screen::SetMainLabel(n, QString());
        screen::SetMainVisible("memberPanel", false);
    }
}

bool OrderHasLines() {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select sx from cp where %1 limit 1").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    return !q.IsEmpty();
}

}  // namespace

// Returns false when the line is missing or the stock does not cover one more portion; then
// nothing on the order has changed. Database errors are not caught here and reach the caller.
bool AddOnePortion(const CurrentLine &line) {
    if (!line.Found()) return false;
    {
        LocalQuery s;
        // The stock test applies only to products with both kms and jxc at 1. Any other product
        // gives no row here and is added without a limit.
        s.SetSQL(QStringLiteral("select kc,mc from zcp where bh=:bh and kms=:kms and jxc=:jxc"));
        s.Param(QStringLiteral("bh"), line.bh.trimmed());
        s.Param(QStringLiteral("kms"), 1);
        s.Param(QStringLiteral("jxc"), 1);
        s.Open();
        // A null or blank stock figure means no limit, which differs from a stock of 0, where the
        // next portion is refused.
        if (!s.IsEmpty() && !s["kc"].IsNull() && !s["kc"].AsString().trimmed().isEmpty()) {
            const double q = ViaText(line.sl + 1);
            // The new quantity is compared, not the old one: with a stock of 5, going from 4 to 5
            // passes and going from 5 to 6 asks.
            if (q > s["kc"].AsFloat()) {
                const QString text = line.mc + S("的库存只有") + s["kc"].AsString() + line.dw + S(";不够销售") +
                                     FloatToStr(q) + line.dw + S("；是否马上进货？");
                if (AskMsgBox(text, QString(), S("马上进货"), S("暂不销售"), 0)) {
                    const QString name = s["mc"].AsString().trimmed();
                    if (QWidget *w = EnsureWindow(QStringLiteral("Tkrk"))) {
                        if (auto *l = w->findChild<QLabel *>(QStringLiteral("presetName"))) l->setText(name);
                        background2->show();
                        if (auto *f = qobject_cast<TForm *>(w)) f->ShowModal();
                    }
                    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
                }
                // The portion is not added whichever button was pressed, even if the stock was
                // changed in the window just closed. The command has to be given again, and then
                // reads the new stock.
                return false;
            }
        }
    }
    ChangePortions(line, +1);
    return true;
}

// Has two ways out: the last portion becomes a line deletion, anything above it goes through
// ChangePortions. labelSx matters only for the deletion.
bool RemoveOnePortion(const CurrentLine &line, const QString &labelSx, QString *caption) {
    if (!line.Found()) return false;
    // The last portion (a whole one, or what is left of a weighed one) takes
    // the line off the order instead of leaving a zero or negative quantity.
    if (ViaText(line.sl - 1) <= 0) {
        *caption = S("删除");
        return DeleteLine(line, labelSx);
    }
    // a portion of a dish the kitchen has: the right, and a record of one portion
    const LinesTaken t = ReadLinesTaken(QStringLiteral("bh=:bh and sx=:sx"), [&](LocalQuery &q) {
        q.Param(QStringLiteral("bh"), line.bh.trimmed());
        q.Param(QStringLiteral("sx"), line.sx.trimmed());
    });
    if (!MayTakeAway(t, false)) return false;
    if (t.sent) {
        // The record is written before the portion is taken off. If it cannot be written the
        // command stops, so no sent portion leaves the order unrecorded.
        try {
            // The record holds the value of one portion, not of the line: an amount of 36 for 3
            // portions is recorded as 12.
            RecordTaken(audit::kSentLinesDeleted,
                        {true, line.mc.trimmed() + QStringLiteral("x1"), line.sl > 0 ? t.amount / line.sl : 0});
        } catch (const EDatabaseError &e) {
            qWarning("sent portion not taken off: its record was not written (%s)", e.what());
            return false;
        }
    }
    ChangePortions(line, -1);
    return true;
}

// labelSx is only tested for being blank; the rows are picked by the sx and bh of the record.
// False means nothing was tried, while a database error still returns true so that the caller
// refreshes.
bool DeleteLine(const CurrentLine &line, const QString &labelSx) {
    if (labelSx.trimmed().isEmpty()) return false;
    try {
        // The components are read along with the line, so one sent component is enough to require
        // the right and a record for the whole set meal.
        const LinesTaken taken = ReadLinesTaken(QStringLiteral("(bh=:bh and sx=:sx) or taocan=:sx"), [&](LocalQuery &q) {
            q.Param(QStringLiteral("bh"), line.bh.trimmed());
            q.Param(QStringLiteral("sx"), line.sx.trimmed());
        });
        if (!MayTakeAway(taken, false)) return false;
        DbTransaction tx(dm->conn);
        // Written inside the transaction, so a record that fails also stops the deletion, and a
        // deletion that fails leaves no record behind.
        if (taken.sent) RecordTaken(audit::kSentLinesDeleted, taken);
        const QString sx = line.sx.trimmed();
        // the components' own line numbers, whose notes go with them
        QStringList parts;
        {
            // These numbers have to be collected before the components are deleted below, since
            // afterwards nothing links their notes to this set meal.
            LocalQuery c;
            c.SetSQL(QStringLiteral("select sx from cp where taocan=:taocan and %1").arg(Filter()));
            c.Param(QStringLiteral("taocan"), sx);
            openorder::Bind(c);
            c.Open();
            for (c.First(); !c.Eof(); c.Next()) parts << c["sx"].AsString().trimmed();
        }
        LocalQuery d;
        d.SetSQL(QStringLiteral("delete from cp where %1 and bh=:bh and sx=:sx").arg(Filter()));
        d.Param(QStringLiteral("bh"), line.bh.trimmed());
        d.Param(QStringLiteral("sx"), sx);
        openorder::Bind(d);
        d.ExecSQL();
        d.SetSQL(QStringLiteral("delete from cp where %1 and taocan=:taocan").arg(Filter()));
        d.Param(QStringLiteral("taocan"), sx);
        openorder::Bind(d);
        d.ExecSQL();
        d.SetSQL(QStringLiteral("delete from cpzfsm where %1 and bh=:bh and sx=:sx").arg(Filter()));
        d.Param(QStringLiteral("bh"), line.bh.trimmed());
        d.Param(QStringLiteral("sx"), sx);
        openorder::Bind(d);
        d.ExecSQL();
        // Skipped for a line without components, because an empty list would leave "in ()" without
        // a value.
        if (!parts.isEmpty()) {
            d.SetSQL(QStringLiteral("delete from cpzfsm where %1 and sx in (:sx)").arg(Filter()));
            d.Param(QStringLiteral("sx"), parts);
            openorder::Bind(d);
            d.ExecSQL();
        }
        tx.Commit();
        // Checked after the commit, so the deleted line no longer counts. When it was the last
        // one, the table and the member are released with it.
        if (!OrderHasLines()) {
            Session().CurrentTable.clear();
            screen::SetMainLabel("tableNumber", QString());
            ClearMemberOfOrder();
        }
    } catch (const EDatabaseError &e) {
        // the line stays as it was; the figures are refreshed anyway
        qWarning("delete line failed (%s); the line stays as it was and the figures are refreshed", e.what());
    }
    return true;
}

// Runs in a fixed order: read the lines, check the right, print the kitchen slips, then delete.
// False is returned only before the printing; later failures are logged and still return true so
// that the screen is refreshed.
bool DeleteWholeOrder(const QString &labelSx) {
    if (labelSx.trimmed().isEmpty()) return false;
    LinesTaken taken;
    try {
        // The condition "true" takes in every open line. The result is kept until the deletion,
        // because the record needs names and amount that are gone by then.
        taken = ReadLinesTaken(QStringLiteral("true"), {});
    } catch (const EDatabaseError &e) {
        qWarning("whole order not deleted: its lines were not read (%s)", e.what());
        return false;
    }
    // An order without lines needs no right, and further down it gets no record either.
    if (!taken.detail.isEmpty() && !MayTakeAway(taken, true)) return false;
    try {
        // Slips are printed only in this service mode with an empty OrderFlow. In other cases the
        // order is cleared without telling the kitchen.
        if (Session().ServiceMode == S("中餐模式") && Session().OrderFlow.isEmpty()) {
            LocalQuery q;
            q.SetSQL(QStringLiteral("select zcsc,sx from cp where %1 order by sx ASC").arg(Filter()));
            openorder::Bind(q);
            q.Open();
            QStringList sent;
            for (q.First(); !q.Eof(); q.Next())
                if (q["zcsc"].AsString().trimmed() == S("已送厨")) sent << q["sx"].AsString().trimmed();
            if (!sent.isEmpty()) {
                EnsureWindow(QStringLiteral("Tprn"));
                if (QWidget *w = FindWindowInstance(QStringLiteral("Tprn"))) {
                    auto *p = static_cast<Tprn *>(w);
                    printing::PrintStatus printed;
                    QStringList failed;
                    // Each dish is printed by its own call, so one failure does not hold up the
                    // rest and the failed ones can be repeated singly. The calls pass line
                    // numbers, and the lines are still in cp at this point.
                    for (const QString &sx : sent) printed.Merge(p->PrintKitchenReturn(QStringLiteral("zctd"), {sx}, &failed));
                    // The kitchen must hear of the withdrawn dishes: the slips
                    // that did not print are offered again, marked as reprints,
                    // or the cashier tells the kitchen some other way.
                    while (!printed && !failed.isEmpty() &&
                           AskMsgBox(S("退餐单打印失败，请通知厨房！\r\n") + printed.error.trimmed(), app::Title(), S("重打"),
                                     S("关闭"), 0)) {
                        QStringList again;
                        printed = printing::PrintStatus();
                        for (const QString &sx : std::as_const(failed))
                            printed.Merge(p->PrintKitchenReturn(QStringLiteral("zctd"), {sx}, &again, true));
                        // The new failures are gathered in a second list because the old one is
                        // being walked through. The loop ends when all slips are out, when no
                        // failed line is left to repeat, or when the cashier closes the question.
                        failed = again;
                    }
                    // Covers a print error that named no line, where there is nothing to repeat.
                    // If the cashier closed the question above, the list is not empty and no
                    // second message appears.
                    if (!printed && failed.isEmpty())
                        MessageBox(nullptr, S("退餐单打印失败，请通知厨房！\r\n") + printed.error.trimmed(), app::Title(),
                                   MB_OK | MB_ICONWARNING);
                }
            }
        }
    } catch (const EDatabaseError &e) {
        qWarning("withdrawal: sent dishes not read (%s); no withdrawal ticket printed, the order is still cleared",
                 e.what());
    }
    try {
        // Record, lines and notes are committed together, so the order cannot vanish without its
        // record or leave notes without lines.
        DbTransaction tx(dm->conn);
        if (!taken.detail.isEmpty()) RecordTaken(audit::kOrderDeleted, taken);
        LocalQuery d;
        d.SetSQL(QStringLiteral("delete from cp where %1").arg(Filter()));
        openorder::Bind(d);
        d.ExecSQL();
        d.SetSQL(QStringLiteral("delete from cpzfsm where %1").arg(Filter()));
        openorder::Bind(d);
        d.ExecSQL();
        tx.Commit();
        // Comes after the commit, so an order that could not be cleared keeps its member.
        ClearMemberOfOrder();
    } catch (const EDatabaseError &e) {
        qWarning("withdrawal: open order not cleared (%s); its lines stay on the screen", e.what());
    }
    return true;
}

// The present size is recognised by the line's price, not by gg. A line whose price matches none
// of the product's sizes stays as it is, and the result is still true.
bool SwitchSize(const CurrentLine &line, const QString &labelSx) {
    if (labelSx.trimmed().isEmpty()) return false;
    if (line.ggfs != S("大中小规格") && line.ggfs != S("大中小")) return false;
    try {
        LocalQuery z;
        z.SetSQL(QStringLiteral("select jg,jgd,jgx from zcp where bh=:bh"));
        z.Param(QStringLiteral("bh"), line.bh.trimmed());
        z.Open();
        for (z.First(); !z.Eof(); z.Next()) {
            // A size exists when its price is not null, so a size priced 0 still takes part.
            const bool hasZ = !z["jg"].IsNull(), hasD = !z["jgd"].IsNull(), hasX = !z["jgx"].IsNull();
            // With neither a large nor a small price there is nothing to switch to.
            if (!hasD && !hasX) continue;
            const double pz = z["jg"].AsFloat(), pd = z["jgd"].AsFloat(), px = z["jgx"].AsFloat();
            // Prices are compared as whole ten-thousandths, 12.5 as 125000, so tiny floating-point
            // differences do not hide a match.
            auto same = [&](double p) { return qRound64(p * 10000) == qRound64(line.dj * 10000); };
            auto write = [&](const QString &size, double price) {
                DbTransaction tx(dm->conn);
                LocalQuery u;
                u.SetSQL(QStringLiteral("update cp set mc=:mc,gg=:gg,dj=:dj,dj2=:dj2,dj3=:dj3,jg=:jg,jg2=:jg2 "
                                        "where %1 and bh=:bh and sx=:sx")
                             .arg(Filter()));
                // The first character of the name is taken to be the size mark and is replaced:
                // "中可乐" becomes "大可乐".
                u.Param(QStringLiteral("mc"), size + line.mc.trimmed().mid(1));
                u.Param(QStringLiteral("gg"), size);
                for (const char *c : {"dj", "dj2", "dj3"}) u.Param(QLatin1String(c), price);
                u.Param(QStringLiteral("jg"), price * line.sl);
                u.Param(QStringLiteral("jg2"), price * line.sl);
                u.Param(QStringLiteral("bh"), line.bh.trimmed());
                u.Param(QStringLiteral("sx"), line.sx.trimmed());
                openorder::Bind(u);
                u.ExecSQL();
                tx.Commit();
            };
            // Example with jg 10, jgd 12 and jgx 8: a line at 10 goes to 12, then to 8, then back
            // to 10. A missing size is passed over, so without jgd it alternates between 10 and 8.
            if (hasZ && same(pz)) {
                if (hasD) write(S("大"), pd);
                else if (hasX) write(S("小"), px);
            }
            if (hasD && same(pd)) {
                if (hasX) write(S("小"), px);
                else if (hasZ) write(S("中"), pz);
            }
            if (hasX && same(px)) {
                if (hasZ) write(S("中"), pz);
                else if (hasD) write(S("大"), pd);
            }
        }
    } catch (const EDatabaseError &e) {
        qWarning("size switch failed (%s); the line keeps its size and price", e.what());
    }
    return true;
}

namespace {
// dbjsdj is the surcharge for one portion and dbjs the total for the line. A null bh leaves out
// the product test, as SetOrderSaleMode does with lines it has just read. The caller provides a
// transaction if several lines must change together.
void WriteSaleMode(const QString &sx, const QString &bh, const QString &xsfs, double dbjs, double dbjsdj) {
    LocalQuery u;
    QString sql = QStringLiteral("update cp set dbjsdj=:dbjsdj,dbjs=:dbjs,xsfs=:xsfs where %1 and sx=:sx").arg(Filter());
    if (!bh.isNull()) sql += QStringLiteral(" and bh=:bh");
    u.SetSQL(sql);
    u.Param(QStringLiteral("dbjsdj"), dbjsdj);
    u.Param(QStringLiteral("dbjs"), dbjs);
    u.Param(QStringLiteral("xsfs"), xsfs);
    u.Param(QStringLiteral("sx"), sx.trimmed());
    if (!bh.isNull()) u.Param(QStringLiteral("bh"), bh.trimmed());
    openorder::Bind(u);
    u.ExecSQL();
}
}  // namespace

// Turns dine-in into packed and back. Any other sale mode leaves the line untouched but still
// returns true.
bool SwitchSaleMode(const CurrentLine &line, const QString &labelSx) {
    if (labelSx.trimmed().isEmpty()) return false;
    const double surcharge = Session().TakeawaySurcharge;
    if (line.xsfs.trimmed() == S("堂食")) {
        // Example with a surcharge of 1: 3 portions pay 3, a weighed line pays 1. Products without
        // the flag get zeros, which also clears an earlier surcharge.
        if (line.packFlag == S("打包加收"))
            WriteSaleMode(line.sx, line.bh.trimmed(), S("打包"), surcharge * (line.Weighed() ? 1 : line.fs), surcharge);
        else
            WriteSaleMode(line.sx, line.bh.trimmed(), S("打包"), 0, 0);
    } else if (line.xsfs.trimmed() == S("打包")) {
        WriteSaleMode(line.sx, line.bh.trimmed(), S("堂食"), 0, 0);
    }
    return true;
}

bool SetOrderSaleMode(const QString &caption) {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select sx,fs,bh,ggfs,xsfs from cp where %1 order by sx ASC").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    if (q.IsEmpty()) return false;
    // The two captions that name no direction turn the order to the other
    // mode of its first line.
    bool pack = caption == S("全单打包");
    // Example: if the first line is "堂食", the whole order is packed, including lines that were
    // packed already. The query still stands on its first row here.
    if (caption != S("全单打包") && caption != S("全单堂食")) pack = q["xsfs"].AsString().trimmed() == S("堂食");
    const double surcharge = Session().TakeawaySurcharge;
    // One transaction for the whole order, so a failure halfway does not leave it partly dine-in
    // and partly packed.
    DbTransaction tx(dm->conn);
    for (q.First(); !q.Eof(); q.Next()) {
        const QString sx = q["sx"].AsString();
        if (!pack) {
            WriteSaleMode(sx, QString(), S("堂食"), 0, 0);
            continue;
        }
        if (PackFlagOf(q["bh"].AsString()) == S("打包加收")) {
            // A weighed line pays for one portion, whatever fs says.
            const int portions = q["ggfs"].AsString().trimmed() == S("称重") ? 1 : q["fs"].AsInteger();
            WriteSaleMode(sx, QString(), S("打包"), portions * surcharge, surcharge);
        } else {
            WriteSaleMode(sx, QString(), S("打包"), 0, 0);
        }
    }
    tx.Commit();
    return true;
}

// Strips the marks from the shown name, finds the rest among the product's four names and writes
// the next one with the marks put back. False means there is no second name; a name that matches
// none changes nothing and returns true.
bool NextName(const CurrentLine &line) {
    static const QStringList marks = {S("中"), S("大"), S("小")};
    const QString name = line.mc.trimmed();
    QString mark, base = line.mc;
    if (!name.isEmpty() && marks.contains(name.left(1))) {
        mark = name.left(1);
        base = name.mid(1);
    }
    const bool component = !line.taocan.trimmed().isEmpty();
    // The first character of a component's name is the prefix "配" that the write below adds.
    // "配大可乐" gives the mark "大" and the base "可乐", and "配可乐" gives the base "可乐" with no mark.
    if (component) {
        if (name.size() > 1 && marks.contains(name.mid(1, 1))) {
            mark = name.mid(1, 1);
            base = name.mid(2);
        } else {
            base = name.mid(1);
        }
    }
    base = base.trimmed();

    LocalQuery z;
    z.SetSQL(QStringLiteral("select mc,cpw,mc2,cpw2,tjbm1,tjbm2,mc3,cpw3,tjbm3,mc4,cpw4,tjbm4 from zcp "
                            "where bh=:bh and fdid=:fdid"));
    z.Param(QStringLiteral("bh"), line.bh.trimmed());
    z.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
    z.Open();
    auto t = [&](const QString &f) { return z[f].AsString().trimmed(); };
    auto write = [&](int n) {
        // The first name sits in mc and cpw without a number, the others in mc2 to mc4 and cpw2 to
        // cpw4. The tjbm columns are numbered from 1, hence the separate handling, and an empty
        // one falls back to tjbm1.
        const QString suffix = n == 1 ? QString() : QString::number(n);
        const QString newName = t(QStringLiteral("mc") + suffix);
        const QString cpw = t(QStringLiteral("cpw") + suffix);
        QString tjbm = t(QStringLiteral("tjbm%1").arg(n));
        if (tjbm.isEmpty()) tjbm = t(QStringLiteral("tjbm1"));
        const QString mc = (component ? S("配") : QString()) + mark + newName;
        DbTransaction tx(dm->conn);
        LocalQuery u;
        // only lines of this business date: a line number repeats across days
        u.SetSQL(QStringLiteral("update cp set mc=:mc,cpw=:cpw,tjbm=:tjbm where %1 and bh=:bh and sx=:sx").arg(Filter()));
        u.Param(QStringLiteral("mc"), mc);
        u.Param(QStringLiteral("cpw"), cpw);
        u.Param(QStringLiteral("tjbm"), tjbm);
        u.Param(QStringLiteral("bh"), line.bh.trimmed());
        u.Param(QStringLiteral("sx"), line.sx.trimmed());
        openorder::Bind(u);
        u.ExecSQL();
        tx.Commit();
    };
    for (z.First(); !z.Eof(); z.Next()) {
        // With three names A, B and C the line goes from A to B, from B to C and back to A,
        // because an empty next name leads to the first. The base is not changed by a write, so
        // the later tests still compare the old name.
        if (base == t(S("mc"))) {
            if (t(S("mc2")).isEmpty()) return false;
            write(2);
        }
        if (base == t(S("mc2"))) write(t(S("mc3")).isEmpty() ? 1 : 3);
        if (base == t(S("mc3"))) write(t(S("mc4")).isEmpty() ? 1 : 4);
        if (base == t(S("mc4"))) write(1);
    }
    return true;
}

}  // namespace ordercmd

// The caption decides how much is reloaded. It is compared exactly, so a command that removed
// lines has to pass one of the captions in the list, as RemoveOnePortion does by changing its own.
void RefreshOrderSummary(const QString &caption) {
    const bool shop = screen::SupermarketMode();
    WriteOrderFigures();

    // After these captions rows have left the order, so the grid runs its query again instead of
    // refreshing the rows it holds.
    static const QStringList reopen = {QString::fromUtf8("删除"), QString::fromUtf8("删"), QString::fromUtf8("全单删除"), QString::fromUtf8("全删"), QString::fromUtf8("结账")};
    TADODataSet *ds = shop ? dm->shopOrderLines : dm->orderLines;
    if (shop) {
        // The supermarket list shows top-level lines only; a park or a
        // resume changes every line, so the list is reopened as well.
        if (reopen.contains(caption) || caption == QString::fromUtf8("挂单") || !ds->Active()) ReopenSupermarketLines();
        else ds->Refresh();
        return;
    }
    // A grid that is not open yet is opened here whatever the caption, since there is nothing to
    // refresh.
    if (reopen.contains(caption) || !ds->Active()) {
        ds->Close();
        ds->SetSQL(QStringLiteral("select * from cp where %1 order by sx ASC").arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(*ds);
        ds->Open();
        // Moves to the newest line, as the rows are sorted by ascending sx, before the page is
        // rebuilt.
        ds->Last();
        if (!shop && OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(reopen.contains(caption) ? 4 : 3);
    } else {
        // Keeps the statement and the values bound at the last opening.
        ds->Refresh();
        if (!shop && OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(3);
    }
}
