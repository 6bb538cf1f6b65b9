/*
 * Exports a table of captions and rows as an Excel 97-2003 workbook, tab-separated text, CSV, HTML
 * or RTF. WriteExport opens a save file, wraps it in Out and picks a writer, which pulls its cells
 * one at a time from the source's value(r, c). The four text writers turn cells into strings
 * through CellText and send them out row by row. The workbook is built whole in memory instead:
 * WorkbookStream makes the BIFF8 records and CompoundFile puts the file container around them.
 * Failures to open, write or commit surface as EExportError, and the target is replaced only by
 * the final commit.
 */
#include "platform/SheetWrite.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace {

QString PlainText(const QVariant &v);

// Decides by the stored type, not by the look of the text, so a string "123" counts as text. A
// null value of a numeric type is no number either and ends up as an empty cell.
bool IsNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort: return !v.isNull();
    default: return false;
    }
}

// A text that a spreadsheet would take for a formula ("=HYPERLINK(...)",
// "+A1", "-2+3", "@SUM(...)", or one behind a tab or return) gets a leading
// apostrophe, so that it is shown as the text it is. A plain signed number
// ("-5.00") is no formula and stays as it is.
QString AsText(const QString &s) {
    if (s.isEmpty()) return s;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]\\d+(\\.\\d+)?$"));
    // The pattern wants digits on both sides of the point: "-5.00" passes unchanged, while "-.5"
    // goes on to the switch and gets the apostrophe.
    if (plainNumber.match(s).hasMatch()) return s;
    switch (s.at(0).unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return QLatin1Char('\'') + s;
    default: return s;
    }
}

// A cell's text as the text formats write it: numbers as numbers, every
// other text kept from being read as a formula.
QString CellText(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QString();
    // Numbers bypass AsText, so a negative one never depends on the plain-number pattern.
    if (!IsNumber(v)) return AsText(PlainText(v));
    return PlainText(v);
}

