#pragma once
// A small .xlsx writer for the reader tests: text cells as shared or inline
// strings, numbers, and date serials shown with a date format.
#include <QPair>
#include <QString>
#include <QVector>
#include <functional>

struct XlsxCell {
    enum Kind { Empty, Text, Inline, Number, Date } kind = Empty;
    QString text;       // Text, Inline; Number: the stored text of <v> when set
    double number = 0;  // Number, Date (serial)
    static XlsxCell T(const QString &t) { return {Text, t, 0}; }
    static XlsxCell I(const QString &t) { return {Inline, t, 0}; }
    static XlsxCell N(double d, const QString &stored = QString()) { return {Number, stored, d}; }
    static XlsxCell D(double serial) { return {Date, QString(), serial}; }
};
using XlsxRows = QVector<QVector<XlsxCell>>;

// Sheets in workbook order: (name, rows). Empty rows are left out of the XML.
void WriteXlsx(const QString &path, const QVector<QPair<QString, XlsxRows>> &sheets);

// A workbook of one sheet "Sheet1" whose worksheet XML is whatever `next`
// gives, chunk by chunk, until it gives an empty chunk: for crafted and very
// large sheets. No styles and no shared strings.
void WriteXlsxSheetXml(const QString &path, const std::function<QByteArray()> &next);
