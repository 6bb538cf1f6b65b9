#include "till/MainPages.h"
#include "data/OpenOrderFilter.h"
#include "data/SettingsRow.h"

#include "platform/ado/Ado.h"

namespace pages {

namespace {

const QString kAll = QStringLiteral("全部");
const QString kOpen = QStringLiteral("未落单");
const QString kNotSent = QStringLiteral("未送厨");
const QString kSent = QStringLiteral("已送厨");
// Products in page order a keypad search walks through, in the page index
// alone (it carries the digits), before it asks the digit indexes.
constexpr int kKeypadWalk = 10000;

QString Trimmed(const TADOQuery &q, const char *field) {
    return q.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// The products a page may show: one condition for the count and the page.
QString ProductWhere(const ProductFilter &f) {
    QString w = QStringLiteral(" where bh<>:nobh");
    if (!f.category.isEmpty()) w += QStringLiteral(" and bm=:bm");
    // the barcode's digits by their beginning: "^@" is the prefix test an
    // index serves with a bound value (the digits hold no wildcard)
    if (!f.digits.isEmpty()) w += QStringLiteral(" and (t9num like :t9num or tmt9num::text ^@ :tmt9num)");
    if (f.hideSoldOut) w += QStringLiteral(" and (gq=:notsoldout or gq is null)");
    return w;
}

void BindProductFilter(TADOQuery &q, const ProductFilter &f) {
    q.Param(QStringLiteral("nobh"), QString());
    if (!f.category.isEmpty()) q.Param(QStringLiteral("bm"), f.category);
    if (!f.digits.isEmpty()) {
        q.Param(QStringLiteral("t9num"),
                f.fuzzy ? QStringLiteral("%") + f.digits + QStringLiteral("%") : f.digits + QStringLiteral("%"));
        q.Param(QStringLiteral("tmt9num"), f.digits);
    }
    if (f.hideSoldOut) q.Param(QStringLiteral("notsoldout"), 0);
}

// The rows of the order list: one condition for the count and the page.
void BindShownLines(TADOQuery &q, const OrderLineFilter &f) {
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), f.till);
    q.Param(QStringLiteral("rqs"), f.date.trimmed());
    if (f.unsentOnly) q.Param(QStringLiteral("zcsc"), kNotSent);
}

int FirstInt(TADOQuery &q) {
    q.Open();
    return q.IsEmpty() ? 0 : TField(q.Value(0, 0)).AsInteger();
}

// Opens page `page` (1 first) of `size` rows of a query ending in
// "limit :lim offset :off".
void OpenPage(TADOQuery &q, int size, int page) {
    q.Param(QStringLiteral("lim"), size);
    q.Param(QStringLiteral("off"), size * (qMax(page, 1) - 1));
    q.Open();
}

}  // namespace

int PageCount(int n, int size) {
    if (n <= 0 || size <= 0) return 0;
    return n / size + (n % size ? 1 : 0);
}

bool TurnPage(int mode, const QString &pageLabel, int pageCount, Mode4 mode4, int *page) {
    bool ok = false;
    int current = pageLabel.trimmed().toInt(&ok);
    if (!ok || current < 1) current = 1;
    switch (mode) {
    case kFirst:
        *page = 1;
        return true;
    case kPrevious:
        if (current <= 1) return false;
        *page = current - 1;
        return true;
    case kNext:
        if (current == pageCount) return false;
        *page = current + 1;
        return true;
    case kCurrent:
        *page = current;
        return true;
    case kMode4:
        switch (mode4) {
        case Mode4::Wrap:
            *page = current >= pageCount ? 1 : current + 1;
            return true;
        case Mode4::LastPage:
            *page = pageCount > 0 ? pageCount : current;
            return true;
        case Mode4::Nothing:
            return false;
        }
        return false;
    default:
        return false;
    }
}

QStringList CategoryNames(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral(
        "select trim(b.bm) as bm from bm b where b.bm<>:all"
        " and exists (select 1 from zcp z where z.bm=trim(b.bm)) order by b.bh asc"));
    q.Param(QStringLiteral("all"), kAll);
    q.Open();
    QStringList names{kAll};
    for (q.First(); !q.Eof(); q.Next()) names << Trimmed(q, "bm");
    return names;
}

QStringList CategoryPage(const QStringList &names, int page, int size) {
    QStringList captions;
    for (int k = 1; k <= size; ++k) {
        const int index = (page - 1) * size + k - 1;
        captions << (index >= 0 && index < names.size() ? names.at(index) : QString());
    }
    return captions;
}

bool ProductSettings::PictureTiles() const { return tiles == QStringLiteral("有图片版"); }
bool ProductSettings::HideSoldOut() const { return soldOut == QStringLiteral("菜单隐藏已沽清的商品"); }

ProductSettings ReadProductSettings(TADOConnection *conn) {
    const SettingsRow row = ReadSettingsRow(conn, {QStringLiteral("zcpxs"), QStringLiteral("zcpgqxs")});
    ProductSettings s;
    s.tiles = row.Text(QStringLiteral("zcpxs"));
    s.soldOut = row.Text(QStringLiteral("zcpgqxs"));
    return s;
}

QString ReadT9Mode(TADOConnection *conn) {
    return ReadSettingsRow(conn, {QStringLiteral("t9cx")}).Text(QStringLiteral("t9cx"));
}

int CountProducts(TADOConnection *conn, const ProductFilter &filter) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) from zcp") + ProductWhere(filter));
    BindProductFilter(q, filter);
    return FirstInt(q);
}

