#pragma once
// The four analyses of one business date: department (fxbm), hourly (fxsd),
// zone (fxqu) and overview (fxgl). Each replaces the date's rows and returns
// false, leaving them untouched, when the date has nothing to analyse.
#include <QString>

#include "reports/ReportEnv.h"

namespace report {

// Per statistics category, in category-code order, of the date's settled lines.
bool BuildDepartmentAnalysis(TADOConnection *conn, const TillSession &env, const QString &date);
// Per hour of the checkout time of the completed bills, from 0:00:00 of the
// date up to 0:00:00 of the next day.
bool BuildHourlyAnalysis(TADOConnection *conn, const TillSession &env, const QString &date);
// Per table zone "A" to "N" of the date's completed bills.
bool BuildAreaAnalysis(TADOConnection *conn, const TillSession &env, const QString &date);
// Sales, each payment method, refunds and profit of the date, numbered from 1.
bool BuildOverview(TADOConnection *conn, const TillSession &env, const QString &date);

}  // namespace report
