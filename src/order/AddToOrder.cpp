#include "order/AddToOrder.h"
#include "data/InsertRow.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include "platform/Application.h"
#include "data/DataModules.h"
#include "ui/TForm.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "order/OrderScreens.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace addcp {

namespace {

const QString kOpen = QStringLiteral("未落单");

QString Text(const TField &f) { return f.AsString().trimmed(); }

// A price or quantity as stored: null when not set.
QVariant Number(const TField &f) { return f.IsNull() ? QVariant() : QVariant(f.AsFloat()); }

// Binds the open order of the till: :qr, :pcname, :rqs.
void BindOpen(TADOQuery &q, const TillSession &ctx) {
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), ctx.TillName.trimmed());
    q.Param(QStringLiteral("rqs"), ctx.BusinessDate.trimmed());
}

const QString kOpenFilter = QLatin1String(openorder::kFilter);

Product ProductFrom(const TADOQuery &q) {
    Product p;
    p.bh = Text(q["bh"]);
    p.mc = Text(q["mc"]);
    p.dw = Text(q["dw"]);
    p.bm = Text(q["bm"]);
    p.cpw = Text(q["cpw"]);
    p.mrgg = Text(q["mrgg"]);
    p.gg = Text(q["gg"]);
    p.ggfs = Text(q["ggfs"]);
    p.tm = Text(q["tm"]);
    p.tjbm1 = Text(q["tjbm1"]);
    p.jg = Number(q["jg"]);
    p.jgd = Number(q["jgd"]);
    p.jgx = Number(q["jgx"]);
    return p;
}

const QString kProductColumns = QStringLiteral("bh,mc,dw,bm,cpw,jg,jgd,jgx,mrgg,gg,ggfs,tm,dbjs,tjbm1");

// Price basis of a new line.
QString DiscountSource(const TillSession &ctx, const QString &zk) {
    if (!ctx.MemberCardNo.trimmed().isEmpty()) return QStringLiteral("会员折扣");
    if (!zk.isEmpty()) return QStringLiteral("收银折扣");
    return QStringLiteral("零售价");
}

// The table a new line is ordered at: table service with a table open.
QString TableOfNewLine(const TillSession &ctx) {
    if (ctx.ServiceMode.trimmed() != QStringLiteral("中餐模式") || !ctx.OrderFlow.trimmed().isEmpty()) return QString();
    return gbk::Cut(ctx.CurrentTable.trimmed(), 10);  // the width of cp.th
}

// Thrown inside the write when the order has no room for another line.
struct OrderFull {};

// The columns every cp row starts from (a product or a component line).
QVector<QPair<QString, QVariant>> CommonColumns(const TillSession &ctx, const QDateTime &now) {
    // timestamp(0) columns take the time to the second, never rounded up
    const QDateTime second = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return {
        {QStringLiteral("dh"), QString()},
        {QStringLiteral("rqs"), ctx.BusinessDate.trimmed()},
        {QStringLiteral("nf"), ctx.TodayYear},
        {QStringLiteral("yf"), ctx.TodayMonth},
        {QStringLiteral("rq"), ctx.TodayDay},
        {QStringLiteral("sj"), second},
        {QStringLiteral("jsdj"), 0},
        {QStringLiteral("js"), 0},
        {QStringLiteral("dbjsdj"), 0},
        {QStringLiteral("dbjs"), 0},
        {QStringLiteral("zke"), 0},
        {QStringLiteral("fdid"), ctx.StoreId},
        {QStringLiteral("fd"), ctx.StoreName},
        {QStringLiteral("qr"), kOpen},
        {QStringLiteral("sm"), QString()},
        {QStringLiteral("czr"), ctx.UserName},
        {QStringLiteral("skr"), ctx.UserName},
        {QStringLiteral("sksj"), second},
        {QStringLiteral("pcname"), ctx.TillName.trimmed()},
        // a line ordered at a table names it, so that the order finds its
        // table again when the till stopped before it was sent
        {QStringLiteral("th"), TableOfNewLine(ctx)},
        {QStringLiteral("zkbs"), QString()},
        {QStringLiteral("xsfs"), QStringLiteral("堂食")},
        {QStringLiteral("rqsj"), now.toString(QStringLiteral("yyyyMMddHHmmss"))},
        {QStringLiteral("qjbs"), 0},
        {QStringLiteral("jsbs"), 0},
        {QStringLiteral("tcsel"), 0},
        {QStringLiteral("tcsl"), 0},
        {QStringLiteral("tcje"), 0},
        {QStringLiteral("hyk"), ctx.MemberCardNo.trimmed()},
        {QStringLiteral("hyj"), QStringLiteral("零售价")},
        {QStringLiteral("zdjf"), 0},
        {QStringLiteral("zkxgdj"), QStringLiteral("未改单价")},
    };
}

