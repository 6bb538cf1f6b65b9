#pragma once
#include <QString>
#include <QStringList>

// Non-empty pieces of text between occurrences of delimiter.
QStringList SplitString(const QString &text, const QString &delimiter);
// Rounding helpers of the checkout ("四舍五入", "逢五取整").
qint64 MlRoundHalfUp(double value);
double MlFloorToHalf(double value);
