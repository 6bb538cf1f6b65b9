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
const QString kMemberPrice = QStringLiteral("会员价");
const QString kCashierDiscount = QStringLiteral("收银折扣");
const QString kMemberDiscount = QStringLiteral("会员折扣");
const QString kHandPrice = QStringLiteral("修改单价");

bool MemberPricedAndKept(const Options &o, const QString &hyj) {
    return hyj.trimmed() == kMemberPrice && o.memberPriceNoMemberRate;
}
}  // namespace

Options ParseOptions(const QString &zkfacz, const QString &hyjzk, const QString &zkfagdj, const QString &zkfayx,
                     const QString &zkfahyjz, const QString &zktc) {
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
    if (!q.Exists()) throw EDatabaseError(QStringLiteral("setall: no row '1'"));
    return ParseOptions(q["zkfacz"].AsString(), q["hyjzk"].AsString(), q["zkfagdj"].AsString(), q["zkfayx"].AsString(),
                        q["zkfahyjz"].AsString(), q["zktc"].AsString());
}

std::optional<double> ParseRate(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString RateText(std::optional<double> rate) { return rate ? FloatToStr(*rate) : QString(); }

bool IsUsableMemberRate(double rate) { return rate > 0 && rate <= 10; }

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

std::optional<double> DecideRate(const Options &o, const LineState &line, bool card, double memberRate) {
    if (o.setMealTakesNoRate && line.setMeal) return std::nullopt;
    const std::optional<double> m =
        IsUsableMemberRate(memberRate) ? std::optional<double>(memberRate) : std::nullopt;
    const bool kept = MemberPricedAndKept(o, line.hyj);
    const std::optional<double> l = ParseRate(line.zk);
    const QString zkcz = line.zkcz.trimmed();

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
    if (l) {
        if (!withCard) return l;
        switch (o.priority) {
        case Priority::Member: return kept ? l : m;
        case Priority::Cashier: return l;
        case Priority::LowerRate: return (*l <= *m || kept) ? l : m;
        }
    }
    if (!withCard || kept) return std::nullopt;
    return m;
}

Amounts ComputeAmounts(const Options &o, const QString &zkcz, const QString &hyj, std::optional<double> rate, double sl,
                       double dj, double dj3) {
    const double b3 = sl * dj3;
    const double b = sl * dj;
    auto atOrderPrice = [&]() -> Amounts {
        if (rate) return {*rate * b3 / 10, b3 - *rate / 10 * b3, dj3 * *rate / 10, dj3};
        return {b3, 0, dj3, dj3};
    };
    const Amounts atCurrentPrice{b, 0, dj, dj};
    if (o.scheme == Scheme::LastOperation) {
        const QString op = zkcz.trimmed();
        if (op == kCashierDiscount) return atOrderPrice();
        if (op == kMemberDiscount) return MemberPricedAndKept(o, hyj) ? atCurrentPrice : atOrderPrice();
        if (op == kHandPrice) return atCurrentPrice;
        return {b3, 0, dj3, dj3};
    }
    if (rate) return {*rate * b / 10, b - *rate / 10 * b, dj * *rate / 10, dj};
    return atCurrentPrice;
}

}  // namespace disc

namespace {

// Product flags of the order's products: excluded from discounts, set meal.
struct ProductFlags {
    QSet<QString> excluded;
    QSet<QString> setMeals;
};

ProductFlags ReadProductFlags(const QStringList &codes) {
    ProductFlags f;
    if (codes.isEmpty()) return f;
    LocalQuery q;
    q.SetSQL(QStringLiteral("select bh,zkfa from zcp where bh in (:bh)"));
    q.Param(QStringLiteral("bh"), codes);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        if (q["zkfa"].AsBoolean()) f.excluded.insert(q["bh"].AsString().trimmed());
    q.SetSQL(QStringLiteral("select distinct zbh from taocan where zbh in (:bh)"));
    q.Param(QStringLiteral("bh"), codes);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) f.setMeals.insert(q["zbh"].AsString().trimmed());
    return f;
}