void InsertRow(TADOConnection *conn, const QVector<QPair<QString, QVariant>> &cols) {
    QVariantMap values;
    for (const auto &c : cols) values.insert(c.first, c.second);
    InsertInto(conn, QStringLiteral("cp"), values);
}

// Line name, size and unit price of a new product line by its price mode.
// Throws when the price is not set.
void LineValues(const Product &p, QString *mc, QString *gg, double *price) {
    QVariant value;
    if (p.ggfs == QStringLiteral("大中小规格")) {
        const SizedLine s = ApplySizeRule(p.mc, p.mrgg, p.jg, p.jgd, p.jgx);
        *mc = s.name;
        *gg = s.gg;
        value = s.price;
    } else if (p.ggfs == QStringLiteral("多种规格")) {
        *mc = p.mc;
        *gg = QStringLiteral("无");
        value = 0.0;
    } else {
        *mc = p.mc;
        gg->clear();
        value = p.jg;
    }
    if (value.isNull())
        throw EDatabaseError(QStringLiteral("“%1”的价格不是有效的数字。").arg(p.mc));
    *price = value.toDouble();
}

}  // namespace

// ---------------------------------------------------------------- catalogue

std::optional<Product> ReadProduct(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select %1 from zcp where mc=:mc order by bh ASC limit 1").arg(kProductColumns));
    q.Param(QStringLiteral("mc"), name.trimmed());
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    return ProductFrom(q);
}

std::optional<Product> ReadProductByCode(TADOConnection *conn, const QString &bh) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select %1 from zcp where bh=:bh").arg(kProductColumns));
    q.Param(QStringLiteral("bh"), bh.trimmed());
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    return ProductFrom(q);
}

SizedLine ApplySizeRule(const QString &name, const QString &mrgg, const QVariant &jg, const QVariant &jgd,
                        const QVariant &jgx) {
    auto priced = [](const QVariant &v) { return !v.isNull() && !v.toString().trimmed().isEmpty(); };
    const bool mid = priced(jg), big = priced(jgd), small = priced(jgx);
    const QString size = mrgg.trimmed();
    if (size == QStringLiteral("中") && (big || small)) return {QStringLiteral("中") + name, size, jg};
    if (size == QStringLiteral("大") && (mid || small)) return {QStringLiteral("大") + name, size, jgd};
    if (size == QStringLiteral("小") && (mid || big)) return {QStringLiteral("小") + name, size, jgx};
    return {name, QStringLiteral("中"), jg};
}

QString DefaultDiscountText(const QVariant &mrzk) {
    if (mrzk.isNull() || mrzk.toString().trimmed().isEmpty()) return QString();
    bool ok = false;
    const double rate = mrzk.toString().trimmed().toDouble(&ok);
    if (!ok || rate >= 100 || rate < 0) return QString();
    return FloatToStr(rate / 10.0);
}

// ---------------------------------------------------------------- numbers

