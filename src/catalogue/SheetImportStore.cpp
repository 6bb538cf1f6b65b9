/*
 * Turns a product or purchase workbook into a grid of text cells, checks the grid cell by cell,
 * and writes it to the database in one transaction. LoadWorkbook builds the grid, with the
 * headings in row 0 and a running number in column 0, and the checks, imports and messages use
 * those same row and column numbers. Each import first takes the numbering locks, then runs its
 * check, then writes, so the check and the drawn codes rest on the same table contents. RunImport
 * wraps this sequence and repeats it from the start after a conflict between transactions. A check
 * reports the first problem it meets, together with the cell to mark.
 */
#include "catalogue/SheetImportStore.h"

#include <cmath>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "catalogue/ProductCodes.h"
#include "data/TillSession.h"
#include "platform/SheetRead.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace sheetimport {

namespace {

// The literals in this source are UTF-8, so Chinese text has to pass through here; QLatin1String
// is used for plain ASCII only.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Product sheet columns.
enum { kTm = 1, kMc = 2, kBm = 3, kDw = 4, kJg = 5, kJgv = 6, kKc = 7, kGg = 8, kKbjs = 9, kZk = 10, kJf = 11,
       kKms = 12, kGq = 13 };
// Purchase sheet columns (barcode, name, category, unit and price as above).
enum { kCost = 6, kQty = 7 };

// A row or column outside the grid reads as empty text, because QList::value returns a default
// there. Short rows therefore need no bounds check, and the checks and imports see the same
// trimmed text.
QString Cell(const Cells &cells, int r, int c) { return cells.value(r).value(c).trimmed(); }

// Builds a problem tied to one grid cell. The highlight starts as the NoHighlight marker;
// Duplicates is the one check that replaces it, with the repeated value.
Problem At(int r, int c, const QString &text, bool plain = false) {
    Problem p;
    p.text = text;
    p.plain = plain;
    p.row = r;
    p.col = c;
    p.highlightText = NoHighlight();
    return p;
}
// A problem that belongs to the whole sheet, so row and column are -1. Capacity also returns it
// with empty text when the rows fit.
Problem Reset(const QString &text) { return At(-1, -1, text); }

// Row 3 with label "单位：", value "箱" and some suffix gives "第3行：单位：箱" followed by that suffix.
QString RowText(int r, const QString &label, const QString &value, const QString &suffix) {
    return S("第") + QString::number(r) + S("行：") + label + value + suffix;
}

// The flag decides, not the returned number: the default 0 could not be told from a cell that
// really holds 0.
bool IsNumber(const QString &t) {
    bool ok = false;
    StrToFloatDef(t, 0, &ok);
    return ok;
}

// Rows 1..n-1 whose barcode or name repeats an earlier row's, case ignored.
Problem Duplicates(const Cells &cells, int col, const char *what) {
    // Maps each upper-cased value to the row where it first appeared. Blank cells are passed over,
    // so two empty cells never count as a repeat; RequiredCells deals with them later.
    QHash<QString, int> first;
    for (int r = 1; r < cells.size(); ++r) {
        const QString v = Cell(cells, r, col);
        if (v.isEmpty()) continue;
        const QString key = v.toUpper();
        const auto it = first.constFind(key);
        if (it == first.constEnd()) {
            first.insert(key, r);
            continue;
        }
        // The later row is marked while the text names both. With "ab1" in row 2 and "AB1" in row
        // 5, row 5 is marked and the message reads "第2行条码和第5行条码重复".
        Problem p = At(r, col, S("第") + QString::number(*it) + S(what) + S("和第") + QString::number(r) + S(what) +
                                   S("重复"));
        p.highlightText = v;
        return p;
    }
    return {};
}

// A column that must be filled, with the part of the message that follows the row number.
struct Required {
    int col;
    const char *text;
};
Problem RequiredCells(const Cells &cells, std::initializer_list<Required> columns) {
    // Goes column by column, not row by row: an empty name in row 9 is reported before an empty
    // price in row 2 when the name column is listed first.
    for (const Required &q : columns)
        for (int r = 1; r < cells.size(); ++r)
            if (Cell(cells, r, q.col).isEmpty()) return At(r, q.col, S("第") + QString::number(r) + S(q.text), true);
    return {};
}

// Goes row by row and looks at the barcode before the name. The suffix comes from the caller
// because the two sheets word it slightly differently.
Problem Quotes(const Cells &cells, const QString &suffix) {
    for (int r = 1; r < cells.size(); ++r)
        for (const auto &[col, label] : {std::pair{int(kTm), "商品条码："}, std::pair{int(kMc), "商品名称："}}) {
            const QString v = Cell(cells, r, col);
            if (v.contains(QLatin1Char('\''))) return At(r, col, RowText(r, S(label), v, suffix));
        }
    return {};
}

// The checks both sheets start with, in order: data at all, no barcode or
// name twice, the required cells filled, no quote in a barcode or name.
Problem SheetBasics(const Cells &cells, std::initializer_list<Required> required, const QString &quoteSuffix) {
    // Row 0 holds the headings, so a grid of one row has no data. In a grid from LoadWorkbook,
    // column 0 of row 1 is its running number.
    if (cells.size() < 2 || Cell(cells, 1, 0).isEmpty()) return Reset(S("表格没有数据"));
    // Each further check runs only while no problem has been found, so the user sees the first
    // failure in this order.
    Problem p = Duplicates(cells, kTm, "行条码");
    if (!p.Failed()) p = Duplicates(cells, kMc, "行名称");
    if (!p.Failed()) p = RequiredCells(cells, required);
    if (!p.Failed()) p = Quotes(cells, quoteSuffix);
    return p;
}

// The upper-cased trimmed values of `column` ("tm" or "mc") that products
// hold among the sheet's values of grid column `col`: one statement.
QSet<QString> Known(TADOConnection *conn, const QString &column, const Cells &cells, int col) {
    // All values travel as one JSON array in a single parameter, so the statement stays the same
    // however many rows the sheet has.
    QJsonArray values;
    for (int r = 1; r < cells.size(); ++r) {
        const QString v = Cell(cells, r, col);
        if (!v.isEmpty()) values.append(v.toUpper());
    }
    QSet<QString> out;
    if (values.isEmpty()) return out;
    TADOQuery q(conn);
    // A column name cannot be a bound parameter, so it is placed into the text. Callers must pass
    // fixed names only, never text from the sheet; the sheet's values go through the parameter.
    q.SetSQL(QStringLiteral("select distinct upper(trim(%1)) from zcp where upper(trim(%1)) in "
                            "(select json_array_elements_text(cast(:v as json)))")
                 .arg(column));
    q.Param(QStringLiteral("v"), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    q.Open();
    // RecNo counts from 1 while Value takes a row index from 0, hence the subtraction.
    for (q.First(); !q.Eof(); q.Next()) out.insert(q.Value(q.RecNo() - 1, 0).toString());
    return out;
}

// The ceiling of 999999 matches the six-digit codes. With 999990 products stored, 9 are free, so a
// sheet of 10 data rows is refused and one of 9 passes. Sample rows count here although the
// imports skip them.
Problem Capacity(TADOConnection *conn, const Cells &cells) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) from zcp"));
    q.Open();
    const qint64 free = 999999 - q.Value(0, 0).toLongLong();
    const qint64 rows = cells.size() - 1;
    if (rows > free)
        return Reset(S("系统还可以导入") + QString::number(free) + S("条数据；") + S("但现在EXCEL表需要导入的数据达到") +
                     QString::number(rows) + S("条；导入失败。请删除部分数据再进行导入操作。"));
    return Reset(QString());
}