// The unguarded text of a value. The workbook writer calls it directly because its text records
// need no apostrophe; the text formats come through CellText. Null and invalid values give an
// empty string.
QString PlainText(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return FloatToStr(v.toDouble());
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as "no time of day" and only the date is written.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd")) : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// Buffered writes into the save file; the first failure is kept.
class Out {
public:
    explicit Out(QSaveFile &f) : m_f(f) {}
    void Put(const QByteArray &b) {
        m_buf += b;
        if (m_buf.size() >= (1 << 20)) Flush();
    }
    void Flush() {
        if (m_buf.isEmpty()) return;
        // A short write counts as a failure too, not just an error return.
        if (m_f.write(m_buf) != m_buf.size()) throw EExportError(m_f.errorString());
        m_buf.clear();
    }

private:
    QSaveFile &m_f;
    QByteArray m_buf;
};

// ---------------------------------------------------------------- text formats

void WriteTxt(Out &out, const ExportSource &src) {
    // Tabs and line breaks separate columns and rows here and the format has no quoting, so inside
    // a cell each becomes a space. It must run after AsText, which needs to see a leading tab:
    // "\tA" becomes "'\tA" and then "' A".
    auto clean = [](QString s) {
        for (QChar &c : s)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
        return s;
    };
    QStringList line;
    for (const QString &c : src.captions) line << clean(AsText(c));
    out.Put(gbk::Encode(line.join(QLatin1Char('\t')) + QStringLiteral("\r\n")));
    for (int r = 0; r < src.rows; ++r) {
        line.clear();
        for (int c = 0; c < src.captions.size(); ++c) line << clean(CellText(src.value(r, c)));
        out.Put(gbk::Encode(line.join(QLatin1Char('\t')) + QStringLiteral("\r\n")));
    }
}

void WriteCsv(Out &out, const ExportSource &src) {
    // Quotes a field only when it holds a comma, a quote or a line break, and doubles inner
    // quotes: a"b becomes "a""b". AsText runs first, so its apostrophe lands inside the quotes.
    auto field = [](const QString &s) {
        if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\r')) &&
            !s.contains(QLatin1Char('\n')))
            return s;
        QString q = s;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    };
    QStringList line;
    for (const QString &c : src.captions) line << field(AsText(c));
    out.Put(gbk::Encode(line.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
    for (int r = 0; r < src.rows; ++r) {
        line.clear();
        for (int c = 0; c < src.captions.size(); ++c) line << field(CellText(src.value(r, c)));
        out.Put(gbk::Encode(line.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
    }
}

// The page declares UTF-8, so the text is encoded with toUtf8 here and not with gbk::Encode as in
// the two plain text formats. The two must change together.
void WriteHtm(Out &out, const ExportSource &src) {
    out.Put(QByteArrayLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                              "</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr>"));
    for (const QString &c : src.captions) out.Put("<th>" + AsText(c).toHtmlEscaped().toUtf8() + "</th>");
    out.Put("</tr>\r\n");
    for (int r = 0; r < src.rows; ++r) {
        QByteArray line = "<tr>";
        for (int c = 0; c < src.captions.size(); ++c) {
            // Fetched once, so that the alignment and the text are judged from the same value.
            const QVariant v = src.value(r, c);
            line += IsNumber(v) ? "<td align=\"right\">" : "<td>";
            line += CellText(v).toHtmlEscaped().toUtf8();
            line += "</td>";
        }
        out.Put(line + "</tr>\r\n");
    }
    out.Put("</table>\r\n</body>\r\n</html>\r\n");
}

// Gives pure ASCII output. Backslash and braces are RTF syntax and get a backslash; a return is
// dropped, so that "\r\n" yields one \line and not two.
QByteArray RtfText(const QString &s) {
    QByteArray b;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            b += '\\';
            b += char(u);
        } else if (u == '\n') {
            b += "\\line ";
        } else if (u == '\r') {
        } else if (u == '\t') {
            b += "\\tab ";
        } else if (u < 0x80) {
            b += char(u);
        } else {
            b += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
        }
    }
    return b;
}

void WriteRtf(Out &out, const ExportSource &src) {
    out.Put("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\\f0\\fs20\r\n");
    // RTF has no table-wide column definition, so this prefix is repeated before every row. Each
    // \cellx is the right edge of a column measured from the left margin in twips, not a width:
    // 1800, 3600, 5400 and so on.
    QByteArray rowHead = "\\trowd\\trgaph108";
    for (int c = 0; c < src.captions.size(); ++c)
        rowHead += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + QByteArray::number((c + 1) * 1800);
    rowHead += "\r\n";
    QByteArray line = rowHead;
    for (const QString &c : src.captions) line += "\\pard\\intbl\\b " + RtfText(AsText(c)) + "\\b0\\cell ";
    out.Put(line + "\\row\r\n");
    for (int r = 0; r < src.rows; ++r) {
        line = rowHead;
        for (int c = 0; c < src.captions.size(); ++c) {
            const QVariant v = src.value(r, c);
            line += IsNumber(v) ? "\\pard\\intbl\\qr " : "\\pard\\intbl ";
            line += RtfText(CellText(v)) + "\\cell ";
        }
        out.Put(line + "\\row\r\n");
    }
    out.Put("\\pard\r\n}\r\n");
}

// ---------------------------------------------------------------- BIFF8 workbook

void Put16(QByteArray &b, quint16 v) {
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}
void Put32(QByteArray &b, quint32 v) {
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}
// Writes the 4-byte header (type, then payload length) and the payload. The length field has 16
// bits and nothing is split here, so the caller keeps data within kMaxRecord.
void PutRecord(QByteArray &out, quint16 type, const QByteArray &data) {
    Put16(out, type);
    Put16(out, static_cast<quint16>(data.size()));
    out += data;
}
QByteArray Utf16(const QString &s) {
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s) Put16(b, c.unicode());
    return b;
}

