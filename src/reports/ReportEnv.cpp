/*
 * Reads the connection from dm at each call, keeping no copy.
 */
#include "reports/ReportEnv.h"

#include "data/DataModules.h"

TADOConnection *ReportConn() { return dm ? dm->conn : nullptr; }
