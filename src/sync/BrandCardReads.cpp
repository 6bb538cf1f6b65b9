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

// A card's history: every change of its balance and points the card
// functions made (quilla_card_move), at every store of the brand, in the
// order they were made, each with its store and the balance and points
// before and after, so that the rows add up from one to the next; and each
// wrong answer to its password (密码错误, with the store and till, the
// balance unchanged). The rows taken over from before the movements were
// written (结转) changed nothing then, and a right answer (密码正确) is none
// to show: both are left out. A refund or reverse checkout gives back through
// one function; the till's journal row of the change (hykls, under the
// same key) says which it was. The last 1000 rows of the dates asked for,
// read through the index on the card and the time.
void CreateCardHistory(TADOConnection *conn, const MakeFunction &make, const onlineddl::Say &say) {
    // (asked for by name first: a "create index if not exists" locks the
    // table, and so every card change, before it looks)
    onlineddl::EnsureIndex(conn, QStringLiteral("quilla_card_move_card"), QStringLiteral("quilla_card_move"),
                           QStringLiteral("(ppid, kh, sj)"), say);
    make(QStringLiteral("quilla_card_history(p_kh text, p_from text, p_to text) returns table (id bigint, fdid text, "
                        "fd text, xz text, lx text, dh text, pcname text, qe numeric, je numeric, ye numeric, "
                        "qjf double precision, jf double precision, jfye double precision, sj timestamp) "
                        "language sql stable"),
         QStringLiteral(
             "select m.id, m.fdid::text, coalesce((select max(trim(c.fd)) from copyright c where c.fdid = m.fdid "
             "and trim(coalesce(c.fd, '')) <> ''), m.fdid)::text, "
             "case when m.xz in ('退款', '退积分') and exists (select 1 from hykls j where j.jkey = m.jkey "
             "and j.fdid = m.fdid and trim(j.xz) = '反结账') then case m.xz when '退款' then '反结账' "
             "else '反结账退积分' end else m.xz end::text, "
             "m.lx::text, m.dh::text, m.pcname::text, m.ye - m.je, m.je, m.ye, m.jfye - m.jf, m.jf, m.jfye, m.sj "
             "from (select * from quilla_card_move m where m.ppid = ") +
             kBrand +
             QStringLiteral(" and m.kh = p_kh and m.xz not in ('结转', '密码正确') "
                            "and m.sj >= to_date(p_from, 'YYYYMMDD') and m.sj < to_date(p_to, 'YYYYMMDD') + 1 "
                            "and exists (select 1 from hyk h where h.kh = p_kh and ") +
             BrandCard(QStringLiteral("h")) + QStringLiteral(") order by m.id desc limit 1000) m order by m.id"));
}

// The parts of a text a search finds it by: every run of one, two and three
// characters. The member list's search index holds them for the number, the
// name and both phones; any characters count (a name's Chinese ones too,
// whatever the server's locale). Never changed once made: the index holds
// what it gave.
const char *const kGrams =
    "create function quilla_card_grams(p text) returns text[] language sql immutable strict parallel safe as $f$ "
    "select coalesce(array_agg(distinct substr(p, i, n)), '{}') "
    "from generate_series(1, 3) n, generate_series(1, length(p) - n + 1) i $f$";
// The parts a search for `p` needs: 3 characters or more, its runs of three
// (the text itself then says whether it is there); fewer, the text itself,
// one part of the index. Either is found anywhere in what it is looked for in.
const char *const kSearchGrams =
    "create or replace function quilla_card_search_grams(p text) returns text[] language sql immutable strict "
    "parallel safe as $f$ "
    "select case when length(p) >= 3 then array(select distinct substr(p, i, 3) from generate_series(1, length(p) - 2) i) "
    "else array[p] end $f$";

// How many rows of a store's balances a change leaves before it folds them into one.
constexpr int kSumRows = 8;

