#pragma once
// Set-up shared by the back-office benchmarks: a fresh database on the
// private test server behind the data modules, or on a connection of its own
// with the message boxes answered.
#include <QString>

#include "platform/ado/Ado.h"

namespace bobench {

// A new database behind dm->conn with the data modules made and the till
// named POS1. Returns the database's name.
QString OpenStore();
// OpenStore with the member data sets on the local database and the store
// 900001 of brand qv01 in sync mode 1.
QString OpenMemberStore();

// A new database on a connection of its own, message boxes answered OK and
// logged; the destructor closes and drops it and restores the handler.
struct QuietDb {
    explicit QuietDb(const QString &connectionName);
    ~QuietDb();
    QuietDb(const QuietDb &) = delete;
    QuietDb &operator=(const QuietDb &) = delete;
    QString db;
    TADOConnection conn;
};

}  // namespace bobench
