#include "reports/ReportEnv.h"

#include "foundation/DataModules.h"
#include "foundation/Uqt.h"

ReportEnv ReportEnv::Current() {
    ReportEnv e;
    e.conn = dm ? dm->conn : nullptr;
    if (qt) {
        e.tillName = qt->TillName.trimmed();
        e.userName = qt->UserName.trimmed();
        e.storeId = qt->StoreId.trimmed();
        e.storeName = qt->StoreName.trimmed();
    }
    return e;
}