int NextLineNumber(TADOConnection *conn, const TillSession &ctx) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select sx from cp where %1 order by sx DESC limit 1").arg(kOpenFilter));
    BindOpen(q, ctx);
    q.Open();
    if (q.IsEmpty()) return 1;
    return Text(q["sx"]).toInt() + 1;
}

QString LineNumberText(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString LineKey(const QDateTime &now, const QString &sx, const QString &bh, const QString &till) {
    return now.toString(QStringLiteral("yyyyMMdd")) + now.toString(QStringLiteral("HHmmsszzz")) + sx + bh + till;
}

namespace {

// A new serial for an order that has none, drawn under the date's lock.
QString DrawOrderSerial(TADOConnection *conn, const TillSession &ctx) {
    TADOQuery q(conn);
    // Every till of the shop draws from the serials of the business date:
    // the lock on that date stays until the drawing transaction ends.
    q.SetSQL(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(:k, 0))"));
    q.Param(QStringLiteral("k"), QStringLiteral("cp.dh2:") + ctx.BusinessDate.trimmed());
    q.Open();

    // A day past its 9999th order goes on with five digits; the longer
    // serials sort above the four-digit ones.
    q.SetSQL(QStringLiteral("select dh2 from cp where rqs=:rqs and dh2 is not null and dh2<>'' "
                            "order by length(trim(dh2)) DESC, dh2 DESC limit 1"));
    q.Param(QStringLiteral("rqs"), ctx.BusinessDate.trimmed());
    q.Open();
    int next = 1;
    if (!q.IsEmpty()) {
        const QString last = Text(q["dh2"]);
        next = (last.startsWith(ctx.BusinessDate.trimmed()) ? last.mid(ctx.BusinessDate.trimmed().size()) : last.right(4)).toInt() + 1;
    }
    return ctx.BusinessDate.trimmed() + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
}

}  // namespace

NextLine NextLineAndSerial(TADOConnection *conn, const TillSession &ctx) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select (select sx from cp where %1 order by sx DESC limit 1) as lastsx,"
                            "(select dh2 from cp where %1 and dh2 is not null and dh2<>'' order by sx ASC limit 1) as dh2")
                 .arg(kOpenFilter));
    BindOpen(q, ctx);
    q.Open();
    NextLine n;
    n.number = q["lastsx"].IsNull() ? 1 : Text(q["lastsx"]).toInt() + 1;
    n.serial = q["dh2"].IsNull() ? QString() : Text(q["dh2"]);
    if (n.serial.isEmpty() && n.number <= 99) n.serial = DrawOrderSerial(conn, ctx);
    return n;
}

// ---------------------------------------------------------------- set meals

QVector<ComponentGroup> SetMealGroups(TADOConnection *conn, const QString &name) {
    QVector<ComponentGroup> groups;
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select xh,cbh,cmc,cgg,sl,dj from taocan where zmc=:zmc "
                            "order by xh ASC NULLS FIRST, cbh ASC NULLS FIRST, cmc ASC"));
    q.Param(QStringLiteral("zmc"), name.trimmed());
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString xh = Text(q["xh"]);
        if (groups.isEmpty() || groups.last().xh != xh) groups.push_back({xh, {}});
        Component c;
        c.cbh = Text(q["cbh"]);
        c.cmc = Text(q["cmc"]);
        c.cgg = Text(q["cgg"]);
        c.sl = q["sl"].IsNull() ? QVariant() : QVariant(q["sl"].Value());
        c.dj = Number(q["dj"]);
        groups.last().rows.push_back(c);
    }
    return groups;
}

QString SetMealSummary(const QVector<Component> &components) {
    QStringList entries;
    for (const Component &c : components) entries << c.cmc + c.sl.toString().trimmed();
    return entries.join(QLatin1Char(';'));
}

// ---------------------------------------------------------------- writing