// The balances of the brand's cards kept by store (`quilla_card_sum`), so
// that the member list's total reads a few rows per store, not the cards.
// Every statement that writes `hyk` adds, per store whose cards' balance or
// number it changed, its change to a row of that store that no other open
// transaction holds (the first it finds, its own from an earlier statement
// among them), and adds a row only when another transaction holds each of
// them: so no two stores' changes, nor two tills', wait for each other, and
// a store's session holds at most the rows it found, however long it stays
// open and however many statements its other sessions run. A change that
// finds more than kSumRows rows of its store folds those no one holds into
// one. A transaction of a later snapshot (repeatable read) may not change a
// row changed since it began: it adds its change to a row that no one
// changed since (its own among them), else to a new row of its own, and
// folds nothing. Copies are none of the brand's.
void KeepSums(TADOConnection *conn, const MakeFunction &make) {
    make(QStringLiteral("quilla_card_sum_fold(p_ppid text, p_fdid text) returns void language plpgsql volatile"),
         QStringLiteral("declare ids bigint[]; t_je numeric; t_n bigint; "
                        "begin "
                        "  select array_agg(id order by id), sum(je), sum(n) into ids, t_je, t_n from ("
                        "    select id, je, n from quilla_card_sum where ppid = p_ppid and fdid = p_fdid "
                        "    order by id for no key update skip locked) f; "
                        "  if coalesce(cardinality(ids), 0) < 2 then return; end if; "
                        "  update quilla_card_sum set je = t_je, n = t_n where id = ids[1]; "
                        "  delete from quilla_card_sum where id = any(ids[2:]); "
                        "end"));
    make(QStringLiteral("quilla_card_sum_add(p_ppid text, p_fdid text, p_je numeric, p_n bigint) returns void "
                        "language plpgsql volatile"),
         QStringLiteral("declare many boolean; slot record; "
                        "begin "
                        "  if current_setting('transaction_isolation') = 'read committed' then "
                        "    update quilla_card_sum set je = je + p_je, n = n + p_n where id = ("
                        "      select id from quilla_card_sum where ppid = p_ppid and fdid = p_fdid "
                        "      order by id limit 1 for no key update skip locked); "
                        "    if not found then "
                        "      insert into quilla_card_sum (ppid, fdid, je, n) values (p_ppid, p_fdid, p_je, p_n); "
                        "    end if; "
                        "    select count(*) > %1 into many from (select 1 from quilla_card_sum "
                        "      where ppid = p_ppid and fdid = p_fdid limit %1 + 1) x; "
                        "    if many then perform quilla_card_sum_fold(p_ppid, p_fdid); end if; "
                        "    return; "
                        "  end if; "
                        // a row no one changed since it began (its own among them), tried in turn
                        "  for slot in select id from quilla_card_sum where ppid = p_ppid and fdid = p_fdid "
                        "      order by id loop "
                        "    begin "
                        "      update quilla_card_sum set je = je + p_je, n = n + p_n where id = ("
                        "        select id from quilla_card_sum where id = slot.id for no key update skip locked); "
                        "      if found then return; end if; "
                        "    exception when serialization_failure then null; "
                        "    end; "
                        "  end loop; "
                        "  insert into quilla_card_sum (ppid, fdid, je, n) values (p_ppid, p_fdid, p_je, p_n); "
                        "end")
             .arg(kSumRows));
    const QString brandRows =
        QStringLiteral("not coalesce(quilla_copy, false) and ppid is not null and fdid is not null");
    make(QStringLiteral("quilla_card_sum_move() returns trigger language plpgsql volatile"),
         QStringLiteral("declare r record; "
                        "begin "
                        "  if tg_op = 'TRUNCATE' then delete from quilla_card_sum; return null; end if; "
                        "  if tg_op = 'INSERT' then "
                        "    for r in select ppid, fdid, sum(coalesce(je, 0)) as je, count(*) as n "
                        "        from quilla_sum_new where ") +
             brandRows +
             QStringLiteral(" group by ppid, fdid loop "
                            "      perform quilla_card_sum_add(r.ppid, r.fdid, r.je, r.n); "
                            "    end loop; "
                            "  elsif tg_op = 'DELETE' then "
                            "    for r in select ppid, fdid, -sum(coalesce(je, 0)) as je, -count(*) as n "
                            "        from quilla_sum_old where ") +
             brandRows +
             QStringLiteral(" group by ppid, fdid loop "
                            "      perform quilla_card_sum_add(r.ppid, r.fdid, r.je, r.n); "
                            "    end loop; "
                            "  else "
                            "    for r in select ppid, fdid, sum(je) as je, sum(n) as n from ("
                            "          select ppid, fdid, coalesce(je, 0) as je, 1 as n from quilla_sum_new where ") +
             brandRows +
             QStringLiteral(" union all select ppid, fdid, -coalesce(je, 0), -1 from quilla_sum_old where ") +
             brandRows +
             QStringLiteral(") c group by ppid, fdid having sum(je) <> 0 or sum(n) <> 0 loop "
                            "      perform quilla_card_sum_add(r.ppid, r.fdid, r.je, r.n); "
                            "    end loop; "
                            "  end if; "
                            "  return null; "
                            "end"));
    conn->Execute(QStringLiteral("revoke all on function quilla_card_sum_fold(text,text) from public"));
    conn->Execute(QStringLiteral("revoke all on function quilla_card_sum_add(text,text,numeric,bigint) from public"));
    const struct {
        const char *name, *event, *referencing;
    } triggers[] = {
        {"quilla_hyk_sum_insert", "insert", "referencing new table as quilla_sum_new"},
        {"quilla_hyk_sum_update", "update", "referencing old table as quilla_sum_old new table as quilla_sum_new"},
        {"quilla_hyk_sum_delete", "delete", "referencing old table as quilla_sum_old"},
        {"quilla_hyk_sum_truncate", "truncate", ""},
    };
    TADOQuery have(conn);
    have.SetSQL(QStringLiteral(
        "select (select count(*) from pg_trigger where tgrelid = to_regclass('hyk') and tgname like 'quilla_hyk_sum_%'), "
        "to_regclass('quilla_card_sum') is not null"));
    have.Open();
    if (have.Value(0, 0).toInt() == 4 && have.Value(0, 1).toBool()) return;
    // The table, its triggers and its figures at once: no change of a card
    // falls between the figures read and the triggers that follow them.
    DbTransaction tx(conn);
    conn->Execute(QStringLiteral(
        "create table if not exists quilla_card_sum (id bigint generated always as identity primary key, "
        "ppid text not null, fdid text not null, je numeric not null, n bigint not null)"));
    conn->Execute(QStringLiteral("create index if not exists quilla_card_sum_store on quilla_card_sum (ppid, fdid)"));
    conn->Execute(QStringLiteral("revoke all on quilla_card_sum from public"));
    // (replaced, not dropped: a drop would keep the stores' reads of the cards waiting meanwhile)
    for (const auto &t : triggers)
        conn->Execute(QStringLiteral("create or replace trigger %1 after %2 on hyk %3 for each statement "
                                     "execute function quilla_card_sum_move()")
                          .arg(QLatin1String(t.name), QLatin1String(t.event), QLatin1String(t.referencing)));
    conn->Execute(QStringLiteral("delete from quilla_card_sum"));
    conn->Execute(QStringLiteral("insert into quilla_card_sum (ppid, fdid, je, n) "
                                 "select ppid, fdid, sum(coalesce(je, 0)), count(*) from hyk where ") +
                  brandRows + QStringLiteral(" group by ppid, fdid"));
    tx.Commit();
}

