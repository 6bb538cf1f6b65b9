#pragma once
// Number text and money in fen.
#include <QString>
#include <QtGlobal>

// General format: at most 15 significant digits, no trailing zeros, no
// thousands separator ("12.5", "3", "0.1").
QString FloatToStr(double value);
// "%.2f"
QString Money2(double value);
// The largest figure a stored amount or quantity holds (numeric(19,4)).
inline constexpr double kLargestNumber = 1e15;
// Finite and smaller than kLargestNumber in size.
bool InRange(double value);
// Text to number; ok=false when the text is not a number. Blank is not a number,
// nor are "nan", "inf" and figures out of InRange.
double StrToFloatDef(const QString &text, double def, bool *ok = nullptr);

namespace fen {
// Amount rounded to the nearest fen (0.01), half away from zero; 0 for an
// amount out of InRange.
qint64 Of(double yuan);
double Round(double yuan);  // the amount rounded to 0.01
inline bool Equal(double a, double b) { return Of(a) == Of(b); }
inline bool Less(double a, double b) { return Of(a) < Of(b); }
inline bool LessEq(double a, double b) { return Of(a) <= Of(b); }
inline bool Greater(double a, double b) { return Of(a) > Of(b); }
inline bool GreaterEq(double a, double b) { return Of(a) >= Of(b); }
inline bool IsZero(double a) { return Of(a) == 0; }
}  // namespace fen