WriteResult WriteProductLines(TADOConnection *conn, const TillSession &ctx, const LinePlan &plan) {
    WriteResult result;
    const Product &p = plan.product;
    const QDateTime now = qclock::Now();
    const bool chinese = ctx.ServiceMode.trimmed() == QStringLiteral("中餐模式");
    int sxNumber = 0;
    bool parentWritten = false;
    try {
        DbTransaction tx(conn);
        const NextLine next = NextLineAndSerial(conn, ctx);
        sxNumber = next.number;
        if (sxNumber > 99) throw OrderFull{};
        const QString sx = LineNumberText(sxNumber);
        const QString &serial = next.serial;

        QString mc, gg;
        double price = 0;
        LineValues(p, &mc, &gg, &price);

        QString summary;
        if (plan.setMeal) {
            summary = SetMealSummary(plan.components);
            // taocanmx holds 100 characters: a longer summary is left out, the line is written without it
            if (summary.size() > 100) summary.clear();
        }

        auto cols = CommonColumns(ctx, now);
        cols += {
            {QStringLiteral("id"), LineKey(now, sx, p.bh, ctx.TillName.trimmed())},
            {QStringLiteral("sx"), sx},
            {QStringLiteral("dh2"), serial},
            {QStringLiteral("bh"), p.bh},
            {QStringLiteral("mc"), mc},
            {QStringLiteral("mcr"), p.mc},
            {QStringLiteral("dw"), p.dw},
            {QStringLiteral("bm"), p.bm},
            {QStringLiteral("cpw"), p.cpw},
            {QStringLiteral("sl"), 1.0},
            {QStringLiteral("fs"), 1},
            {QStringLiteral("dj"), price},
            {QStringLiteral("dj2"), price},
            {QStringLiteral("dj3"), price},
            {QStringLiteral("jg"), price},
            {QStringLiteral("jg2"), price},
            {QStringLiteral("zk"), plan.zk},
            {QStringLiteral("gg"), gg},
            {QStringLiteral("ggfs"), p.ggfs},
            {QStringLiteral("tm"), p.tm},
            {QStringLiteral("taocan"), QString()},
            {QStringLiteral("zcsc"), chinese && ctx.OrderFlow.trimmed().isEmpty() ? QStringLiteral("未送厨")
                                                                        : QStringLiteral("不送厨")},
            {QStringLiteral("zkcz"), DiscountSource(ctx, plan.zk)},
            {QStringLiteral("taocanmx"), summary},
            {QStringLiteral("tjbm"), p.tjbm1},
        };
        InsertRow(conn, cols);
        parentWritten = true;
        result.sx = sx;

        for (const Component &c : plan.components) {
            const std::optional<Product> cp = ReadProductByCode(conn, c.cbh);
            if (!cp) continue;  // a component no longer in the catalogue is left out
            const int n = NextLineNumber(conn, ctx);
            if (n > 99) throw OrderFull{};
            const QString csx = LineNumberText(n);
            bool okSl = false;
            const double sl = c.sl.toString().trimmed().toDouble(&okSl);
            if (!okSl) throw EDatabaseError(QStringLiteral("“%1”的数量不是有效的数字。").arg(c.cmc));
            if (c.dj.isNull()) throw EDatabaseError(QStringLiteral("“%1”的价格不是有效的数字。").arg(c.cmc));
            const bool weighed = cp->ggfs == QStringLiteral("称重");
            if (!weighed && sl != static_cast<double>(static_cast<qint64>(sl)))
                throw EDatabaseError(QStringLiteral("“%1”的数量不是整数。").arg(c.cmc));
            const double dj = c.dj.toDouble();
            QString name = QStringLiteral("配") + c.cmc;
            if (!c.cgg.isEmpty()) name += QLatin1Char('\\') + c.cgg;

            auto ccols = CommonColumns(ctx, now);
            ccols += {
                {QStringLiteral("id"), LineKey(now, csx, cp->bh, ctx.TillName.trimmed())},
                {QStringLiteral("sx"), csx},
                {QStringLiteral("bh"), cp->bh},
                {QStringLiteral("mc"), name},
                {QStringLiteral("mcr"), cp->mc},
                {QStringLiteral("dw"), cp->dw},
                {QStringLiteral("bm"), cp->bm},
                {QStringLiteral("cpw"), cp->cpw},
                {QStringLiteral("sl"), sl},
                {QStringLiteral("fs"), weighed ? 1 : static_cast<int>(sl)},
                {QStringLiteral("dj"), dj},
                {QStringLiteral("dj2"), dj},
                {QStringLiteral("dj3"), dj},
                {QStringLiteral("jg"), dj * sl},
                {QStringLiteral("jg2"), dj * sl},
                {QStringLiteral("zk"), plan.zk},
                {QStringLiteral("gg"), c.cgg},
                {QStringLiteral("ggfs"), cp->ggfs},
                {QStringLiteral("tm"), cp->tm},
                {QStringLiteral("taocan"), sx},
                {QStringLiteral("zcsc"), chinese ? QStringLiteral("未送厨") : QStringLiteral("不送厨")},
                {QStringLiteral("zkcz"), DiscountSource(ctx, plan.zk)},
                {QStringLiteral("taocanmx"), QString()},
                {QStringLiteral("tjbm"), cp->tjbm1},
            };
            InsertRow(conn, ccols);
        }
        tx.Commit();
        result.kind = WriteResult::Written;
    } catch (const OrderFull &) {
        result = WriteResult{WriteResult::OrderFull, QString(), QString()};
    } catch (const EDatabaseError &e) {
        result = WriteResult{parentWritten ? WriteResult::ComponentFailed : WriteResult::LineFailed, QString(),
                             e.Message().trimmed()};
    }
    return result;
}

