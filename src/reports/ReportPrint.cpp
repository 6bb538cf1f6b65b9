#include "reports/ReportPrint.h"

#include <stdexcept>

namespace report {

// Connected to the print service once it is available on this branch.
void PrintReport(const Lines &, const QString &) { throw std::runtime_error("打印服务未就绪"); }

}  // namespace report
