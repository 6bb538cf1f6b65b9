/*
 * Reads one worksheet of an Excel file into rows of text, all of one width. ReadSheet looks at the
 * first bytes of the file and hands it to ReadXls, which uses FreeXL, or to ReadXlsx, which
 * unpacks the zip and streams its XML. Both turn cells into text, partly through SheetNumberText
 * and SheetDateText, and finish with PadRows. Limits on unpacked bytes, rows, cells and text are
 * checked while reading, before the memory is taken, and problems leave as ESheetError with a
 * message for the user.
 */
#include "platform/SheetRead.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <minizip/unzip.h>

#include "shared/NumFmt.h"

namespace {

QString NotAWorkbook(const QString &path) { return QStringLiteral("文件不是有效的EXCEL工作簿：") + path; }
// The index counts from 0 in the code and from 1 in the message.
QString NoSheet(int index) { return QStringLiteral("EXCEL文件中没有第%1个工作表。").arg(index + 1); }

// Trailing empty cells do not count towards the width: the rows (a, "", ""), (b, c, "") and ("",
// "") become (a, "") and (b, c). Empty rows between filled ones stay, so row positions still match
// the sheet.
void PadRows(QVector<QStringList> &rows) {
    // Drop empty rows at the end, then give every row the same width.
    while (!rows.isEmpty()) {
        bool empty = true;
        for (const QString &c : rows.last())
            if (!c.isEmpty()) {
                empty = false;
                break;
            }
        if (!empty) break;
        rows.removeLast();
    }
    int width = 0;
    for (const QStringList &r : rows) {
        int w = r.size();
        while (w > 0 && r.at(w - 1).isEmpty()) --w;
        width = qMax(width, w);
    }
    for (QStringList &r : rows) {
        while (r.size() > width) r.removeLast();
        while (r.size() < width) r << QString();
    }
}

// ---------------------------------------------------------------- .xls

QString TooManyCells(const QString &path);

// freexl sets aside room for every cell a sheet declares, on every sheet, as
// it opens the file: the declared sizes are checked first, from a quick look
// that keeps no cells.
void CheckXlsSize(const QByteArray &name, const QString &path) {
    const void *h = nullptr;
    if (freexl_open_info(name.constData(), &h) != FREEXL_OK) {
        // A failed open may still have set the handle, which then has to be closed.
        if (h) freexl_close(h);
        return;  // the full open reports it
    }
    // The sum runs over the whole workbook, not just the wanted sheet, in 64 bits: one sheet of
    // 65536 rows by 256 columns already declares 16,777,216 cells. A sheet whose size cannot be
    // read adds nothing.
    qint64 declared = 0;
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK) {
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int rows = 0;
            unsigned short cols = 0;
            if (freexl_select_active_worksheet(h, static_cast<unsigned short>(i)) == FREEXL_OK &&
                freexl_worksheet_dimensions(h, &rows, &cols) == FREEXL_OK)
                declared += qint64(rows) * cols;
        }
    }
    freexl_close(h);
    if (declared > kSheetMaxCells) throw ESheetError(TooManyCells(path));
}

SheetRows ReadXls(const QString &path, int index) {
    const void *h = nullptr;
    const QByteArray name = QFile::encodeName(path);
    CheckXlsSize(name, path);
    if (freexl_open(name.constData(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        throw ESheetError(NotAWorkbook(path));
    }
    // From here on each throw closes the handle through this object.
    struct Closer {
        const void *h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw ESheetError(QStringLiteral("EXCEL文件设有密码，无法读取：") + path);
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) throw ESheetError(NotAWorkbook(path));
    SheetRows out;
    for (unsigned int i = 0; i < count; ++i) {
        const char *s = nullptr;
        freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &s);
        out.sheetNames << QString::fromUtf8(s ? s : "");
    }
    // Checked before the cast below: as an unsigned short, 65536 would turn into sheet 0.
    if (index < 0 || index >= static_cast<int>(count)) throw ESheetError(NoSheet(index));
    if (freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw ESheetError(NoSheet(index));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) throw ESheetError(NotAWorkbook(path));
    out.rows.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(cols);
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                // A cell that cannot be read stays as an empty text, so the columns after it keep
                // their places.
                row << QString();
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT: row << QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: row << SheetNumberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL gives dates and times as text already, so SheetDateText has no part here.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: row << QString::fromUtf8(v.value.text_value); break;
            default: row << QString(); break;
            }
        }
        out.rows << row;
    }
    // Each row has exactly cols cells by now, so PadRows can only narrow the table and the size
    // checked at the start still holds.
    PadRows(out.rows);
    return out;
}

