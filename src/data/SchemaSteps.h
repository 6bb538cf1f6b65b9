#pragma once
// The dated upgrade steps (used by the upgrade engine in Schema.cpp).
#include <QDate>
#include <QVariantMap>
#include <QVector>
#include <functional>

#include "data/Schema.h"

class TADOConnection;

namespace schema {

// What a step's statements run on.
class StepContext {
public:
    StepContext(TADOConnection *conn, const TillSession &identity) : conn(conn), id(identity) {}
    // One statement with bound values.
    void Exec(const QString &sql, const QVariantMap &params = {});
    // "alter table <table> add <c1>, add <c2>...": several columns in one statement.
    void AddColumns(const QString &table, const QStringList &columns);
    // "update <table> set a=:a,b=:b" on every row.
    void SetEveryRow(const QString &table, const QVariantMap &values);
    // "update setall set a=:a,... where id=:id" with id '1'.
    void SetOptions(const QVariantMap &values);
    // Runs the block in a savepoint: its failure is undone and swallowed.
    void Tolerate(const std::function<void()> &block);
    // A step that reports a success of its own in its middle (counted at commit).
    void ExtraSuccess() { ++extraSuccesses; }

    TADOConnection *conn;
    const TillSession &id;
    int extraSuccesses = 0;
    // The step stands in uddata already: "全部更新" runs it again. Its shape
    // statements are made to find what they make; what it did to the data
    // stands, so a step that corrects or seeds rows leaves them alone.
    bool again = false;
};

using StepBody = void (*)(StepContext &);

struct Step {
    const char *name;
    bool early;         // decided by the version alone, never recorded in uddata
    const char *table;  // early steps: table named in the success and failure lines
    StepBody run;
    StepBody seed;      // early steps: a second block whose failures are ignored
};

const QVector<Step> &Steps();


}  // namespace schema