QString FindStackingLine(TADOConnection *conn, const TillSession &ctx, const Product &p) {
    QString mc, gg;
    if (p.ggfs == QStringLiteral("大中小规格")) {
        const SizedLine s = ApplySizeRule(p.mc, p.mrgg, p.jg, p.jgd, p.jgx);
        mc = s.name;
        gg = s.gg;
    } else if (p.ggfs == QStringLiteral("多种规格") || p.ggfs == QStringLiteral("称重")) {
        return QString();  // weighed and variant lines never take another portion this way
    } else {
        mc = p.mc;
        gg = p.gg;
    }
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select sx from cp where mc=:mc and coalesce(gg,'')=:gg and coalesce(sm,'')='' "
                            "and xsfs=:xsfs and coalesce(zk,'')='' and zcsc=:zcsc and %1 order by sx ASC limit 1")
                 .arg(kOpenFilter));
    q.Param(QStringLiteral("mc"), mc);
    q.Param(QStringLiteral("gg"), gg);
    q.Param(QStringLiteral("xsfs"), QStringLiteral("堂食"));
    q.Param(QStringLiteral("zcsc"), ctx.ServiceMode.trimmed() == QStringLiteral("中餐模式") ? QStringLiteral("未送厨")
                                                                                 : QStringLiteral("不送厨"));
    BindOpen(q, ctx);
    q.Open();
    return q.IsEmpty() ? QString() : Text(q["sx"]);
}

}  // namespace addcp

// ---------------------------------------------------------------- the screen's entry

namespace {

using namespace addcp;

void OrderFullBox() {
    MessageBox(nullptr, QStringLiteral("超出点菜数量，请重新下单。"), app::Title(), MB_OK);
}

bool StackingOn(TADOConnection *conn) {
    return ReadSettingsRow(conn, {QStringLiteral("xdsldj")}).Text(QStringLiteral("xdsldj")) == QStringLiteral("叠加数量");
}

// The purchase window for one product; the product page is reloaded after it.
void OpenPurchaseWindow(const QString &name) {
    if (auto *w = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tkrk")))) {
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("presetName"))) label->setText(name);
        background2->show();
        w->ShowModal();
    }
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
}

