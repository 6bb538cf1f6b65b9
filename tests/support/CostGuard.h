#pragma once
// Cost guards: what an operation costs the database, counted instead of
// timed, so that a plan that walks a day's rows fails a test on any machine.
//
//   costguard::CostMeter meter(dm->conn);
//   const costguard::Cost c = meter.Measure([&] { ...the operation... });
//   EXPECT_LE(c.statements, 6) << c.Describe();
//   EXPECT_LE(c.MostRowsOfOnePlan(), 50) << c.Describe();
//
// The meter counts the statements and round trips of the ADO layer and has
// the server report the plan of every statement as it ran (auto_explain,
// with actual rows and buffers): the rows each statement's scans read, per
// table. BusyDayTest gives a test a supermarket at the end of a busy day to
// measure on.
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/ado/Ado.h"
#include "support/TestDb.h"

class TADOConnection;

namespace costguard {

// One statement's plan as it ran on the server.
struct PlanCost {
    QString text;                       // the statement as the server saw it
    qint64 rowsRead = 0;                // rows its scans read: returned and filtered out, over every loop
    QMap<QString, qint64> rowsByTable;  // the same by table
    QStringList seqScans;               // tables it read from end to end
    qint64 blocks = 0;                  // shared buffers hit and read
    QString json;                       // the plan (JSON)
};

// What one operation cost.
struct Cost {
    qint64 statements = 0;    // statements the ADO layer sent (transaction control included)
    qint64 roundTrips = 0;    // and their round trips
    // the same by connection (TADOConnection::Name()), for those that sent any
    QHash<QString, DbCounts> byConnection;
    qint64 StatementsOn(const QString &connection) const { return byConnection.value(connection).statements; }
    qint64 RoundTripsOn(const QString &connection) const { return byConnection.value(connection).roundTrips; }
    QStringList texts;        // the statements sent, in order
    QVector<PlanCost> plans;  // the plans that ran, in order (transaction control has none)

    qint64 RowsRead() const;                      // over every plan
    qint64 RowsRead(const QString &table) const;  // of one table over every plan
    QMap<QString, qint64> RowsByTable() const;    // every table read, over every plan
    qint64 MostRowsOfOnePlan() const;
    // The tables read beyond their budget (rows over every plan), and those
    // with no budget of which a row was read, each with what it read: empty
    // when the operation stayed within `budgets`. A table the operation was
    // not expected to read fails here as a table read past its budget does.
    QStringList OverBudget(const QMap<QString, qint64> &budgets) const;
    // The plans that read `table`, and those whose statement text holds
    // `part` (for a check of one statement).
    QVector<PlanCost> PlansReading(const QString &table) const;
    QVector<PlanCost> PlansOf(const QString &part) const;
    // Every statement and plan with its rows, for the message of a failed check.
    QString Describe() const;
};

// Measures operations on one connection. The constructor loads auto_explain
// into the connection's session (a superuser's, as in the tests and the
// benchmarks); the destructor turns it off again.
//
// What it counts does not depend on the machine's speed or load: Measure
// refuses to run while the program's clock runs (a test fixes it, so rows
// the program keeps for a second stay kept however long the operation
// takes), and the session launches no parallel workers, so that a plan the
// server chose to run in parallel reports its rows exactly, from one
// process, whether or not workers were free.
class CostMeter {
public:
    explicit CostMeter(TADOConnection *conn);
    ~CostMeter();
    CostMeter(const CostMeter &) = delete;
    CostMeter &operator=(const CostMeter &) = delete;

    Cost Measure(const std::function<void()> &op);

private:
    void Report(bool on);
    TADOConnection *m_conn;
};

// Counts what `op` sends, by connection, without the plans: for an operation
// on a connection whose login may not have them reported (a store's login on
// the brand's database, which may not load auto_explain). `statements`,
// `roundTrips`, `byConnection` and `texts` of the result are set.
Cost CountStatements(const std::function<void()> &op);

// The plans the server keeps for the connection's prepared statements: how
// often each ran on its generic plan (planned once) and on a custom plan
// (planned again for its values).
struct PreparedPlans {
    QString statement;
    qint64 generic = 0;
    qint64 custom = 0;
};
QVector<PreparedPlans> PreparedPlanCounts(TADOConnection *conn);

// The shape of the busy day: a supermarket's catalogue and the last days of
// trade up to the business date of the tests (20261212), that day included;
// the bill counter (yydhjs) holds a row for each day of two years before.
// As in a shop, the server's statistics are those gathered before the
// business date's trade: plans that are fine for the days before but walk
// today's rows show. Autovacuum is off on its tables, so plans stay the same
// from run to run.
struct BusyDay {
    static constexpr int kProducts = 30000;
    static constexpr int kDays = 4;  // 20261209 .. 20261212
    static constexpr int kBillsPerDay = 3000;
    static constexpr int kLinesPerBill = 8;
    static constexpr int kTills = 4;  // POS1 .. POS4
    static QString Date() { return QStringLiteral("20261212"); }
    // Product g (1 .. kProducts): code, name and barcode.
    static QString Code(int g);
    static QString Name(int g);
    static QString Barcode(int g);
};

// A new database holding the busy day: a copy of a template that the first
// caller of a test server lays down (the others wait for it).
QString CreateBusyDayDatabase();

// DbTest on a copy of the busy day: till POS1 on business date 20261212,
// whose bills 0001 to 3000 are written; products cost from 1.5 to 50.5, one
// in three keeps stock (100,000 in stock).
class BusyDayTest : public DbTest {
protected:
    void SetUp() override;
    // Puts `lines` open lines (at most 99) of products picked across the
    // catalogue on this till's order, one portion each at the product's
    // price, with the order serial that follows the day's bills.
    void OpenOrder(int lines, int seed = 0);
};

}  // namespace costguard
