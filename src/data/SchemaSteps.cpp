/*
 * Holds the dated schema changes as one function each, and the table that puts them in order. The
 * upgrade run hands a step a StepContext with the connection, the store identity and the mark of a
 * repeated run; the step sends its SQL through the helpers of that context, and an exception tells
 * the runner that it failed. Later steps alter tables and rows that earlier ones made, so the
 * order in Steps() is part of their meaning. Steps up to 20170403 mostly use plain create and add
 * statements, which fail where the object already stands, while those from 20261212 on largely use
 * "if not exists" or look at the repeat mark.
 */
#include "data/SchemaSteps.h"
#include "data/InsertRow.h"

#include "data/Defaults.h"
#include "data/MemberDb.h"
#include "data/PasswordHash.h"
#include "data/RankedRows.h"
#include "data/BillNumber.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Weekday.h"

// Types: money numeric(19,4), float double precision, bit smallint (0/1),
// datetime timestamp(0), image bytea, fixed-width text varchar(n). Columns that
// receive a user name are varchar(40) like kcuser.username; columns that copy a
// product name are as wide as zcp.mc (60). A set-meal component or a plan item
// may carry a size mark before the name (61). The longest order line name is a
// component's: "配" + component (61) + "\" + variant (10), so line names take 73 (their columns keep 75).

