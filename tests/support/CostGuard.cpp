/*
 * Runs an operation and reports what it cost the database: the ADO layer's counts of statements
 * and round trips, joined with the plans that PostgreSQL's auto_explain sends back as LOG messages
 * on the same connection. Measure installs a libpq notice receiver, turns the reporting on, runs
 * the operation, turns it off and then parses the collected JSON into a Cost, whose methods add up
 * rows for a test's checks. The rest builds the data to measure on: a template database laid down
 * under an advisory lock and copied for each caller.
 */
#include "support/CostGuard.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "data/DataModules.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "platform/ado/LinkGone.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"

namespace costguard {
namespace {

// ---------------------------------------------------------------- the server's reports

// The plans reach the client as LOG messages of the statement that ran.
// libpq hands them to a notice receiver; the meter takes the two functions
// it needs from the libpq that the Qt driver has loaded.
using NoticeReceiver = void (*)(void *arg, const void *result);
using SetNoticeReceiverFn = NoticeReceiver (*)(void *conn, NoticeReceiver receiver, void *arg);
using ResultErrorFieldFn = char *(*)(const void *result, int field);
// The field code libpq calls PG_DIAG_MESSAGE_PRIMARY, spelled out because libpq's header is not
// included here.
constexpr int kMessagePrimary = 'M';

// Both pointers stay null when libpq is not loaded or lacks the symbol; Listening checks them
// before anything calls through them.
struct LibPq {
    SetNoticeReceiverFn setNoticeReceiver = nullptr;
    ResultErrorFieldFn resultErrorField = nullptr;
};

// Looked up once per process, nulls included: a first call before the Qt driver has loaded libpq
// would leave the meter without it for good. Listening therefore asks the open connection for its
// handle first.
const LibPq &Pq() {
    static const LibPq pq = [] {
        LibPq p;
        // RTLD_NOLOAD finds the library only if it is already in the process. Loading another copy
        // would give functions that do not belong to the driver's connection.
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return p;
        p.setNoticeReceiver = reinterpret_cast<SetNoticeReceiverFn>(dlsym(lib, "PQsetNoticeReceiver"));
        p.resultErrorField = reinterpret_cast<ResultErrorFieldFn>(dlsym(lib, "PQresultErrorField"));
        return p;
    }();
    return pq;
}

// Gives the libpq connection beneath the Qt driver, or null when the handle is of another type, as
// with another database's driver.
void *PgConn(TADOConnection *conn) {
    const QVariant v = conn->Db().driver()->handle();
    // The Qt driver names the handle's type "PGconn*" or, by its struct, "pg_conn*".
    if (!v.isValid() || (std::strcmp(v.typeName(), "PGconn*") != 0 && std::strcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a PGconn* and takes
    // one dereference.
    return *static_cast<void *const *>(v.constData());
}

// What Receive collects through its arg. It has to outlive the Listening that registered it.
struct Sink {
    QStringList plans;
    NoticeReceiver previous = nullptr;
};

// Called by libpq while it reads the server's answers. A message such as "duration: 0.012 ms
// plan: {...}" is kept; a duration line without a plan, and other notices, go on to the receiver
// that was there before. The text is copied, since it belongs to the result.
void Receive(void *arg, const void *result) {
    auto *sink = static_cast<Sink *>(arg);
    const char *msg = Pq().resultErrorField(result, kMessagePrimary);
    if (msg && std::strncmp(msg, "duration: ", 10) == 0 && std::strstr(msg, "plan:")) {
        sink->plans << QString::fromUtf8(msg);
        return;
    }
    if (sink->previous) sink->previous(nullptr, result);
}

// Holds the receiver on the connection while it lives.
class Listening {
public:
    // A missing connection or function throws before the receiver is installed; the destructor
    // does not run then, so there is nothing to put back.
    Listening(TADOConnection *conn, Sink *sink) : m_pg(PgConn(conn)) {
        if (!m_pg || !Pq().setNoticeReceiver || !Pq().resultErrorField)
            throw std::runtime_error("cost meter: no libpq connection to listen on");
        sink->previous = Pq().setNoticeReceiver(m_pg, &Receive, sink);
        m_previous = sink->previous;
    }
    // Without this, libpq would go on calling Receive with a pointer to a Sink that has gone out
    // of scope.
    ~Listening() { Pq().setNoticeReceiver(m_pg, m_previous, nullptr); }

private:
    void *m_pg;
    NoticeReceiver m_previous = nullptr;
};

// ---------------------------------------------------------------- plans

void Walk(const QJsonObject &node, PlanCost &p) {
    // Nodes without a table, such as sorts and joins, add nothing themselves, so a row is not
    // counted again on its way up. A bitmap index scan names just its index, and its heap scan
    // does the counting. ModifyTable names the table it writes, which is not a read.
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    const QString table = node.value(QStringLiteral("Relation Name")).toString();
    if (!table.isEmpty() && type != QLatin1String("ModifyTable")) {
        // Actual rows and rows filtered out are averages of the loops.
        const double perLoop = node.value(QStringLiteral("Actual Rows")).toDouble() +
                               node.value(QStringLiteral("Rows Removed by Filter")).toDouble() +
                               node.value(QStringLiteral("Rows Removed by Index Recheck")).toDouble();
        // The averages are multiplied back by the loops: 2 rows returned and 8 filtered out per
        // loop, over 3 loops, make 30 rows read.
        const qint64 rows = qRound64(perLoop * node.value(QStringLiteral("Actual Loops")).toDouble());
        p.rowsRead += rows;
        p.rowsByTable[table] += rows;
        // A table scanned whole by several nodes is listed once, though the rows of each scan are
        // added.
        if (type == QLatin1String("Seq Scan") && !p.seqScans.contains(table)) p.seqScans << table;
    }
    // Subplans and init plans stand in "Plans" too, so their scans count. A leaf has no such array
    // and ends the recursion.
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray()) Walk(child.toObject(), p);
}

// Cuts the "duration: ... plan:" prefix off at the first brace. Text that does not parse gives
// empty objects, hence a PlanCost with no rows and no statement text, not an error.
PlanCost ParsePlan(const QString &message) {
    PlanCost p;
    const int at = message.indexOf(QLatin1Char('{'));
    p.json = at < 0 ? message : message.mid(at);
    const QJsonObject root = QJsonDocument::fromJson(p.json.toUtf8()).object();
    // Runs of spaces and line breaks become single spaces, so PlansOf can match a statement
    // however its SQL was laid out.
    p.text = root.value(QStringLiteral("Query Text")).toString().simplified();
    const QJsonObject plan = root.value(QStringLiteral("Plan")).toObject();
    Walk(plan, p);
    // Unlike rows, a node's buffer counts already include those of its children, so the top node
    // alone gives the total.
    p.blocks = plan.value(QStringLiteral("Shared Hit Blocks")).toInteger() +
               plan.value(QStringLiteral("Shared Read Blocks")).toInteger();
    return p;
}

// Runs a statement on the Qt connection directly, past the TADOConnection, and turns a failure
// into an exception: a setting that did not take would leave the plans out unnoticed.
void Raw(TADOConnection *conn, const char *sql) {
    QSqlQuery q(conn->Db());
    if (!q.exec(QString::fromLatin1(sql)))
        throw std::runtime_error(std::string("cost meter: ") + sql + ": " + q.lastError().text().toStdString());
}

}  // namespace

// ---------------------------------------------------------------- Cost

qint64 Cost::RowsRead() const {
    qint64 n = 0;
    for (const PlanCost &p : plans) n += p.rowsRead;
    return n;
}

// A plan that did not touch the table adds 0, so a misspelt table name also gives 0.
qint64 Cost::RowsRead(const QString &table) const {
    qint64 n = 0;
    for (const PlanCost &p : plans) n += p.rowsByTable.value(table);
    return n;
}

QMap<QString, qint64> Cost::RowsByTable() const {
    QMap<QString, qint64> rows;
    for (const PlanCost &p : plans)
        for (auto it = p.rowsByTable.begin(); it != p.rowsByTable.end(); ++it) rows[it.key()] += it.value();
    return rows;
}

// With a budget of cp 50, reading 60 rows of cp and 1 of zcp gives two entries: cp over its budget
// and zcp without one. Exactly 50 rows pass, as does a table without a budget whose scan met no
// rows. Budgets for tables that were not read are ignored.
QStringList Cost::OverBudget(const QMap<QString, qint64> &budgets) const {
    QStringList over;
    const QMap<QString, qint64> rows = RowsByTable();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const auto budget = budgets.constFind(it.key());
        if (budget == budgets.constEnd() && it.value() > 0)
            over << QStringLiteral("%1: %2 rows read, no budget").arg(it.key()).arg(it.value());
        else if (budget != budgets.constEnd() && it.value() > *budget)
            over << QStringLiteral("%1: %2 rows read, budget %3").arg(it.key()).arg(it.value()).arg(*budget);
    }
    return over;
}

// The worst single plan, 0 when none ran. It shows one bad statement that a sum over many small
// ones could hide.
qint64 Cost::MostRowsOfOnePlan() const {
    qint64 most = 0;
    for (const PlanCost &p : plans) most = std::max(most, p.rowsRead);
    return most;
}

// A scan that met no rows still enters its table with 0, so such a plan is found here too.
QVector<PlanCost> Cost::PlansReading(const QString &table) const {
    QVector<PlanCost> out;
    for (const PlanCost &p : plans)
        if (p.rowsByTable.contains(table)) out << p;
    return out;
}

// Plan texts hold single spaces, so a part with line breaks or double spaces matches nothing.
QVector<PlanCost> Cost::PlansOf(const QString &part) const {
    QVector<PlanCost> out;
    for (const PlanCost &p : plans)
        if (p.text.contains(part, Qt::CaseInsensitive)) out << p;
    return out;
}

QString Cost::Describe() const {
    QStringList out;
    out << QStringLiteral("%1 statements, %2 round trips:").arg(statements).arg(roundTrips);
    for (auto it = byConnection.cbegin(); it != byConnection.cend(); ++it)
        out << QStringLiteral("  on %1: %2 statements, %3 round trips").arg(it.key()).arg(it->statements).arg(it->roundTrips);
    for (int i = 0; i < texts.size(); ++i) out << QStringLiteral("  %1. %2").arg(i + 1).arg(texts[i]);
    out << QStringLiteral("%1 plans, %2 rows read:").arg(plans.size()).arg(RowsRead());
    for (int i = 0; i < plans.size(); ++i) {
        const PlanCost &p = plans[i];
        QStringList tables;
        for (auto it = p.rowsByTable.begin(); it != p.rowsByTable.end(); ++it)
            tables << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        // The statement text is filled in last: a "%1" inside the SQL would otherwise be taken for
        // a place marker by the next arg(). It is cut to 300 characters; PlanCost::text keeps the
        // whole.
        out << QStringLiteral("  %1. %2 rows (%3)%4, %5 blocks: %6")
                   .arg(i + 1)
                   .arg(p.rowsRead)
                   .arg(tables.join(QStringLiteral(", ")))
                   .arg(p.seqScans.isEmpty() ? QString() : QStringLiteral(", read whole: ") + p.seqScans.join(QLatin1Char(',')))
                   .arg(p.blocks)
                   .arg(p.text.left(300));
    }
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- CostMeter

CostMeter::CostMeter(TADOConnection *conn) : m_conn(conn) {
    // auto_explain's settings exist once it is loaded into the session.
    Raw(m_conn, "load 'auto_explain'");
    // A parallel plan's nodes report the rows of each process as an average
    // over the processes, rounded: the sum would depend on how many workers
    // the server had free. The plans stay as the server chooses them (the
    // planner does not look at this setting); the leader runs them alone.
    Raw(m_conn, "set max_parallel_workers to 0");
}

// A closed connection has lost its session's settings, so there is nothing to undo. Errors are
// swallowed because an exception leaving a destructor ends the program.
CostMeter::~CostMeter() {
    try {
        if (m_conn->Connected()) {
            Report(false);
            Raw(m_conn, "reset max_parallel_workers");
        }
    } catch (...) {
    }
}

// Changes settings of the session, so they last beyond one statement until switched back. Turning
// off sets client_min_messages to warning whatever it was before.
void CostMeter::Report(bool on) {
    if (on) {
        Raw(m_conn, "set auto_explain.log_analyze to on");
        Raw(m_conn, "set auto_explain.log_buffers to on");
        // Row counts do not need a clock reading per node, which would slow the operation down.
        Raw(m_conn, "set auto_explain.log_timing to off");
        Raw(m_conn, "set auto_explain.log_format to json");
        // Statements run inside server functions report their plans as well, so an operation can
        // have more plans than statements sent.
        Raw(m_conn, "set auto_explain.log_nested_statements to on");
        // A threshold of 0 ms logs every plan, however quick; -1 logs none.
        Raw(m_conn, "set auto_explain.log_min_duration to 0");
        Raw(m_conn, "set client_min_messages to log");
    } else {
        // Also reads what is left of the last statement's answer, so its plan is in.
        Raw(m_conn, "set auto_explain.log_min_duration to -1");
        Raw(m_conn, "set client_min_messages to warning");
    }
}

namespace {
// What each connection sent between two counts.
QHash<QString, DbCounts> Sent(const QHash<QString, DbCounts> &before, const QHash<QString, DbCounts> &after) {
    QHash<QString, DbCounts> sent;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A connection first seen after the earlier count is measured against a default DbCounts.
        // With 5 statements and 7 round trips before, 8 and 11 after, 3 and 4 are reported.
        const DbCounts was = before.value(it.key());
        if (it->statements != was.statements)
            sent.insert(it.key(), {it->statements - was.statements, it->roundTrips - was.roundTrips});
    }
    return sent;
}
}  // namespace

// The order keeps the meter out of its own figures: reporting goes on before the counting starts,
// and the counts are read before it goes off. Reporting must go off while Listening still lives,
// since that step brings in the last plan.
Cost CostMeter::Measure(const std::function<void()> &op) {
    // Rows the program keeps for a second (the settings row, the set-meal
    // plans) would be read again or not by how long the operation took.
    if (!qclock::IsFixed())
        throw std::runtime_error(
            "cost meter: the program's clock runs; fix it (qclock::SetNow) so that what is "
            "counted does not depend on the machine's speed");
    // Declared outside the block, so it outlives the receiver that writes to it and can be parsed
    // afterwards.
    Sink sink;
    Cost c;
    {
        Listening listening(m_conn, &sink);
        Report(true);
        const QHash<QString, DbCounts> before = DbCountsByConnection();
        DbStatementCounter counted(true);
        try {
            op();
        } catch (...) {
            // Quiets the session before the operation's own exception goes on to the caller; what
            // was counted so far is dropped.
            Report(false);
            throw;
        }
        c.statements = counted.Statements();
        c.roundTrips = counted.RoundTrips();
        c.byConnection = Sent(before, DbCountsByConnection());
        c.texts = counted.Texts();
        Report(false);
    }
    // Parsed once the receiver is removed, in the order the plans arrived.
    for (const QString &m : std::as_const(sink.plans)) c.plans << ParsePlan(m);
    return c;
}

// The plans stay empty, so RowsRead gives 0 and OverBudget finds nothing on this result: checks on
// rows need Measure. The program's clock may run here.
Cost CountStatements(const std::function<void()> &op) {
    Cost c;
    const QHash<QString, DbCounts> before = DbCountsByConnection();
    DbStatementCounter counted(true);
    op();
    c.statements = counted.Statements();
    c.roundTrips = counted.RoundTrips();
    c.byConnection = Sent(before, DbCountsByConnection());
    c.texts = counted.Texts();
    return c;
}

// pg_prepared_statements shows the current session's statements alone, so this has to run on the
// connection that prepared them. The oldest comes first.
QVector<PreparedPlans> PreparedPlanCounts(TADOConnection *conn) {
    QSqlQuery q(conn->Db());
    if (!q.exec(QStringLiteral("select statement,generic_plans,custom_plans from pg_prepared_statements order by prepare_time")))
        throw std::runtime_error("cost meter: " + q.lastError().text().toStdString());
    QVector<PreparedPlans> out;
    while (q.next()) out << PreparedPlans{q.value(0).toString().simplified(), q.value(1).toLongLong(), q.value(2).toLongLong()};
    return out;
}

// ---------------------------------------------------------------- the busy day

QString BusyDay::Code(int g) { return QStringLiteral("%1").arg(g, 6, 10, QLatin1Char('0')); }
QString BusyDay::Name(int g) { return QStringLiteral("超市商品%1").arg(g); }
// Barcode(7) is 6900000000007. LayDownDays and LayDownBusyDay build the same code, name and
// barcode in SQL, so the forms must change together.
QString BusyDay::Barcode(int g) { return QStringLiteral("69%1").arg(g, 11, 10, QLatin1Char('0')); }

namespace {

QString N(qint64 n) { return QString::number(n); }

// The bills and lines of days `first` to `last` (0 is the first day of the
// busy day's span); the business date's bills are not handed over yet.
// The texts hold "%" as SQL's modulo: numbers go in by concatenation.
void LayDownDays(TADOConnection *c, int first, int last) {
    using B = BusyDay;
    // Bills from 8:00 to 22:00.
    c->Execute(QStringLiteral(
                   "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfs2,zfm2,sdje,zsje,zsl,zfs,skr,xsfs,"
                   "rqsj,qjbs,jsbs,scbh,zdzt,rs,zfxs,spmc,lirun,mle,zke,yxmj,yxmjje,dbjs,xjtk,tcce,wmfk,hyk) "
                   "select to_char(d,'YYYYMMDD')||lpad(n::text,4,'0'),to_char(d,'YYYYMMDD'),'星期六',"
                   "d+interval '8 hours'+make_interval(secs=>n*50400.0/") +
               N(B::kBillsPerDay) +
               QStringLiteral("),'POS'||(n%") + N(B::kTills) +
               QStringLiteral("+1),'900001','江南店',86.5,86.5,'单一支付',(array['现金','微信','支付宝'])[n%3+1],86.5,'',0,"
                              "100,13.5,8,8,'收银员','堂食',to_char(d,'YYYYMMDD')||'120000',k,k,"
                              "lpad(((day*") +
               N(B::kBillsPerDay) +
               QStringLiteral("+n-1)%999+1)::text,3,'0'),'完成',0,'现金:86.5元','超市商品',20,0,0,0,0,0,0,0,'未付款','' "
                              "from generate_series(") +
               N(first) + QLatin1Char(',') + N(last) +
               QStringLiteral(") day cross join lateral (select date '2026-12-12' - ") + N(B::kDays - 1) +
               QStringLiteral(" + day as d, case when day=") + N(B::kDays - 1) +
               QStringLiteral(" then 0 else 1 end as k) x cross join generate_series(1,") + N(B::kBillsPerDay) +
               QStringLiteral(") n"));
    // Day 0 is three days before the business date: days 0 to 2 give 20261209 to 20261211, day 3
    // gives 20261212.
    const QString firstDate = QDate(2026, 12, 12).addDays(first - (B::kDays - 1)).toString(QStringLiteral("yyyyMMdd"));
    const QString lastDate = QDate(2026, 12, 12).addDays(last - (B::kDays - 1)).toString(QStringLiteral("yyyyMMdd"));
    // Takes the bills from yy, so these must be in first. The product comes from a hash of the
    // bill number and line, the same on each build, within 1 to kProducts; the cast to bigint
    // keeps the multiplication from overflowing. Eight lines at 10.8125 make the bill's 86.5, so
    // kLinesPerBill and the price belong together.
    c->Execute(QStringLiteral(
                   "insert into cp (id,sx,dh,dh2,rqs,nf,yf,rq,sj,bh,mc,mcr,dw,bm,tjbm,sl,fs,dj,dj2,dj3,jg,jg2,jsdj,js,dbjsdj,dbjs,"
                   "zk,zke,qr,sm,hyk,hyj,czr,skr,sksj,pcname,th,zkbs,gg,ggfs,tm,fdid,fd,zdjf,xsfs,taocan,tcsel,tcsl,tcje,"
                   "rqsj,qjbs,jsbs,zcsc,zkcz,zkxgdj,taocanmx) "
                   "select y.dh||lpad(l::text,2,'0'),lpad(l::text,2,'0'),y.dh,y.dh,y.rqs,substr(y.rqs,1,4),substr(y.rqs,5,2),"
                   "substr(y.rqs,7,2),y.jzsj,lpad(p::text,6,'0'),'超市商品'||p,'超市商品'||p,'个','食品','酒水',1,1,"
                   "10.8125,10.8125,10.8125,10.8125,10.8125,0,0,0,0,'',0,'已落单','','','零售价','收银员','收银员',y.jzsj,"
                   "y.pcname,'','','','常规规格','69'||lpad(p::text,11,'0'),'900001','江南店',0,'堂食','',0,0,0,y.rqsj,"
                   "y.qjbs,y.jsbs,'不送厨','零售价','未改单价','' "
                   "from yy y cross join generate_series(1,") +
                   N(B::kLinesPerBill) + QStringLiteral(") l cross join lateral (select 1+abs(hashtext(y.dh)::bigint*31+l*7919)%") +
                   N(B::kProducts) + QStringLiteral(" as p) pp where y.rqs between :first and :last"),
               {{QStringLiteral("first"), firstDate}, {QStringLiteral("last"), lastDate}});
    // Limited to the days just added, because the second call would otherwise enter the earlier
    // days again.
    c->Execute(QStringLiteral("insert into yydhjs (rqs,dhjs) select rqs,count(*) from yy where rqs between :first and :last group by rqs"),
               {{QStringLiteral("first"), firstDate}, {QStringLiteral("last"), lastDate}});
}

// The order of the steps matters: what comes before the analyze is in the server's statistics,
// what comes after is not.
void LayDownBusyDay(TADOConnection *c) {
    using B = BusyDay;
    // No statistics gathered behind the tests' backs, on any table (the
    // ranking and the day's analyses the tests write included): a test sees
    // the same plans every time, whenever the autovacuum daemon comes round.
    c->Execute(
        QStringLiteral("do $$ declare t record; begin for t in select relname from pg_class "
                       "where relkind='r' and relnamespace='public'::regnamespace loop "
                       "execute format('alter table %I set (autovacuum_enabled=false)', t.relname); "
                       "end loop; end $$"));
    // The supermarket's catalogue instead of the template's sample products.
    c->Execute(QStringLiteral("delete from zcp"));
    // Product 7 gets code 000007, price 8.5 and t9num 1055433, and keeps no stock, as 7 is not a
    // multiple of 3. The t9num has seven digits and differs for each product, since 7919 shares no
    // factor with 9000000.
    c->Execute(QStringLiteral(
                   "insert into zcp (id,bh,mc,tm,jg,dw,bm,ggfs,zkfa,jxc,kms,kc,gq,mrzk,tjhj,tjbm1,t9num,tmt9num,sel,pdsl,pdyy,pdbz) "
                   "select lpad(g::text,6,'0'),lpad(g::text,6,'0'),'超市商品'||g,'69'||lpad(g::text,11,'0'),(g%50)+1.5,"
                   "'个','食品','常规规格',0,case when g%3=0 then 1 else 0 end,0,100000,0,100,(g%50)+0.8,'酒水',"
                   "(1000000+(g::bigint*7919)%9000000)::text,'69'||lpad(g::text,11,'0'),0,'','','' "
                   "from generate_series(1,") +
               N(B::kProducts) + QStringLiteral(") g"));
    // The statistics are those of the morning, as in a shop: gathered
    // before the business date's trade, which the server has not counted.
    LayDownDays(c, 0, B::kDays - 2);
    // The bill counter has a row for every day the shop traded: two years.
    c->Execute(QStringLiteral("insert into yydhjs (rqs,dhjs) select to_char(date '2026-12-12' - ") + N(B::kDays - 1) +
               QStringLiteral(" - g,'YYYYMMDD'),2500 from generate_series(1,730) g"));
    // Has to agree with BusyDay::Date() and the last day laid down below.
    c->Execute(QStringLiteral("update copyright set yyrq='20261212' where id='1'"));
    // PostgreSQL refuses vacuum inside a transaction block, so this must run as a statement of its
    // own.
    c->Execute(QStringLiteral("vacuum analyze"));
    // Adds 3000 bills and 24000 lines that the statistics do not know of.
    LayDownDays(c, B::kDays - 1, B::kDays - 1);
}

}  // namespace

// The template is built when its name is absent, and not compared with the code: after a change to
// LayDownBusyDay, a server that already has quilla_busy_day goes on handing out copies of the old
// one until it is dropped.
QString CreateBusyDayDatabase() {
    static const QString kTemplate = QStringLiteral("quilla_busy_day");
    TADOConnection admin(QStringLiteral("costguard.admin"));
    // Connected to another database, because PostgreSQL does not rename the one a session is in.
    admin.ConnectionString = testdb::ConnectionString(QStringLiteral("postgres"));
    admin.Open();
    // Test programs start together: one lays the day down, the others wait.
    admin.Execute(QStringLiteral("select pg_advisory_lock(4243)"));
    try {
        TADOQuery q(&admin);
        // Asked under the lock, so a program that waited finds the finished template and skips the
        // build.
        q.SetSQL(QStringLiteral("select 1 from pg_database where datname=:name"));
        q.Param(QStringLiteral("name"), kTemplate);
        q.Open();
        if (q.IsEmpty()) {
            const QString building = testdb::CreateDatabase();
            {
                TADOConnection c(QStringLiteral("costguard.build"));
                c.ConnectionString = testdb::ConnectionString(building);
                c.Open();
                LayDownBusyDay(&c);
                c.Close();
            }
            // Built under another name and renamed at the end, so a build that fails halfway does
            // not leave a partial template. The rename needs the database free of sessions, hence
            // the close before it.
            admin.Execute(QStringLiteral("alter database ") + building + QStringLiteral(" rename to ") + kTemplate);
        }
    } catch (...) {
        // The lock belongs to the session, not to a transaction, so an error does not release it
        // by itself.
        admin.Execute(QStringLiteral("select pg_advisory_unlock(4243)"));
        throw;
    }
    admin.Execute(QStringLiteral("select pg_advisory_unlock(4243)"));
    static int counter = 0;
    // The process id keeps programs running side by side apart, the counter the tests within one:
    // busy_4711_1, then busy_4711_2.
    const QString name = QStringLiteral("busy_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // PostgreSQL copies a template only while no other session is connected to it, so tests must
    // open their copy and not quilla_busy_day itself.
    admin.Execute(QStringLiteral("create database ") + name + QStringLiteral(" template ") + kTemplate);
    admin.Close();
    return name;
}

// Each test gets a fresh copy, so what it writes does not reach the next. The name must be set
// before the till opens on it.
void BusyDayTest::SetUp() {
    app::ResetTerminate();
    modal::ClearLog();
    dbName = CreateBusyDayDatabase();
    testdb::OpenAsTill(dbName);
}

void BusyDayTest::OpenOrder(int lines, int seed) {
    Exec(QStringLiteral(
             "insert into cp (id,sx,dh,dh2,rqs,nf,yf,rq,sj,bh,mc,mcr,dw,bm,tjbm,sl,fs,dj,dj2,dj3,jg,jg2,jsdj,js,dbjsdj,dbjs,"
             "zk,zke,qr,sm,hyk,hyj,czr,skr,sksj,pcname,th,zkbs,gg,ggfs,tm,fdid,fd,zdjf,xsfs,taocan,tcsel,tcsl,tcje,rqsj,"
             "qjbs,jsbs,zcsc,zkcz,zkxgdj,taocanmx) "
             "select :id||l,lpad(l::text,2,'0'),'',:dh2,'20261212','2026','12','12',timestamp '2026-12-12 12:00:00',"
             "z.bh,z.mc,z.mc,z.dw,z.bm,z.tjbm1,1,1,z.jg,z.jg,z.jg,z.jg,z.jg,0,0,0,0,'',0,'未落单','','','零售价','管理员',"
             "'管理员',timestamp '2026-12-12 12:00:00','POS1','','','',z.ggfs,z.tm,'900001','江南店',0,'堂食','',0,0,0,"
             "'20261212120000',0,0,'不送厨','零售价','未改单价','' "
             "from generate_series(1,cast(:lines as integer)) l "
             "join zcp z on z.bh=lpad((1+((cast(:seed as integer)*100+l)*7919+13)%") +
             N(BusyDay::kProducts) + QStringLiteral(")::text,6,'0')"),
         {{QStringLiteral("id"), QStringLiteral("open-%1-").arg(seed)},
          {QStringLiteral("dh2"), QStringLiteral("20261212%1").arg(BusyDay::kBillsPerDay + 1 + seed)},
          {QStringLiteral("seed"), seed},
          {QStringLiteral("lines"), lines}});
}

}  // namespace costguard