// ---------------------------------------------------------------- .xlsx

QString TooLarge(const QString &path) {
    // The shift turns bytes into MB. The path is added after arg(), so a "%1" within a file name
    // is not replaced.
    return QStringLiteral("EXCEL文件过大（解压后超过%1MB），无法导入：").arg(kSheetMaxUnpackedBytes >> 20) + path;
}
QString TooManyRows(const QString &path) {
    return QStringLiteral("EXCEL文件超过%1行，请分成几个文件导入：").arg(kSheetMaxRows) + path;
}
QString TooManyCells(const QString &path) {
    return QStringLiteral("EXCEL文件的单元格过多（超过%1个），无法导入：").arg(kSheetMaxCells) + path;
}
QString TooMuchText(const QString &path) {
    return QStringLiteral("EXCEL文件中的文字过多，无法导入：") + path;
}
QString BadReference(const QString &path, const QString &ref) {
    // Only the first 20 characters are quoted, as a damaged reference can be very long.
    return QStringLiteral("EXCEL文件中有无效的单元格位置“%1”：").arg(ref.left(20)) + path;
}

// One entry of the zip, unpacked as it is read. Every entry of a workbook
// draws on one budget of unpacked bytes; a run of more than kSheetMaxTextRun
// bytes without a '<' (one endless text or blank stretch) stops it too, so
// the XML reader never buffers more than that at once.
class ZipEntry : public QIODevice {
public:
    enum class Stop { None, Budget, Run, Broken };
    ZipEntry(void *z, qint64 *budget) : m_z(z), m_budget(budget) {}
    Stop stopped() const { return m_stop; }
    bool done() const { return m_done; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // Once stopped or finished, the device stays so; the reader sees a plain end of data and
        // the cause is kept in m_stop.
        if (m_stop != Stop::None || m_done) return -1;
        if (maxSize <= 0) return 0;  // nothing asked: nothing may be consumed
        // Asks for one byte more than the budget allows. With a budget of 0 and the entry at its
        // end, the read gives 0 and the entry is done; if a byte does come, the budget is
        // exceeded. An entry that fits exactly is therefore accepted.
        const qint64 want = qMin<qint64>(qMin<qint64>(maxSize, 1 << 16), *m_budget + 1);
        const int n = unzReadCurrentFile(m_z, data, static_cast<unsigned>(want));
        if (n < 0) {
            m_stop = Stop::Broken;
            return -1;
        }
        if (n == 0) {
            m_done = true;
            return -1;
        }
        if (n > *m_budget) {
            m_stop = Stop::Budget;
            return -1;
        }
        *m_budget -= n;
        // m_run carries over from one call to the next, so a run split between two blocks is still
        // counted as one.
        for (int i = 0; i < n; ++i) {
            if (data[i] == '<') {
                m_run = 0;
            } else if (++m_run > kSheetMaxTextRun) {
                m_stop = Stop::Run;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void *m_z;
    // Points to the budget of the Zip, which has to outlive this device.
    qint64 *m_budget;
    qint64 m_run = 0;
    bool m_done = false;
    Stop m_stop = Stop::None;
};

class Zip {
public:
    explicit Zip(const QString &path) : m_path(path) { m_z = unzOpen64(QFile::encodeName(path).constData()); }
    ~Zip() {
        if (m_z) unzClose(m_z);
    }
    bool Ok() const { return m_z != nullptr; }
    // Streams entry `name` into `parse` (which reads the device it is given);
    // false when the entry is absent or cannot be opened. Throws ESheetError
    // when the entry goes beyond the limits or its data is damaged.
    template <class F>
    bool Parse(const QString &name, F parse) {
        if (unzLocateFile(m_z, name.toUtf8().constData(), 2) != UNZ_OK) return false;  // 2: case-insensitive
        if (unzOpenCurrentFile(m_z) != UNZ_OK) return false;
        // Closes the entry when parse or Check throws; a zip handle has just one current entry at
        // a time.
        struct Closer {
            void *z;
            bool open = true;
            ~Closer() {
                if (open) unzCloseCurrentFile(z);
            }
        } closer{m_z};
        ZipEntry dev(m_z, &m_budget);
        dev.open(QIODevice::ReadOnly);
        parse(&dev);
        // After a stop the XML reader merely sees its input break off. Checking here, before the
        // caller looks at its own parse error, reports the real cause.
        Check(dev);
        if (dev.done()) {
            // Cleared before the close, so that the entry is not closed a second time when the
            // line below throws. The checksum means something only when the entry was read to its
            // end, hence the test of done().
            closer.open = false;
            if (unzCloseCurrentFile(m_z) != UNZ_OK) throw ESheetError(NotAWorkbook(m_path));  // damaged: CRC differs
        }
        return true;
    }
    // The whole entry (the small parts of the workbook, at most 16 MB).
    bool Read(const QString &name, QByteArray *data) {
        return Parse(name, [&](QIODevice *d) {
            data->clear();
            for (;;) {
                const QByteArray part = d->read(1 << 16);
                if (part.isEmpty()) break;
                *data += part;
                // Checked after each block of at most 64 KB, so the buffer passes 16 MB by no more
                // than one block.
                if (data->size() > (16 << 20)) throw ESheetError(TooLarge(m_path));
            }
        });
    }
    void Check(const ZipEntry &dev) const {
        switch (dev.stopped()) {
        case ZipEntry::Stop::None: return;
        case ZipEntry::Stop::Budget: throw ESheetError(TooLarge(m_path));
        case ZipEntry::Stop::Run: throw ESheetError(TooMuchText(m_path));
        case ZipEntry::Stop::Broken: throw ESheetError(NotAWorkbook(m_path));
        }
    }

private:
    QString m_path;
    unzFile m_z = nullptr;
    // One budget for the life of the object: what the shared strings use up is no longer there for
    // the sheet.
    qint64 m_budget = kSheetMaxUnpackedBytes;
};

QString Attr(const QXmlStreamReader &x, const char *name) { return x.attributes().value(QLatin1String(name)).toString(); }

// "r:id" whatever the prefix is called.
QString RelId(const QXmlStreamReader &x) {
    // The reader splits off the prefix, so name() is "id" for "r:id"; the sheet's own "sheetId"
    // does not match.
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == QLatin1String("id") && !a.prefix().isEmpty()) return a.value().toString();
    return QString();
}

bool IsDateFormatCode(QString code) {
    static const QRegularExpression strip(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
    // Literal text, bracketed parts, escaped characters, padding and fill go first, since their
    // letters are no date fields: "[Red]0.00" would count as a date through its "d". "[h]:mm"
    // loses the bracket and is still recognised by "mm".
    code.remove(strip);
    for (QChar c : code) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('h') || l == QLatin1Char('s') ||
            l == QLatin1Char('m'))
            return true;
    }
    return false;
}

bool IsBuiltInDate(int id) {
    // These numbers have no format code in the file and are known by id alone.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// "B12" -> column 1, row 11. False unless the reference is one to three
// letters and a row number within a sheet's bounds (XFD, 1048576).
bool ParseRef(const QString &ref, int *col, int *row) {
    // Letters are digits in base 26 with A as 1: "AB10" gives 1*26+2 = 28, so column 27, and row
    // 9. "XFD" gives 16384, the last column allowed. The outputs are written only when the whole
    // reference is good.
    int i = 0, c = 0;
    while (i < ref.size() && i < 3 && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > 16384) return false;
    const QStringView digits = QStringView(ref).mid(i);
    // At most seven digits, so toInt cannot overflow. A leading zero is refused, which also rules
    // out row 0.
    if (digits.isEmpty() || digits.size() > 7 || digits.at(0) == QLatin1Char('0')) return false;
    for (QChar d : digits)
        if (d < QLatin1Char('0') || d > QLatin1Char('9')) return false;
    const int r = digits.toInt();
    if (r > 1048576) return false;
    *col = c - 1;
    *row = r - 1;
    return true;
}

// A number cell's stored text: a plain digit run comes back as written.
QString NumberCellText(const QString &v) {
    // Digit runs never pass through a double, which would round a 20-digit code. Leading zeros go:
    // "007" gives "7" and "-0" gives "0". Other numbers are converted, so "1E3" gives "1000", and
    // text that is no number comes back unchanged.
    static const QRegularExpression digits(QStringLiteral("^-?\\d+$"));
    if (digits.match(v).hasMatch()) {
        QString s = v;
        const bool neg = s.startsWith(QLatin1Char('-'));
        if (neg) s.remove(0, 1);
        while (s.size() > 1 && s.startsWith(QLatin1Char('0'))) s.remove(0, 1);
        return neg && s != QLatin1String("0") ? QLatin1Char('-') + s : s;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? SheetNumberText(d) : v;
}

// Follows the links of the package: the workbook part lists the sheets with their relation ids,
// the relations part turns the chosen id into the path of the sheet. Shared strings and styles are
// loaded before the sheet, because its cells refer to both by index.
SheetRows ReadXlsx(const QString &path, int index) {
    Zip zip(path);
    if (!zip.Ok()) throw ESheetError(NotAWorkbook(path));
    QByteArray workbook, rels;
    if (!zip.Read(QStringLiteral("xl/workbook.xml"), &workbook) || !zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels))
        throw ESheetError(NotAWorkbook(path));

    SheetRows out;
    // Runs parallel to out.sheetNames: entry i is the relation id of sheet i, so both must grow
    // together.
    QStringList relIds;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                if (out.sheetNames.size() >= 4096) throw ESheetError(NotAWorkbook(path));
                out.sheetNames << Attr(x, "name");
                relIds << RelId(x);
            }
        }
        // A list that breaks off after at least one sheet is still used.
        if (x.hasError() && out.sheetNames.isEmpty()) throw ESheetError(NotAWorkbook(path));
    }
    if (index < 0 || index >= out.sheetNames.size()) throw ESheetError(NoSheet(index));
    QString target;
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship") && Attr(x, "Id") == relIds[index])
                target = Attr(x, "Target");
        }
    }
    if (target.isEmpty()) throw ESheetError(NoSheet(index));
    // A target is either absolute in the package or relative to xl/: "/xl/worksheets/sheet1.xml"
    // and "worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml", without the leading
    // slash, as the zip names it.
    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;

    // Texts kept (shared strings and cell texts) and cells kept, against the limits.
    qint64 textChars = 0, cells = 0;
    auto keepText = [&](const QString &t) {
        textChars += t.size();
        if (textChars > kSheetMaxTextChars) throw ESheetError(TooMuchText(path));
    };

    QVector<QString> shared;
    // The result is ignored on purpose of the format: a workbook without shared texts may lack
    // this part, and the list then stays empty.
    zip.Parse(QStringLiteral("xl/sharedStrings.xml"), [&](QIODevice *dev) {
        QXmlStreamReader x(dev);
        QString cur;
        // Counts open rPh elements. Their texts are reading aids for the characters, and would
        // otherwise be mixed into the cell's text.
        int phonetic = 0;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("si")) {
                    inSi = true;
                    cur.clear();
                } else if (x.name() == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (x.name() == QLatin1String("t") && inSi && !phonetic) {
                    const QString part = x.readElementText();
                    keepText(part);
                    // A text with mixed formatting comes in several runs, each with its own t
                    // element, joined here.
                    cur += part;
                }
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("si")) {
                    if (shared.size() >= kSheetMaxCells) throw ESheetError(TooManyCells(path));
                    // Empty entries are added too, since cells refer to an entry by its position.
                    shared << cur;
                    inSi = false;
                } else if (x.name() == QLatin1String("rPh")) {
                    --phonetic;
                }
            }
        }
    });

    // Styles: which cell formats show dates.
    QVector<bool> dateStyle;
    zip.Parse(QStringLiteral("xl/styles.xml"), [&](QIODevice *dev) {
        QHash<int, bool> customDate;
        QXmlStreamReader x(dev);
        // Only the xf elements inside cellXfs are counted, because a cell's "s" is an index into
        // that list; cellStyleXfs holds xf elements as well and would shift it.
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt"))
                    customDate.insert(Attr(x, "numFmtId").toInt(), IsDateFormatCode(Attr(x, "formatCode")));
                else if (x.name() == QLatin1String("cellXfs"))
                    inXfs = true;
                else if (inXfs && x.name() == QLatin1String("xf") && dateStyle.size() < 65536) {
                    const int id = Attr(x, "numFmtId").toInt();
                    // A format defined in the file goes before the built-in meaning of the same
                    // id.
                    dateStyle << (customDate.contains(id) ? customDate.value(id) : IsBuiltInDate(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            }
        }
    });

    auto reachRow = [&](int row) {
        // Tested before the rows are added, so a single cell with a huge row number cannot grow
        // the table. Rows the file leaves out are filled in as empty ones.
        if (row >= kSheetMaxRows) throw ESheetError(TooManyRows(path));
        while (out.rows.size() <= row) out.rows << QStringList();
    };
    QString xmlError;
    const bool found = zip.Parse(target, [&](QIODevice *dev) {
        QXmlStreamReader x(dev);
        int nextRow = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("row")) {
                const QString r = Attr(x, "r");
                // A row without a number follows the one before it: after row 5 it is row 6, index
                // 5.
                int row = nextRow;
                if (!r.isEmpty()) {
                    bool ok = false;
                    row = r.toInt(&ok) - 1;
                    if (!ok || row < 0 || row >= 1048576) throw ESheetError(BadReference(path, r));
                }
                reachRow(row);
                nextRow = row + 1;
                continue;
            }
            if (x.name() != QLatin1String("c")) continue;
            const QString ref = Attr(x, "r");
            const QString type = Attr(x, "t");
            const int style = Attr(x, "s").toInt();
            // Without a reference the cell belongs to the row just opened, at the first free
            // column; a reference decides both.
            int row = nextRow > 0 ? nextRow - 1 : 0, col = -1;
            if (!ref.isEmpty() && !ParseRef(ref, &col, &row)) throw ESheetError(BadReference(path, ref));
            reachRow(row);
            // Taken after reachRow, because adding rows can move the list this refers to.
            QStringList &cellsOfRow = out.rows[row];
            if (col < 0) col = cellsOfRow.size();
            QString value, inlineText;
            bool haveValue = false;
            // Reads on to the end of this cell. The atEnd test ends the loop when the XML breaks
            // off within it.
            while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    haveValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("t")) {
                    inlineText += x.readElementText();
                }
            }
            QString text;
            if (type == QLatin1String("s")) {
                // An index past the end of the table gives an empty text.
                text = shared.value(value.toInt());
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (haveValue) {
                bool ok = false;
                const double d = value.toDouble(&ok);
                // Dates are stored as plain numbers; only the cell's style tells them apart. A
                // style index outside the list counts as no date.
                text = ok && dateStyle.value(style) ? SheetDateText(d) : NumberCellText(value);
            }
            // Shared texts were counted when their table was read.
            if (type != QLatin1String("s")) keepText(text);
            // Every cell up to this column is kept, so a far column costs as much as a full row.
            if (col >= cellsOfRow.size()) {
                // Counts the gap as well: a first cell in column D of an empty row adds 4 cells,
                // three of them empty.
                cells += col + 1 - cellsOfRow.size();
                if (cells > kSheetMaxCells) throw ESheetError(TooManyCells(path));
                while (cellsOfRow.size() <= col) cellsOfRow << QString();
            }
            cellsOfRow[col] = text;
        }
        if (x.hasError()) xmlError = x.errorString();
    });
    if (!found) throw ESheetError(NotAWorkbook(path));
    if (!xmlError.isEmpty()) throw ESheetError(NotAWorkbook(path) + QStringLiteral(" (") + xmlError + QLatin1Char(')'));
    // Padding gives every row the width of the widest: that too stays within the cell limit.
    qint64 usedRows = 0, usedWidth = 0;
    for (int r = 0; r < out.rows.size(); ++r) {
        const QStringList &cellsOfRow = out.rows.at(r);
        for (int c = cellsOfRow.size() - 1; c >= 0; --c)
            if (!cellsOfRow.at(c).isEmpty()) {
                usedWidth = qMax<qint64>(usedWidth, c + 1);
                usedRows = r + 1;
                break;
            }
    }
    if (usedRows * usedWidth > kSheetMaxCells) throw ESheetError(TooManyCells(path));
    PadRows(out.rows);
    return out;
}

}  // namespace