// What a scan needs of the catalogue row of a name, read once: the product,
// its sold-out mark, its stock, its default discount and whether it is a set
// meal. Of several products of one name the one with the lowest code counts.
struct ScanRow {
    Product product;
    bool gq = false;
    QString gqsj;
    bool stockKept = false;  // jxc and kms: no selling without stock
    double kc = 0;
    QVariant mrzk;
    bool setMeal = false;
};

// The catalogue row of `name` and, beside it, the next line number of the
// open order, in one read.
std::optional<ScanRow> ReadScanRow(TADOConnection *conn, const TillSession &ctx, const QString &name, int *nextLine) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select (select sx from cp where %1 order by sx DESC limit 1) as lastsx,p.* from (select 1) one "
                            "left join lateral (select %2,gq,gqsj,jxc,kms,kc,mrzk,"
                            "exists(select 1 from taocan t where t.zmc=:mc) as setmeal "
                            "from zcp where mc=:mc order by bh ASC limit 1) p on true")
                 .arg(kOpenFilter, kProductColumns));
    q.Param(QStringLiteral("mc"), name);
    BindOpen(q, ctx);
    q.Open();
    *nextLine = q["lastsx"].IsNull() ? 1 : Text(q["lastsx"]).toInt() + 1;
    if (q["bh"].IsNull()) return std::nullopt;
    ScanRow r;
    r.product = ProductFrom(q);
    r.gq = q["gq"].AsBoolean();
    r.gqsj = Text(q["gqsj"]);
    r.stockKept = q["jxc"].AsBoolean() && q["kms"].AsBoolean();
    r.kc = q["kc"].AsFloat();
    r.mrzk = q["mrzk"].Value();
    r.setMeal = q["setmeal"].AsBoolean();
    return r;
}

// Sold out: the prompt, which may clear the mark and add the product itself.
bool SoldOut(const std::optional<ScanRow> &row, const QString &name) {
    if (!row || !row->gq) return false;
    if (OrderScreens().showSoldOut) OrderScreens().showSoldOut(name, row->gqsj);
    return true;
}

// Stock kept, no selling without stock and none left: the question.
bool OutOfStock(const std::optional<ScanRow> &row, const QString &name) {
    if (!row || !row->stockKept || row->kc > 0) return false;
    if (AskMsgBox(name + QStringLiteral("的库存已经为零，是否马上进货？"), QString(), QStringLiteral("马上进货"),
                  QStringLiteral("暂不销售"), 0))
        OpenPurchaseWindow(name);
    return true;
}

// The name of the line a product is written as (the size rule's name for sized products).
QString LineName(const Product &p) {
    if (p.ggfs == QStringLiteral("大中小规格")) return ApplySizeRule(p.mc, p.mrgg, p.jg, p.jgd, p.jgx).name;
    return p.mc;
}

// The cashier's choices of a set meal, collected before anything is written:
// fixed groups as they are, a group of alternatives through Ttaocan.
QVector<Component> CollectChoices(TADOConnection *conn, const QString &name) {
    QVector<Component> taken;
    for (const ComponentGroup &g : SetMealGroups(conn, name)) {
        if (g.rows.size() == 1) {
            taken << g.rows.first();
            continue;
        }
        const QString chosen =
            OrderScreens().chooseSetMealItem ? OrderScreens().chooseSetMealItem(name, g.xh).trimmed() : QString();
        if (chosen.isEmpty()) continue;
        const Component *row = nullptr;
        for (const Component &c : g.rows)
            if (c.cmc == chosen) row = &c;  // the last of equal names
        if (row) taken << *row;
    }
    return taken;
}