// The largest payload BIFF8 allows in one record, not counting the 4 header bytes.
constexpr int kMaxRecord = 8224;
constexpr quint16 kCellXf = 15;

QByteArray Bof(quint16 kind) {
    QByteArray d;
    Put16(d, 0x0600);
    Put16(d, kind);
    Put16(d, 0x0DBB);
    Put16(d, 0x07CC);
    Put32(d, 0);
    Put32(d, 0x06);
    return d;
}

// The shared string table with its CONTINUE records and the EXTSST index.
void PutSst(QByteArray &out, const QVector<QString> &strings, quint32 total) {
    const int n = strings.size();
    // Strings per index entry. Growing it with n keeps the index at no more than 128 entries, well
    // inside one record: 1000 strings give 8 per entry and 125 entries.
    const int dsst = qMax(8, (n + 127) / 128);
    QByteArray ext;
    Put16(ext, static_cast<quint16>(dsst));
    QByteArray rec;
    Put32(rec, total);
    Put32(rec, static_cast<quint32>(n));
    quint16 type = 0x00FC;
    auto flush = [&] {
        PutRecord(out, type, rec);
        rec.clear();
        type = 0x003C;  // CONTINUE
    };
    for (int i = 0; i < n; ++i) {
        const QString &s = strings[i];
        // A string's 3-byte header may not be split, and at least one 2-byte character must follow
        // it in the same record. With 8219 bytes used, 8219 + 5 = 8224 still fits; with 8220 a new
        // record starts.
        if (rec.size() + 3 + (s.isEmpty() ? 0 : 2) > kMaxRecord) flush();
        if (i % dsst == 0) {
            // The pending record is not in `out` yet, hence the 4 for its header. This has to come
            // after the possible flush above, or the entry would point into the wrong record.
            Put32(ext, static_cast<quint32>(out.size() + 4 + rec.size()));
            Put16(ext, static_cast<quint16>(4 + rec.size()));
            Put16(ext, 0);
        }
        Put16(rec, static_cast<quint16>(s.size()));
        rec += char(0x01);  // uncompressed UTF-16
        int done = 0;
        while (done < s.size()) {
            // Whole characters only; an odd byte at the end stays unused. A 5000-character string
            // opening the table finds 8 + 3 bytes taken, so 4106 characters fit and the other 894
            // follow in a CONTINUE record.
            const int room = (kMaxRecord - rec.size()) / 2;
            if (room <= 0) {
                flush();
                rec += char(0x01);  // the characters go on: their option byte again
                continue;
            }
            const int take = qMin(room, static_cast<int>(s.size()) - done);
            rec += Utf16(s.mid(done, take));
            done += take;
        }
    }
    flush();
    PutRecord(out, 0x00FF, ext);
}

