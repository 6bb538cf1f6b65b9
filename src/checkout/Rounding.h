#pragma once
// Rounding of the amount due by the store's rule (setall.mlgz) and precision
// (setall.mljq).
#include <QString>

namespace rounding {

// Texts of the rule and the precision as the settings store them.
inline const char *kNone = "不抹零";
inline const char *kDrop = "零头舍去";
inline const char *kWhole = "取整";
inline const char *kHalfUp = "四舍五入";
inline const char *kToHalf = "逢五取整";
inline const char *kFen = "分";
inline const char *kJiao = "角";
inline const char *kYuan = "元";

// The amount `x` rounded by `rule` and `precision` (trimmed texts). A rule or
// precision outside the lists leaves x as it is. The result is a whole number
// of fen.
double RoundDue(double x, const QString &rule, const QString &precision);

// The refusal shown instead of rounding, or empty when rounding applies.
QString RefusalFor(const QString &rule, const QString &precision);

}  // namespace rounding