// The longest allowed text of a column, counted in GBK bytes, where a Chinese character takes two:
// a limit of 40 admits 20 Chinese characters or 40 ASCII ones.
struct Limit {
    int col;
    int bytes;
    const char *label, *suffix;
};
// Checks one row against the limits in the order given and stops at the first text that is too
// long; a length equal to the limit passes.
Problem Lengths(const Cells &cells, int r, std::initializer_list<Limit> limits) {
    for (const Limit &l : limits) {
        const QString v = Cell(cells, r, l.col);
        if (gbk::Length(v) > l.bytes) return At(r, l.col, RowText(r, S(l.label), v, S(l.suffix)));
    }
    return {};
}

// PostgreSQL reports a serialization failure as 40001 and a deadlock as 40P01. Both cancel the
// transaction through no fault of the data, so running it again can succeed.
bool Retryable(const EDatabaseError &e) { return e.sqlState == QLatin1String("40001") || e.sqlState == QLatin1String("40P01"); }

// Runs f up to five times in all. Any error that is not retryable, and the fifth retryable one,
// goes on to the caller. Since f is run from its beginning, it must open its own transaction and
// keep no state from an earlier attempt.
template <class F>
void WithRetry(F f) {
    for (int attempt = 1;; ++attempt) {
        try {
            f();
            return;
        } catch (const EDatabaseError &e) {
            if (!Retryable(e) || attempt >= 5) throw;
        }
    }
}

QString ErrorText(const QString &message) { return S("发生错误！请重新操作...\r\n错误原因:") + message.trimmed(); }

// Runs one import in `f`, which fills the result: it starts again from an
// empty result on each retry, and a failure that stands leaves an empty result
// carrying its message.
template <class F>
ImportResult RunImport(F f) {
    ImportResult res;
    // Only exhausted codes and database errors become a message in the result; an exception of
    // another type leaves RunImport and reaches the caller.
    try {
        WithRetry([&] {
            res = ImportResult{};
            f(res);
        });
    } catch (const catcodes::ECodesExhausted &e) {
        res = ImportResult{};
        res.error = ErrorText(e.Message());
    } catch (const EDatabaseError &e) {
        res = ImportResult{};
        res.error = ErrorText(e.Message());
    }
    return res;
}

// A queue row of sync modes 1 and 3 inside the import's transaction; a queue
// that cannot be written does not undo the import.
void Queue(TADOConnection *conn, const TillSession &s, const QString &table, const QString &cz, const QString &bh) {
    if (!dataqueue::ModeQueues(s.SyncMode, dataqueue::QueueKind::Settings)) return;
    // In PostgreSQL a failed statement blocks the rest of its transaction until it is rolled back
    // to a savepoint, so the queue row gets one of its own. Release is reached only when Insert
    // reports success.
    DbSavepoint sp(conn);
    if (dataqueue::Insert(conn, s.TillName.trimmed(), table, cz, bh, QString(), qclock::Now())) sp.Release();
}

// The names are trimmed but keep their case, so CategoryOf matches a typed category only when
// upper and lower case agree.
QSet<QString> Categories(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select trim(bm) from bm where bm is not null"));
    q.Open();
    QSet<QString> out;
    for (int i = 0; i < q.RecordCount(); ++i) out.insert(q.Value(i, 0).toString());
    return out;
}

