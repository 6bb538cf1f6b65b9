#pragma once
// Reads one sheet of an Excel workbook as rows of text cells: .xls (Excel
// 97-2003) through freexl, .xlsx as a zip of XML. The kind is told by the
// file's content, not its name.
//
// Cell texts: text cells as they stand; whole numbers without ".0" and long
// digit runs exact (a 13-digit barcode stays "6901234567892"); other numbers
// with up to 15 significant digits ("2.5"); a date cell "yyyy-mm-dd", a
// date-time cell "yyyy-mm-dd hh:mm:ss", a time cell "hh:mm:ss" (the same from
// both formats); booleans "TRUE" / "FALSE"; an empty cell "".
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

struct SheetRows {
    QStringList sheetNames;     // every sheet of the workbook, in workbook order
    QVector<QStringList> rows;  // the chosen sheet from its first row to its last used row;
                                // every row as wide as the widest (empty cells "")
};

// A workbook that cannot be read; Message() is for the caller's box.
class ESheetError : public std::runtime_error {
public:
    explicit ESheetError(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    QString m_msg;
};

// What one workbook may hold before the reader gives up with ESheetError, so
// that a crafted or runaway file cannot exhaust the till: rows of the chosen
// sheet, cells kept (all sheets' declared cells for .xls), characters of text
// kept, bytes unpacked from an .xlsx, and the longest run of bytes between two
// tags of its XML.
inline constexpr int kSheetMaxRows = 100000;
inline constexpr qint64 kSheetMaxCells = 4000000;
inline constexpr qint64 kSheetMaxTextChars = 64LL << 20;
inline constexpr qint64 kSheetMaxUnpackedBytes = 256LL << 20;
inline constexpr qint64 kSheetMaxTextRun = 1LL << 20;

// Sheet `index` (0 = the first in workbook order). Throws ESheetError for a
// missing or unreadable file, a file that is not a workbook, a protected
// workbook, a sheet that does not exist, a cell reference that names no
// column or row, and a workbook beyond the limits above.
SheetRows ReadSheet(const QString &path, int index = 0);

// The text of a number cell, as described above.
QString SheetNumberText(double value);
// The text of a date serial (days since 1899-12-30, fraction = time of day).
QString SheetDateText(double serial);