// The member list: its pages, its search and its total.
void CreateList(TADOConnection *conn, const MakeFunction &make, const onlineddl::Say &say) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select to_regprocedure('quilla_card_grams(text)') is not null"));
    q.Open();
    if (!q.Value(0, 0).toBool()) conn->Execute(QString::fromLatin1(kGrams));
    conn->Execute(QString::fromLatin1(kSearchGrams));
    // The search by part of a number, name or phone.
    onlineddl::EnsureIndex(conn, QStringLiteral("hyk_search"), QStringLiteral("hyk"),
                           QStringLiteral("using gin (quilla_card_grams(kh), quilla_card_grams(name), "
                                          "quilla_card_grams(dh1), quilla_card_grams(dh2))"),
                           say);
    // A page reads what it shows: the brand's cards by its key on (ppid,
    // kh), a store's own by the table's key on (fdid, kh); a search by the
    // index above where what it looks for is rare, else along the same keys
    // (the server plans each call for its values). A text is looked for
    // anywhere in the number, name or phone. The page's rows are then read and shown: a
    // password only as being set, no address or note, and the store that
    // opened the card named (its own record of it, else the store whose
    // card it is, by the name the card or the store's settings give).
    make(QStringLiteral("quilla_card_list(p_scope text, p_kh text, p_name text, p_phone text, p_after text, "
                        "p_limit integer) returns setof hyk language plpgsql stable"),
         QStringLiteral(
             "declare b text := quilla_store_brand(); s text := quilla_store(); "
             "  k text := nullif(trim(coalesce(p_kh, '')), ''); n text := nullif(trim(coalesce(p_name, '')), ''); "
             "  t text := nullif(trim(coalesce(p_phone, '')), ''); "
             "  w text := 'h.ppid = $1 and not coalesce(h.quilla_copy, false) and h.kh > $3'; page text[]; "
             "begin "
             "  if b is null then return; end if; "
             "  if p_scope = 'own' then w := w || ' and h.fdid = $2'; "
             "  elsif p_scope = 'others' then w := w || ' and h.fdid <> $2'; end if; "
             "  if k is not null then w := w || ' and ' || quilla_card_part('h.kh', '$5', '$6', k); end if; "
             "  if n is not null then w := w || ' and ' || quilla_card_part('h.name', '$7', '$8', n); end if; "
             "  if t is not null then "
             "    w := w || ' and (' || quilla_card_part('h.dh1', '$9', '$10', t) || ' or ' "
             "      || quilla_card_part('h.dh2', '$9', '$10', t) || ')'; "
             "  end if; "
             "  execute 'select coalesce(array_agg(kh order by kh), ''{}'') from (select h.kh from hyk h where ' "
             "      || w || ' order by h.kh limit $4) p' into page "
             "    using b, s, coalesce(p_after, ''), least(greatest(coalesce(p_limit, 1), 1), 1000), "
             "      k, quilla_card_search_grams(k), n, quilla_card_search_grams(n), t, quilla_card_search_grams(t); "
             "  return query select r.* from hyk h cross join lateral (select coalesce(nullif(trim(h.kkfdid), ''), "
             "      h.fdid) as id) o cross join lateral jsonb_populate_record(h, jsonb_build_object("
             "      'password', case when coalesce(h.password, '') = '' then '' else '*' end, "
             "      'address', null, 'bz', null, 'kkfdid', o.id, "
             "      'kkfd', coalesce(nullif(trim(h.kkfd), ''), "
             "        case when o.id = h.fdid then nullif(trim(h.fd), '') end, "
             "        (select nullif(trim(a.fd), '') from setall a where a.fdid = o.id "
             "          and nullif(trim(a.fd), '') is not null limit 1), o.id))) r "
             "    where h.ppid = b and h.kh = any(page) order by h.kh; "
             "end"));
    // What a search for `p_text` (not empty) in column `p_column` asks, its
    // text and parts bound as `p_value` and `p_grams`. The parts say where
    // the index finds it (a text of 1 or 2 characters is one part, and the
    // server knows from its figures how many cards have it); the text itself
    // says whether it is there, and is asked first where the server walks
    // the cards in number order (it costs less than their parts).
    make(
        QStringLiteral("quilla_card_part(p_column text, p_value text, p_grams text, p_text text) returns text "
                       "language sql immutable"),
        QStringLiteral("select '(strpos(' || p_column || ', ' || p_value || ') > 0 and quilla_card_grams(' "
                       "  || p_column || ') @> ' || p_grams || ')'"));
    conn->Execute(QStringLiteral("revoke all on function quilla_card_part(text,text,text,text) from public"));
    KeepSums(conn, make);
    make(QStringLiteral("quilla_card_total(p_scope text) returns numeric language sql stable"),
         QStringLiteral("select case when sum(s.n) > 0 then sum(s.je) end from quilla_card_sum s where s.ppid = ") +
             kBrand + QStringLiteral(" and case p_scope when 'own' then s.fdid = ") + kStore +
             QStringLiteral(" when 'others' then s.fdid <> ") + kStore + QStringLiteral(" else true end"));
}

