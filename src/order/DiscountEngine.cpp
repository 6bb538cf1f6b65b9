/*
 * Prices the open order in three passes over one in-memory snapshot of its lines and products:
 * retail or member price, discount rate, then amounts. The rules in namespace disc are mostly pure
 * functions over options, line state and numbers, while the second half feeds them from the
 * snapshot and writes back only values that change. The order of the passes matters, because
 * repricing sets the unit price and price basis that the rate decision and the amounts read. Every
 * write goes to the database first and then into the snapshot, so later passes and the final
 * figures see what was stored.
 */
#include "order/DiscountEngine.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QHash>
#include <QSet>

#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "order/OpenOrder.h"
#include "shared/NumFmt.h"

using openorder::LocalQuery;

namespace disc {

namespace {
// These texts are compared with what is stored in hyj and zkcz, so they must match the stored
// spelling exactly. Reprice writes this same member price text into hyj; changing one without the
// other would stop DecideRate from recognising member-priced lines.
const QString kMemberPrice = QStringLiteral("会员价");
const QString kCashierDiscount = QStringLiteral("收银折扣");
const QString kMemberDiscount = QStringLiteral("会员折扣");
const QString kHandPrice = QStringLiteral("修改单价");

// True when the line already carries the member price and the store does not let the member rate
// come on top of it. DecideRate and ComputeAmounts both ask this, so that rate and amount follow
// the same rule.
bool MemberPricedAndKept(const Options &o, const QString &hyj) {
    return hyj.trimmed() == kMemberPrice && o.memberPriceNoMemberRate;
}
}  // namespace

Options ParseOptions(const QString &zkfacz, const QString &hyjzk, const QString &zkfagdj, const QString &zkfayx,
                     const QString &zkfahyjz, const QString &zktc) {
    // Each flag becomes true only on an exact match after trimming, so an empty or unknown text
    // switches it off, although the defaults in Options are true. An unknown priority text falls
    // back to the lower rate.
    Options o;
    o.scheme = zkfacz.trimmed() == QStringLiteral("按最后一次折扣操作方案") ? Scheme::LastOperation : Scheme::Smart;
    o.memberPriceTakesNoRate = hyjzk.trimmed() == QStringLiteral("会员价不参与其他折扣");
    o.handPriceTakesNoRate = zkfagdj.trimmed() == QStringLiteral("修改单价后不参与其他折扣");
    const QString yx = zkfayx.trimmed();
    o.priority = yx == QStringLiteral("会员折扣优先")   ? Priority::Member
                 : yx == QStringLiteral("收银折扣优先") ? Priority::Cashier
                                                       : Priority::LowerRate;
    o.memberPriceNoMemberRate = zkfahyjz.trimmed() == QStringLiteral("会员价后不再使用会员折扣");
    o.setMealTakesNoRate = zktc.trimmed() == QStringLiteral("套餐不参与折扣");
    return o;
}

Options ReadOptions() {
    const SettingsRow q =
        ReadSettingsRow(dm->conn, {QStringLiteral("zkfacz"), QStringLiteral("hyjzk"), QStringLiteral("zkfagdj"),
                                   QStringLiteral("zkfayx"), QStringLiteral("zkfahyjz"), QStringLiteral("zktc")});
    // Throwing here keeps the built-in defaults from being applied as if the store had chosen
    // them; ApplyDiscounts then leaves all rates and amounts as they are.
    if (!q.Exists()) throw EDatabaseError(QStringLiteral("setall: no row '1'"));
    return ParseOptions(q["zkfacz"].AsString(), q["hyjzk"].AsString(), q["zkfagdj"].AsString(), q["zkfayx"].AsString(),
                        q["zkfahyjz"].AsString(), q["zktc"].AsString());
}

// Rates are in tenths of the price: "8.5" means 85 percent is paid. "0" parses to a rate of zero,
// which is different from no rate, because callers test whether a value is present and not its
// size.
std::optional<double> ParseRate(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Inverse of ParseRate: no rate becomes empty text, which ParseRate reads back as no rate.
QString RateText(std::optional<double> rate) { return rate ? FloatToStr(*rate) : QString(); }

bool IsUsableMemberRate(double rate) { return rate > 0 && rate <= 10; }

// Looks up the card, then the rate of its level. No card, an unknown card, an empty level rate, a
// text that is not a number and a database error all end in 0, which IsUsableMemberRate rejects,
// so the order is priced without a member rate.
double ReadMemberRate() {
    const QString card = Session().MemberCardNo.trimmed();
    if (card.isEmpty()) return 0;
    try {
        const memberdb::Card c = memberdb::ReadCard(card);
        if (!c.found) return 0;
        const QString zk = memberdb::LevelRate(c.hydj);
        return zk.isEmpty() ? 0 : StrToFloatDef(zk, 0);
    } catch (const EDatabaseError &) {
        return 0;
    }
}

// The checks run from the strongest exclusion down to the choice between two rates, and the first
// that applies decides. The result replaces the stored rate text, so returning no rate also clears
// a rate the line had before.
std::optional<double> DecideRate(const Options &o, const LineState &line, bool card, double memberRate) {
    // Stands before the split by scheme, so the set-meal option holds under both schemes.
    if (o.setMealTakesNoRate && line.setMeal) return std::nullopt;
    const std::optional<double> m =
        IsUsableMemberRate(memberRate) ? std::optional<double>(memberRate) : std::nullopt;
    const bool kept = MemberPricedAndKept(o, line.hyj);
    const std::optional<double> l = ParseRate(line.zk);
    const QString zkcz = line.zkcz.trimmed();

    // Under this scheme only the last operation counts: a cashier discount keeps the line's own
    // rate, a member discount takes the card's. Any other operation, a hand-set price included,
    // leaves the line without a rate.
    if (o.scheme == Scheme::LastOperation) {
        if (line.excluded) return std::nullopt;
        if (zkcz == kCashierDiscount) return l;
        if (zkcz == kMemberDiscount) return kept ? std::nullopt : m;
        return std::nullopt;
    }

    if (line.excluded) return std::nullopt;
    if (o.handPriceTakesNoRate && line.zkxgdj.trimmed() == QStringLiteral("已改单价")) return std::nullopt;
    if (line.hyj.trimmed() == kMemberPrice && o.memberPriceTakesNoRate) return std::nullopt;
    // A card whose level rate is unusable prices the line as without a card.
    const bool withCard = card && m.has_value();
    // The line has its own rate, so the card's rate can only compete with it. With 8.5 on the line
    // and 9 from the card, the lower-rate rule gives 8.5; with 9.5 on the line it gives 9, unless
    // the line keeps its member price, in which case 9.5 stays.
    if (l) {
        if (!withCard) return l;
        switch (o.priority) {
        case Priority::Member: return kept ? l : m;
        case Priority::Cashier: return l;
        case Priority::LowerRate: return (*l <= *m || kept) ? l : m;
        }
    }
    // Without a rate of its own the line can only get the card's, and not even that when the
    // member price already stands in for it.
    if (!withCard || kept) return std::nullopt;
    return m;
}

// For quantity 2, price 10 and rate 8.5 the amount is 8.5 * 20 / 10 = 17, the discount 3, the
// reduced unit price 8.5, and the unit price stays 10. The smart scheme works from dj; the
// last-operation scheme mostly works from dj3 and then also returns dj3 as the new dj.
Amounts ComputeAmounts(const Options &o, const QString &zkcz, const QString &hyj, std::optional<double> rate, double sl,
                       double dj, double dj3) {
    const double b3 = sl * dj3;
    const double b = sl * dj;
    // Returning dj3 as the unit price undoes an earlier change of dj, so the discount is taken
    // once from dj3 and not on top of an already lowered price.
    auto atOrderPrice = [&]() -> Amounts {
        if (rate) return {*rate * b3 / 10, b3 - *rate / 10 * b3, dj3 * *rate / 10, dj3};
        return {b3, 0, dj3, dj3};
    };
    const Amounts atCurrentPrice{b, 0, dj, dj};
    if (o.scheme == Scheme::LastOperation) {
        const QString op = zkcz.trimmed();
        if (op == kCashierDiscount) return atOrderPrice();
        // A line that keeps its member price must stay at dj; calculating from dj3 would overwrite
        // the member price.
        if (op == kMemberDiscount) return MemberPricedAndKept(o, hyj) ? atCurrentPrice : atOrderPrice();
        if (op == kHandPrice) return atCurrentPrice;
        // With no known operation the line goes back to dj3, without a discount.
        return {b3, 0, dj3, dj3};
    }
    if (rate) return {*rate * b / 10, b - *rate / 10 * b, dj * *rate / 10, dj};
    return atCurrentPrice;
}

}  // namespace disc

namespace {

// The open order and its products, read once for the member prices, the
// rates and the amounts. Each pass writes only the lines whose stored values
// change and keeps the snapshot in step with what it wrote, so the next pass
// and the figures need no second read.
struct OrderSnapshot {
    LocalQuery lines;
    LocalQuery products;            // price columns, discount flag and set-meal mark
    QHash<QString, int> productRow; // bh -> row of `products` (1-based)
    bool ok = false;

