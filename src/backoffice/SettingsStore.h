#pragma once
// The writes of the settings pages, without windows: saving the settings and
// identity rows, the mode switches, the store identity rewrite and the
// internet backup buttons' outcome. The pages call these and show the
// messages they return.
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/Settings.h"

class TADOConnection;
class TADODataSet;
struct ReplayResult;

namespace settingsave {

// Reopens a settings data set on row '1' ("select * from setall where
// id='1'" or the copyright one) and puts it into edit mode when it can be
// modified; a pending edit is dropped.
void OpenRowForEdit(TADODataSet *ds, const QString &table);

// The "setall" then "copyright" queue rows ("全表更新", empty keys) of a
// settings save, in sync modes 1 and 3 only.
void QueueSettingsRows(TADOConnection *conn, unsigned syncMode, const QString &tillName);

// One settings save: queue rows (modes 1 and 3), then each data set posted
// (only the fields the user changed), all in one transaction; each data set
// goes back into edit mode. On a failure nothing is written, the data sets
// are reopened and the reason is returned; empty on success.
QString SaveRows(TADOConnection *conn, unsigned syncMode, const QString &tillName,
                 const QVector<TADODataSet *> &dataSets);

// A mode switch: one column of setall row '1', nothing queued.
void WriteSwitch(TADOConnection *conn, const QString &column, const QString &value);

// The required fields of the store information page, in order: the first
// message, or empty when all are given.
QString StoreInfoMissing(const QString &pdm, const QString &pdz, const QString &pdh);

// ---- store identity ------------------------------------------------------
struct RewriteStep {
    QString table, column, oldValue, newValue;
};
// The updates that move every table from the old identity to the new one,
// in order: store id, store name, brand id, brand name (each part only when
// its trimmed values differ).
QVector<RewriteStep> IdentityRewritePlan(const settings::StoreIdentity &oldId, const settings::StoreIdentity &newId);
// The store id, the store name or the brand id changed: the program must end.
bool IdentityNeedsRestart(const settings::StoreIdentity &oldId, const settings::StoreIdentity &newId);

struct ConsoleSaveResult {
    QString error;          // empty on success
    bool restart = false;   // the identity changed so the program must end
    int statements = 0;     // rewrite statements run
};
// The console's save: queue rows, post the settings and identity data sets,
// write the two mode columns (a failure there is ignored), rewrite the
// identity in every table; one transaction, nothing kept on a failure.
ConsoleSaveResult SaveConsoleSettings(TADOConnection *conn, unsigned syncMode, const QString &tillName,
                                      TADODataSet *setall, TADODataSet *copyright, const QString &zcms,
                                      const QString &zcpxs, const settings::StoreIdentity &oldId,
                                      const settings::StoreIdentity &newId);

// ---- internet backup -------------------------------------------------------
// The message after a full upload or download run (direction 0 or 1).
QString BackupOutcomeText(int direction, const ReplayResult &r);

}  // namespace settingsave
