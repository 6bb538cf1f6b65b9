/*
 * Prepares a fresh test database for each benchmark, either behind the global data modules or on a
 * QuietDb's own connection. OpenMemberStore builds on OpenStore, so the connection is already open
 * when the member data sets are bound.
 */
#include "BackOfficeBenchData.h"

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "support/TestDb.h"

namespace bobench {

QString OpenStore() {
    const QString db = testdb::CreateDatabase();
    CreateDataModules();
    // dm is used only after CreateDataModules, and its connection is closed before the string
    // changes.
    dm->conn->Close();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    Session().TillName = QStringLiteral("POS1");
    return db;
}

QString OpenMemberStore() {
    const QString db = OpenStore();
    BindMemberDataSets(false, false);
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().StoreId = QStringLiteral("900001");
    Session().BrandId = QStringLiteral("qv01");
    Session().SyncMode = 1;
    return db;
}

QuietDb::QuietDb(const QString &connectionName) : conn(connectionName) {
    modal::SetHandler([](QDialog *) { return IDOK; });
    modal::ClearLog();
    db = testdb::CreateDatabase();
    conn.ConnectionString = testdb::ConnectionString(db);
    conn.Open();
}

QuietDb::~QuietDb() {
    conn.Close();
    testdb::DropDatabase(db);
    modal::SetHandler(nullptr);
}

}  // namespace bobench
