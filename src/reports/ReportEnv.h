#pragma once
// Where a report build runs: the connection and the till's identity that the
// rows carry. Current() is the running till (dm->conn and the main window).
#include <QString>

class TADOConnection;

struct ReportEnv {
    TADOConnection *conn = nullptr;
    QString tillName;
    QString userName;
    QString storeId;
    QString storeName;
    // The running till: dm->conn and the fields of the main window.
    static ReportEnv Current();
};
