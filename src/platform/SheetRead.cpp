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
QString NoSheet(int index) { return QStringLiteral("EXCEL文件中没有第%1个工作表。").arg(index + 1); }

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

SheetRows ReadXls(const QString &path, int index) {
    const void *h = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        throw ESheetError(NotAWorkbook(path));
    }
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
                row << QString();
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT: row << QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: row << SheetNumberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: row << QString::fromUtf8(v.value.text_value); break;
            default: row << QString(); break;
            }
        }
        out.rows << row;
    }
    PadRows(out.rows);
    return out;
}

// ---------------------------------------------------------------- .xlsx

class Zip {
public:
    explicit Zip(const QString &path) { m_z = unzOpen64(QFile::encodeName(path).constData()); }
    ~Zip() {
        if (m_z) unzClose(m_z);
    }
    bool Ok() const { return m_z != nullptr; }
    // The entry's bytes; false when it is absent or unreadable.
    bool Read(const QString &name, QByteArray *data) {
        if (unzLocateFile(m_z, name.toUtf8().constData(), 2) != UNZ_OK) return false;  // 2: case-insensitive
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(m_z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        if (unzOpenCurrentFile(m_z) != UNZ_OK) return false;
        data->resize(static_cast<qsizetype>(info.uncompressed_size));
        qsizetype got = 0;
        while (got < data->size()) {
            const int n = unzReadCurrentFile(m_z, data->data() + got, static_cast<unsigned>(qMin<qsizetype>(data->size() - got, 1 << 30)));
            if (n <= 0) break;
            got += n;
        }
        const bool ok = unzCloseCurrentFile(m_z) == UNZ_OK && got == data->size();
        return ok;
    }

private:
    unzFile m_z = nullptr;
};

QString Attr(const QXmlStreamReader &x, const char *name) { return x.attributes().value(QLatin1String(name)).toString(); }

// "r:id" whatever the prefix is called.
QString RelId(const QXmlStreamReader &x) {
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == QLatin1String("id") && !a.prefix().isEmpty()) return a.value().toString();
    return QString();
}

bool IsDateFormatCode(QString code) {
    static const QRegularExpression strip(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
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
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

int ColumnOf(const QString &ref) {
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter()) break;
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return col - 1;
}

int RowOf(const QString &ref) {
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) ++i;
    return ref.mid(i).toInt() - 1;
}

// A number cell's stored text: a plain digit run comes back as written.
QString NumberCellText(const QString &v) {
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

SheetRows ReadXlsx(const QString &path, int index) {
    Zip zip(path);
    if (!zip.Ok()) throw ESheetError(NotAWorkbook(path));
    QByteArray workbook, rels;
    if (!zip.Read(QStringLiteral("xl/workbook.xml"), &workbook) || !zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels))
        throw ESheetError(NotAWorkbook(path));

    SheetRows out;
    QStringList relIds;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                out.sheetNames << Attr(x, "name");
                relIds << RelId(x);
            }
        }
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
    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;

    QVector<QString> shared;
    QByteArray data;
    if (zip.Read(QStringLiteral("xl/sharedStrings.xml"), &data)) {
        QXmlStreamReader x(data);
        QString cur;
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
                    cur += x.readElementText();
                }
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("si")) {
                    shared << cur;
                    inSi = false;
                } else if (x.name() == QLatin1String("rPh")) {
                    --phonetic;
                }
            }
        }
    }

    // Styles: which cell formats show dates.
    QVector<bool> dateStyle;
    if (zip.Read(QStringLiteral("xl/styles.xml"), &data)) {
        QHash<int, bool> customDate;
        QXmlStreamReader x(data);
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt"))
                    customDate.insert(Attr(x, "numFmtId").toInt(), IsDateFormatCode(Attr(x, "formatCode")));
                else if (x.name() == QLatin1String("cellXfs"))
                    inXfs = true;
                else if (inXfs && x.name() == QLatin1String("xf")) {
                    const int id = Attr(x, "numFmtId").toInt();
                    dateStyle << (customDate.contains(id) ? customDate.value(id) : IsBuiltInDate(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            }
        }
    }

    if (!zip.Read(target, &data)) throw ESheetError(NotAWorkbook(path));
    QXmlStreamReader x(data);
    int nextRow = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("row")) {
            const QString r = Attr(x, "r");
            const int row = r.isEmpty() ? nextRow : r.toInt() - 1;
            while (out.rows.size() <= row) out.rows << QStringList();
            nextRow = row + 1;
            continue;
        }
        if (x.name() != QLatin1String("c")) continue;
        const QString ref = Attr(x, "r");
        const QString type = Attr(x, "t");
        const int style = Attr(x, "s").toInt();
        int row = ref.isEmpty() ? nextRow - 1 : RowOf(ref);
        if (row < 0) row = 0;
        while (out.rows.size() <= row) out.rows << QStringList();
        QStringList &cells = out.rows[row];
        const int col = ref.isEmpty() ? cells.size() : ColumnOf(ref);
        QString value, inlineText;
        bool haveValue = false;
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
            text = ok && dateStyle.value(style) ? SheetDateText(d) : NumberCellText(value);
        }
        while (cells.size() <= col) cells << QString();
        cells[col] = text;
    }
    if (x.hasError()) throw ESheetError(NotAWorkbook(path) + QStringLiteral(" (") + x.errorString() + QLatin1Char(')'));
    PadRows(out.rows);
    return out;
}

}  // namespace

QString SheetNumberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e21) {
        if (std::fabs(value) < 9e15) return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'f', 0);
    }
    return FloatToStr(value);
}

QString SheetDateText(double serial) {
    qint64 secs = std::llround(serial * 86400.0);
    qint64 days = secs / 86400;
    const int rest = static_cast<int>(secs % 86400);
    // The 1900 date system counts a 29 February 1900 that never was.
    const QDate base = days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QString time = QTime(0, 0).addSecs(rest).toString(QStringLiteral("HH:mm:ss"));
    if (days == 0) return time;
    const QString date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return rest ? date + QLatin1Char(' ') + time : date;
}

SheetRows ReadSheet(const QString &path, int index) {
    QFile f(path);
    if (!f.exists()) throw ESheetError(QStringLiteral("文件不存在：") + path);
    if (!f.open(QIODevice::ReadOnly)) throw ESheetError(QStringLiteral("无法打开文件：") + path + QStringLiteral("（") + f.errorString() + QStringLiteral("）"));
    const QByteArray head = f.read(8);
    f.close();
    static const char cfb[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    if (head == QByteArray(cfb, 8)) return ReadXls(path, index);
    if (head.startsWith("PK\x03\x04")) return ReadXlsx(path, index);
    throw ESheetError(NotAWorkbook(path));
}