namespace schema {

// Errors are not caught here: a failing statement leaves the step by exception, and the runner
// then rolls the step back.
void StepContext::Exec(const QString &sql, const QVariantMap &params) { conn->Execute(sql, params); }

// Builds one statement for the whole list, for example "alter table yy add sdje numeric(19,4), add
// zsje numeric(19,4)", so either all the columns arrive or none. The list needs at least one
// definition. No defaults are set, so existing rows hold null until SetEveryRow fills them.
void StepContext::AddColumns(const QString &table, const QStringList &columns) {
    QString sql = QStringLiteral("alter table ") + table + QLatin1Char(' ');
    for (int i = 0; i < columns.size(); ++i) {
        if (i) sql += QStringLiteral(", ");
        sql += QStringLiteral("add ") + columns[i];
    }
    Exec(sql);
}

// The map's keys serve both as column names and as parameter names: {gq: 0, kc: 0} becomes "update
// zcp set gq=:gq,kc=:kc". There is no condition, so values already in those columns are
// overwritten. Table and column names go into the text as they are and must be plain identifiers;
// the values are bound.
void StepContext::SetEveryRow(const QString &table, const QVariantMap &values) {
    QStringList sets;
    for (auto it = values.begin(); it != values.end(); ++it) sets << it.key() + QStringLiteral("=:") + it.key();
    Exec(QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(QLatin1Char(',')), values);
}

// Like SetEveryRow, but for the row of setall with id 1, which s20161212 inserts. The key "id" is
// taken by the condition and cannot be among the values.
void StepContext::SetOptions(const QVariantMap &values) {
    QStringList sets;
    for (auto it = values.begin(); it != values.end(); ++it) sets << it.key() + QStringLiteral("=:") + it.key();
    QVariantMap params = values;
    params.insert(QStringLiteral("id"), QStringLiteral("1"));
    Exec(QStringLiteral("update setall set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where id=:id"), params);
}

// For work a step can do without. An exception unwinds the savepoint before the handler runs, so
// what the block wrote is undone as a whole while the transaction and the step's earlier
// statements stay usable. The caller is not told of the failure; it is only logged.
void StepContext::Tolerate(const std::function<void()> &block) {
    try {
        DbSavepoint sp(conn);
        block();
        sp.Release();
    } catch (const std::exception &e) {
        qWarning("schema: tolerated block failed (%s); rolled back to its savepoint", e.what());
    }
}

namespace {

using P = QVariantMap;
// Takes string literals only, because QStringLiteral builds its data at compile time. Text from
// the char tables goes through fromUtf8 or fromLatin1 instead. The macro is undefined again after
// the last step.
#define S(x) QStringLiteral(x)

// The 20 payment slots and the three figures after them, shared by the three
// settlement records.
QString PaymentSlots() {
    QStringList cols;
    // Gives zfs1, zfm1 up to zfs20, zfm20, that is 40 columns, with three more after them. The
    // result has no comma at either end, so the callers close the text before it with ", " and
    // open the text after it the same way.
    for (int i = 1; i <= 20; ++i)
        cols << QStringLiteral("zfs%1 varchar(10), zfm%1 numeric(19,4)").arg(i);
    cols << S("rczc numeric(19,4), rcsr numeric(19,4), xjtk numeric(19,4)");
    return cols.join(S(", "));
}

// Fourteen digits such as 20170121093005, which is exactly the width of the rqsj columns.
QString Now14() { return qclock::Now().toString(S("yyyyMMddHHmmss")); }

// ---------------------------------------------------------------- early steps

void s20161118(StepContext &c) {
    // The columns fdid and fd, which return in many tables below, are filled from StoreId and
    // StoreName of the identity the run was given.
    c.Exec(S("create table bm (bh varchar(2) primary key, bm varchar(20), sl numeric(18,0), je numeric(19,4), "
             "js numeric(19,4), fdid varchar(20), fd varchar(20))"));
}
// RunEarly calls this through Tolerate after the table has been made. If one insert fails, all
// seven rows are dropped and the table stays.
void s20161118seed(StepContext &c) {
    static const char *const rows[][2] = {{"00", "全部"}, {"01", "饭食"}, {"02", "汤类"}, {"03", "粉面"},
                                          {"04", "小食"}, {"05", "饮品"}, {"90", "其它"}};
    for (const auto &r : rows)
        c.Exec(S("insert into bm (bh,bm,sl,je,js,fdid,fd) values (:bh,:bm,0,0,0,:fdid,:fd)"),
               {{S("bh"), QString::fromUtf8(r[0])},
                {S("bm"), QString::fromUtf8(r[1])},
                {S("fdid"), c.id.StoreId},
                {S("fd"), c.id.StoreName}});
}

// The product table, which many later steps widen. bh is the key; id carries no constraint and may
// repeat or be null, which is why the later list and page indexes sort by id and then by bh.
void s20161123(StepContext &c) {
    QString sql = S("create table zcp (id varchar(6), bh varchar(6) primary key, tm varchar(30), mc varchar(60), "
                    "dw varchar(10), ggfs varchar(10), gg varchar(10), bm varchar(20), cpw varchar(20), "
                    "jg numeric(19,4), jgv numeric(19,4), jgx numeric(19,4), jgxv numeric(19,4), jgd numeric(19,4), "
                    "jgdv numeric(19,4), gqsj timestamp(0), fdid varchar(20), fd varchar(20), dbjs varchar(10), "
                    "py varchar(20), qpy varchar(60), t9num varchar(50), tmt9num varchar(50), bqdy varchar(10), "
                    "mrgg varchar(10)");
    // Adds the triples dgg1, djg1, djgv1 up to dgg8, djg8, djgv8. Each piece brings its own
    // leading comma, so the text before the loop must end without one.
    for (int i = 1; i <= 8; ++i)
        sql += QStringLiteral(", dgg%1 varchar(10), djg%1 numeric(19,4), djgv%1 numeric(19,4)").arg(i);
    sql += S(", zkfa smallint, jffa smallint)");
    c.Exec(sql);
}
// Sample products. The bm values repeat names that s20161118seed enters into bm, so the two lists
// belong together.
void s20161123seed(StepContext &c) {
    struct Row {
        const char *id, *bh, *mc, *dw, *bm, *cpw;
        int jg;
        const char *py, *qpy, *t9;
    };
    static const Row rows[] = {
        {"000001", "000001", "牛肉饭", "份", "饭食", "厨房", 20, "NRFAN", "NIUROUFAN", "67326"},
        {"000002", "000002", "鸡腿饭", "份", "饭食", "厨房", 22, "JTFAN", "JITUIFAN", "58326"},
        {"000003", "000003", "培根炒饭", "份", "饭食", "厨房", 25, "PGCFAN", "PEIGENCHAOFAN", "742326"},
        {"000004", "001000", "瑶柱炖汤", "份", "汤类", "厨房", 18, "YZDTANG", "YAOZHUDUNTANG", "9938264"},
        {"000005", "001001", "花旗参竹丝鸡炖汤", "份", "汤类", "厨房", 20, "HQCZSJDTANG", "HUAQICANZHUSIJIDUNTANG",
         "47297538264"},
        {"000006", "002000", "牛腩粉", "碗", "粉面", "厨房", 20, "NNFEN", "NIUNANFEN", "66336"},
        {"000007", "002001", "牛肉面", "碗", "粉面", "厨房", 25, "NRMIAN", "NIUROUMIAN", "676426"},
        {"000008", "003000", "饺子", "碗", "小食", "厨房", 20, "JZI", "JIAOZI", "594"},
        {"000009", "004000", "可口可乐", "杯", "饮品", "不打印", 5, "KKKLE", "KEKOUKELE", "55553"},
        {"000010", "004001", "雪碧", "杯", "饮品", "不打印", 6, "XBI", "XUEBI", "924"},
    };
    // id runs on from 000001 to 000010, while bh starts a new thousand for each department: 000001
    // for 饭食, 001000 for 汤类, 002000 for 粉面.
    for (const Row &r : rows) {
        // Barcode and keypad code both end in the last four digits of bh: 001000 gives tm
        // "code1000" and tmt9num "26331000".
        const QString bh = QString::fromUtf8(r.bh);
        c.Exec(S("insert into zcp (id,bh,tm,mc,dw,ggfs,gg,bm,cpw,jg,fdid,fd,dbjs,py,qpy,t9num,tmt9num,bqdy,mrgg,"
                 "zkfa,jffa) values (:id,:bh,:tm,:mc,:dw,:ggfs,:gg,:bm,:cpw,:jg,:fdid,:fd,:dbjs,:py,:qpy,:t9num,"
                 ":tmt9num,:bqdy,:mrgg,0,0)"),
               {{S("id"), QString::fromUtf8(r.id)},
                {S("bh"), bh},
                {S("tm"), S("code") + bh.right(4)},
                {S("mc"), QString::fromUtf8(r.mc)},
                {S("dw"), QString::fromUtf8(r.dw)},
                {S("ggfs"), S("常规规格")},
                {S("gg"), QString()},
                {S("bm"), QString::fromUtf8(r.bm)},
                {S("cpw"), QString::fromUtf8(r.cpw)},
                {S("jg"), r.jg},
                {S("fdid"), c.id.StoreId},
                {S("fd"), c.id.StoreName},
                {S("dbjs"), S("打包不加收")},
                {S("py"), QString::fromUtf8(r.py)},
                {S("qpy"), QString::fromUtf8(r.qpy)},
                {S("t9num"), QString::fromUtf8(r.t9)},
                {S("tmt9num"), S("2633") + bh.right(4)},
                {S("bqdy"), S("不打贴纸")},
                {S("mrgg"), S("中")}});
    }
}

// The order lines. Later steps read two states from qr: 未落单 for a till's open lines and 已落单 for
// settled ones. tc copies many of these columns for refunded lines, so the widths of the two
// tables should be kept in step.
void s20161124(StepContext &c) {
    c.Exec(S("create table cp (id varchar(50) primary key, sx varchar(2), dh varchar(12), rqs varchar(8), "
             "nf varchar(4), yf varchar(2), rq varchar(2), sj timestamp(0), bh varchar(6), mc varchar(75), "
             "mcr varchar(60), dw varchar(10), bm varchar(20), cpw varchar(20), sl double precision, fs integer, "
             "dj numeric(19,4), dj2 numeric(19,4), dj3 numeric(19,4), jg numeric(19,4), jg2 numeric(19,4), "
             "jsdj numeric(19,4), js numeric(19,4), dbjsdj numeric(19,4), dbjs numeric(19,4), zk varchar(10), "
             "zke numeric(19,4), qr varchar(10), sm varchar(50), hyk varchar(20), hyj varchar(6), czr varchar(40), "
             "skr varchar(40), sksj timestamp(0), pcname varchar(20), th varchar(20), zkbs varchar(1), "
             "gg varchar(20), ggfs varchar(10), tm varchar(30), fdid varchar(20), fd varchar(20), "
             "zdjf double precision)"));
    // The open order of a till and the lines of a bill are read on every sale.
    c.Exec(S("create index cp_till_day on cp (pcname, rqs, qr)"));
    // Not unique, since a bill has as many rows here as it has lines.
    c.Exec(S("create index cp_bill on cp (dh)"));
    // A renumbered member card carries its lines over.
    c.Exec(S("create index cp_member on cp (hyk)"));
}

// The two rows are inserted by the step itself and not by a seed function, so a failing insert
// takes the table with it and the step counts as failed.
void s20161129(StepContext &c) {
    c.Exec(S("create table cpw (bh varchar(2) primary key, cpw varchar(20), fdid varchar(20), fd varchar(20))"));
    static const char *const rows[][2] = {{"01", "厨房"}, {"02", "水吧"}};
    for (const auto &r : rows)
        c.Exec(S("insert into cpw (bh,cpw,fdid,fd) values (:bh,:cpw,:fdid,:fd)"),
               {{S("bh"), QString::fromUtf8(r[0])},
                {S("cpw"), QString::fromUtf8(r[1])},
                {S("fdid"), c.id.StoreId},
                {S("fd"), c.id.StoreName}});
}

// Makes two tables that belong together: the rows of zfsm name their group in zfbm, and the one
// group used, 一般做法, is entered into zfsmbm.
void s20161201(StepContext &c) {
    c.Exec(S("create table zfsm (id varchar(4), bh varchar(4) primary key, zfbm varchar(20), zfmc varchar(40), "
             "js numeric(19,4), fdid varchar(20), fd varchar(20))"));
    struct Row {
        const char *id, *bh, *zfmc;
        int js;
    };
    static const Row rows[] = {{"0001", "9001", "免冰", 0}, {"0002", "9002", "少冰", 0}, {"0003", "9003", "加冰", 0},
                               {"0004", "9100", "加蛋", 2}};
    for (const Row &r : rows)
        c.Exec(S("insert into zfsm (id,bh,zfbm,zfmc,js,fdid,fd) values (:id,:bh,:zfbm,:zfmc,:js,:fdid,:fd)"),
               {{S("id"), QString::fromUtf8(r.id)},
                {S("bh"), QString::fromUtf8(r.bh)},
                {S("zfbm"), S("一般做法")},
                {S("zfmc"), QString::fromUtf8(r.zfmc)},
                {S("js"), r.js},
                {S("fdid"), c.id.StoreId},
                {S("fd"), c.id.StoreName}});
    // Reports the second table as a success of its own. The count is used only if the whole step
    // goes through, so calling it before the table exists does no harm.
    c.ExtraSuccess();
    c.Exec(S("create table zfsmbm (bh varchar(2) primary key, zfbm varchar(20), fdid varchar(20), fd varchar(20))"));
    c.Exec(S("insert into zfsmbm (bh,zfbm,fdid,fd) values (:bh,:zfbm,:fdid,:fd)"),
           {{S("bh"), S("01")}, {S("zfbm"), S("一般做法")}, {S("fdid"), c.id.StoreId}, {S("fd"), c.id.StoreName}});
}

// Shows the pattern of most column steps: the new column is null on the rows already there, and
// the update gives them a value. Rows inserted later are not covered, as the column has no
// default, so the code that inserts them must name a value.
void s20161205(StepContext &c) {
    c.AddColumns(S("zcp"), {S("taocan varchar(10)")});
    c.SetEveryRow(S("zcp"), {{S("taocan"), S("单品")}});
    c.Exec(S("create table taocandp2 (fa varchar(2) primary key, mca varchar(61), mcagg varchar(10), mcb varchar(61), "
             "mcbgg varchar(10), tcje numeric(19,4), jsje numeric(19,4), jrsj timestamp(0), fdid varchar(20), "
             "fd varchar(20))"));
}

void s20161207(StepContext &c) { c.AddColumns(S("cp"), {S("gqsj timestamp(0)")}); }

// Makes the two option tables. setall has a single row, with id 1, that later steps extend by one
// column per option; setmy starts with a row whose options stay null.
void s20161212(StepContext &c) {
    c.Exec(S("create table setall (id varchar(1), fdid varchar(20), fd varchar(20), xdsldj varchar(10) null, "
             "tcdp2fa varchar(10), hyjzk varchar(20))"));
    c.Exec(S("insert into setall (id,fdid,fd) values (:id,:fdid,:fd)"),
           {{S("id"), S("1")}, {S("fdid"), c.id.StoreId}, {S("fd"), c.id.StoreName}});
    // Has to follow the insert. An update that matches no row raises no error, so in the other
    // order these options would be lost without a sign.
    c.SetOptions({{S("xdsldj"), S("叠加数量")}, {S("tcdp2fa"), S("套餐优先")}, {S("hyjzk"), S("会员价不参与其他折扣")}});
    c.Exec(S("create table setmy (id varchar(4), fdid varchar(20), fd varchar(20), xdsldj varchar(10) null, "
             "tcdp2fa varchar(10))"));
    c.Exec(S("insert into setmy (id,fdid,fd) values (:id,:fdid,:fd)"),
           {{S("id"), S("aaaa")}, {S("fdid"), c.id.StoreId}, {S("fd"), c.id.StoreName}});
}

void s20161213(StepContext &c) { c.AddColumns(S("cp"), {S("xsfs varchar(5)")}); }

// The image column is added without a value; s20161221 then marks the products present as 无图片.
void s20161219(StepContext &c) {
    c.AddColumns(S("setall"), {S("zcpxs varchar(8)")});
    c.SetOptions({{S("zcpxs"), S("有图片版")}});
    c.AddColumns(S("zcp"), {S("photo bytea")});
}

void s20161221(StepContext &c) {
    c.AddColumns(S("zcp"), {S("photobs varchar(6)")});
    c.SetEveryRow(S("zcp"), {{S("photobs"), S("无图片")}});
}

// Changes nothing, but its entry in Steps() is still logged and counted as one success when it is
// due.
void s20161222(StepContext &) {}

// Besides the search option this makes the table of cooking notes attached to order lines. zfbh is
// as wide as zfsm.bh and mc as cp.mc, and there is no key, so one line may have several notes.
void s20161226(StepContext &c) {
    c.AddColumns(S("setall"), {S("t9cx varchar(8)")});
    c.SetOptions({{S("t9cx"), S("模糊查询")}});
    c.Exec(S("create table cpzfsm (dh varchar(12), sx varchar(2), bh varchar(6), mc varchar(75), zfsx varchar(2), "
             "zfbh varchar(4), zf varchar(40), zfdj numeric(19,4), zfsl integer, zfje numeric(19,4), rqs varchar(8), "
             "sj timestamp(0), pcname varchar(20), qr varchar(10), fdid varchar(20))"));
}

void s20161227(StepContext &c) { c.AddColumns(S("cpzfsm"), {S("gqsj timestamp(0)")}); }

// Must stay ahead of the first recorded step: IsUpgradeStepNew and RecordUpgradeStep both work on
// this table, and without it the recorded steps would fail. okrqs holds a step name of eight
// characters. It is not unique, so the table itself does not refuse a second record; RunRecorded
// avoids one by looking first.
void s20161228(StepContext &c) {
    c.Exec(S("create table uddata (id integer generated by default as identity primary key, okrqs varchar(8), "
             "sj timestamp(0), fdid varchar(20))"));
}

// ---------------------------------------------------------------- recorded steps

void s20170105(StepContext &c) {
    c.Exec(S("create table zfsm2 (id varchar(4), bh varchar(6), mc varchar(60), zfbh varchar(4), zfmc varchar(40), "
             "pcname varchar(20), fdid varchar(20), fd varchar(20), qr varchar(6))"));
}

// Right columns of kcuser up to xzfsz, in table order; the two numbers are not rights.
const char *const kUserRights[] = {"ssyjz", "sxgzk", "szkxx", "smtzke", "sxgdj", "szdcx", "sfjz", "sgdsc", "sdjsc",
                                   "srckzzf", "sgq", "jsjb", "jsrj", "jsxspx", "jssc", "byyfx", "bjzjhj", "bjzxsbb",
                                   "pxz", "pxg", "psc", "pdce", "pdre", "krk", "kpd", "kcl", "kth", "kkcql", "kdre",
                                   "hxz", "hxg", "hsc", "hgs", "hcz", "hzs", "hjfdh", "hhydj", "xdmsz", "xxtsz",
                                   "xyhsz", "xzfsz"};

// Makes the user table and its administrator. The columns and the inserted row are both built from
// kUserRights, so a name added to that list reaches both. Databases already past this step get
// nothing from such a change; for them a right needs a step of its own, as with AddUserRights.
void s20170106(StepContext &c) {
    QString sql = S("create table kcuser (kh varchar(20), bh varchar(4) primary key, username varchar(40), "
                    "password varchar(50), ygjb varchar(20), fdid varchar(20), fd varchar(20)");
    for (const char *r : kUserRights) {
        const QString col = QString::fromLatin1(r);
        // These two take figures and become double precision; the other names in the list become
        // flags of type smallint.
        const bool number = col == QLatin1String("szkxx") || col == QLatin1String("smtzke");
        sql += S(", ") + col + (number ? S(" double precision") : S(" smallint"));
    }
    sql += QLatin1Char(')');
    c.Exec(sql);

    QStringList cols{S("kh"), S("bh"), S("username"), S("password"), S("ygjb"), S("fdid"), S("fd")};
    // Holds a value for each name in cols, because the insert statement is built from cols and its
    // parameters are bound from here. The password goes in hashed, not as text; s20261220 later
    // marks users who still have this default.
    P p{{S("kh"), S("00010001")},
        {S("bh"), S("0000")},
        {S("username"), S("管理员")},
        {S("password"), password::Hash(QString::fromLatin1(kDefaultPassword))},
        {S("ygjb"), S("总经理")},
        {S("fdid"), c.id.StoreId},
        {S("fd"), c.id.StoreName}};
    for (const char *r : kUserRights) {
        const QString col = QString::fromLatin1(r);
        // The administrator gets 1 for each right except bjzjhj and bjzxsbb. The two figures szkxx
        // and smtzke start at 0 as well.
        int v = 1;
        if (col == QLatin1String("szkxx") || col == QLatin1String("smtzke") || col == QLatin1String("bjzjhj") ||
            col == QLatin1String("bjzxsbb"))
            v = 0;
        cols << col;
        p.insert(col, v);
    }
    c.Exec(InsertStatement(S("kcuser"), cols), p);
}

// The name is the key, so a payment method cannot be entered twice. xz sorts the methods into
// kinds, for example 外卖平台 for three of the rows.
void s20170107(StepContext &c) {
    c.Exec(S("create table zffs (id varchar(2), zffs varchar(10) primary key, xz varchar(10))"));
    static const char *const rows[][3] = {
        {"01", "现金", "现金支付"}, {"02", "会员卡", "储值卡"},  {"03", "银联卡", "支付平台"}, {"04", "支付宝", "支付平台"},
        {"05", "微信", "支付平台"}, {"06", "百度", "外卖平台"}, {"07", "美团", "外卖平台"},   {"08", "饿了么", "外卖平台"}};
    for (const auto &r : rows)
        c.Exec(S("insert into zffs (id,zffs,xz) values (:id,:zffs,:xz)"),
               {{S("id"), QString::fromUtf8(r[0])}, {S("zffs"), QString::fromUtf8(r[1])}, {S("xz"), QString::fromUtf8(r[2])}});
}

// Adds the store columns that s20170107 left out and fills them for the rows it inserted.
void s20170108(StepContext &c) {
    c.AddColumns(S("zffs"), {S("fdid varchar(20)"), S("fd varchar(20)")});
    c.SetEveryRow(S("zffs"), {{S("fdid"), c.id.StoreId}, {S("fd"), c.id.StoreName}});
}

void s20170110(StepContext &c) {
    c.Exec(S("create table yy (dh varchar(12) primary key, rqs varchar(8), xq varchar(10), jzsj timestamp(0), "
             "pcname varchar(20), fdid varchar(20), fd varchar(20), zdje numeric(19,4), ssje numeric(19,4), "
             "zffs varchar(8), zfxs varchar(100), zfs1 varchar(10), zfm1 numeric(19,4), zfdh1 varchar(30), "
             "zfs2 varchar(10), zfm2 numeric(19,4), zfdh2 varchar(30), dbjs numeric(19,4), mle numeric(19,4), "
             "zk varchar(10), zke numeric(19,4), zsl double precision, zfs integer, skr varchar(40), bc varchar(5), "
             "th varchar(20), hyk varchar(20), hykdj varchar(20), zdjf double precision, xjtk numeric(19,4))"));
    // The per-date bill counter that bill numbers are drawn from.
    c.Exec(S("create table yydhjs (rqs varchar(8) primary key, dhjs integer not null)"));
    c.Exec(S("create index yy_day on yy (rqs)"));
    c.Exec(S("create index yy_member on yy (hyk)"));
    c.AddColumns(S("copyright"), {S("yyrq varchar(8)"), S("xq varchar(6)")});
    // Read once, so that the date and the weekday written below belong to the same day even if
    // midnight passes between them.
    const QDate today = qclock::Today();
    c.Exec(S("update copyright set yyrq=:yyrq,xq=:xq where id=:id"),
           {{S("yyrq"), today.toString(S("yyyyMMdd"))}, {S("xq"), WeekdayText(today)}, {S("id"), S("1")}});
}

void s20170111(StepContext &c) {
    c.AddColumns(S("copyright"), {S("pdm varchar(20)"), S("pdz varchar(50)"), S("pdh varchar(20)")});
    c.Exec(S("update copyright set pdm=:pdm,pdz=:pdz,pdh=:pdh where id=:id"),
           {{S("pdm"), S("Quilla收银")},
            {S("pdz"), S("江南大道中188号")},
            {S("pdh"), S("020-88886666")},
            {S("id"), S("1")}});
}

// Existing bills get 0 and not null, because in SQL a sum of columns with one null among them is
// null.
void s20170112(StepContext &c) {
    c.AddColumns(S("yy"), {S("sdje numeric(19,4)"), S("zsje numeric(19,4)")});
    c.SetEveryRow(S("yy"), {{S("sdje"), 0}, {S("zsje"), 0}});
}

// Nothing is filled in here: bills from before this step keep null in the takeaway columns.
void s20170114(StepContext &c) {
    c.AddColumns(S("yy"), {S("xsfs varchar(4)"), S("wmdz varchar(100)"), S("wmlxr varchar(10)"), S("wmdh varchar(20)"),
                           S("wmfk varchar(6)")});
}

// Departments present at this step start without a printer. Ones added later need both values from
// the code that adds them.
void s20170116(StepContext &c) {
    c.AddColumns(S("bm"), {S("printer varchar(30)"), S("printerqd varchar(8)")});
    c.SetEveryRow(S("bm"), {{S("printer"), S("不打印")}, {S("printerqd"), S("不带切刀")}});
}

void s20170117(StepContext &c) {
    c.AddColumns(S("setall"), {S("htdyms varchar(8)"), S("fjz varchar(10)")});
    c.SetOptions({{S("htdyms"), S("分单打印")}, {S("fjz"), S("可反结账")}});
}

// Joins a set meal (zbh, zmc) to its components (cbh, cmc), both codes as wide as zcp.bh. There is
// no key or foreign key, so the database itself does not stop a component from being listed twice
// or from outliving its product.
void s20170118(StepContext &c) {
    c.Exec(S("create table taocan (fdid varchar(20), fd varchar(20), zbh varchar(6), zmc varchar(60), cbh varchar(6), "
             "cmc varchar(61), cgg varchar(10), xh varchar(2), sl integer, dj numeric(19,4))"));
}

// cp.taocan is a column of two characters and not the ten-character one of the same name that
// s20161205 gave zcp, where the value is 单品.
void s20170119(StepContext &c) {
    c.AddColumns(S("cp"), {S("taocan varchar(2)")});
    c.SetEveryRow(S("cp"), {{S("taocan"), QString()}});
    // PostgreSQL folds names without quotes to lower case, so this table is stored as tempdybq.
    // The same goes for DataUpload and for kRh, kTh, kCl and kPd below; quoting a name in a query
    // with its capitals would not find the table.
    c.Exec(S("create table TempDybq (sx varchar(2), fdm varchar(20), mc1 varchar(20), mc2 varchar(20), "
             "sm1 varchar(20), sm2 varchar(20), dh varchar(20), dhs varchar(10), jg varchar(10), sj timestamp(0), "
             "pcname varchar(20))"));
}

void s20170120(StepContext &c) {
    c.AddColumns(S("cp"), {S("tcsel smallint"), S("tcsl double precision"), S("tcje numeric(19,4)")});
    c.SetEveryRow(S("cp"), {{S("tcsel"), 0}, {S("tcsl"), 0}, {S("tcje"), 0}});
}

// Gives bills and lines the same three columns, both set to 0 for what is already there.
void s20170121(StepContext &c) {
    // Taken once before the loop, so the existing rows of both tables carry one and the same time.
    const QString stamp = Now14();
    for (const QString &t : {S("yy"), S("cp")}) {
        c.AddColumns(t, {S("rqsj varchar(14)"), S("qjbs smallint"), S("jsbs smallint")});
        c.SetEveryRow(t, {{S("rqsj"), stamp}, {S("qjbs"), 0}, {S("jsbs"), 0}});
    }
}

// Makes the refund tables: tc for refunded lines and tczd for the refund as a whole, with two
// payment slots. s20261221 reads tc.id as the id of the sold line followed by "/" and cs, so the
// form of that id matters beyond this table.
void s20170122(StepContext &c) {
    c.Exec(S("create table tc (id varchar(50) primary key, rqs varchar(8), cs integer, sx varchar(2), dh varchar(12), "
             "bh varchar(6), mc varchar(75), mcr varchar(60), dw varchar(10), bm varchar(20), cpw varchar(20), "
             "sl double precision, fs integer, tcsl double precision, tce numeric(19,4), tcfs integer, "
             "sj timestamp(0), tcr varchar(40), pcname varchar(20), th varchar(20), fdid varchar(20), fd varchar(20))"));
    c.Exec(S("create table tczd (dh varchar(12), cs integer, rqs varchar(8), tkfs varchar(10), tcsl double precision, "
             "tcfs integer, tce numeric(19,4), zfs1 varchar(10), zfm1 numeric(19,4), zfs2 varchar(10), "
             "zfm2 numeric(19,4), xjtk numeric(19,4), tcce numeric(19,4), tcr varchar(40), sj timestamp(0), "
             "pcname varchar(20), th varchar(20), fdid varchar(20), fd varchar(20))"));
    c.AddColumns(S("setall"), {S("dbjs numeric(19,4)")});
    c.SetOptions({{S("dbjs"), 0.5}});
}

// The payment columns come from PaymentSlots in the middle of the list, hence the comma that ends
// the text before it and the one that starts the text after it.
void s20170123(StepContext &c) {
    c.Exec(S("create table syqjjl (rqs varchar(8), qjsj1 timestamp(0), qjsj2 timestamp(0), pcname1 varchar(20), "
             "pcname2 varchar(20), zyye numeric(19,4), zssje numeric(19,4), zzds integer, zxj numeric(19,4), "
             "zhycz numeric(19,4), zhyzs numeric(19,4), zsy varchar(1000), sy varchar(40), yye numeric(19,4), "
             "ssje numeric(19,4), mle numeric(19,4), zds integer, tcds integer, tce numeric(19,4), zks integer, "
             "zke numeric(19,4), qds integer, qde numeric(19,4), hykcz numeric(19,4), hykzs numeric(19,4), ") +
           PaymentSlots() + S(", qjrq varchar(8), qjr varchar(40), fdid varchar(20), fd varchar(20), qr varchar(6))"));
}

// Makes the daily settlement rjs, with the same payment columns as syqjjl, and the daily product
// ranking xspx. Neither has a key, so settling a date twice is not refused by the database. xspx
// gets its index on the date in s20261219.
void s20170124(StepContext &c) {
    c.Exec(S("create table rjs (rqs varchar(8), xq varchar(6), yye numeric(19,4), yyedx varchar(50), "
             "ssje numeric(19,4), zds integer, pjxf numeric(19,4), zsl double precision, zfs integer, "
             "pjjg numeric(19,4), mle numeric(19,4), tuican numeric(19,4), qde numeric(19,4), zkds integer, "
             "zke numeric(19,4), tce numeric(19,4), dbe numeric(19,4), wme numeric(19,4), tcds integer, "
             "dbds integer, wmds integer, tcp double precision, dbp double precision, wmp double precision, "
             "hykcz numeric(19,4), hykzs numeric(19,4), zlr numeric(19,4), dbjs numeric(19,4), "
             "zensong numeric(19,4), zaos numeric(19,4), wus numeric(19,4), wans numeric(19,4), yxs numeric(19,4), "
             "skr varchar(1000), ") +
           PaymentSlots() + S(", jsrq timestamp(0), jsr varchar(40), fdid varchar(20), fd varchar(20))"));
    c.Exec(S("create table xspx (rqs varchar(8), bh varchar(6), mc varchar(75), sl double precision, je numeric(19,4), "
             "dw varchar(10), bm varchar(20), tjrq timestamp(0), tjr varchar(40), fdid varchar(20), fd varchar(20))"));
}

void s20170125(StepContext &c) {
    c.AddColumns(S("setall"), {S("yyms varchar(10)")});
    c.SetOptions({{S("yyms"), S("餐饮模式")}});
}

// Makes the member cards, keyed by card number, and the card levels. The levels come from
// kDefaultLevels, so their names and rates are changed there and not here; databases past this
// step keep the levels they have.
void s20170126(StepContext &c) {
    c.Exec(S("create table hyk (xz varchar(10), zt varchar(4), kh varchar(20) primary key, name varchar(10), "
             "cw varchar(10), sex varchar(2), dh1 varchar(20), dh2 varchar(20), srcn varchar(4), sry varchar(2), "
             "srr varchar(2), bz varchar(50), address varchar(80), languages varchar(10), backlist varchar(6), "
             "jf double precision, jffa integer, je numeric(19,4), hydj varchar(20), xfrq timestamp(0), "
             "pjxf numeric(19,4), xfen numeric(19,4), xfey numeric(19,4), xfez numeric(19,4), xfex numeric(19,4), "
             "password varchar(50), drqs varchar(8), kkrq varchar(8), kkr varchar(40), fdid varchar(20), "
             "fd varchar(20), ppid varchar(20))"));
    // the till finds cards by phone number too
    c.Exec(S("create index hyk_dh1 on hyk (dh1)"));
    // The second phone number needs its own index: one on dh1 does not help a search by dh2.
    c.Exec(S("create index hyk_dh2 on hyk (dh2)"));
    c.Exec(S("create table hykdj (hykdj varchar(20) primary key, zk double precision, fdid varchar(20), "
             "ppid varchar(20))"));
    for (const DefaultLevel &r : kDefaultLevels)
        c.Exec(S("insert into hykdj (hykdj,zk,fdid,ppid) values (:hykdj,:zk,:fdid,:ppid)"),
               {{S("hykdj"), QString::fromUtf8(r.name)},
                {S("zk"), r.rate},
                {S("fdid"), c.id.StoreId},
                {S("ppid"), c.id.BrandId}});
}

// The card movements. Several may name the same bill in dh, which s20261213 therefore indexes
// without making it unique.
void s20170127(StepContext &c) {
    c.Exec(S("create table hykjl (xz varchar(4), rqs varchar(8), sj timestamp(0), kh varchar(20), name varchar(20), "
             "cw varchar(10), czkqe numeric(19,4), czkye numeric(19,4), czkxf numeric(19,4), zfs1 varchar(10), "
             "zfm1 numeric(19,4), zfs2 varchar(10), zfm2 numeric(19,4), zsm numeric(19,4), czr varchar(40), "
             "dgr varchar(20), dh varchar(12), pcname varchar(20), fdid varchar(20))"));
}

void s20170128(StepContext &c) {
    c.Exec(S("create table jfdhjl (xz varchar(10), rqs varchar(8), sj timestamp(0), kh varchar(20), "
             "qjf double precision, yjf double precision, djf double precision, dhsp varchar(60), czr varchar(40), "
             "pcname varchar(20), fdid varchar(20))"));
}

// The generated id tells apart two entries with the same text, amount and second.
void s20170129(StepContext &c) {
    c.Exec(S("create table rcsz (id integer generated by default as identity primary key, xm varchar(50), "
             "lb varchar(10), je numeric(19,4), rqs varchar(8), bz varchar(80), sj timestamp(0), czr varchar(40), "
             "pcname varchar(20), fdid varchar(20))"));
}

// Stock columns for products. Quantities and flags start at 0, and the two dates are fixed values
// a hundred years apart, the same for all existing products.
void s20170130(StepContext &c) {
    c.AddColumns(S("zcp"), {S("gq smallint"), S("kc double precision"), S("kms smallint"), S("kbjs double precision"),
                            S("kbzq integer"), S("kscrq varchar(8)"), S("kgqrq varchar(8)")});
    c.SetEveryRow(S("zcp"), {{S("gq"), 0},
                             {S("kc"), 0},
                             {S("kms"), 0},
                             {S("kbjs"), 0},
                             {S("kbzq"), 0},
                             {S("kscrq"), S("20170101")},
                             {S("kgqrq"), S("21170101")}});
}

void s20170131(StepContext &c) {
    // Shared start and end of the four stock tables. head closes with a comma and tail opens with
    // one, so the part between them must have neither at its ends.
    const QString head = S("rqs varchar(8), bh varchar(6), tm varchar(30), mc varchar(60), ");
    const QString tail = S(", sj timestamp(0), czr varchar(40), pcname varchar(20), fdid varchar(20), qr varchar(6))");
    c.Exec(S("create table kRh (") + head +
           S("rks double precision, rkdj numeric(19,4), rke numeric(19,4), kcq double precision, "
             "kcy double precision, bz varchar(50)") +
           tail);
    c.Exec(S("create table kTh (") + head +
           S("tks double precision, tkdj numeric(19,4), tke numeric(19,4), kcq double precision, "
             "kcy double precision, bz varchar(50), yy varchar(30)") +
           tail);
    c.Exec(S("create table kCl (") + head +
           S("cls double precision, cldj numeric(19,4), cle numeric(19,4), kcq double precision, "
             "kcy double precision, bz varchar(50), yy varchar(30)") +
           tail);
    // Unlike the three tables above it, this one has no unit price column: it keeps the stock
    // before and after, the difference in cs and its amount in ce.
    c.Exec(S("create table kPd (") + head +
           S("kcq double precision, kcy double precision, pypk varchar(4), cs double precision, ce numeric(19,4), "
             "bz varchar(50), yy varchar(30)") +
           tail);
    c.AddColumns(S("setall"), {S("kbzqyj integer")});
    c.SetOptions({{S("kbzqyj"), 20}});
}

// Tjhj is the cost price that s20261221 reads as z.tjhj; the spelling differs only in capitals,
// which PostgreSQL ignores in names without quotes. The 0 given to existing products means that a
// refund of one takes no cost into account until a price is entered.
void s20170201(StepContext &c) {
    c.AddColumns(S("zcp"), {S("Tjhj numeric(19,4)"), S("Tjhs double precision"), S("Tzkfa varchar(1)"),
                            S("Tjffa varchar(1)"), S("Tkms varchar(1)")});
    c.SetEveryRow(S("zcp"),
                  {{S("Tjhj"), 0}, {S("Tjhs"), 0}, {S("Tzkfa"), S("N")}, {S("Tjffa"), S("N")}, {S("Tkms"), S("N")}});
}

// Enters the table zones and eight sample tables. The zone letters also name the columns of fxqu
// in s20170324, so the two ranges have to agree.
void s20170202(StepContext &c) {
    c.AddColumns(S("setall"), {S("zcms varchar(8)")});
    c.SetOptions({{S("zcms"), S("快餐模式")}});
    c.Exec(S("create table thqu (id varchar(2) primary key, qu varchar(10), fdid varchar(20))"));
    // Fourteen zones: i = 0 gives id "01" and zone A, i = 13 gives id "14" and zone N.
    for (int i = 0; i < 14; ++i)
        c.Exec(S("insert into thqu (id,qu,fdid) values (:id,:qu,:fdid)"),
               {{S("id"), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                {S("qu"), QString(QLatin1Char(char('A' + i)))},
                {S("fdid"), c.id.StoreId}});
    c.Exec(S("create table th (bh varchar(3) primary key, th varchar(20), qu varchar(10), rs integer, zt varchar(10), "
             "fdid varchar(20))"));
    // One letter for each table made by the loop below, so its length and the bound of 8 go
    // together. Tables 1 to 3 stand in zone A, 4 and 5 in B, 6 to 8 in C.
    static const char *const zones = "AAABBCCC";
    for (int i = 0; i < 8; ++i)
        c.Exec(S("insert into th (bh,th,qu,rs,zt,fdid) values (:bh,:th,:qu,0,:zt,:fdid)"),
               {{S("bh"), QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                {S("th"), QStringLiteral("%1号台").arg(i + 1)},
                {S("qu"), QString(QLatin1Char(zones[i]))},
                {S("zt"), S("空闲")},
                {S("fdid"), c.id.StoreId}});
}

// The held orders. gqsj may still be null here; s20170329 forbids that later.
void s20170203(StepContext &c) {
    c.Exec(S("create table gd (th varchar(20), gqsj timestamp(0), spmc varchar(1000), zdxms integer, "
             "zdje numeric(19,4), xz varchar(8), hyk varchar(20), rqs varchar(8), pcname varchar(20), czr varchar(40), "
             "fdid varchar(20))"));
    c.AddColumns(S("cp"), {S("zcsc varchar(6)")});
    c.SetEveryRow(S("cp"), {{S("zcsc"), S("不送厨")}});
}

// The first tier of the spend-and-save offer: mje 100 with mjje 10, switched off by mj = 0.
// s20170316 adds the tiers 02 and 03.
void s20170204(StepContext &c) {
    c.Exec(S("create table yxsz (id varchar(2) primary key, mj smallint, mje numeric(19,4), mjje numeric(19,4), "
             "fdid varchar(20))"));
    c.Exec(S("insert into yxsz (id,mj,mje,mjje,fdid) values (:id,0,:mje,:mjje,:fdid)"),
           {{S("id"), S("01")}, {S("mje"), 100}, {S("mjje"), 10}, {S("fdid"), c.id.StoreId}});
    c.AddColumns(S("yy"), {S("yxmj smallint"), S("yxmjje numeric(19,4)")});
}

void s20170205(StepContext &c) {
    c.AddColumns(S("yy"), {S("tcce numeric(19,4)")});
    c.AddColumns(S("setall"), {S("phonems varchar(16)"), S("hyksjk varchar(16)")});
    c.SetOptions({{S("phonems"), S("关闭电话查找")}, {S("hyksjk"), S("使用本地数据库")}});
}

// The option starts with syncing off. The same step makes the queue of changes bound for the
// internet database, whose qr column s20261218 uses to tell rows that have arrived from those
// still waiting.
void s20170206(StepContext &c) {
    c.AddColumns(S("setall"), {S("sjtbbf varchar(22)")});
    c.SetOptions({{S("sjtbbf"), S("数据不同步备份到互联网")}});
    // id: marking one queued change must not mark others queued in the same second.
    c.Exec(S("create table DataUpload (TableName varchar(20), cz varchar(20), dh varchar(50), bh varchar(50), "
             "mc varchar(75), rqs varchar(10), pcname varchar(50), sj timestamp(0), jrsj timestamp(0), "
             "scsj timestamp(0), qr varchar(8), id integer generated by default as identity primary key)"));
}

// Run again, the identity stays as the console last saved it: this till's
// session may hold an older one (a brand renamed since its start).
void s20170207(StepContext &c) {
    if (c.again) return;
    c.Exec(S("update copyright set ppmc=:ppmc,fdid=:fdid,fd=:fd,ppid=:ppid where id=:id"),
           {{S("ppmc"), c.id.BrandName},
            {S("fdid"), c.id.StoreId},
            {S("fd"), c.id.StoreName},
            {S("ppid"), c.id.BrandId},
            {S("id"), S("1")}});
}

void s20170208(StepContext &c) {
    c.AddColumns(S("yy"), {S("spmc varchar(1000)")});
    c.SetEveryRow(S("yy"), {{S("spmc"), QString()}});
}

// lirun holds a bill's profit. Bills older than this step get 0 and not a figure worked out from
// their lines; s20261221 later lowers the column for refunds.
void s20170209(StepContext &c) {
    c.AddColumns(S("yy"), {S("lirun numeric(19,4)")});
    c.SetEveryRow(S("yy"), {{S("lirun"), 0}});
}

// 0 means unmarked: the partial index of s20261215 leaves out products whose sel is 0 and whose
// stocktake texts are empty.
void s20170210(StepContext &c) {
    c.AddColumns(S("zcp"), {S("sel smallint")});
    c.SetEveryRow(S("zcp"), {{S("sel"), 0}});
}

void s20170211(StepContext &c) { c.AddColumns(S("setall"), {S("payid varchar(10)")}); }

void s20170212(StepContext &c) {
    c.Exec(S("create table kclog (rq varchar(8), xz varchar(10), cz varchar(20), no varchar(5), log varchar(100), "
             "bz varchar(50), sj timestamp(0), rqsj varchar(14), czr varchar(40), pcname varchar(20), "
             "fdid varchar(20))"));
}

// The gateway payments, one row for each paydh, which is the key. Time and status are kept as text
// next to the timestamps sj, sqtxsj and txsj.
void s20170213(StepContext &c) {
    c.Exec(S("create table paylist (xz varchar(10), payxz varchar(10), paybs varchar(4), rqs varchar(8), "
             "payid varchar(10), paydh varchar(30) primary key, trade_state varchar(10), out_trade_no varchar(50), "
             "time_end varchar(20), pay_amount numeric(19,4), bill_amount numeric(19,4), bank_type varchar(20), "
             "fee_type varchar(10), trade_no varchar(30), buyer_user_id varchar(20), sel smallint, txdh varchar(20), "
             "txzt varchar(10), txje numeric(19,4), tcje numeric(19,4), fxje numeric(19,4), sqtxr varchar(40), "
             "sqtxsj timestamp(0), txr varchar(40), txsj timestamp(0), dh varchar(12), czr varchar(40), "
             "pcname varchar(20), sj timestamp(0), rqsj varchar(14), ppid varchar(20), ppmc varchar(20), "
             "fdid varchar(20), fd varchar(20))"));
    // Not unique, so two rows with the same out_trade_no are both accepted.
    c.Exec(S("create index paylist_out_trade_no on paylist (out_trade_no)"));
}

void s20170214(StepContext &c) {
    c.AddColumns(S("setall"), {S("mlgz varchar(10)"), S("mljq varchar(2)")});
    c.SetOptions({{S("mlgz"), S("不抹零")}, {S("mljq"), S("分")}});
}

// The four discount options are filled at once, while the new column of cp stays null on existing
// lines.
void s20170215(StepContext &c) {
    c.AddColumns(S("setall"),
                 {S("zkfacz varchar(30)"), S("zkfagdj varchar(30)"), S("zkfayx varchar(20)"), S("zkfahyjz varchar(30)")});
    c.SetOptions({{S("zkfacz"), S("智能折扣方案")},
                  {S("zkfagdj"), S("修改单价后不参与其他折扣")},
                  {S("zkfayx"), S("按折扣率低的优先")},
                  {S("zkfahyjz"), S("会员价后不再使用会员折扣")}});
    c.AddColumns(S("cp"), {S("zkcz varchar(10)")});
}

void s20170216(StepContext &c) {
    c.AddColumns(S("setall"), {S("zktc varchar(20)"), S("zkmj varchar(20)")});
    c.SetOptions({{S("zktc"), S("套餐不参与折扣")}, {S("zkmj"), S("折扣商品不参与满减")}});
}

void s20170217(StepContext &c) {
    c.AddColumns(S("cp"), {S("zkxgdj varchar(8)")});
    c.SetEveryRow(S("cp"), {{S("zkxgdj"), S("未改单价")}});
}

// The amount is the key, so there can be one bonus rule for each recharge amount. The table starts
// empty.
void s20170218(StepContext &c) {
    c.Exec(S("create table hykczgz (czje numeric(19,4) primary key, zsje numeric(19,4), czr varchar(40), "
             "fdid varchar(20))"));
}

// Both tables hold results for a range of dates, from rqs1 to rqs2, together with the till that
// worked them out.
void s20170219(StepContext &c) {
    c.Exec(S("create table xspxlj (rqs1 varchar(8), rqs2 varchar(8), bh varchar(6), mc varchar(75), "
             "sl double precision, je numeric(19,4), dw varchar(10), bm varchar(20), tjrq timestamp(0), "
             "tjr varchar(40), fdid varchar(20), pcname varchar(20))"));
    // Each till builds its own rows numbered from 1: the key includes the till.
    c.Exec(S("create table tchart1 (id integer not null, rqs1 varchar(8), rqs2 varchar(8), mc varchar(20), "
             "mc2 varchar(50), sl double precision, je numeric(19,4), fdid varchar(20), pcname varchar(20) not null, "
             "primary key (pcname, id))"));
}

// Sums of purchases over a range, for one till. s20261223 adds two columns for what is still
// pending.
void s20170220(StepContext &c) {
    c.Exec(S("create table kRhlj (rqs1 varchar(8), rqs2 varchar(8), bh varchar(6), tm varchar(30), mc varchar(60), "
             "rks double precision, rke numeric(19,4), fdid varchar(20), pcname varchar(20))"));
}

// The three columns stay null on existing products. For the index zcp_stocktake_marks a null
// differs from an empty text, so a product drops out of it once the columns are set to ''.
void s20170222(StepContext &c) {
    c.AddColumns(S("zcp"), {S("pdsl varchar(10)"), S("pdyy varchar(30)"), S("pdbz varchar(50)")});
}

void s20170223(StepContext &c) { c.AddColumns(S("hyk"), {S("kkfdid varchar(20)"), S("kkfd varchar(20)")}); }

// The third table built with PaymentSlots, next to syqjjl and rjs. A slot added to that function
// changes the three of them, but only in databases that have yet to run these steps.
void s20170224(StepContext &c) {
    c.Exec(S("create table jsgz (rqs varchar(8), gzsj1 timestamp(0), gzsj2 timestamp(0), sy varchar(1000), "
             "yye numeric(19,4), ssje numeric(19,4), zds integer, xj numeric(19,4), hycz numeric(19,4), "
             "hyzs numeric(19,4), mle numeric(19,4), tcds integer, tce numeric(19,4), zks integer, "
             "zke numeric(19,4), qds integer, qde numeric(19,4), ") +
           PaymentSlots() +
           S(", gzrq varchar(8), gzr varchar(40), fdid varchar(20), fd varchar(20), pcname varchar(20), "
             "qr varchar(6))"));
}

void s20170225(StepContext &c) {
    c.AddColumns(S("setall"), {S("xpmcms varchar(10)")});
    c.SetOptions({{S("xpmcms"), S("一行显示")}});
}

// Run again, a payment method a manager has named 储值卡 since keeps its name.
void s20170226(StepContext &c) {
    if (c.again) return;
    // Finds nothing in a database seeded by s20170107, where the method is already called 会员卡. The
    // name is the primary key, so where both names exist the update fails, and the step with it.
    c.Exec(S("update zffs set zffs=:zffs1 where zffs=:zffs2"), {{S("zffs1"), S("会员卡")}, {S("zffs2"), S("储值卡")}});
}

void s20170227(StepContext &c) {
    c.Exec(S("create table myzk (id varchar(1) primary key, zkmc varchar(20), zk double precision, zksx varchar(10), "
             "fdid varchar(20))"));
    // Eight rows are written whether used or not. Rows 3 to 8 get an empty name, no rate and the
    // scope 单品折扣.
    for (int i = 1; i <= 8; ++i) {
        QVariant zk;  // NULL for the empty buttons
        QString name, scope = S("单品折扣");
        if (i == 1) {
            name = S("全单9折");
            // The rate is the percentage still to be paid: 9折 is 90 and 8折 is 80, not 10 and 20.
            zk = 90;
            scope = S("全单折扣");
        } else if (i == 2) {
            name = S("单品8折");
            zk = 80;
        }
        c.Exec(S("insert into myzk (id,zkmc,zk,zksx,fdid) values (:id,:zkmc,:zk,:zksx,:fdid)"),
               {{S("id"), QString::number(i)},
                {S("zkmc"), name},
                {S("zk"), zk},
                {S("zksx"), scope},
                {S("fdid"), c.id.StoreId}});
    }
}

void s20170228(StepContext &c) { c.AddColumns(S("jsgz"), {S("zlr numeric(19,4)"), S("zensong numeric(19,4)")}); }

// Step names are ordered as text and not as dates, so 20170229 and 20170230 keep their place
// between 20170228 and 20170301 although the calendar has no such days.
void s20170229(StepContext &c) {
    c.AddColumns(S("zcp"), {S("mrzk double precision")});
    c.SetEveryRow(S("zcp"), {{S("mrzk"), 100}});
}

void s20170230(StepContext &c) {
    c.AddColumns(S("zcp"), {S("mc2 varchar(60)"), S("mc3 varchar(60)"), S("mc4 varchar(60)"), S("cpw2 varchar(20)"),
                            S("cpw3 varchar(20)"), S("cpw4 varchar(20)"), S("tjbm1 varchar(20)"), S("tjbm2 varchar(20)"),
                            S("tjbm3 varchar(20)"), S("tjbm4 varchar(20)")});
    // The value is the name of the first row that the next step enters into tjbm. A different
    // spelling in one of them would leave products in a group that is not listed.
    c.SetEveryRow(S("zcp"), {{S("tjbm1"), S("厨部")}});
}

void s20170301(StepContext &c) {
    c.Exec(S("create table tjbm (bh varchar(2) primary key, tjbm varchar(20), sl numeric(18,0), je numeric(19,4), "
             "js numeric(19,4), fdid varchar(20), fd varchar(20))"));
    // The block runs at once, so taking c by reference is sound. If an insert fails, the table
    // stays empty and the step is still recorded; a normal later run does not try the rows again.
    c.Tolerate([&c] {
        static const char *const rows[][2] = {{"01", "厨部"}, {"02", "味部"}, {"03", "粉面"}, {"04", "酒水"}, {"10", "楼杂"}};
        for (const auto &r : rows)
            c.Exec(S("insert into tjbm (bh,tjbm,sl,je,js,fdid,fd) values (:bh,:tjbm,0,0,0,:fdid,:fd)"),
                   {{S("bh"), QString::fromUtf8(r[0])},
                    {S("tjbm"), QString::fromUtf8(r[1])},
                    {S("fdid"), c.id.StoreId},
                    {S("fd"), c.id.StoreName}});
    });
}

void s20170302(StepContext &c) {
    c.AddColumns(S("zcp"), {S("yxmj smallint"), S("yxdebj smallint")});
    c.SetEveryRow(S("zcp"), {{S("yxmj"), 0}, {S("yxdebj"), 0}});
}

void s20170303(StepContext &c) {
    c.AddColumns(S("setall"), {S("zcyzd varchar(12)")});
    c.SetOptions({{S("zcyzd"), S("打印压桌单")}});
}

void s20170304(StepContext &c) {
    c.AddColumns(S("setall"), {S("htdy varchar(12)"), S("zcth varchar(20)")});
    c.SetOptions({{S("htdy"), S("后台简易打印")}, {S("zcth"), S("可选择输入台号")}});
}

void s20170305(StepContext &c) {
    c.AddColumns(S("setall"), {S("xpzfq varchar(20)")});
    c.SetOptions({{S("xpzfq"), S("小票做法备注前加空格")}});
}

// Existing lines keep null: the text is not worked out for them afterwards.
void s20170306(StepContext &c) { c.AddColumns(S("cp"), {S("taocanmx varchar(100)")}); }

void s20170307(StepContext &c) {
    c.AddColumns(S("setall"), {S("xpzfh varchar(20)")});
    c.SetOptions({{S("xpzfh"), S("小票做法备注一行显示")}});
}

void s20170308(StepContext &c) { c.AddColumns(S("yy"), {S("scbh varchar(3)")}); }

void s20170309(StepContext &c) {
    c.AddColumns(S("setall"), {S("zcpgqxs varchar(20)")});
    c.SetOptions({{S("zcpgqxs"), S("菜单显示已沽清的商品")}});
}

void s20170310(StepContext &c) {
    // sj stays, but two changes in one instant must both be kept: a row id is the key.
    c.Exec(S("create table gqjl (cz varchar(10), rqs varchar(8), mc varchar(60), sj timestamp(0), czr varchar(40), "
             "pcname varchar(20), fdid varchar(20), id integer generated by default as identity primary key)"));
}

// Existing order lines get the same group that s20170230 gave the products, so totals by tjbm
// cover older lines too.
void s20170311(StepContext &c) {
    c.AddColumns(S("cp"), {S("tjbm varchar(20)")});
    c.SetEveryRow(S("cp"), {{S("tjbm"), S("厨部")}});
}

void s20170312(StepContext &c) {
    c.AddColumns(S("setall"), {S("wpaywx smallint"), S("wpayzfb smallint")});
    c.SetOptions({{S("wpaywx"), 0}, {S("wpayzfb"), 0}});
}

// Adds one flag per name and sets it to 1 for all users present, so nobody loses a function when
// it becomes a right. {"std", "szcfyj"} gives "add std smallint, add szcfyj smallint" and then one
// update for both. Users created later start with null unless the code that creates them sets the
// columns.
void AddUserRights(StepContext &c, const QStringList &rights) {
    QStringList cols;
    P values;
    for (const QString &r : rights) {
        cols << r + S(" smallint");
        values.insert(r, 1);
    }
    c.AddColumns(S("kcuser"), cols);
    c.SetEveryRow(S("kcuser"), values);
}

void s20170313(StepContext &c) { AddUserRights(c, {S("hszzs")}); }
void s20170314(StepContext &c) { AddUserRights(c, {S("zkfa")}); }
void s20170315(StepContext &c) { AddUserRights(c, {S("czyhmm")}); }

// Run again, tiers a manager has deleted stay deleted.
void s20170316(StepContext &c) {
    if (c.again) return;
    // Each entry is id, threshold and reduction: {2, 500, 50} becomes id "02" with mje 500 and
    // mjje 50. Id 01 is taken by the row of s20170204, and the same id again would break the
    // primary key.
    const int tiers[][3] = {{2, 500, 50}, {3, 1000, 100}};
    for (const auto &t : tiers)
        c.Exec(S("insert into yxsz (id,mj,mje,mjje,fdid) values (:id,0,:mje,:mjje,:fdid)"),
               {{S("id"), QStringLiteral("%1").arg(t[0], 2, 10, QLatin1Char('0'))},
                {S("mje"), t[1]},
                {S("mjje"), t[2]},
                {S("fdid"), c.id.StoreId}});
}

void s20170317(StepContext &c) { AddUserRights(c, {S("yxmj"), S("yxgdtc"), S("yxdptc")}); }

void s20170318(StepContext &c) {
    c.AddColumns(S("zcp"), {S("jxc smallint")});
    c.SetEveryRow(S("zcp"), {{S("jxc"), 0}});
}

void s20170319(StepContext &c) {
    c.AddColumns(S("setall"), {S("kcts smallint")});
    c.SetOptions({{S("kcts"), 1}});
}

// Enters the till named in the run's identity as 主机. That is the till whose run applies this step,
// whichever gets the upgrade lock first. The name may be empty, since WithStoreDefaults has no
// default for it.
void s20170320(StepContext &c) {
    c.Exec(S("create table pcname (id integer generated by default as identity primary key, pcname varchar(30), "
             "xz varchar(6), fdid varchar(20))"));
    c.Exec(S("insert into pcname (pcname,xz,fdid) values (:pcname,:xz,:fdid)"),
           {{S("pcname"), c.id.TillName}, {S("xz"), S("主机")}, {S("fdid"), c.id.StoreId}});
}

// Makes the analysis by department twice: fxbm for one date, and fxbmlj for a range of dates with
// the till that asked for it.
void s20170321(StepContext &c) {
    c.Exec(S("create table fxbm (rqs varchar(8), bh varchar(2), bm varchar(20), sl double precision, fs integer, "
             "je numeric(19,4), js numeric(19,4), fdid varchar(20))"));
    c.Exec(S("create table fxbmlj (rqs1 varchar(8), rqs2 varchar(8), bh varchar(2), bm varchar(20), "
             "sl double precision, fs integer, je numeric(19,4), js numeric(19,4), pcname varchar(20), "
             "fdid varchar(20))"));
}

void s20170322(StepContext &c) {
    QString sql = S("create table fxsd (rqs varchar(8), xz varchar(10)");
    // Columns t0 to t23, one for each hour of the day.
    for (int h = 0; h < 24; ++h) sql += QStringLiteral(", t%1 double precision").arg(h);
    c.Exec(sql + S(", fdid varchar(20))"));
}

void s20170323(StepContext &c) {
    c.AddColumns(S("yy"), {S("zdzt varchar(6)")});
    c.SetEveryRow(S("yy"), {{S("zdzt"), S("完成")}});
}

void s20170324(StepContext &c) {
    QString sql = S("create table fxqu (rqs varchar(8), xz varchar(10)");
    // Columns A to N, one for each zone letter that s20170202 enters into thqu. They are stored in
    // lower case, as the names carry no quotes.
    for (char z = 'A'; z <= 'N'; ++z) sql += QStringLiteral(", %1 double precision").arg(QLatin1Char(z));
    c.Exec(sql + S(", fdid varchar(20))"));
}

void s20170325(StepContext &c) {
    c.Exec(S("create table fxgl (id integer, rqs varchar(8), mc varchar(20), mc2 varchar(50), sl double precision, "
             "je numeric(19,4), pcname varchar(20), fdid varchar(20))"));
}

// Both options are text; thmss is a single character holding "2", not a number.
void s20170326(StepContext &c) {
    c.AddColumns(S("setall"), {S("thms varchar(20)"), S("thmss varchar(1)")});
    c.SetOptions({{S("thms"), S("自动流水号模式")}, {S("thmss"), S("2")}});
}

void s20170327(StepContext &c) {
    c.Exec(S("create table dhxx (dh varchar(20) primary key, xm varchar(10), cw varchar(10), dz varchar(100), "
             "bz varchar(100), yz varchar(10), xz varchar(10), hyk varchar(20), backlist smallint, rqs varchar(8), "
             "jrsj timestamp(0), pcname varchar(20), fdid varchar(20))"));
}

void s20170328(StepContext &c) {
    c.AddColumns(S("yy"), {S("rs integer")});
    c.SetEveryRow(S("yy"), {{S("rs"), 0}});
}

void s20170329(StepContext &c) {
    // PostgreSQL checks all rows before it accepts "not null", so one held order without a time
    // makes the step fail and nothing is changed. The statement makes no new object and passes
    // when it is run again.
    c.Exec(S("alter table gd alter column gqsj type timestamp(0), alter column gqsj set not null"));
}

void s20170330(StepContext &c) { AddUserRights(c, {S("std"), S("szcfyj")}); }

// Marks the refunds already recorded as 结账后退单. s20261221 picks the refunds to correct by exactly
// this text, so the two must stay the same.
void s20170331(StepContext &c) {
    c.AddColumns(S("tc"), {S("xz varchar(10)")});
    c.SetEveryRow(S("tc"), {{S("xz"), S("结账后退单")}});
}

void s20170401(StepContext &c) {
    c.AddColumns(S("th"), {S("ddzt varchar(50)")});
    c.SetEveryRow(S("th"), {{S("ddzt"), S("空闲")}});
}

void s20170402(StepContext &c) {
    c.AddColumns(S("tc"), {S("yy varchar(60)")});
    c.SetEveryRow(S("tc"), {{S("yy"), QString()}});
}

// Gives the order number column to lines, held orders and refunds alike. s20261212 indexes it on
// cp by length and then by text.
void s20170403(StepContext &c) {
    for (const QString &t : {S("cp"), S("gd"), S("tc")}) {
        c.AddColumns(t, {S("dh2 varchar(20)")});
        c.SetEveryRow(t, {{S("dh2"), QString()}});
    }
}

// Indexes for a supermarket's catalogue and months of trade: the barcode and
// name look-ups of a scan, the order of the product page, the settled lines
// and bills of a day, the order serial of a day, the bills by closing time.
void s20261212(StepContext &c) {
    c.Exec(S("create index if not exists zcp_barcode on zcp (tm)"));
    c.Exec(S("create index if not exists zcp_name on zcp (mc)"));
    // PostgreSQL puts nulls last in ascending order unless told otherwise. An index serves a
    // sorted query without a sort only if the place of the nulls agrees too, so "nulls first" has
    // to match the query of the product page.
    c.Exec(S("create index if not exists zcp_page on zcp (id asc nulls first, bh asc)"));
    // The date comes first, so the index also serves queries that name a day without a state.
    c.Exec(S("create index if not exists cp_day_state on cp (rqs, qr)"));
    // Sorting by length before text puts numbers kept as text in number order: "9" comes before
    // "10", which plain text order would turn round.
    c.Exec(S("create index if not exists cp_day_serial on cp (rqs, length(trim(dh2)), dh2)"));
    c.Exec(S("create index if not exists yy_closed_at on yy (jzsj)"));
}

// A takeaway's prepaid state and its two delivery notes are kept with the
// bill, so a reprinted receipt shows them as the first one did; bills and
// card movements are looked up by bill number when refunded or reprinted.
void s20261213(StepContext &c) {
    // Written out here because AddColumns uses a plain "add", which would fail where a column
    // already exists.
    for (const char *column : {"wmyfk varchar(8)", "wmyq varchar(200)", "wmbz varchar(200)"})
        c.Exec(S("alter table yy add column if not exists ") + QString::fromLatin1(column));
    c.Exec(S("create index if not exists tc_bill on tc (dh)"));
    c.Exec(S("create index if not exists hykjl_bill on hykjl (dh)"));
}

// Gateway payments: trade numbers drawn from a sequence of this database.
// The record of sent dishes and orders deleted and of the drawer opened
// without a sale.
void s20261214(StepContext &c) {
    // A sequence does not take a number back when the transaction that drew it rolls back. Two
    // payments therefore do not get the same number, but there can be gaps.
    c.Exec(S("create sequence if not exists paylist_trade_seq"));
    c.Exec(S("create table if not exists czjl (id integer generated by default as identity primary key, xz varchar(20), nr varchar(400), th varchar(20), "
             "je numeric(19,4), czrbh varchar(4), czr varchar(40), sqrbh varchar(4), sqr varchar(40), pcname varchar(20), "
             "rqs varchar(8), sj timestamp(0), fdid varchar(20))"));
    // The till comes first and the time second, which suits reading one till's entries over a
    // period.
    c.Exec(S("create index if not exists czjl_till_time on czjl (pcname, sj)"));
    // Card money on the internet member database that does not agree with this
    // database's bills, kept until a manager settles it.
    c.Exec(S("create table if not exists hykcy (id integer generated by default as identity primary key, kh varchar(30), je numeric(19,4), lx varchar(20), "
             "sm varchar(200), dh varchar(20), zt varchar(10), clsm varchar(100), pcname varchar(20), rqs varchar(8), "
             "czr varchar(40), sj timestamp(0), fdid varchar(20))"));
    c.Exec(S("create index if not exists hykcy_open on hykcy (kh, zt)"));
}

// Keys of card changes on the member database and the errors of queue rows
// set aside. Keypad searches find their products through indexes instead of walking
// the catalogue: trigrams of the name's digits (any part of them) and the
// barcode's digits by their beginning. Without the trigram extension (a
// server without its contrib package) the search still works, unindexed.
void s20261215(StepContext &c) {
    // Keys of the card changes made on the member database for this database's bills and recharges.
    c.Exec(QString::fromLatin1(memberdb::kJournalTable));
    c.Exec(QString::fromLatin1(memberdb::kJournalIndex));
    // The error of each change-queue row set aside ("上传失败").
    c.Exec(S("create table if not exists sccw (id integer primary key, cw varchar(400), sj timestamp(0))"));
    // Extension and index share one block because gin_trgm_ops comes with pg_trgm. If either
    // fails, both are undone, the rest of the step stands and the step is recorded, so installing
    // the extension afterwards does not bring the index by itself.
    c.Tolerate([&c] {
        c.Exec(S("create extension if not exists pg_trgm"));
        c.Exec(S("create index if not exists zcp_t9_digits on zcp using gin (t9num gin_trgm_ops)"));
    });
    // SP-GiST can search text by its beginning, which is how the barcode digits are looked up.
    // Digits from the middle of a code get no help from it.
    c.Exec(S("create index if not exists zcp_t9_barcode on zcp using spgist ((tmt9num::text))"));
    // The products carrying stocktake marks, which opening the console clears.
    c.Exec(S("create index if not exists zcp_stocktake_marks on zcp (bh) where sel is distinct from 0 "
             "or pdsl is distinct from '' or pdyy is distinct from '' or pdbz is distinct from ''"));
}

// Indexes that keep a supermarket's daily work flat: the highest bill
// number of a day among its bills and among the lines that carry one (the
// guard of the bill-number draw), a till's open lines (cleared on a new
// business day) and the product list in its order.
void s20261216(StepContext &c) {
    // kBillNumberSerial is put in as an SQL expression, inside parentheses of its own as an index
    // expression needs. PostgreSQL uses the index only where a query contains the same expression,
    // so changing the constant calls for a new step that builds the index again.
    c.Exec(S("create index if not exists yy_day_number on yy (rqs, (%1))").arg(QLatin1String(kBillNumberSerial)));
    // The day is taken from the first eight characters of the bill number and not from cp.rqs. A
    // query has to write substr(trim(dh),1,8) in the same way to be served.
    c.Exec(S("create index if not exists cp_day_number on cp (substr(trim(dh),1,8), (%1))").arg(QLatin1String(kBillNumberSerial)));
    // Holds the open lines alone, so it stays small however many settled lines pile up. A query
    // must state the condition qr='未落单' for the index to be considered.
    c.Exec(S("create index if not exists cp_open_lines on cp (pcname) where qr='未落单'"));
    c.Exec(S("create index if not exists cpzfsm_open_lines on cpzfsm (pcname) where qr='未落单'"));
    // Leaves null ids at the end, the default order, whereas the page index puts them first; a
    // list sorted the one way cannot simply be read from the index for the other.
    c.Exec(S("create index if not exists zcp_list on zcp (id, bh)"));
}

// The range ranking of the settled lines, grouped in the server by parallel
// workers.
void s20261217(StepContext &c) { c.Exec(ranking::RankLinesFunctionDdl()); }

// The retries of the change queue: how often the internet database refused a
// row for its data and when it is tried again; the rows that have not
// arrived, oldest first, for the replay and the sync window.
void s20261218(StepContext &c) {
    // Rows set aside before this step have null in both columns, so code that reads them must take
    // null as no count and no time yet.
    c.Exec(S("alter table sccw add column if not exists cs integer, add column if not exists xcsj timestamp(0)"));
    // A row whose qr is null is not in this index: the comparison with '已上传' then yields null, and
    // a partial index takes only rows for which its condition is true.
    c.Exec(S("create index if not exists dataupload_waiting on DataUpload (jrsj, id) where qr<>'已上传'"));
}

// The daily ranking rows of a date are found by their date. The product
// page's index carries the keypad digits and the sold-out mark, so a keypad
// search walks it without reading the products' rows.
void s20261219(StepContext &c) {
    // a date's daily ranking rows among three years of them
    c.Exec(S("create index if not exists xspx_day on xspx (rqs)"));
    // The included columns are stored in the index but take no part in its order. A search can
    // test digits and sold-out mark there, and the order is the same as that of zcp_page.
    c.Exec(S("create index if not exists zcp_page_digits on zcp (id asc nulls first, bh asc) include (t9num, tmt9num, gq)"));
    // The new index has the same sort columns and so takes over the work of this one. When all
    // steps run again, s20261212 makes zcp_page once more and this line removes it again.
    c.Exec(S("drop index if exists zcp_page"));
}

// The mark of a user who must set a password of their own before the
// password opens anything (xgmm = 1): the seeded administrator and every
// user still on the default password, plain or hashed. New and reset users
// get it from the user editor; a password the user sets clears it (0). A
// row without it (null) is not marked.
void s20261220(StepContext &c) {
    c.Exec(S("alter table kcuser add column if not exists xgmm smallint"));
    // run again, the marks stay as the users and the user editor left them
    if (!c.again) password::MarkUsersOnTheDefault(c.conn);
}

// Bills refunded after their checkout before a refund lowered the bill's
// profit (yy.lirun kept what the whole bill made). A bill refunded whole
// makes none. Of one refunded in part each refunded line takes back what it
// gave: its refunded amount less the cooking-note and packing surcharges it
// carried (the profit never held them) and its quantity at the product's
// cost price. A correction never raises a bill's profit.
//
// The correction is made once, with the step's record in uddata in the same
// transaction: after it every refund lowers its bill's profit itself, so a
// run again ("全部更新") has nothing left to correct and changes nothing.
void s20261221(StepContext &c) {
    if (c.again) return;
    // Bound to both updates below, each of which uses the two names.
    const QVariantMap p{{S("after"), S("结账后退单")}, {S("settled"), S("已落单")}};
    const QString refunded = S("exists (select 1 from tc where tc.dh=yy.dh and tc.xz=:after)");
    // True while a settled line with a quantity other than 0 remains on the bill. It divides the
    // refunded bills into those refunded in part and those refunded whole, so no bill is changed
    // by both updates.
    const QString linesLeft =
        S("exists (select 1 from cp where cp.dh=yy.dh and cp.qr=:settled and coalesce(cp.sl,0)<>0)");
    // Whole refunds. Bills already at 0 or null are left out, so their rows are not rewritten.
    c.Exec(S("update yy set lirun=0 where coalesce(lirun,0)<>0 and ") + refunded + S(" and not ") + linesLeft, p);
    // The sold line is found by cutting "/" and cs from the end of tc.id: "A/2" with cs 2 leads to
    // line "A". For a refund of 44 for 2 pieces with surcharges 1 and 0.5 and a cost price of 12,
    // 44 - 2 * (1 + 0.5 + 12) = 17 is taken back, so a profit of 50 becomes 33. The left joins let
    // a refund count even when its line or product is gone; the missing figures are then 0. Sums
    // are made per bill first, since an update applies just one joined row to each target row.
    c.Exec(
        S("update yy set lirun=coalesce(yy.lirun,0)-r.back from (select t.dh,sum(coalesce(t.tce,0)-"
          "cast(coalesce(t.tcsl,0) as numeric)*(coalesce(l.jsdj,0)+coalesce(l.dbjsdj,0)+coalesce(z.tjhj,0))) as back "
          "from tc t left join cp l on l.id=substr(t.id,1,length(t.id)-length('/'||t.cs)) and l.dh=t.dh "
          "left join zcp z on z.bh=t.bh where t.xz=:after group by t.dh) r "
          "where yy.dh=r.dh and r.back>0 and ") +
            linesLeft,
        p);
}

// The rows of the brand's cards that the till's own member table held while
// the store kept its cards on the brand's database, set aside whole (see
// memberdb::SetAsideBrandCards).
void s20261222(StepContext &c) {
    c.Exec(QString::fromLatin1(memberdb::kSetAsideTable));
    // Follows the table it belongs to; both statements are kept as constants in memberdb, beside
    // the code that uses the table.
    c.Exec(QString::fromLatin1(memberdb::kSetAsideIndex));
}

// The purchase summary keeps apart what of each barcode is still pending
// (entered on the purchase page, not yet confirmed into the stock).
void s20261223(StepContext &c) {
    // Both columns are null in summaries made before this step, which therefore say nothing about
    // what was pending.
    c.Exec(S("alter table kRhlj add column if not exists wrks double precision, "
             "add column if not exists wrke numeric(19,4)"));
}

// What was set aside of the brand's cards keeps none of a card's secrets,
// and nothing of another store's card (see memberdb::SetAsideBrandCards);
// worked out from the rows, so a second run finds nothing to do.
void s20261224(StepContext &c) {
    // The minus operator removes a key from the JSON object. The condition asks whether the key is
    // there: a key holding a JSON null still gives a value that is not an SQL null, so it is
    // removed too. Once the keys are gone no row matches any more.
    c.Exec(S("update hykpp set hyk = hyk - 'password' - 'address' - 'bz' "
             "where hyk->'password' is not null or hyk->'address' is not null or hyk->'bz' is not null"));
    // With store 900001, cards of 900001 and cards without a store stay, and a card of 900002 is
    // deleted. If the version row has no store id, nothing is deleted; without that condition each
    // card that names a store would count as another store's.
    c.Exec(S("delete from hykpp p using copyright c where c.id = '1' and trim(coalesce(c.fdid, '')) <> '' "
             "and coalesce(trim(p.hyk->>'fdid'), '') not in ('', trim(c.fdid))"));
}

#undef S

}  // namespace

// Each entry gives the name, whether the step is early, the label for the log, the function and an
// optional seed. The order must stay ascending, because RunSteps stops at the first name past
// lastStep and BuildSchema expects the last name as the final version. Early entries come before
// the recorded ones, and a seed is run for early steps only. New steps go at the end: one put in
// below the version a database already has would not run there, and a renamed one would no longer
// match its record in uddata.
const QVector<Step> &Steps() {
    static const QVector<Step> steps = {
        {"20161118", true, "bm", s20161118, s20161118seed},
        {"20161123", true, "zcp", s20161123, s20161123seed},
        {"20161124", true, "cp", s20161124, nullptr},
        {"20161129", true, "cpw", s20161129, nullptr},
        {"20161201", true, "zfsm", s20161201, nullptr},
        {"20161205", true, " ", s20161205, nullptr},
        {"20161207", true, " ", s20161207, nullptr},
        {"20161212", true, " ", s20161212, nullptr},
        {"20161213", true, " ", s20161213, nullptr},
        {"20161219", true, " ", s20161219, nullptr},
        {"20161221", true, " ", s20161221, nullptr},
        {"20161222", true, " ", s20161222, nullptr},
        {"20161226", true, " ", s20161226, nullptr},
        {"20161227", true, " ", s20161227, nullptr},
        {"20161228", true, " ", s20161228, nullptr},
        {"20170105", false, "", s20170105, nullptr},
        {"20170106", false, "", s20170106, nullptr},
        {"20170107", false, "", s20170107, nullptr},
        {"20170108", false, "", s20170108, nullptr},
        {"20170110", false, "", s20170110, nullptr},
        {"20170111", false, "", s20170111, nullptr},
        {"20170112", false, "", s20170112, nullptr},
        {"20170114", false, "", s20170114, nullptr},
        {"20170116", false, "", s20170116, nullptr},
        {"20170117", false, "", s20170117, nullptr},
        {"20170118", false, "", s20170118, nullptr},
        {"20170119", false, "", s20170119, nullptr},
        {"20170120", false, "", s20170120, nullptr},
        {"20170121", false, "", s20170121, nullptr},
        {"20170122", false, "", s20170122, nullptr},
        {"20170123", false, "", s20170123, nullptr},
        {"20170124", false, "", s20170124, nullptr},
        {"20170125", false, "", s20170125, nullptr},
        {"20170126", false, "", s20170126, nullptr},
        {"20170127", false, "", s20170127, nullptr},
        {"20170128", false, "", s20170128, nullptr},
        {"20170129", false, "", s20170129, nullptr},
        {"20170130", false, "", s20170130, nullptr},
        {"20170131", false, "", s20170131, nullptr},
        {"20170201", false, "", s20170201, nullptr},
        {"20170202", false, "", s20170202, nullptr},
        {"20170203", false, "", s20170203, nullptr},
        {"20170204", false, "", s20170204, nullptr},
        {"20170205", false, "", s20170205, nullptr},
        {"20170206", false, "", s20170206, nullptr},
        {"20170207", false, "", s20170207, nullptr},
        {"20170208", false, "", s20170208, nullptr},
        {"20170209", false, "", s20170209, nullptr},
        {"20170210", false, "", s20170210, nullptr},
        {"20170211", false, "", s20170211, nullptr},
        {"20170212", false, "", s20170212, nullptr},
        {"20170213", false, "", s20170213, nullptr},
        {"20170214", false, "", s20170214, nullptr},
        {"20170215", false, "", s20170215, nullptr},
        {"20170216", false, "", s20170216, nullptr},
        {"20170217", false, "", s20170217, nullptr},
        {"20170218", false, "", s20170218, nullptr},
        {"20170219", false, "", s20170219, nullptr},
        {"20170220", false, "", s20170220, nullptr},
        {"20170222", false, "", s20170222, nullptr},
        {"20170223", false, "", s20170223, nullptr},
        {"20170224", false, "", s20170224, nullptr},
        {"20170225", false, "", s20170225, nullptr},
        {"20170226", false, "", s20170226, nullptr},
        {"20170227", false, "", s20170227, nullptr},
        {"20170228", false, "", s20170228, nullptr},
        {"20170229", false, "", s20170229, nullptr},
        {"20170230", false, "", s20170230, nullptr},
        {"20170301", false, "", s20170301, nullptr},
        {"20170302", false, "", s20170302, nullptr},
        {"20170303", false, "", s20170303, nullptr},
        {"20170304", false, "", s20170304, nullptr},
        {"20170305", false, "", s20170305, nullptr},
        {"20170306", false, "", s20170306, nullptr},
        {"20170307", false, "", s20170307, nullptr},
        {"20170308", false, "", s20170308, nullptr},
        {"20170309", false, "", s20170309, nullptr},
        {"20170310", false, "", s20170310, nullptr},
        {"20170311", false, "", s20170311, nullptr},
        {"20170312", false, "", s20170312, nullptr},
        {"20170313", false, "", s20170313, nullptr},
        {"20170314", false, "", s20170314, nullptr},
        {"20170315", false, "", s20170315, nullptr},
        {"20170316", false, "", s20170316, nullptr},
        {"20170317", false, "", s20170317, nullptr},
        {"20170318", false, "", s20170318, nullptr},
        {"20170319", false, "", s20170319, nullptr},
        {"20170320", false, "", s20170320, nullptr},
        {"20170321", false, "", s20170321, nullptr},
        {"20170322", false, "", s20170322, nullptr},
        {"20170323", false, "", s20170323, nullptr},
        {"20170324", false, "", s20170324, nullptr},
        {"20170325", false, "", s20170325, nullptr},
        {"20170326", false, "", s20170326, nullptr},
        {"20170327", false, "", s20170327, nullptr},
        {"20170328", false, "", s20170328, nullptr},
        {"20170329", false, "", s20170329, nullptr},
        {"20170330", false, "", s20170330, nullptr},
        {"20170331", false, "", s20170331, nullptr},
        {"20170401", false, "", s20170401, nullptr},
        {"20170402", false, "", s20170402, nullptr},
        {"20170403", false, "", s20170403, nullptr},
        {"20261212", false, "", s20261212, nullptr},
        {"20261213", false, "", s20261213, nullptr},
        {"20261214", false, "", s20261214, nullptr},
        {"20261215", false, "", s20261215, nullptr},
        {"20261216", false, "", s20261216, nullptr},
        {"20261217", false, "", s20261217, nullptr},
        {"20261218", false, "", s20261218, nullptr},
        {"20261219", false, "", s20261219, nullptr},
        {"20261220", false, "", s20261220, nullptr},
        {"20261221", false, "", s20261221, nullptr},
        {"20261222", false, "", s20261222, nullptr},
        {"20261223", false, "", s20261223, nullptr},
        {"20261224", false, "", s20261224, nullptr},
    };
    return steps;
}

}  // namespace schema