void DecideRates(const disc::Options &o, bool card, double memberRate) {
    try {
        LocalQuery lines;
        lines.SetSQL(QStringLiteral("select sx,zk,bh,hyj,zkxgdj,zkcz from cp where %1 order by sx ASC")
                         .arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(lines);
        lines.Open();
        QStringList codes;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const QString bh = lines["bh"].AsString().trimmed();
            if (!codes.contains(bh)) codes << bh;
        }
        const ProductFlags flags = ReadProductFlags(codes);
        LocalQuery upd;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const QString bh = lines["bh"].AsString().trimmed();
            disc::LineState s;
            s.excluded = flags.excluded.contains(bh);
            s.setMeal = flags.setMeals.contains(bh);
            s.zk = lines["zk"].AsString();
            s.hyj = lines["hyj"].AsString();
            s.zkxgdj = lines["zkxgdj"].AsString();
            s.zkcz = lines["zkcz"].AsString();
            const QString rate = disc::RateText(disc::DecideRate(o, s, card, memberRate));
            // Set-meal components come later in this pass and get their own
            // decision, so the parent's rate is not copied onto them first.
            if (!lines["zk"].IsNull() && rate == s.zk.trimmed()) continue;
            upd.SetSQL(QStringLiteral("update cp set zk=:zk where sx=:sx and %1").arg(QLatin1String(openorder::kFilter)));
            upd.Param(QStringLiteral("zk"), rate);
            upd.Param(QStringLiteral("sx"), lines["sx"].AsString().trimmed());
            openorder::Bind(upd);
            upd.ExecSQL();
        }
    } catch (const EDatabaseError &e) {
        // the pass ends at the failing line
        qWarning("discount rates: pass stopped at a failing line (%s); the remaining lines keep their rates", e.what());
    }
}

void WriteAmounts(const disc::Options &o) {
    try {
        LocalQuery lines;
        lines.SetSQL(QStringLiteral("select sx,sl,dj,dj2,dj3,jg,zk,zke,zkcz,hyj from cp where %1 order by sx ASC")
                         .arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(lines);
        lines.Open();
        LocalQuery upd;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const disc::Amounts a =
                disc::ComputeAmounts(o, lines["zkcz"].AsString(), lines["hyj"].AsString(),
                                     disc::ParseRate(lines["zk"].AsString()), lines["sl"].AsFloat(),
                                     lines["dj"].AsFloat(), lines["dj3"].AsFloat());
            if (openorder::SameStored(lines["jg"], a.jg) && openorder::SameStored(lines["zke"], a.zke) &&
                openorder::SameStored(lines["dj2"], a.dj2) && openorder::SameStored(lines["dj"], a.dj))
                continue;
            upd.SetSQL(QStringLiteral("update cp set jg=:jg,zke=:zke,dj2=:dj2,dj=:dj where sx=:sx and %1")
                           .arg(QLatin1String(openorder::kFilter)));
            upd.Param(QStringLiteral("jg"), a.jg);
            upd.Param(QStringLiteral("zke"), a.zke);
            upd.Param(QStringLiteral("dj2"), a.dj2);
            upd.Param(QStringLiteral("dj"), a.dj);
            upd.Param(QStringLiteral("sx"), lines["sx"].AsString().trimmed());
            openorder::Bind(upd);
            upd.ExecSQL();
        }
    } catch (const EDatabaseError &e) {
        qWarning("discount amounts: pass stopped at a failing line (%s); the remaining lines keep their amounts",
                 e.what());
    }
}

}  // namespace

void ApplyOrderDiscounts() {
    if (!dm) return;
    const double memberRate = disc::ReadMemberRate();
    const bool card = !Session().MemberCardNo.trimmed().isEmpty();
    disc::Options o;
    try {
        o = disc::ReadOptions();
    } catch (const EDatabaseError &) {
        return;  // without the options neither pass can decide anything
    }
    DecideRates(o, card, memberRate);
    WriteAmounts(o);
}