// Sheets are built first, into separate buffers, because their cells fill the shared string table
// that must stand before them in the stream. The global records come next, and the sheet offsets
// are patched in once all sizes are known.
QByteArray WorkbookStream(const ExportSource &src) {
    const int cols = src.captions.size();
    const int perSheet = kXlsRowsPerSheet - 1;  // data rows under the captions
    // Rounds up, so one row beyond a full sheet opens another. The minimum of 1 keeps a sheet with
    // the captions when there are no rows.
    const int sheetCount = qMax(1, (src.rows + perSheet - 1) / perSheet);
    QHash<QString, quint32> index;
    QVector<QString> strings;
    quint32 total = 0;
    // Returns the index of a string in the shared table, adding it at first sight. Indexes follow
    // the order of `strings`, so that vector must not be reordered afterwards.
    auto sst = [&](const QString &s) {
        ++total;
        auto it = index.constFind(s);
        if (it != index.constEnd()) return it.value();
        const quint32 i = strings.size();
        index.insert(s, i);
        strings.push_back(s);
        return i;
    };
    QVector<QByteArray> sheets;
    for (int k = 0; k < sheetCount; ++k) {
        const int first = k * perSheet;
        const int last = qMin(src.rows, first + perSheet);
        QByteArray sh;
        PutRecord(sh, 0x0809, Bof(0x0010));
        QByteArray dim;
        Put32(dim, 0);
        // One past the last used row, with the caption row counted: 10 data rows fill rows 0 to 10
        // and give 11.
        Put32(dim, static_cast<quint32>(last - first + 1));
        Put16(dim, 0);
        Put16(dim, static_cast<quint16>(cols));
        Put16(dim, 0);
        PutRecord(sh, 0x0200, dim);
        QByteArray cell;
        auto label = [&](int row, int col, const QString &text) {
            // An empty cell gets no record at all.
            if (text.isEmpty()) return;
            cell.clear();
            Put16(cell, static_cast<quint16>(row));
            Put16(cell, static_cast<quint16>(col));
            Put16(cell, kCellXf);
            // 32767 characters is Excel's limit for a cell; the cut also keeps the length within
            // the 16-bit field that PutSst writes.
            Put32(cell, sst(text.left(32767)));
            PutRecord(sh, 0x00FD, cell);
        };
        for (int c = 0; c < cols; ++c) label(0, c, src.captions[c]);
        for (int r = first; r < last; ++r) {
            // Row numbers start again on each sheet, with row 0 taken by the captions.
            const int row = r - first + 1;
            for (int c = 0; c < cols; ++c) {
                const QVariant v = src.value(r, c);
                if (IsNumber(v)) {
                    cell.clear();
                    Put16(cell, static_cast<quint16>(row));
                    Put16(cell, static_cast<quint16>(c));
                    Put16(cell, kCellXf);
                    const double d = v.toDouble();
                    quint64 bits;
                    std::memcpy(&bits, &d, 8);
                    // The IEEE double goes out low half first, which together with Put32 gives its
                    // 8 bytes in little-endian order.
                    Put32(cell, static_cast<quint32>(bits));
                    Put32(cell, static_cast<quint32>(bits >> 32));
                    PutRecord(sh, 0x0203, cell);
                } else {
                    label(row, c, PlainText(v));  // a text record: never a formula
                }
            }
        }
        QByteArray win;
        Put16(win, k == 0 ? 0x06B6 : 0x02B6);  // gridlines, headers, zeros; the first sheet selected
        Put16(win, 0);
        Put16(win, 0);
        Put16(win, 0x40);
        Put16(win, 0);
        Put16(win, 0);
        Put16(win, 0);
        Put32(win, 0);
        PutRecord(sh, 0x023E, win);
        PutRecord(sh, 0x000A, {});
        sheets.push_back(std::move(sh));
    }

    QByteArray g;
    PutRecord(g, 0x0809, Bof(0x0005));
    QByteArray d;
    Put16(d, 1200);
    PutRecord(g, 0x0042, d);  // CODEPAGE: UTF-16
    d.clear();
    Put16(d, 0);
    Put16(d, 0);
    Put16(d, 0x4000);
    Put16(d, 0x2000);
    Put16(d, 0x0038);
    Put16(d, 0);
    Put16(d, 0);
    Put16(d, 1);
    Put16(d, 0x0258);
    PutRecord(g, 0x003D, d);  // WINDOW1
    for (int i = 0; i < 5; ++i) {
        d.clear();
        Put16(d, 200);
        Put16(d, 0);
        Put16(d, 0x7FFF);
        Put16(d, 400);
        Put16(d, 0);
        d += char(0);
        d += char(0);
        d += char(0x86);  // GB2312 character set
        d += char(0);
        const QString face = QStringLiteral("SimSun");
        d += char(face.size());
        d += char(0x01);
        d += Utf16(face);
        PutRecord(g, 0x0031, d);  // FONT
    }
    static const unsigned char styleXf[20] = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0xF4, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
    static const unsigned char cellXf[20] = {0, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
    // These take format indexes 0 to 14, so the cell format written next gets index 15, which is
    // kCellXf. Adding or removing one here means changing that constant.
    for (int i = 0; i < 15; ++i) PutRecord(g, 0x00E0, QByteArray(reinterpret_cast<const char *>(styleXf), 20));
    PutRecord(g, 0x00E0, QByteArray(reinterpret_cast<const char *>(cellXf), 20));
    d.clear();
    Put16(d, 0x8000);
    d += char(0);
    d += char(0xFF);
    PutRecord(g, 0x0293, d);  // STYLE "Normal"
    QVector<int> sheetPos;
    for (int k = 0; k < sheetCount; ++k) {
        // Skips the 4-byte record header to reach the first field, the sheet's offset, written as
        // 0 for now.
        sheetPos << g.size() + 4;  // patched below
        d.clear();
        Put32(d, 0);
        d += char(0);
        d += char(0);
        const QString name = QStringLiteral("Sheet%1").arg(k + 1);
        d += char(name.size());
        d += char(0x01);
        d += Utf16(name);
        PutRecord(g, 0x0085, d);  // BOUNDSHEET
    }
    PutSst(g, strings, total);
    PutRecord(g, 0x000A, {});
    // The first sheet starts right after the global records. If those take 3000 bytes and the
    // first sheet 5000, the offsets are 3000 and 8000. The sheets must be appended in this same
    // order.
    quint32 pos = g.size();
    for (int k = 0; k < sheetCount; ++k) {
        qToLittleEndian(pos, g.data() + sheetPos[k]);
        pos += sheets[k].size();
    }
    for (const QByteArray &sh : sheets) g += sh;
    return g;
}

// The compound file around the workbook stream: 512-byte sectors, the
// stream in regular sectors (padded to 4096 bytes so no mini stream is
// needed), FAT sectors beyond the header's 109 listed in DIFAT sectors.
QByteArray CompoundFile(QByteArray stream) {
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    if (stream.size() % 512) stream.append(QByteArray(512 - stream.size() % 512, '\0'));
    const quint32 n = stream.size() / 512;
    quint32 fat = 1, difat = 0;
    // The FAT must also list its own sectors and the DIFAT's, so the counts are repeated until
    // they settle. 127 stream sectors plus directory plus one FAT sector make 129, over the 128
    // entries of one FAT sector; the next round confirms 2.
    for (;;) {
        const quint32 total = n + 1 + fat + difat;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    const quint32 dirSector = n, fatStart = n + 1, difatStart = n + 1 + fat;
    const quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;

    QByteArray out;
    out.reserve(512 + stream.size() + 512 * (1 + fat + difat));
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.append(reinterpret_cast<const char *>(sig), 8);
    out.append(QByteArray(16, '\0'));
    Put16(out, 0x003E);
    Put16(out, 0x0003);
    Put16(out, 0xFFFE);
    Put16(out, 9);
    Put16(out, 6);
    out.append(QByteArray(6, '\0'));
    Put32(out, 0);  // directory sectors (version 3: 0)
    Put32(out, fat);
    Put32(out, dirSector);
    Put32(out, 0);
    Put32(out, 4096);
    Put32(out, kEnd);  // no mini FAT
    Put32(out, 0);
    Put32(out, difat ? difatStart : kEnd);
    Put32(out, difat);
    // The 76 bytes written so far and these 109 entries fill the header to exactly 512 bytes.
    for (quint32 i = 0; i < 109; ++i) Put32(out, i < fat ? fatStart + i : kFree);

    out += stream;

    QByteArray dir;
    // Appends one 128-byte directory entry. The name field has 64 bytes including the final zero,
    // so a name may have at most 31 characters.
    auto entry = [&dir](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        if (!name.isEmpty()) {
            const QByteArray u = Utf16(name);
            std::memcpy(e.data(), u.constData(), u.size());
            // The length is in bytes and counts the final zero: "Workbook" gives 8 * 2 + 2 = 18.
            qToLittleEndian(static_cast<quint16>(u.size() + 2), e.data() + 64);
        }
        e[66] = char(type);
        e[67] = char(1);  // black
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 68);
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 72);
        qToLittleEndian(child, e.data() + 76);
        qToLittleEndian(start, e.data() + 116);
        qToLittleEndian(size, e.data() + 120);
        dir += e;
    };
    // Child 1 is the index of the "Workbook" entry, so the order of these calls matters. The start
    // value marks an absent mini stream.
    entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, stream.size());
    // Two unused entries bring the directory to 4 * 128 = 512 bytes, one full sector.
    entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    out += dir;

    QByteArray fatBytes;
    fatBytes.reserve(fat * 512);
    // Each sector's entry names the next one of the stream, and the last holds the end mark: 8
    // sectors give 1, 2, 3, 4, 5, 6, 7, end.
    for (quint32 i = 0; i < n; ++i) Put32(fatBytes, i + 1 < n ? i + 1 : kEnd);
    Put32(fatBytes, kEnd);  // directory
    for (quint32 i = 0; i < fat; ++i) Put32(fatBytes, kFatSect);
    for (quint32 i = 0; i < difat; ++i) Put32(fatBytes, kDifSect);
    while (fatBytes.size() < static_cast<qsizetype>(fat) * 512) Put32(fatBytes, kFree);
    out += fatBytes;

    for (quint32 k = 0; k < difat; ++k) {
        QByteArray s;
        for (quint32 i = 0; i < 127; ++i) {
            // The header already lists FAT sectors 0 to 108, so the first DIFAT sector covers 109
            // to 235 and the second starts at 236.
            const quint32 f = 109 + k * 127 + i;
            Put32(s, f < fat ? fatStart + f : kFree);
        }
        // The 128th slot links to the next DIFAT sector instead of naming a FAT sector.
        Put32(s, k + 1 < difat ? difatStart + k + 1 : kEnd);
        out += s;
    }
    return out;
}

}  // namespace