const char *const kReadFunctions[] = {
    "quilla_card_matches(text)",
    "quilla_card_find(text)",
    "quilla_card_list(text,text,text,text,text,integer)",
    "quilla_card_total(text)",
    "quilla_card_levels()",
    "quilla_card_moves(text,text,text)",
    "quilla_card_exchanges(text,text,text)",
    "quilla_card_history(text,text,text)",
};

}  // namespace

void CreateReads(TADOConnection *conn, const MakeFunction &make, const onlineddl::Say &say) {
    // a phone lookup over the brand's cards, and a card's movements across its stores
    onlineddl::EnsureIndex(conn, QStringLiteral("hyk_dh1"), QStringLiteral("hyk"), QStringLiteral("(dh1)"), say);
    onlineddl::EnsureIndex(conn, QStringLiteral("hyk_dh2"), QStringLiteral("hyk"), QStringLiteral("(dh2)"), say);
    onlineddl::EnsureIndex(conn, QStringLiteral("hykjl_card"), QStringLiteral("hykjl"), QStringLiteral("(kh, rqs)"),
                           say);
    onlineddl::EnsureIndex(conn, QStringLiteral("jfdhjl_card"), QStringLiteral("jfdhjl"), QStringLiteral("(kh, rqs)"),
                           say);

    // The cards a number or phone finds, one per store: in each store the
    // card of that number, else the lowest number of those with that phone
    // (as the till's own lookup chooses), the caller's store first, then by
    // store; at most 20 stores. The till lets the cashier choose when more
    // than one store holds one, so that no store's card (one opened with a
    // sibling's customer's phone, or numbered as it) takes a sibling's
    // lookups unseen. Each with what the cashier chooses by: the name, the
    // balance and the store (its name as its settings here give it).
    make(QStringLiteral("quilla_card_matches(p_s text) returns table (kh text, zt text, drqs text, name text, cw text, "
                        "je numeric, fdid text, fd text, own boolean) language sql stable"),
         QStringLiteral("select o.kh::text, o.zt::text, o.drqs::text, o.name::text, o.cw::text, o.je, o.fdid::text, "
                        "coalesce((select max(trim(c.fd)) from copyright c where c.fdid = o.fdid "
                        "and trim(coalesce(c.fd, '')) <> ''), (select max(trim(a.fd)) from setall a "
                        "where a.fdid = o.fdid and trim(coalesce(a.fd, '')) <> ''), o.fdid)::text, o.own "
                        "from (select distinct on (h.fdid) h.kh, h.zt, h.drqs, h.name, h.cw, h.je, h.fdid, "
                        "h.fdid is not distinct from ") +
             kStore +
             QStringLiteral(" as own from hyk h where ") + BrandCard(QStringLiteral("h")) +
             QStringLiteral(" and nullif(trim(p_s), '') is not null "
                            "and (h.kh = trim(p_s) or h.dh1 = trim(p_s) or h.dh2 = trim(p_s)) "
                            "order by h.fdid, h.kh = trim(p_s) desc, h.kh) o "
                            "order by o.own desc, o.fdid limit 20"));
    // What a till of the version before asks, which takes the card it is
    // given: the caller's own store's match, or the match of the one store
    // that holds one; none when only several other stores do.
    make(QStringLiteral("quilla_card_find(p_s text) returns table (kh text, zt text, drqs text) language sql stable"),
         QStringLiteral("with m as (select * from quilla_card_matches(p_s)) "
                        "select m.kh, m.zt, m.drqs from m where m.own or (select count(*) from m) = 1 "
                        "order by m.own desc limit 1"));
    CreateList(conn, make, say);
    make(QStringLiteral("quilla_card_levels() returns table (hykdj text, zk double precision) language sql stable"),
         QStringLiteral(
             "select l.hykdj, l.zk from (select distinct on (d.hykdj) d.hykdj::text as hykdj, d.zk from hykdj d "
             "where d.ppid = ") +
             kBrand + QStringLiteral(" order by d.hykdj, d.fdid is not distinct from ") + kStore +
             QStringLiteral(" desc, case when d.zk > 0 and d.zk <= 10 then d.zk else 10 end desc, d.fdid) l "
                            "order by l.zk desc nulls last, l.hykdj"));
    CreateCardLog(make, QStringLiteral("quilla_card_moves"), QStringLiteral("hykjl"));
    CreateCardLog(make, QStringLiteral("quilla_card_exchanges"), QStringLiteral("jfdhjl"));
    CreateCardHistory(conn, make, say);
    // Every login may call them: each answers a store's login only, with its
    // own brand's cards (a login of no store gets nothing), so no store needs
    // a right of its own, and one added later has it already.
    for (const char *f : kReadFunctions)
        conn->Execute(QStringLiteral("grant execute on function %1 to public").arg(QLatin1String(f)));
}

}  // namespace brandcards