// Codes and positions of new products: drawn once under the numbering lock
// and counted on in memory; near the end of the range each is drawn anew.
class Numbering {
public:
    // The caller must hold both numbering locks before this runs, or two importers could read the
    // same maximum and hand out equal codes. The row count is an upper bound, as skipped sample
    // rows draw nothing.
    Numbering(TADOConnection *conn, int rows) : m_conn(conn) {
        m_code = Next(QStringLiteral("bh"), rows);
        m_id = Next(QStringLiteral("id"), rows);
    }
    // While counting, each call uses up one number. At -1 the code is instead drawn through the
    // connection on every call, which is why earlier products must already be inserted by then.
    QString Code() { return m_code > 0 ? catcodes::Pad(m_code++, 6) : catcodes::NextProductCode(m_conn); }
    QString Id() { return m_id > 0 ? catcodes::Pad(m_id++, 6) : catcodes::NextProductId(m_conn); }
    // Codes and positions are counted on in memory (not read from the rows
    // written so far).
    bool Counted() const { return m_code > 0 && m_id > 0; }

private:
    // Reads the highest purely numeric value of the column. The pattern admits one to nine digits,
    // so the cast to bigint cannot fail, and codes with letters are ignored.
    qint64 Next(const QString &column, int rows) {
        TADOQuery q(m_conn);
        q.SetSQL(QStringLiteral("select coalesce(max(cast(trim(%1) as bigint)),0) from zcp where trim(%1) ~ '^[0-9]{1,9}$'")
                     .arg(column));
        q.Open();
        const qint64 top = q.Value(0, 0).toLongLong();
        // The whole import must fit below the six-digit ceiling. A top of 120 with 50 rows starts
        // at 121; a top of 999980 with 30 rows would reach 1000010, so -1 is returned and counting
        // is off.
        return top + rows <= 999999 ? top + 1 : -1;
    }
    TADOConnection *m_conn;
    qint64 m_code = -1, m_id = -1;
};

// The sheet-dependent part of a product; ProductValues adds the fixed defaults. Numbers and flags
// start at zero and false, so an import sets only the columns its sheet has.
struct NewProduct {
    QString tm, mc, bm, dw, gg;
    double jg = 0;
    QString jgv;  // empty: no value
    double kc = 0, kbjs = 0, tjhj = 0, tjhs = 0;
    bool zk = false, jf = false, kms = false;
    QString kgqrq;
};

// The parameter names must match those ProductValues supplies. The same columns appear once more
// in ProductRows::Flush, so a new column has to be added in all three places. The cast lets jgv
// arrive as text or as null.
QString ProductInsertSql() {
    return QStringLiteral(
        "insert into zcp (id,bh,mc,dw,ggfs,gg,bm,cpw,jg,jgv,fdid,fd,dbjs,py,qpy,t9num,tmt9num,bqdy,mrgg,tm,zkfa,jffa,"
        "taocan,photobs,gq,kc,kms,kbjs,kbzq,kscrq,kgqrq,Tjhj,Tjhs,Tzkfa,Tjffa,Tkms,sel,pdsl,pdyy,pdbz,mrzk,yxmj,yxdebj,"
        "jxc) values (:id,:bh,:mc,:dw,:ggfs,:gg,:bm,:cpw,:jg,cast(:jgv as numeric),:fdid,:fd,:dbjs,:py,:qpy,:t9num,"
        ":tmt9num,:bqdy,:mrgg,:tm,:zkfa,:jffa,:taocan,:photobs,:gq,:kc,:kms,:kbjs,:kbzq,:kscrq,:kgqrq,:Tjhj,:Tjhs,"
        ":Tzkfa,:Tjffa,:Tkms,:sel,:pdsl,:pdyy,:pdbz,:mrzk,:yxmj,:yxdebj,:jxc)");
}

// An unknown or blank category falls back to "其它". So does "全部", even if the table holds a
// category of that name.
QString CategoryOf(const QSet<QString> &categories, const QString &typed) {
    return typed != S("全部") && categories.contains(typed) ? typed : S("其它");
}

// The stored values of a new product with a freshly drawn code and
// position, by the parameter names of ProductInsertSql.
QList<std::pair<QString, QVariant>> ProductValues(Numbering &num, const NewProduct &p, const TillSession &s, const QDate &today) {
    const catcodes::QuickCodes qc = catcodes::DeriveQuickCodes(p.mc, p.tm);
    // Every call draws a fresh code here and a fresh position below, so call this once for each
    // product that is to be written.
    const QString code = num.Code();
    const auto yn = [](bool b) { return b ? QStringLiteral("Y") : QStringLiteral("N"); };
    QList<std::pair<QString, QVariant>> v;
    // A small helper that returns itself, so the values can be appended in one chain like
    // parameters set on a query. Names keep their mixed case here; ProductRows lowers them for its
    // own use.
    struct Add {
        QList<std::pair<QString, QVariant>> &v;
        Add &P(const QString &name, const QVariant &value) {
            v.append({name, value});
            return *this;
        }
    } ins{v};
    // Blank cells get their defaults in this chain: the unit becomes "份", jgv becomes null, and
    // the expiry date lies 36500 days after today. A filled jgv is rounded and passed as text with
    // two decimals, so "12.345" becomes "12.35".
    ins.P(QStringLiteral("id"), num.Id())
        .P(QStringLiteral("bh"), code)
        .P(QStringLiteral("mc"), p.mc)
        .P(QStringLiteral("dw"), p.dw.isEmpty() ? S("份") : p.dw)
        .P(QStringLiteral("ggfs"), S("常规规格"))
        .P(QStringLiteral("gg"), p.gg)
        .P(QStringLiteral("bm"), p.bm)
        .P(QStringLiteral("cpw"), S("不打印"))
        .P(QStringLiteral("jg"), p.jg)
        .P(QStringLiteral("jgv"), p.jgv.isEmpty() ? QVariant()
                                                  : QVariant(QString::number(RoundMoney(p.jgv), 'f', 2)))
        .P(QStringLiteral("fdid"), s.StoreId)
        .P(QStringLiteral("fd"), s.StoreName)
        .P(QStringLiteral("dbjs"), S("打包不加收"))
        .P(QStringLiteral("py"), qc.py)
        .P(QStringLiteral("qpy"), qc.qpy)
        .P(QStringLiteral("t9num"), qc.t9num)
        .P(QStringLiteral("tmt9num"), qc.tmt9num)
        .P(QStringLiteral("bqdy"), S("不打贴纸"))
        .P(QStringLiteral("mrgg"), S("中"))
        .P(QStringLiteral("tm"), p.tm)
        .P(QStringLiteral("zkfa"), p.zk ? 1 : 0)
        .P(QStringLiteral("jffa"), p.jf ? 1 : 0)
        .P(QStringLiteral("taocan"), S("单品"))
        .P(QStringLiteral("photobs"), S("无图片"))
        .P(QStringLiteral("gq"), 0)
        .P(QStringLiteral("kc"), p.kc)
        .P(QStringLiteral("kms"), p.kms ? 1 : 0)
        .P(QStringLiteral("kbjs"), p.kbjs)
        .P(QStringLiteral("kbzq"), 0)
        .P(QStringLiteral("kscrq"), today.toString(QStringLiteral("yyyyMMdd")))
        .P(QStringLiteral("kgqrq"), p.kgqrq.isEmpty() ? today.addDays(36500).toString(QStringLiteral("yyyyMMdd")) : p.kgqrq)
        .P(QStringLiteral("Tjhj"), p.tjhj)
        .P(QStringLiteral("Tjhs"), p.tjhs)
        .P(QStringLiteral("Tzkfa"), yn(p.zk))
        .P(QStringLiteral("Tjffa"), yn(p.jf))
        .P(QStringLiteral("Tkms"), yn(p.kms))
        .P(QStringLiteral("sel"), 0)
        .P(QStringLiteral("pdsl"), QString(""))
        .P(QStringLiteral("pdyy"), QString(""))
        .P(QStringLiteral("pdbz"), QString(""))
        .P(QStringLiteral("mrzk"), 100)
        .P(QStringLiteral("yxmj"), 0)
        .P(QStringLiteral("yxdebj"), 0)
        .P(QStringLiteral("jxc"), s.ShopMode.trimmed() == S("超市模式") ? 1 : 0);
    return v;
}