    // Returns 0 for a product that was not read, which is why rows are counted from 1. Callers
    // must test for 0 before using the row.
    int Product(const QString &bh) const { return productRow.value(bh.trimmed()); }
    bool Excluded(const QString &bh) {
        const int r = Product(bh);
        return r && products.Value(r - 1, QStringLiteral("zkfa")).toBool();
    }
    bool SetMeal(const QString &bh) {
        const int r = Product(bh);
        return r && products.Value(r - 1, QStringLiteral("setmeal")).toBool();
    }
    // Changes the snapshot only, at the current record of lines, so it must be called while the
    // loop still stands on the line just updated.
    void Write(const QString &field, const QVariant &v) { lines.SetValue(lines.RecNo() - 1, field, v); }
};

// Fetches all eight variant columns at once so that repricing needs no query per line. ColumnsFor
// returns names from this list, so a column added there must be added here too.
QString ProductColumns() {
    QString cols = QStringLiteral("z.bh,z.jg,z.jgv,z.jgd,z.jgdv,z.jgx,z.jgxv,z.zkfa");
    for (int n = 1; n <= 8; ++n) cols += QStringLiteral(",z.dgg%1,z.djg%1,z.djgv%1").arg(n);
    return cols;
}

// Must finish before any pass runs. Errors are left to the caller, because without the lines
// nothing can be priced.
void ReadSnapshot(OrderSnapshot &o) {
    o.lines.SetSQL(QStringLiteral("select sx,bh,mcr,ggfs,gg,dj,sl,fs,taocan,jg2,hyj,zk,zkxgdj,zkcz,dj2,dj3,jg,zke,js,dbjs "
                                  "from cp where %1 order by sx ASC")
                       .arg(QLatin1String(openorder::kFilter)));
    openorder::Bind(o.lines);
    o.lines.Open();
    // For an empty order the products query stays unopened; that is harmless because the passes
    // loop over lines and never reach it.
    if (!o.lines.IsEmpty()) {
        // The products of those lines; the statement's text is the same for
        // any order, so the server keeps its plan.
        o.products.SetSQL(QStringLiteral("select %1,exists(select 1 from taocan t where t.zbh=z.bh) as setmeal "
                                         "from zcp z where z.bh in (select trim(bh) from cp where %2)")
                              .arg(ProductColumns(), QLatin1String(openorder::kFilter)));
        openorder::Bind(o.products);
        o.products.Open();
        for (int r = 0; r < o.products.RecordCount(); ++r)
            o.productRow.insert(o.products.Value(r, QStringLiteral("bh")).toString().trimmed(), r + 1);
    }
    o.ok = true;
}

// Decides and stores the rate of each line in line number order. A database error ends this pass,
// but WriteAmounts still runs afterwards and uses the rates that the snapshot holds by then.
void DecideRates(OrderSnapshot &o, const disc::Options &opt, bool card, double memberRate) {
    try {
        LocalQuery upd;
        for (o.lines.First(); !o.lines.Eof(); o.lines.Next()) {
            const QString bh = o.lines["bh"].AsString().trimmed();
            disc::LineState s;
            s.excluded = o.Excluded(bh);
            s.setMeal = o.SetMeal(bh);
            s.zk = o.lines["zk"].AsString();
            s.hyj = o.lines["hyj"].AsString();
            s.zkxgdj = o.lines["zkxgdj"].AsString();
            s.zkcz = o.lines["zkcz"].AsString();
            // Compared as text with the stored rate, so "8.50" is rewritten once as "8.5" and then
            // left alone. A null rate is written even when the decision is no rate, which turns it
            // into empty text.
            const QString rate = disc::RateText(disc::DecideRate(opt, s, card, memberRate));
            // Set-meal components come later in this pass and get their own
            // decision, so the parent's rate is not copied onto them first.
            if (!o.lines["zk"].IsNull() && rate == s.zk.trimmed()) continue;
            upd.SetSQL(QStringLiteral("update cp set zk=:zk where sx=:sx and %1").arg(QLatin1String(openorder::kFilter)));
            upd.Param(QStringLiteral("zk"), rate);
            upd.Param(QStringLiteral("sx"), o.lines["sx"].AsString().trimmed());
            openorder::Bind(upd);
            upd.ExecSQL();
            // Follows the successful update, so after a failure the snapshot still shows the rate
            // that is in the database.
            o.Write(QStringLiteral("zk"), rate);
        }
    } catch (const EDatabaseError &e) {
        // the pass ends at the failing line
        qWarning("discount rates: pass stopped at a failing line (%s); the remaining lines keep their rates", e.what());
    }
}

// Takes the rate from the snapshot, as DecideRates left it, so it must run second.
void WriteAmounts(OrderSnapshot &o, const disc::Options &opt) {
    try {
        LocalQuery upd;
        for (o.lines.First(); !o.lines.Eof(); o.lines.Next()) {
            const disc::Amounts a =
                disc::ComputeAmounts(opt, o.lines["zkcz"].AsString(), o.lines["hyj"].AsString(),
                                     disc::ParseRate(o.lines["zk"].AsString()), o.lines["sl"].AsFloat(),
                                     o.lines["dj"].AsFloat(), o.lines["dj3"].AsFloat());
            // All four values must match before the write is skipped. A null column never matches,
            // so a line without an amount gets one even if that amount is zero.
            if (openorder::SameStored(o.lines["jg"], a.jg) && openorder::SameStored(o.lines["zke"], a.zke) &&
                openorder::SameStored(o.lines["dj2"], a.dj2) && openorder::SameStored(o.lines["dj"], a.dj))
                continue;
            upd.SetSQL(QStringLiteral("update cp set jg=:jg,zke=:zke,dj2=:dj2,dj=:dj where sx=:sx and %1")
                           .arg(QLatin1String(openorder::kFilter)));
            upd.Param(QStringLiteral("jg"), a.jg);
            upd.Param(QStringLiteral("zke"), a.zke);
            upd.Param(QStringLiteral("dj2"), a.dj2);
            upd.Param(QStringLiteral("dj"), a.dj);
            upd.Param(QStringLiteral("sx"), o.lines["sx"].AsString().trimmed());
            openorder::Bind(upd);
            upd.ExecSQL();
            o.Write(QStringLiteral("jg"), a.jg);
            o.Write(QStringLiteral("zke"), a.zke);
            o.Write(QStringLiteral("dj2"), a.dj2);
            o.Write(QStringLiteral("dj"), a.dj);
        }
    } catch (const EDatabaseError &e) {
        qWarning("discount amounts: pass stopped at a failing line (%s); the remaining lines keep their amounts",
                 e.what());
    }
}

// The member rate and the options are read once per run, so all lines are decided on the same
// values.
void ApplyDiscounts(OrderSnapshot &o) {
    const double memberRate = disc::ReadMemberRate();
    const bool card = !Session().MemberCardNo.trimmed().isEmpty();
    disc::Options opt;
    try {
        opt = disc::ReadOptions();
    } catch (const EDatabaseError &) {
        return;  // without the options neither pass can decide anything
    }
    DecideRates(o, opt, card, memberRate);
    WriteAmounts(o, opt);
}

// The retail and member price columns of a line's size or variant; empty names
// when the line's price mode or size is not one the catalogue prices.
struct PriceColumns {
    QString retail;
    QString member;
};

// The middle size has no columns of its own and uses the base price, as do regular and weighed
// products. For products with several variants the line's size is looked up among the eight
// variant names: a match on dgg3 gives djg3 and djgv3.
PriceColumns ColumnsFor(const TADOQuery &product, const QString &ggfs, const QString &gg) {
    const QString mode = ggfs.trimmed();
    const QString size = gg.trimmed();
    if (mode == QStringLiteral("常规规格") || mode == QStringLiteral("称重"))
        return {QStringLiteral("jg"), QStringLiteral("jgv")};
    if (mode == QStringLiteral("大中小") || mode == QStringLiteral("大中小规格")) {
        if (size == QStringLiteral("中")) return {QStringLiteral("jg"), QStringLiteral("jgv")};
        if (size == QStringLiteral("大")) return {QStringLiteral("jgd"), QStringLiteral("jgdv")};
        if (size == QStringLiteral("小")) return {QStringLiteral("jgx"), QStringLiteral("jgxv")};
        return {};
    }
    if (mode == QStringLiteral("多种规格")) {
        for (int n = 1; n <= 8; ++n)
            if (product[QStringLiteral("dgg%1").arg(n)].AsString().trimmed() == size)
                return {QStringLiteral("djg%1").arg(n), QStringLiteral("djgv%1").arg(n)};
    }
    return {};
}

// Recognises a line that follows the catalogue by its price: it must equal the retail or the
// member price now in the catalogue. With retail 20 and member 18, a line at 20 moves to 18 once a
// card is set and back to 20 when it is removed, while a line at 15 is left alone.
void Reprice(OrderSnapshot &o) {
    const bool card = !Session().MemberCardNo.trimmed().isEmpty();
    LocalQuery upd;
    for (o.lines.First(); !o.lines.Eof(); o.lines.Next()) {
        if (!o.lines["taocan"].AsString().trimmed().isEmpty()) continue;  // set-meal component
        const int rec = o.Product(o.lines["bh"].AsString());
        if (!rec) continue;
        // Reading a field by name uses the current record, so the products cursor has to be moved
        // to this line's product first.
        o.products.SetRecNo(rec);
        const PriceColumns cols = ColumnsFor(o.products, o.lines["ggfs"].AsString(), o.lines["gg"].AsString());
        if (cols.retail.isEmpty()) continue;
        const TField retail = o.products[cols.retail];
        const TField member = o.products[cols.member];
        const double dj = o.lines["dj"].AsFloat();
        const bool atRetail = !retail.IsNull() && fen::Equal(dj, retail.AsFloat());
        const bool atMember = !member.IsNull() && fen::Equal(dj, member.AsFloat());
        if (!atRetail && !atMember) continue;  // a price set by hand stays
        const TField &price = card ? member : retail;
        // A product without a price for the wanted basis leaves the line as it is, instead of
        // pricing it at zero.
        if (price.IsNull()) continue;
        const QString basis = card ? QStringLiteral("会员价") : QStringLiteral("零售价");
        const double newPrice = price.AsFloat();
        const double amount = newPrice * o.lines["sl"].AsFloat();
        // The line amount jg is left out of this check because it may already carry a discount. At
        // price 18, quantity 2 and rate 9, jg2 is 36 but jg is 32.4, and comparing jg would
        // rewrite the line on every refresh.
        if (openorder::SameStored(o.lines["dj"], newPrice) && openorder::SameStored(o.lines["jg2"], amount) &&
            o.lines["hyj"].AsString().trimmed() == basis)
            continue;
        // The try block sits inside the loop, so one failing line does not stop the rest, unlike
        // in the two discount passes.
        try {
            upd.SetSQL(QStringLiteral("update cp set dj=:dj,jg=:jg,jg2=:jg2,hyj=:hyj where sx=:sx and %1")
                           .arg(QLatin1String(openorder::kFilter)));
            upd.Param(QStringLiteral("dj"), newPrice);
            // This is the amount before any discount; WriteAmounts puts the rate back on when the
            // discount passes follow.
            upd.Param(QStringLiteral("jg"), amount);
            upd.Param(QStringLiteral("jg2"), amount);
            upd.Param(QStringLiteral("hyj"), basis);
            upd.Param(QStringLiteral("sx"), o.lines["sx"].AsString().trimmed());
            openorder::Bind(upd);
            upd.ExecSQL();
            o.Write(QStringLiteral("dj"), newPrice);
            o.Write(QStringLiteral("jg"), amount);
            o.Write(QStringLiteral("jg2"), amount);
            o.Write(QStringLiteral("hyj"), basis);
        } catch (const EDatabaseError &e) {
            // this line keeps its price; the next one follows
            qWarning("member prices: a line keeps its price (%s); the next line follows", e.what());
        }
    }
}

void ShowMemberPricePanels() {
    const bool card = !Session().MemberCardNo.trimmed().isEmpty();
    screen::SetMainVisible("memberPanel", card);
    screen::SetShopVisible("memberBar", card);
}

}  // namespace

// Does not reprice, so lines are discounted from the prices they have at this moment. After a card
// change RepriceOrderLines has to run first.
void ApplyOrderDiscounts() {
    if (!dm) return;
    OrderSnapshot o;
    try {
        ReadSnapshot(o);
    } catch (const EDatabaseError &e) {
        qWarning("discounts: the open order was not read (%s); its lines keep their rates", e.what());
        return;
    }
    ApplyDiscounts(o);
}

void RepriceOrderLines() {
    if (!dm) return;
    OrderSnapshot o;
    try {
        ReadSnapshot(o);
        Reprice(o);
    } catch (const EDatabaseError &e) {
        qWarning("member prices: pass stopped (%s); the remaining lines keep their prices", e.what());
    }
    // Runs after a failed read as well, since the panels depend only on the session's card and not
    // on the order.
    ShowMemberPricePanels();
}

// Does the work of RepriceOrderLines and ApplyOrderDiscounts on a single snapshot, then adds up
// the figures from it without a second read.
OrderPricing PriceOpenOrder() {
    OrderPricing p;
    if (!dm) return p;
    OrderSnapshot o;
    try {
        ReadSnapshot(o);
    } catch (const EDatabaseError &e) {
        qWarning("order figures: the open order was not read (%s)", e.what());
        ShowMemberPricePanels();
        return p;
    }
    Reprice(o);
    ShowMemberPricePanels();
    ApplyDiscounts(o);
    // Stays false without a data module or when the read failed, so a caller can tell that apart
    // from an empty order, where all figures are zero too.
    p.read = true;
    p.lines = o.lines.RecordCount();
    bool anyAmount = false;
    for (o.lines.First(); !o.lines.Eof(); o.lines.Next()) {
        if (!o.lines["jg"].IsNull()) anyAmount = true;
        p.portions += o.lines["fs"].AsInteger();
        p.lineTotal += o.lines["jg"].AsFloat() + o.lines["js"].AsFloat() + o.lines["dbjs"].AsFloat();
        // Adds the price reduction to the explicit discount: with dj3 10, dj 9, quantity 2 and zke
        // 1.8 the line contributes 1.8 + 2 = 3.8.
        p.discount += o.lines["zke"].AsFloat() +
                      (o.lines["dj3"].AsFloat() - o.lines["dj"].AsFloat()) * o.lines["sl"].AsFloat();
    }
    // When no line has an amount, the js and dbjs parts alone must not show up as a total.
    if (!anyAmount) p.lineTotal = 0;
    p.hasAmount = anyAmount;
    return p;
}
