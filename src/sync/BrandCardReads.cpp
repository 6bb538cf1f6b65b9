#include "sync/BrandCardReads.h"

#include "platform/ado/Ado.h"
#include "sync/OnlineDdl.h"

namespace brandcards {

namespace {

// The calling login's brand and store (null for a login that is no store's).
const QString kBrand = QStringLiteral("(select quilla_store_brand())");
const QString kStore = QStringLiteral("(select quilla_store())");

// A card `h` that is the brand's: of the caller's brand and not a copy.
QString BrandCard(const QString &h) {
    return h + QStringLiteral(".ppid = ") + kBrand + QStringLiteral(" and not coalesce(") + h +
           QStringLiteral(".quilla_copy, false)");
}

// The cards of `p_scope`: the caller's store's, the other stores', or all.
QString InScope() {
    return QStringLiteral("case p_scope when 'own' then h.fdid is not distinct from ") + kStore +
           QStringLiteral(" when 'others' then h.fdid is distinct from ") + kStore + QStringLiteral(" else true end");
}

// The rows of `table` (hykjl, jfdhjl) of one card of the brand.
void CreateCardLog(const MakeFunction &make, const QString &name, const QString &table) {
    make(name + QStringLiteral("(p_kh text, p_from text, p_to text) returns setof ") + table +
             QStringLiteral(" language sql stable"),
         QStringLiteral("select j.* from ") + table +
             QStringLiteral(" j where j.kh = p_kh and j.rqs >= p_from and j.rqs <= p_to "
                            "and j.fdid in (select l.fdid from quilla_store_login l where l.ppid = ") +
             kBrand + QStringLiteral(") and exists (select 1 from hyk h where h.kh = p_kh and ") +
             BrandCard(QStringLiteral("h")) + QStringLiteral(") order by j.sj"));
}

const char *const kReadFunctions[] = {
    "quilla_card_find(text)",
    "quilla_card_list(text,text,text,text,text,integer)",
    "quilla_card_total(text)",
    "quilla_card_levels()",
    "quilla_card_moves(text,text,text)",
    "quilla_card_exchanges(text,text,text)",
};

}  // namespace

void CreateReads(TADOConnection *conn, const MakeFunction &make, const onlineddl::Say &say) {
    // a phone lookup over the brand's cards, and a card's movements across its stores
    onlineddl::EnsureIndex(conn, QStringLiteral("hyk_dh1"), QStringLiteral("hyk"), QStringLiteral("(dh1)"), say);
    onlineddl::EnsureIndex(conn, QStringLiteral("hyk_dh2"), QStringLiteral("hyk"), QStringLiteral("(dh2)"), say);
    onlineddl::EnsureIndex(conn, QStringLiteral("hykjl_card"), QStringLiteral("hykjl"), QStringLiteral("(kh, rqs)"), say);
    onlineddl::EnsureIndex(conn, QStringLiteral("jfdhjl_card"), QStringLiteral("jfdhjl"), QStringLiteral("(kh, rqs)"),
                           say);

    // The number wins over a phone; of the cards sharing a phone the lowest
    // number, as the till's own lookup chooses.
    make(QStringLiteral("quilla_card_find(p_s text) returns table (kh text, zt text, drqs text) language sql stable"),
         QStringLiteral("select h.kh::text, h.zt::text, h.drqs::text from hyk h where ") +
             BrandCard(QStringLiteral("h")) +
             QStringLiteral(" and nullif(trim(p_s), '') is not null "
                            "and (h.kh = trim(p_s) or h.dh1 = trim(p_s) or h.dh2 = trim(p_s)) "
                            "order by h.kh = trim(p_s) desc, h.kh limit 1"));
    make(QStringLiteral("quilla_card_list(p_scope text, p_kh text, p_name text, p_phone text, p_after text, "
                        "p_limit integer) returns setof hyk language sql stable"),
         QStringLiteral("select r.* from hyk h cross join lateral jsonb_populate_record(h, jsonb_build_object("
                        "'password', case when coalesce(h.password, '') = '' then '' else '*' end, "
                        "'address', null, 'bz', null)) r where ") +
             BrandCard(QStringLiteral("h")) + QStringLiteral(" and ") + InScope() +
             QStringLiteral(" and (coalesce(trim(p_kh), '') = '' or strpos(h.kh, trim(p_kh)) > 0) "
                            "and (coalesce(trim(p_name), '') = '' or strpos(coalesce(h.name, ''), trim(p_name)) > 0) "
                            "and (coalesce(trim(p_phone), '') = '' or strpos(coalesce(h.dh1, ''), trim(p_phone)) > 0 "
                            "  or strpos(coalesce(h.dh2, ''), trim(p_phone)) > 0) "
                            // a bound the brand's key on (ppid, kh) serves whatever the page
                            "and h.kh > coalesce(p_after, '') "
                            "order by h.kh limit least(greatest(coalesce(p_limit, 1), 1), 1000)"));
    make(QStringLiteral("quilla_card_total(p_scope text) returns numeric language sql stable"),
         QStringLiteral("select sum(h.je) from hyk h where ") + BrandCard(QStringLiteral("h")) +
             QStringLiteral(" and ") + InScope());
    make(QStringLiteral("quilla_card_levels() returns table (hykdj text, zk double precision) language sql stable"),
         QStringLiteral(
             "select l.hykdj, l.zk from (select distinct on (d.hykdj) d.hykdj::text as hykdj, d.zk from hykdj d "
             "where d.ppid = ") +
             kBrand + QStringLiteral(" order by d.hykdj, d.fdid is not distinct from ") + kStore +
             QStringLiteral(" desc, case when d.zk > 0 and d.zk <= 10 then d.zk else 10 end desc, d.fdid) l "
                            "order by l.zk desc nulls last, l.hykdj"));
    CreateCardLog(make, QStringLiteral("quilla_card_moves"), QStringLiteral("hykjl"));
    CreateCardLog(make, QStringLiteral("quilla_card_exchanges"), QStringLiteral("jfdhjl"));
    // Every login may call them: each answers a store's login only, with its
    // own brand's cards (a login of no store gets nothing), so no store needs
    // a right of its own, and one added later has it already.
    for (const char *f : kReadFunctions)
        conn->Execute(QStringLiteral("grant execute on function %1 to public").arg(QLatin1String(f)));
}

}  // namespace brandcards