// The figures after an added line; after stacking the grid stands on the
// stacked product and the code box keeps its text.
void RefreshAfterAdd(bool stacked, const QString &name) {
    RefreshOrderSummary(TotalFormat::TwoDecimals);
    if (screen::SupermarketMode()) {
        ReopenSupermarketLines(stacked ? name : QString());
    } else if (OrderScreens().reloadOrderLinesPage) {
        if (stacked && dm->orderLines) {
            dm->orderLines->First();
            dm->orderLines->Locate(QStringLiteral("mc"), name);
        }
        OrderScreens().reloadOrderLinesPage(4);
        if (OrderScreens().hideLastBill) OrderScreens().hideLastBill();
    }
    if (!stacked && OrderScreens().clearCode) OrderScreens().clearCode();
}

}  // namespace

void ReopenSupermarketLines(const QString &locateName) {
    if (!dm || !dm->shopOrderLines) return;
    TADODataSet *ds = dm->shopOrderLines;
    ds->SetSQL(QStringLiteral("select * from cp where coalesce(taocan,'')='' and %1 order by sx ASC")
                   .arg(QLatin1String(openorder::kFilter)));
    openorder::Bind(*ds);
    ds->Open();
    if (locateName.isEmpty()) ds->Last();
    else ds->Locate(QStringLiteral("mc"), locateName);
}

void AddCpItem(const QString &rawName) {
    const QString name = rawName.trimmed();
    if (name.isEmpty()) return;
    TADOConnection *conn = dm ? dm->conn : nullptr;
    const TillSession ctx = Session();

    int nextLine = 1;
    const std::optional<ScanRow> row = ReadScanRow(conn, ctx, name, &nextLine);
    if (SoldOut(row, name)) return;
    if (OutOfStock(row, name)) return;
    const QString zk = row ? DefaultDiscountText(row->mrzk) : QString();

    if (nextLine > 99) {
        OrderFullBox();
        return;
    }

    const std::optional<Product> product = row ? std::optional<Product>(row->product) : std::nullopt;
    const bool setMeal = row && row->setMeal;
    const bool stacking = StackingOn(conn);
    if (stacking && !setMeal && product) {
        const QString sx = FindStackingLine(conn, ctx, *product);
        if (!sx.isEmpty()) {
            // One more portion, as the command "加" gives it, with the
            // figures and the grid refreshed once, below (the command would
            // refresh them itself first).
            if (OrderScreens().setCurrentLine) OrderScreens().setCurrentLine(sx);
            ordercmd::CurrentLine line = ordercmd::ReadLine(sx);
            if (!line.taocan.trimmed().isEmpty()) line = ordercmd::ReadLine(line.taocan.trimmed());  // its set meal
            ordercmd::AddOnePortion(line);
            RefreshAfterAdd(true, name);
            return;
        }
    }

    if (product) {
        LinePlan plan;
        plan.product = *product;
        plan.zk = zk;
        plan.setMeal = setMeal;
        if (setMeal) plan.components = CollectChoices(conn, name);
        const WriteResult r = WriteProductLines(conn, ctx, plan);
        switch (r.kind) {
        case WriteResult::OrderFull: OrderFullBox(); return;
        case WriteResult::LineFailed:
            InfoBox(ErrorBoxText(r.error));
            return;
        case WriteResult::ComponentFailed:
            InfoBox(ErrorBoxText(QStringLiteral("添加套餐搭配"), r.error));
            return;
        case WriteResult::Written: break;
        }
        if (product->ggfs == QStringLiteral("称重")) {
            if (OrderScreens().showQuantity) OrderScreens().showQuantity(r.sx, QStringLiteral("称重"));
        } else if (product->ggfs == QStringLiteral("多种规格")) {
            if (OrderScreens().chooseSpec) OrderScreens().chooseSpec(r.sx);
        }
    }

    // Only the name just added can have gained an equal line; the figures
    // are refreshed once, below.
    if (stacking && product && !setMeal) {
        // The scan's read told whether `name` is a set meal; a sized line's name is another.
        const QString lineName = LineName(*product).trimmed();
        MergeSameCpLinesOf(lineName, lineName != name);
    }
    RefreshAfterAdd(false, name);
}
