#pragma once
// Where a report build runs: a connection and the session of the till whose
// identity the rows carry. The builders take both, so that a test can build
// for two tills at once; the running till passes ReportConn() and Session().
#include "data/TillSession.h"

class TADOConnection;

// The running till's connection (dm->conn), or null before the data modules.
TADOConnection *ReportConn();
