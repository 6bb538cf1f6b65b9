#include "reports/ReportEnv.h"
#include "data/TillSession.h"

#include "data/DataModules.h"
#include "till/Uqt.h"

ReportEnv ReportEnv::Current() {
    ReportEnv e;
    e.conn = dm ? dm->conn : nullptr;
    if (qt) {
        e.tillName = Session().TillName.trimmed();
        e.userName = Session().UserName.trimmed();
        e.storeId = Session().StoreId.trimmed();
        e.storeName = Session().StoreName.trimmed();
    }
    return e;
}
