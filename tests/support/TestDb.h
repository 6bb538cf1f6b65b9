#pragma once
// A private PostgreSQL server for the test run and a fresh database per test,
// copied from a template that holds the fully upgraded schema.
#include <QString>
#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "support/Wait.h"

namespace testdb {
// Host/port of the test server (started on first use unless
// QUILLA_TEST_PGPORT names a running one).
int Port();
// Connection text for a database of the test server.
QString ConnectionString(const QString &database);
// Creates a new database from the template; returns its name.
QString CreateDatabase(bool empty = false);
void DropDatabase(const QString &name);
// Runs psql-like admin SQL on the "postgres" database.
void Admin(const QString &sql);
void Shutdown();
// The data modules on `database` and the main window with the state of a
// logged-in till (POS1, business date 20261212, user 0001): what DbTest gives
// each test, for benches.
void OpenAsTill(const QString &database);
}  // namespace testdb

// Fixture: a fresh database, the data modules on it, and the main window with
// the state of a logged-in till (POS1, business date 20261212, user 0001).
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens another connection to the same database (a second till).
    TADOConnection *SecondConnection(const QString &name = QStringLiteral("till2"));
    // Waits until `sessions` sessions on this test's database wait for a lock
    // (another till held up by a transaction of this one), asking on a
    // connection of its own; false when they do not within `ms`.
    bool WaitForLockWaits(int sessions = 1, int ms = testwait::kPatienceMs);
    // Executes SQL on dm->conn.
    void Exec(const QString &sql, const QVariantMap &params = {});
    // Inserts one row into `table` on dm->conn: the keys of `cols` are the columns.
    void Insert(const QString &table, const QVariantMap &cols);
    // First column of the first row, as text.
    QString Scalar(const QString &sql, const QVariantMap &params = {});
    int Count(const QString &sql, const QVariantMap &params = {});
    // The logged-in user (Session().UserNo) as a row of kcuser holding every
    // right but the two prohibitions, for tests of windows that check the
    // user's right where they write.
    void GrantSessionUserEveryRight();
    QString dbName;
    // An empty database (no schema) instead of the template.
    bool emptyDatabase = false;

private:
    QVector<TADOConnection *> m_extra;
    TADOConnection *m_lockWatch = nullptr;
};