// Inserts one new product with a freshly drawn code; returns the code.
QString InsertProduct(TADOQuery &ins, Numbering &num, const NewProduct &p, const TillSession &s, const QDate &today) {
    QString code;
    // The code is picked out of the values while they are bound, because asking the numbering for
    // it again would draw another one.
    for (const auto &[name, value] : ProductValues(num, p, s, today)) {
        ins.Param(name, value);
        if (name == QLatin1String("bh")) code = value.toString();
    }
    ins.ExecSQL();
    return code;
}

// Appends `v` to `out` as a JSON value: text quoted and escaped, numbers
// at their shortest exact form, nothing (and numbers that are none) as null.
void AppendJson(QString &out, const QVariant &v) {
    // Only a variant without a value becomes null, as a blank jgv does; empty text is written as
    // an empty JSON string.
    if (v.isNull()) {
        out += QLatin1String("null");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out += v.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out += v.toString();
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON has no notation for infinity or NaN. The shortest form still reads back as the same
        // double, so no digits are lost on the way to the server.
        const double d = v.toDouble();
        out += std::isfinite(d) ? QString::number(d, 'g', QLocale::FloatingPointShortest) : QStringLiteral("null");
        return;
    }
    default:
        break;
    }
    const QString t = v.toString();
    out += QLatin1Char('"');
    for (const QChar c : t) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // JSON forbids raw control characters below 0x20 inside a string, so those without a
            // short escape are written by number. Everything else, Chinese included, goes in as it
            // is.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// New products written many rows to a statement: the rows as one JSON array
// of objects, written out directly, turned into rows of zcp by the server.
class ProductRows {
public:
    explicit ProductRows(TADOConnection *conn) : m_conn(conn) {}
    // Adds one object to the open array and sends the batch once it is full. The last, partly
    // filled batch stays in memory until the caller calls Flush.
    void Add(const QList<std::pair<QString, QVariant>> &values) {
        m_json += m_rows == 0 ? QLatin1Char('[') : QLatin1Char(',');
        QLatin1Char sep('{');
        for (const auto &[name, value] : values) {
            m_json += sep;
            sep = QLatin1Char(',');
            // The server matches keys to column names, and PostgreSQL folds unquoted names to
            // lower case, so "Tjhj" has to be sent as "tjhj" or its column would stay null.
            m_json += QLatin1Char('"') + name.toLower() + QLatin1String("\":");
            AppendJson(m_json, value);
        }
        m_json += QLatin1Char('}');
        if (++m_rows >= kRowsPerStatement) Flush();
    }
    // Closes the array, inserts its rows and starts an empty batch. With nothing collected it does
    // nothing, so calling it once too often does no harm.
    void Flush() {
        if (m_rows == 0) return;
        // Naming the columns leaves the other columns of zcp at their table defaults; selecting
        // the whole record would write null into them.
        static const QString columns = QStringLiteral(
            "id,bh,mc,dw,ggfs,gg,bm,cpw,jg,jgv,fdid,fd,dbjs,py,qpy,t9num,tmt9num,bqdy,mrgg,tm,zkfa,jffa,"
            "taocan,photobs,gq,kc,kms,kbjs,kbzq,kscrq,kgqrq,tjhj,tjhs,tzkfa,tjffa,tkms,sel,pdsl,pdyy,pdbz,mrzk,yxmj,yxdebj,jxc");
        m_json += QLatin1Char(']');
        m_conn->Execute(QStringLiteral("insert into zcp (") + columns + QStringLiteral(") select ") + columns +
                            QStringLiteral(" from json_populate_recordset(null::zcp,cast(:rows as json))"),
                        {{QStringLiteral("rows"), m_json}});
        m_json.clear();
        m_rows = 0;
    }

private:
    static constexpr int kRowsPerStatement = 1000;
    TADOConnection *m_conn;
    // Between calls this is an array without its closing bracket, which Flush adds.
    QString m_json;
    int m_rows = 0;
};

}  // namespace

