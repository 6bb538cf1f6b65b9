#pragma once
// Stand-ins for the forms of other units that the back office docks or
// opens, registered only while no real window of that class exists, and a
// fixture with a program folder of its own.
#include <QStringList>
#include <QTemporaryDir>

class QWidget;

#include "support/TestDb.h"

// Registers a placeholder form for each class that has no creator yet.
void RegisterPlaceholderForms(const QStringList &classes);
// Every form the back offices dock or open as dialogs.
QStringList OtherUnitsForms();
// Grabs `w` once pending events have run and saves it as <file>.png in the
// pictures folder.
void SavePicture(QWidget *w, const QString &file);

class BackOfficeTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Revokes the right behind an operation name for the logged-in user.
    void Revoke(const QString &operation);
    void SetSyncMode(unsigned mode);
    int QueueCount(const QString &table = QString());
    // The sync queue in its order, one "table/operation/key" a row.
    QStringList QueueRows();
    QTemporaryDir programDir;
};