// Pairs of description and pattern, separated by '|'. A new format needs a pair here, an extension
// in ExportExtension and a case in WriteExport.
QString ExportFilterText() {
    return QStringLiteral(
        "Excel 文档 (*.xls)|*.XLS|Text files (*.txt)|*.TXT|Comma separated values (*.csv)|*.CSV|HTML file (*.htm)|*.HTM|"
        "Word 文档 (*.rtf)|*.RTF");
}

QString ExportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xls: return QStringLiteral("xls");
    case ExportFormat::Txt: return QStringLiteral("txt");
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Htm: return QStringLiteral("htm");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    }
    return QString();
}

// Compares the last three characters without regard to case: "sales.XLS" stays as it is, while
// "sales.txt" exported as a workbook becomes "sales.txt.xls".
QString ExportFileName(const QString &chosen, ExportFormat format) {
    const QString ext = ExportExtension(format);
    if (chosen.right(3).compare(ext, Qt::CaseInsensitive) == 0) return chosen;
    return chosen + QLatin1Char('.') + ext;
}

void WriteExport(const QString &path, ExportFormat format, const ExportSource &source) {
    // Writes go to a temporary file beside the target. If anything throws before commit, the
    // destructor discards it and an older export stays intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw EExportError(file.errorString());
    // Exports hold sales and members: for the owner only, also over an older file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw EExportError(file.errorString());
    }
    Out out(file);
    switch (format) {
    case ExportFormat::Xls: out.Put(CompoundFile(WorkbookStream(source))); break;
    case ExportFormat::Txt: WriteTxt(out, source); break;
    case ExportFormat::Csv: WriteCsv(out, source); break;
    case ExportFormat::Htm: WriteHtm(out, source); break;
    case ExportFormat::Rtf: WriteRtf(out, source); break;
    }
    // Must come before commit, since the last rows, or a whole small export, are still in the
    // buffer.
    out.Flush();
    if (!file.commit()) throw EExportError(file.errorString());
}