QString ProductKind() { return S("商品资料表格"); }
QString StockInKind() { return S("商品进货表格"); }
// Both imports skip a row whose product name is exactly this text. The checks do not, so a sample
// row must still be valid.
QString SampleName() { return S("导入范例"); }
// The marker used when a problem has no particular text to highlight.
QString NoHighlight() { return S("高亮提示文本内容"); }

// The order must match the product column constants at the top: "条码" is column 1 and "商品过期日期"
// column 13.
QStringList ProductHeaders() {
    return {S("序列"),   S("条码"),   S("商品名称"), S("商品分类"),   S("单位"),       S("零售价"),         S("会员价"),
            S("库存数"), S("规格"),   S("报警数"),   S("不参与折扣"), S("不参与积分"), S("禁止超库存销售"), S("商品过期日期")};
}

// Same order as the purchase column constants, where columns 6 and 7 differ in meaning from the
// product sheet.
QStringList StockInHeaders() {
    return {S("序列"), S("条码"), S("商品名称"), S("商品分类"), S("单位"), S("零售价"), S("进货价"), S("进货数")};
}

Cells LoadWorkbook(const QString &path, const QStringList &headers) {
    // Reading stops at the first row whose first cell is empty, so anything below a gap is left
    // out. That first cell is the barcode, as the workbook has no number column of its own.
    const SheetRows sheet = ReadSheet(path, 0);
    int n = 0;
    while (n < sheet.rows.size() && !sheet.rows[n].value(0).isEmpty()) ++n;
    // There is always at least the heading row, even for an empty workbook. A file with one
    // heading row and three data rows gives n = 4 and data rows 1 to 3.
    Cells cells(std::max(n, 1));
    // The workbook's own heading row is replaced by the given one. Without headers a single blank
    // heading is put in, so that the next line has a cell to write to.
    cells[0] = headers.isEmpty() ? QStringList{QString()} : headers;
    cells[0][0] = S("序列");
    for (int r = 1; r < n; ++r) {
        QStringList row;
        row.reserve(cells[0].size());
        row << QString::number(r);
        // The number column shifts everything by one, so grid column c comes from workbook column
        // c - 1. The width follows the headings: surplus cells are dropped and absent ones become
        // empty.
        for (int c = 1; c < cells[0].size(); ++c) row << sheet.rows[r].value(c - 1);
        cells[r] = row;
    }
    return cells;
}