QVector<ProductRow> ProductPage(TADOConnection *conn, const ProductFilter &filter, int size, int page,
                                bool withPhotos) {
    TADOQuery q(conn);
    const QString columns = QStringLiteral("mc,jg,bh,ggfs,jgv,gq,jxc,kc,dw") + QString::fromLatin1(withPhotos ? ",photo" : "");
    const QString order = QStringLiteral(" order by id asc nulls first, bh asc");
    if (filter.digits.isEmpty()) {
        // The page size stands in the statement, and the first page (shown
        // again after every scan) has no offset: with a bound limit or offset
        // the plan the server keeps would read a tenth of the catalogue, so
        // it would plan the statement again on every load.
        q.SetSQL(QStringLiteral("select ") + columns + QStringLiteral(" from zcp") + ProductWhere(filter) + order +
                 QStringLiteral(" limit %1").arg(qMax(size, 0)) + (page > 1 ? QStringLiteral(" offset :off") : QString()));
    } else {
        // Keypad digits, in two steps that read the products' rows only for
        // the page shown. First the codes of the matches: a common pattern
        // finds a screen of them walking the page index in its order, which
        // carries the digits (no row is read), and stops there; a rare one,
        // not found often enough within the first products, is looked up in
        // the digit indexes and only its matches are sorted. Every match
        // before the walk's last one lies within the walk, so both give the
        // rows of the plain "where ... order by ... limit" in its order.
        // Then the page's rows by their codes.
        const QString where = ProductWhere(filter);
        const QString wanted = QStringLiteral("cast(:lim as integer)+cast(:off as integer)");
        q.SetSQL(QStringLiteral("with walk as materialized (select id,bh from (select * from zcp") + order + QStringLiteral(" limit ") +
                 QString::number(kKeypadWalk) + QStringLiteral(") z") + where + order + QStringLiteral(" limit ") + wanted +
                 QStringLiteral("), enough as (select exists(select 1 from walk offset ") + wanted +
                 QStringLiteral("-1) as yes), found as (select id,bh from walk where (select yes from enough) union all "
                                "(select id,bh from (select id,bh from zcp") +
                 where + QStringLiteral(" and not (select yes from enough) offset 0) m") + order + QStringLiteral(" limit ") + wanted +
                 QStringLiteral(")) select ") + columns +
                 QStringLiteral(" from zcp where bh in (select bh from found") + order + QStringLiteral(" limit :lim offset :off)") + order);
    }
    BindProductFilter(q, filter);
    OpenPage(q, size, page);
    QVector<ProductRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        ProductRow r;
        r.mc = Trimmed(q, "mc");
        r.jg = Trimmed(q, "jg");
        r.jgv = Trimmed(q, "jgv");
        r.bh = Trimmed(q, "bh");
        r.ggfs = Trimmed(q, "ggfs");
        r.kc = Trimmed(q, "kc");
        r.dw = Trimmed(q, "dw");
        r.gq = q.FieldByName(QStringLiteral("gq")).AsBoolean();
        r.jxc = q.FieldByName(QStringLiteral("jxc")).AsBoolean();
        if (withPhotos) {
            const TField photo = q.FieldByName(QStringLiteral("photo"));
            r.photoNull = photo.IsNull();
            r.photo = photo.AsBytes();
        }
        rows << r;
    }
    return rows;
}

QString TilePriceText(const ProductRow &row, bool memberCard, bool pictureTile) {
    const QString price = memberCard && !row.jgv.isEmpty() ? row.jgv : row.jg;
    QString text = pictureTile ? QStringLiteral("￥") + price + QStringLiteral("元") : price + QStringLiteral("元");
    if (row.jxc) text += QStringLiteral(" ") + QStringLiteral("(") + row.kc + row.dw + QStringLiteral(")");
    return text;
}

ShownOrderLines ReadShownOrderLines(TADOConnection *conn, const OrderLineFilter &filter) {
    TADOQuery q(conn);
    // Every open line, for the count of the main lines; the list shows those
    // of the filter (in table service, the lines not sent yet, and the lines
    // of a reversed bill: they carry its number and no held time until the
    // order is parked again).
    q.SetSQL(QStringLiteral("select sx,mc,sl,jg,xsfs,sm,zk,trim(zcsc) as zcsc,coalesce(trim(taocan),'')='' as main,") +
             (filter.unsentOnly ? QStringLiteral("(zcsc is not distinct from :zcsc or (coalesce(trim(dh),'')<>'' and gqsj is null))")
                                : QStringLiteral("true")) +
             QStringLiteral(" as shown from cp where ") + QLatin1String(openorder::kFilter) +
             QStringLiteral(" order by sx asc nulls first, id asc"));
    BindShownLines(q, filter);
    q.Open();
    ShownOrderLines out;
    for (q.First(); !q.Eof(); q.Next()) {
        if (q["main"].AsBoolean()) ++out.counts.main;
        if (!q["shown"].AsBoolean()) continue;
        OrderLineRow r;
        r.sx = Trimmed(q, "sx");
        r.mc = Trimmed(q, "mc");
        r.sl = Trimmed(q, "sl");
        r.jg = Trimmed(q, "jg");
        r.xsfs = Trimmed(q, "xsfs");
        r.sm = Trimmed(q, "sm");
        r.zk = Trimmed(q, "zk");
        r.sent = Trimmed(q, "zcsc") == kSent;
        out.rows << r;
    }
    out.counts.shown = out.rows.size();
    return out;
}

QVector<OrderLineRow> ShownOrderLines::Page(int size, int page) const {
    const int from = size * (qMax(page, 1) - 1);
    if (size <= 0 || from >= rows.size()) return {};
    return rows.mid(from, size);
}

int TotalsRowTop(int filledRows) {
    if (filledRows >= 1 && filledRows <= 8) return 37 * filledRows;
    return 333;
}

}  // namespace pages
