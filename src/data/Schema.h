#pragma once
// Schema creation and upgrade: one ordered list of dated steps brings any older
// database of the store to the current schema.
//
// Every step runs in one transaction, so a step that fails leaves nothing
// behind and is retried at the next start. A run holds a database-wide
// advisory lock from the version read to the end, so tills that start
// together upgrade once.
//
// Besides the tables of the store the schema holds `yydhjs` (rqs varchar(8)
// primary key: business date; dhjs integer: the last bill serial drawn for that
// date). Bill numbers are drawn from it; it only grows.
#include <QString>
#include <QStringList>

#include "data/TillSession.h"

class TADOConnection;
class QWidget;

// The session's store identity (product title, store, brand, till), each
// empty value replaced by its default ("Quilla收银系统", "900001", "江南店",
// "qv01", "Quilla收银"); store, brand and till trimmed.
TillSession WithStoreDefaults(TillSession session);

// Receives what a run reports: log lines and the three lists of step names.
class UpgradeSink {
public:
    virtual ~UpgradeSink() = default;
    virtual void Log(const QString &line) { (void)line; }
    virtual void ClearLists() {}
    virtual void Applied(const QString &step) { (void)step; }
    virtual void Failed(const QString &step) { (void)step; }
    virtual void Skipped(const QString &step) { (void)step; }
};

struct UpgradeOptions {
    // The store identity a run writes into its seed rows: the product title,
    // store, brand and till of the session (a first start has them empty).
    TillSession identity;
    // "全部更新" runs recorded steps again; anything else skips them.
    QString mode;
    UpgradeSink *sink = nullptr;
    // Shows the first-run and failure messages and ends the program on a new
    // database. Off: no window at all, and a new database gets its steps at once.
    bool interactive = true;
    QWidget *owner = nullptr;  // owner of the message boxes
    // The last step a run looks at (empty: every step); the version it
    // leaves is that step's. Makes a database as an older program left it.
    QString lastStep;
};

struct UpgradeResult {
    bool newDatabase = false;  // the version table was created in this run
    QString versionRead;       // trimmed version at the start of the steps
    int succeeded = 0;
    int failed = 0;
    QString currentStep;       // the last recorded step looked at
};

// The step names in their order (102).
QStringList UpgradeStepNames();
// The names of the early steps, decided by the version alone (15).
QStringList EarlyUpgradeStepNames();

// Runs the upgrade on conn.
UpgradeResult RunUpgrade(TADOConnection *conn, const UpgradeOptions &options);

// True when no row of uddata names the step. Database errors are thrown.
bool IsUpgradeStepNew(const QString &step, TADOConnection *conn = nullptr);
// Records the step in uddata; false when the insert failed (swallowed). Inside
// a transaction the insert runs in a savepoint.
bool RecordUpgradeStep(const QString &step, TADOConnection *conn = nullptr, const QString &storeId = QString());

// Brings an empty or older database to the current schema without any
// window (used by the test template and by installers). Returns false on failure.
bool BuildSchema(TADOConnection *conn, const char *tillName = "POS1");