// Turns "2030-05-01" into "20300501". Other text is only trimmed, and CheckProductSheet decides
// whether it is acceptable.
QString ExpiryText(const QString &cell) {
    static const QRegularExpression dateCell(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString t = cell.trimmed();
    const auto m = dateCell.match(t);
    return m.hasMatch() ? m.captured(1) + m.captured(2) + m.captured(3) : t;
}

// Rounds on the decimal digits of the text, because a double holds 1.005 as slightly less and
// could round down. For "1.005" the first two decimals give 100 cents, the third digit 5 adds one,
// and the result is 1.01. Text that is not a number gives 0.
double RoundMoney(const QString &text) {
    QString t = text.trimmed();
    bool ok = false;
    const double d = StrToFloatDef(t, 0, &ok);
    if (!ok) return 0;
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    auto m = plain.match(t);
    if (!m.hasMatch()) {  // an exponent: its value written out
        // The pattern knows no exponent, so "1.5e2" is first written out as "150.0000000000" and
        // matched again.
        t = QString::number(d, 'f', 10);
        m = plain.match(t);
        if (!m.hasMatch()) return fen::Round(d);
    }
    const bool negative = m.captured(1) == QLatin1String("-");
    // The added zeros guarantee three digits to look at: "3.5" yields "5000", so 50 cents and a
    // third digit of 0.
    const QString frac = m.captured(3) + QStringLiteral("000");
    qint64 cents = m.captured(2).toLongLong() * 100 + frac.left(2).toLongLong();
    if (!negative && frac.at(2) >= QLatin1Char('5')) ++cents;
    return (negative ? -cents : cents) / 100.0;
}

Problem CheckProductSheet(TADOConnection *conn, const Cells &cells, const QDate &today) {
    // The passes run one after another over the whole sheet, so a length problem in row 9 is
    // reported before a number problem in row 2. Later passes rely on what earlier ones have
    // established.
    Problem p = SheetBasics(cells,
                            {{kTm, "行条码不能为空！"}, {kMc, "行商品名称不能为空！"},
                             {kBm, "行商品分类不能为空！"}, {kJg, "行零售价不能为空！"}},
                            S("含有非法字符:单引号，导入失败。"));
    if (p.Failed()) return p;
    const int n = cells.size();

    // One query finds all the barcodes already stored; the loop then reports the first row of the
    // sheet that holds one.
    const QSet<QString> barcodes = Known(conn, QStringLiteral("tm"), cells, kTm);
    for (int r = 1; r < n; ++r)
        if (barcodes.contains(Cell(cells, r, kTm).toUpper()))
            return At(r, kTm, RowText(r, S("系统已经存在商品条码："), Cell(cells, r, kTm), S("的信息，禁止导入。")));
    const QSet<QString> names = Known(conn, QStringLiteral("mc"), cells, kMc);
    for (int r = 1; r < n; ++r)
        if (names.contains(Cell(cells, r, kMc).toUpper()))
            return At(r, kMc, RowText(r, S("系统已经存在商品名称："), Cell(cells, r, kMc), S("的信息，禁止导入。")));

    for (int r = 1; r < n; ++r) {
        p = Lengths(cells, r,
                    {{kTm, 30, "商品条码：", "必须30个字符以内，导入失败。"},
                     {kMc, 40, "商品名称：", "必须20个汉字字符以内，导入失败。"},
                     {kBm, 20, "商品分类：", "必须10个汉字字符以内，导入失败。"},
                     {kDw, 10, "单位：", "必须5个汉字字符以内，导入失败。"},
                     {kGg, 10, "规格：", "必须5个汉字字符以内，导入失败。"}});
        if (p.Failed()) return p;
        // The date is measured after its hyphens are removed, so "2030-05-01" counts as 8 and
        // passes.
        const QString gq = ExpiryText(Cell(cells, r, kGq));
        if (!gq.isEmpty() && gbk::Length(gq) != 8)
            return At(r, kGq, RowText(r, S("过期日期："), gq, S("必须8个数字，导入失败。")));
    }

    const QString todayText = today.toString(QStringLiteral("yyyyMMdd"));
    for (int r = 1; r < n; ++r) {
        // Blank cells pass here. The retail price cannot be blank at this point, since the
        // required cells were checked first; the others are optional.
        for (const auto &[col, label] : {std::pair{int(kJg), "零售价："}, std::pair{int(kJgv), "会员价："},
                                         std::pair{int(kKc), "库存数："}, std::pair{int(kKbjs), "报警数："}}) {
            const QString v = Cell(cells, r, col);
            if (!v.isEmpty() && !IsNumber(v)) return At(r, col, RowText(r, S(label), v, S("必须为数字格式，导入失败。")));
        }
        const QString gq = ExpiryText(Cell(cells, r, kGq));
        // Starts as true because an empty expiry date is allowed and is never converted.
        bool isInt = true;
        if (!gq.isEmpty()) gq.toInt(&isInt);
        if (!isInt) return At(r, kGq, RowText(r, S("过期日期："), gq, S("必须为纯数字格式，导入失败。")));
        // Only capital Y and N are accepted. A blank cell has the effect of N, as the import tests
        // for "Y" alone.
        for (const auto &[col, label] : {std::pair{int(kZk), "不参与折扣字段："}, std::pair{int(kJf), "不参与积分字段："},
                                         std::pair{int(kKms), "禁止超库存销售字段："}}) {
            const QString v = Cell(cells, r, col);
            if (!v.isEmpty() && v != QLatin1String("Y") && v != QLatin1String("N"))
                return At(r, col, RowText(r, S(label), v, S("必须为N或Y，不能为其他，导入失败。")));
        }
        if (gq.isEmpty()) continue;
        // Cutting by position works because the earlier loop has refused any date that is not 8
        // long: "20300501" gives 2030, 05 and 01.
        const QString year = gq.left(4), month = gq.mid(4, 2), day = gq.right(2);
        if (year.toInt() < 2010 || year.toInt() > 2150)
            return At(r, kGq, RowText(r, S("过期日期年份："), year, S("只能在2010年到2150年之间，导入失败。")));
        if (month.toInt() < 1 || month.toInt() > 12)
            return At(r, kGq, RowText(r, S("过期日期月份："), month, S("只能在1月到12月之间，导入失败。")));
        if (day.toInt() < 1 || day.toInt() > 31)
            return At(r, kGq, RowText(r, S("过期日期日期："), day, S("只能在1日到31日之间，导入失败。")));
        // Both texts have the form yyyyMMdd, so comparing them as text compares the dates. A
        // product that expires today is still accepted.
        if (gq < todayText) return At(r, kGq, RowText(r, S("过期日期："), gq, S("不能早于今天，导入失败。")));
    }
    return Capacity(conn, cells);
}

Problem CheckStockInSheet(TADOConnection *conn, const Cells &cells) {
    // The category is not required here, unlike on the product sheet; a blank one ends up as "其它"
    // when a new product is created.
    Problem p = SheetBasics(cells,
                            {{kTm, "行条码不能为空！"}, {kMc, "行商品名称不能为空！"},
                             {kJg, "行零售价不能为空！"}, {kQty, "行进货数不能为空！"}},
                            S(" 含有非法字符:单引号，导入失败。"));
    if (p.Failed()) return p;
    const int n = cells.size();
    for (int r = 1; r < n; ++r) {
        p = Lengths(cells, r,
                    {{kTm, 30, "商品条码：", "必须30个字符以内，导入失败。"},
                     {kMc, 40, "商品名称：", "必须20个汉字字符以内，导入失败。"},
                     {kBm, 20, "商品分类：", "必须10个汉字字符以内，导入失败。"},
                     {kDw, 10, "单位：", "必须5个汉字字符以内，导入失败。"}});
        if (p.Failed()) return p;
    }
    for (int r = 1; r < n; ++r)
        for (const auto &[col, label] : {std::pair{int(kJg), "零售价："}, std::pair{int(kCost), "进货价："},
                                         std::pair{int(kQty), "进货数："}}) {
            const QString v = Cell(cells, r, col);
            if (!v.isEmpty() && !IsNumber(v)) return At(r, col, RowText(r, S(label), v, S("必须为数字格式，导入失败。")));
        }
    const QSet<QString> barcodes = Known(conn, QStringLiteral("tm"), cells, kTm);
    const QSet<QString> names = Known(conn, QStringLiteral("mc"), cells, kMc);
    // A known barcode is welcome, as its row only adds stock. The name matters for a new barcode
    // alone, where it must not already belong to a stored product.
    for (int r = 1; r < n; ++r)
        if (!barcodes.contains(Cell(cells, r, kTm).toUpper()) && names.contains(Cell(cells, r, kMc).toUpper()))
            return At(r, kMc, RowText(r, S("系统已经存在商品名称："), Cell(cells, r, kMc), S("的信息，导入失败。")));
    return Capacity(conn, cells);
}

ImportResult ImportProducts(TADOConnection *conn, const Cells &cells, const TillSession &session, const QDate &today,
                            const Progress &progress) {
    return RunImport([&](ImportResult &res) {
        DbTransaction tx(conn);
        // The locks come before the check, so another import that takes them cannot add a barcode
        // or name between check and insert. Both imports take them in this order; opposite orders
        // could make two of them wait for each other.
        catcodes::LockCounter(conn, QStringLiteral("zcp"));
        catcodes::LockCounter(conn, QStringLiteral("zcp.id"));
        res.problem = CheckProductSheet(conn, cells, today);
        // Nothing has been written yet, so the problem is handed back in the result and the
        // transaction is left without a commit.
        if (res.problem.Failed()) return;
        const QSet<QString> categories = Categories(conn);
        const int total = cells.size() - 1;
        Numbering num(conn, total);
        TADOQuery ins(conn);
        ins.SetSQL(ProductInsertSql());
        ProductRows rows(conn);
        for (int r = 1; r <= total; ++r) {
            // The callback may be empty. After a retry the count starts again at 1, so a progress
            // display must cope with going backwards.
            if (progress) progress(r, total);
            if (Cell(cells, r, kMc) == SampleName()) continue;
            NewProduct p;
            p.tm = Cell(cells, r, kTm);
            p.mc = Cell(cells, r, kMc);
            p.bm = CategoryOf(categories, Cell(cells, r, kBm));
            p.dw = Cell(cells, r, kDw);
            p.gg = Cell(cells, r, kGg);
            p.jg = RoundMoney(Cell(cells, r, kJg));
            // Kept as text so that a blank cell can be stored as null; a number could not tell it
            // from a price of 0.
            p.jgv = Cell(cells, r, kJgv);
            p.kc = RoundMoney(Cell(cells, r, kKc));
            p.kbjs = RoundMoney(Cell(cells, r, kKbjs));
            p.zk = Cell(cells, r, kZk) == QLatin1String("Y");
            p.jf = Cell(cells, r, kJf) == QLatin1String("Y");
            p.kms = Cell(cells, r, kKms) == QLatin1String("Y");
            p.kgqrq = ExpiryText(Cell(cells, r, kGq));
            // Counted codes do not depend on the table, so rows can be collected and sent in
            // batches. Otherwise each product must be in the table before the next code is drawn.
            if (num.Counted()) {
                rows.Add(ProductValues(num, p, session, today));
            } else {
                // each code drawn from the rows written so far
                rows.Flush();
                InsertProduct(ins, num, p, session, today);
            }
            ++res.added;
        }
        // Sends the last partial batch; without it up to 999 products would be counted as added
        // but never stored.
        rows.Flush();
        // One queue row for the whole table stands for all the products just added.
        Queue(conn, session, QStringLiteral("zcp"), S("全表更新"), QString());
        tx.Commit();
    });
}

ImportResult ImportStockIn(TADOConnection *conn, const Cells &cells, const TillSession &session, const QDate &today,
                           const Progress &progress) {
    return RunImport([&](ImportResult &res) {
        DbTransaction tx(conn);
        catcodes::LockCounter(conn, QStringLiteral("zcp"));
        catcodes::LockCounter(conn, QStringLiteral("zcp.id"));
        res.problem = CheckStockInSheet(conn, cells);
        if (res.problem.Failed()) return;
        const int total = cells.size() - 1;
        // The known products, locked in one order so two importers lock them
        // alike, and read once: a barcode's product is its first by id, bh.
        struct Known {
            // What the import needs of a stored product. Inside this function the name hides the
            // Known function used by the checks.
            QString bh, mc, tm;
            double kc = 0;
        };
        QHash<QString, Known> known;
        {
            QJsonArray values;
            for (int r = 1; r <= total; ++r) values.append(Cell(cells, r, kTm).toUpper());
            TADOQuery lock(conn);
            // Locks the rows in the order of bh, whatever order the sheet has, so two importers
            // cannot hold rows the other is waiting for.
            lock.SetSQL(QStringLiteral("select bh,mc,tm,coalesce(kc,0) kc,upper(trim(tm)) as code from zcp "
                                       "where upper(trim(tm)) in (select json_array_elements_text(cast(:v as json))) "
                                       "order by bh for update"));
            lock.Param(QStringLiteral("v"), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
            lock.Open();
            // Reads the now locked rows again, this time ordered by id, because the order that
            // suits locking is not the one that picks a barcode's product.
            lock.SetSQL(QStringLiteral("select bh,mc,tm,coalesce(kc,0) kc,upper(trim(tm)) as code from zcp "
                                       "where upper(trim(tm)) in (select json_array_elements_text(cast(:v as json))) "
                                       "order by id, bh"));
            lock.Param(QStringLiteral("v"), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
            lock.Open();
            for (lock.First(); !lock.Eof(); lock.Next()) {
                const QString code = lock["code"].AsString();
                // Several products may share a barcode; the first in the order of id and bh is
                // kept and the rest are ignored.
                if (known.contains(code)) continue;
                known.insert(code, {lock["bh"].AsString().trimmed(), lock["mc"].AsString().trimmed(),
                                    lock["tm"].AsString().trimmed(), lock["kc"].AsFloat()});
            }
        }
        const QSet<QString> categories = Categories(conn);
        Numbering num(conn, total);
        TADOQuery purchase(conn), raise(conn), raiseKeepCost(conn), ins(conn);
        purchase.SetSQL(QStringLiteral(
            "insert into kRh (rqs,bh,tm,mc,rks,rkdj,rke,kcq,kcy,bz,sj,czr,pcname,fdid,qr) values "
            "(:rqs,:bh,:tm,:mc,:rks,:rkdj,:rke,:kcq,:kcy,:bz,:sj,:czr,:pcname,:fdid,:qr)"));
        raise.SetSQL(QStringLiteral("update zcp set kc=coalesce(kc,0)+:q,Tjhj=:Tjhj where bh=:bh"));
        // Used when the purchase price cell is blank: the stock rises but the stored Tjhj stays as
        // it was.
        raiseKeepCost.SetSQL(QStringLiteral("update zcp set kc=coalesce(kc,0)+:q where bh=:bh"));
        ins.SetSQL(ProductInsertSql());
        QDateTime now = qclock::Now();
        // Drops the milliseconds. All purchase rows of one attempt carry this same time.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        // Writes one purchase row. The caller passes the stock before the purchase, and the stock
        // after it is worked out here as before + q, so the two always differ by the booked
        // quantity.
        const auto book = [&](const QString &bh, const QString &tm, const QString &mc, double q, double cost,
                              double amount, double before) {
            purchase.P(QStringLiteral("rqs"), session.BusinessDate.trimmed())
                .P(QStringLiteral("bh"), bh)
                .P(QStringLiteral("tm"), tm)
                .P(QStringLiteral("mc"), mc)
                .P(QStringLiteral("rks"), q)
                .P(QStringLiteral("rkdj"), cost)
                .P(QStringLiteral("rke"), amount)
                .P(QStringLiteral("kcq"), before)
                .P(QStringLiteral("kcy"), before + q)
                .P(QStringLiteral("bz"), S("EXCEL导入入库"))
                .P(QStringLiteral("sj"), now)
                .P(QStringLiteral("czr"), session.UserName)
                .P(QStringLiteral("pcname"), session.TillName.trimmed())
                .P(QStringLiteral("fdid"), session.StoreId)
                .P(QStringLiteral("qr"), S("已确认"));
            purchase.ExecSQL();
        };
        for (int r = 1; r <= total; ++r) {
            if (progress) progress(r, total);
            if (Cell(cells, r, kMc) == SampleName()) continue;
            const QString tm = Cell(cells, r, kTm), costText = Cell(cells, r, kCost), qtyText = Cell(cells, r, kQty);
            const double q = RoundMoney(qtyText), cost = costText.isEmpty() ? 0 : RoundMoney(costText);
            // The amount is worked out from the typed numbers and rounded once, not from the
            // rounded price. Quantity 3 at 1.006 gives 3.018 and so 3.02, while the rounded price
            // 1.01 would give 3.03.
            const double amount = costText.isEmpty() || qtyText.isEmpty()
                                      ? 0
                                      : RoundMoney(FloatToStr(StrToFloatDef(qtyText, 0) * StrToFloatDef(costText, 0)));
            // The map is keyed by the trimmed, upper-cased barcode, so the lookup must use the
            // same form. Name and price from the sheet are not used for a product that is found.
            const auto found = known.find(tm.toUpper());
            if (found != known.end()) {
                const QString bh = found->bh;
                const double before = found->kc;
                book(bh, found->tm, found->mc, q, cost, amount, before);
                found->kc += q;  // a second row of the product books on what the first left
                // The two statements differ in their parameters: Tjhj exists only in the one that
                // sets the cost, so it is bound only then.
                TADOQuery &up = costText.isEmpty() ? raiseKeepCost : raise;
                up.Param(QStringLiteral("q"), q);
                up.Param(QStringLiteral("bh"), bh);
                if (!costText.isEmpty()) up.Param(QStringLiteral("Tjhj"), cost);
                up.ExecSQL();
                ++res.updated;
                continue;
            }
            NewProduct p;
            p.tm = tm;
            p.mc = Cell(cells, r, kMc);
            p.bm = CategoryOf(categories, Cell(cells, r, kBm));
            p.dw = Cell(cells, r, kDw);
            p.jg = RoundMoney(Cell(cells, r, kJg));
            // The purchased quantity becomes the opening stock in the insert itself, so no stock
            // update follows for a new product.
            p.kc = q;
            p.tjhj = cost;
            p.tjhs = q;
            QString bh;
            {
                // The savepoint confines a failed insert to its own row: the message is noted and
                // the import goes on with the next row.
                DbSavepoint sp(conn);
                try {
                    bh = InsertProduct(ins, num, p, session, today);
                    sp.Release();
                } catch (const EDatabaseError &e) {
                    // A conflict between transactions cannot be cured row by row, so it goes up to
                    // RunImport, which starts the whole import again.
                    if (Retryable(e)) throw;
                    res.rowMessages << S("发生错误！第") + QString::number(r) + S("行导入失败；") + S("\r\n") +
                                           S("错误原因:") + e.Message().trimmed() + S("\r\n") +
                                           S("系统将继续导入其他内容，请尝试再单独导入该行。无法解决的话请联系开发商并提供无法导入的EXCEL表格。");
                    continue;
                }
            }
            ++res.added;
            // The booking has a savepoint of its own, set after the product's was released. If it
            // fails, the product and its stock remain, it still counts as added, and the error
            // joins the row messages.
            DbSavepoint sp(conn);
            try {
                // The stock before is 0, since the product did not exist until this row.
                book(bh, p.tm, p.mc, q, cost, amount, 0);
                sp.Release();
            } catch (const EDatabaseError &e) {
                if (Retryable(e)) throw;
                res.rowMessages << ErrorText(e.Message());
            }
        }
        // Two tables have changed, so two queue rows are written: the purchases under the business
        // date, and the products as a whole table.
        Queue(conn, session, QStringLiteral("kRh"), S("修改"), session.BusinessDate.trimmed());
        Queue(conn, session, QStringLiteral("zcp"), S("全表更新"), QString());
        tx.Commit();
    });
}

}  // namespace sheetimport
