#pragma once
// Writers of the grid export formats: Excel workbook (.xls, BIFF8), tab
// separated text (.txt, GBK), comma separated values (.csv, RFC 4180, GBK),
// an HTML table (.htm, UTF-8) and a rich text table (.rtf).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>

enum class ExportFormat { Xls = 1, Txt, Csv, Htm, Rtf };  // the save dialog's filter index

// The rows to write: captions, then `rows` rows of `captions.size()` cells.
// A cell whose value is a number (int, double...) is written as a number,
// anything else as its text; a null value is an empty cell.
struct ExportSource {
    QStringList captions;
    int rows = 0;
    std::function<QVariant(int row, int col)> value;
};

// A file that could not be written; what() / Message() is the reason.
class EExportError : public std::runtime_error {
public:
    explicit EExportError(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    QString m_msg;
};

// The save dialog's filter text, in the Windows form "description|pattern|...".
QString ExportFilterText();
// The extension of a format ("xls", "txt", "csv", "htm", "rtf").
QString ExportExtension(ExportFormat format);
// The chosen name with the format's extension appended when its last three
// characters differ from it (ignoring case): "report" -> "report.xls",
// "a.XLS" stays, "a.txt" as CSV -> "a.txt.csv".
QString ExportFileName(const QString &chosen, ExportFormat format);

// Writes the file through a temporary file beside it, renamed over `path`
// only when complete: a failure leaves no new file and any old one intact.
// Throws EExportError.
void WriteExport(const QString &path, ExportFormat format, const ExportSource &source);

// An Excel workbook holds at most this many rows a sheet (caption row
// included); further rows go to further sheets, each with the captions.
inline constexpr int kXlsRowsPerSheet = 65535;
