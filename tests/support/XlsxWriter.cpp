/*
 * Builds .xlsx packages for tests by writing hand-made XML parts into a zip through minizip. One
 * writer turns rows of cells into sheets; its loop also gathers the shared strings, content types
 * and relationships, so the parts holding those go into the zip after the sheets. The other
 * streams one sheet's XML from a callback straight into its entry, so the whole sheet need not be
 * held in memory. A zip has one entry open at a time, so each part is finished before the next
 * begins. Zip calls that fail end in a std::runtime_error.
 */
#include "support/XlsxWriter.h"

#include <QHash>
#include <minizip/zip.h>
#include <stdexcept>
#include <zlib.h>

namespace {

// Replaces <, >, & and the double quote, which is enough for element text and for attributes in
// double quotes, the two places it is used.
QString Esc(const QString &s) { return s.toHtmlEscaped(); }

// Turns a column index from 0 into its letters. There is no digit for zero in this base 26 (A is
// 1, Z is 26), hence the c - 1 in both steps. Index 27 becomes 28: the remainder 1 gives B, then
// 27 / 26 leaves 1, which gives A in front, so "AB". Index 25 gives "Z" and 26 gives "AA".
QString ColName(int c) {
    QString s;
    ++c;
    while (c > 0) {
        const int r = (c - 1) % 26;
        s.prepend(QChar('A' + r));
        c = (c - 1) / 26;
    }
    return s;
}

// Writes one whole part as UTF-8, matching the encoding its XML declares. Open, write and close
// run in that order, and the first that fails skips the rest and throws.
void Add(zipFile z, const QString &name, const QString &text) {
    const QByteArray data = text.toUtf8();
    zip_fileinfo zi = {};
    if (zipOpenNewFileInZip64(z, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
        zipWriteInFileInZip(z, data.constData(), static_cast<unsigned>(data.size())) != ZIP_OK || zipCloseFileInZip(z) != ZIP_OK)
        throw std::runtime_error("cannot write zip entry");
}

}  // namespace

void WriteXlsx(const QString &path, const QVector<QPair<QString, XlsxRows>> &sheets) {
    zipFile z = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("cannot create zip");
    QStringList shared;
    // Finds a text's place in `shared` without searching the list; both must grow together, since
    // cells refer to a string by that place.
    QHash<QString, int> sharedIndex;
    QString types = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    QString book = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    QString rels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // Relationship ids deliberately not in sheet order: the reader must follow them.
    for (int k = 0; k < sheets.size(); ++k) {
        // File numbers run backwards: of three sheets the first is sheet3.xml with rId13 and the
        // last sheet1.xml with rId11. Ids from rId11 up also keep clear of rId1 and rId2, which
        // the styles and shared strings take below.
        const int file = sheets.size() - k;
        const QString rid = QStringLiteral("rId%1").arg(10 + file);
        book += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"%3\"/>").arg(Esc(sheets[k].first)).arg(k + 1).arg(rid);
        rels += QStringLiteral("<Relationship Id=\"%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                               "worksheet\" Target=\"worksheets/sheet%2.xml\"/>")
                    .arg(rid)
                    .arg(file);
        types += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                     .arg(file);
        QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        const XlsxRows &rows = sheets[k].second;
        for (int r = 0; r < rows.size(); ++r) {
            bool any = false;
            for (const XlsxCell &c : rows[r]) any = any || c.kind != XlsxCell::Empty;
            // A row with no cells, or only Empty ones, gets no element. The others keep their own
            // number, so rows 0 and 2 filled with row 1 empty come out as r="1" and r="3".
            if (!any) continue;
            xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
            for (int c = 0; c < rows[r].size(); ++c) {
                const XlsxCell &cell = rows[r][c];
                // Empty cells write nothing, so the reference alone tells a cell's column: text,
                // empty, number in the first row give A1 and C1.
                const QString ref = ColName(c) + QString::number(r + 1);
                switch (cell.kind) {
                case XlsxCell::Empty: break;
                case XlsxCell::Text: {
                    // 0 is a real index, so -1 stands for a text not seen yet. The texts "a", "b",
                    // "a" are stored as 0, 1, 0, the repeat adding nothing to the list.
                    int i = sharedIndex.value(cell.text, -1);
                    if (i < 0) {
                        i = shared.size();
                        shared << cell.text;
                        sharedIndex.insert(cell.text, i);
                    }
                    xml += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(i);
                    break;
                }
                case XlsxCell::Inline:
                    xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, Esc(cell.text));
                    break;
                case XlsxCell::Number:
                    // Stored text goes in as it stands, so a test can choose the exact spelling of
                    // a number. Otherwise 17 significant digits let the double be read back
                    // exactly; 0.1 becomes 0.10000000000000001.
                    xml += QStringLiteral("<c r=\"%1\"><v>%2</v></c>")
                               .arg(ref, cell.text.isEmpty() ? QString::number(cell.number, 'g', 17) : cell.text);
                    break;
                case XlsxCell::Date:
                    // A date is a plain number to the file; only s="1", the second entry of
                    // cellXfs in the styles below, marks it as one.
                    xml += QStringLiteral("<c r=\"%1\" s=\"1\"><v>%2</v></c>").arg(ref, QString::number(cell.number, 'g', 17));
                    break;
                }
            }
            xml += QStringLiteral("</row>");
        }
        xml += QStringLiteral("</sheetData></worksheet>");
        Add(z, QStringLiteral("xl/worksheets/sheet%1.xml").arg(file), xml);
    }
    book += QStringLiteral("</sheets></workbook>");
    rels += QStringLiteral(
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>");
    types += QStringLiteral("</Types>");
    // Made after the sheet loop, when the list of strings is complete.
    QString sst = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" uniqueCount=\"%1\">")
                      .arg(shared.size());
    // Without xml:space="preserve" a reader may drop blanks at the ends of a text. The strings
    // keep list order because the cells' indexes count along it.
    for (const QString &s : shared) sst += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(Esc(s));
    sst += QStringLiteral("</sst>");
    const QString styles = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00&quot;元&quot;\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
        "</styleSheet>");
    Add(z, QStringLiteral("[Content_Types].xml"), types);
    // A reader starts here: this part leads to the workbook, whose own relationships lead to the
    // sheets, styles and strings.
    Add(z, QStringLiteral("_rels/.rels"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                       "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    Add(z, QStringLiteral("xl/workbook.xml"), book);
    // Targets in this part are relative to xl/, so "worksheets/sheet1.xml" means the entry
    // xl/worksheets/sheet1.xml.
    Add(z, QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    Add(z, QStringLiteral("xl/sharedStrings.xml"), sst);
    Add(z, QStringLiteral("xl/styles.xml"), styles);
    // Closing writes the zip's central directory, which readers need to find the entries.
    if (zipClose(z, nullptr) != ZIP_OK) throw std::runtime_error("cannot close zip");
}

// The workbook and its relationships go in first, because the sheet's entry then stays open while
// `next` is asked for chunks. The XML is passed on unchecked and unescaped.
void WriteXlsxSheetXml(const QString &path, const std::function<QByteArray()> &next) {
    zipFile z = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("cannot create zip");
    Add(z, QStringLiteral("xl/workbook.xml"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                       "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
    Add(z, QStringLiteral("xl/_rels/workbook.xml.rels"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                       "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"));
    zip_fileinfo zi = {};
    // The last argument, 1, asks for zip64 sizes, which an entry of 4 GB or more needs and which
    // must be chosen before its length is known. Fast compression suits the amount of data.
    if (zipOpenNewFileInZip64(z, "xl/worksheets/sheet1.xml", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 1) !=
        ZIP_OK)
        throw std::runtime_error("cannot write zip entry");
    // An empty chunk is the end mark, so `next` must not give one midway. If the first is empty,
    // the sheet's entry is left with no content.
    for (QByteArray chunk = next(); !chunk.isEmpty(); chunk = next())
        if (zipWriteInFileInZip(z, chunk.constData(), static_cast<unsigned>(chunk.size())) != ZIP_OK)
            throw std::runtime_error("cannot write zip entry");
    if (zipCloseFileInZip(z) != ZIP_OK || zipClose(z, nullptr) != ZIP_OK) throw std::runtime_error("cannot close zip");
}