namespace {

// The retail and member price columns of a line's size or variant; empty names
// when the line's price mode or size is not one the catalogue prices.
struct PriceColumns {
    QString retail;
    QString member;
};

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

}  // namespace

void RepriceOrderLines() {
    if (!dm) return;
    const bool card = !Session().MemberCardNo.trimmed().isEmpty();
    try {
        LocalQuery lines;
        lines.SetSQL(QStringLiteral("select sx,bh,mcr,ggfs,gg,dj,sl,taocan,jg2,hyj from cp where %1 order by sx ASC")
                         .arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(lines);
        lines.Open();
        QStringList codes;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            if (!lines["taocan"].AsString().trimmed().isEmpty()) continue;
            const QString bh = lines["bh"].AsString().trimmed();
            if (!codes.contains(bh)) codes << bh;
        }
        if (!codes.isEmpty()) {
            LocalQuery products;
            products.SetSQL(QStringLiteral("select * from zcp where bh in (:bh)"));
            products.Param(QStringLiteral("bh"), codes);
            products.Open();
            QHash<QString, int> rowOf;
            for (int r = 0; r < products.RecordCount(); ++r)
                rowOf.insert(products.Value(r, QStringLiteral("bh")).toString().trimmed(), r + 1);
            LocalQuery upd;
            for (lines.First(); !lines.Eof(); lines.Next()) {
                if (!lines["taocan"].AsString().trimmed().isEmpty()) continue;  // set-meal component
                const int rec = rowOf.value(lines["bh"].AsString().trimmed());
                if (!rec) continue;
                products.SetRecNo(rec);
                const PriceColumns cols = ColumnsFor(products, lines["ggfs"].AsString(), lines["gg"].AsString());
                if (cols.retail.isEmpty()) continue;
                const TField retail = products[cols.retail];
                const TField member = products[cols.member];
                const double dj = lines["dj"].AsFloat();
                const bool atRetail = !retail.IsNull() && fen::Equal(dj, retail.AsFloat());
                const bool atMember = !member.IsNull() && fen::Equal(dj, member.AsFloat());
                if (!atRetail && !atMember) continue;  // a price set by hand stays
                const TField &price = card ? member : retail;
                if (price.IsNull()) continue;
                const QString basis = card ? QStringLiteral("会员价") : QStringLiteral("零售价");
                const double newPrice = price.AsFloat();
                const double amount = newPrice * lines["sl"].AsFloat();
                if (openorder::SameStored(lines["dj"], newPrice) && openorder::SameStored(lines["jg2"], amount) &&
                    lines["hyj"].AsString().trimmed() == basis)
                    continue;
                try {
                    upd.SetSQL(QStringLiteral("update cp set dj=:dj,jg=:jg,jg2=:jg2,hyj=:hyj where sx=:sx and %1")
                                   .arg(QLatin1String(openorder::kFilter)));
                    upd.Param(QStringLiteral("dj"), newPrice);
                    upd.Param(QStringLiteral("jg"), amount);
                    upd.Param(QStringLiteral("jg2"), amount);
                    upd.Param(QStringLiteral("hyj"), basis);
                    upd.Param(QStringLiteral("sx"), lines["sx"].AsString().trimmed());
                    openorder::Bind(upd);
                    upd.ExecSQL();
                } catch (const EDatabaseError &e) {
                    // this line keeps its price; the next one follows
                    qWarning("member prices: a line keeps its price (%s); the next line follows", e.what());
                }
            }
        }
    } catch (const EDatabaseError &e) {
        qWarning("member prices: pass stopped (%s); the remaining lines keep their prices", e.what());
    }
    screen::SetMainVisible("RzPanel13", card);
    screen::SetShopVisible("RzPanel7", card);
}