QString SheetNumberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e21) {
        // Below 9e15 a double holds whole numbers exactly and they fit a qint64; 5.0 gives "5".
        // Larger ones up to 1e21 are written in full, without an exponent, and the rest goes to
        // FloatToStr.
        if (std::fabs(value) < 9e15) return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'f', 0);
    }
    return FloatToStr(value);
}

QString SheetDateText(double serial) {
    // Rounded to whole seconds before the day is split off, so that the rounding carries over:
    // 0.999999 gives 86400 seconds, which is day 1 at midnight, not a time of 24:00:00.
    qint64 secs = std::llround(serial * 86400.0);
    qint64 days = secs / 86400;
    const int rest = static_cast<int>(secs % 86400);
    // The 1900 date system counts a 29 February 1900 that never was.
    const QDate base = days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QString time = QTime(0, 0).addSecs(rest).toString(QStringLiteral("HH:mm:ss"));
    // Less than a day is a time alone: 0.5 gives "12:00:00". A whole number is a date alone, and
    // 45292.25 gives "2024-01-01 06:00:00".
    if (days == 0) return time;
    const QString date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return rest ? date + QLatin1Char(' ') + time : date;
}

SheetRows ReadSheet(const QString &path, int index) {
    // Opened here first, so that a missing or locked file gets its own message with the system's
    // reason instead of "not a workbook".
    QFile f(path);
    if (!f.exists()) throw ESheetError(QStringLiteral("文件不存在：") + path);
    if (!f.open(QIODevice::ReadOnly)) throw ESheetError(QStringLiteral("无法打开文件：") + path + QStringLiteral("（") + f.errorString() + QStringLiteral("）"));
    // The content decides which reader is used, not the file name: an .xlsx renamed to .xls is
    // still read. The file is closed again because both readers open it by its path.
    const QByteArray head = f.read(8);
    f.close();
    static const char cfb[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    if (head == QByteArray(cfb, 8)) return ReadXls(path, index);
    if (head.startsWith("PK\x03\x04")) return ReadXlsx(path, index);
    throw ESheetError(NotAWorkbook(path));
}
