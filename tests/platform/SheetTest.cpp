// Grid export writers and the spreadsheet reader: round trips through every
// format, the workbook fixtures, and failures that must leave no file behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "platform/SheetRead.h"
#include "platform/SheetWrite.h"
#include "shared/Gbk.h"
#include "support/XlsxWriter.h"

namespace {

// Three columns: awkward text, numbers, text or empty.
QVariant Cell(int r, int c) {
    // The cell depends on r and c alone, so a test can recompute what any row should hold after a
    // round trip. Row 0 starts with a text holding quotes, a comma, a tab and a line feed, row 1
    // has the fraction 1.25, row 2 the whole number 2. The third column gives nothing on every
    // fourth row and otherwise a text such as "007", whose zeros are lost if a writer or reader
    // takes it for a number.
    switch (c) {
    case 0:
        return r % 3 == 0 ? QStringLiteral("品名\"%1\", 带,逗号\t制表\n第二行").arg(r) : QStringLiteral("可乐%1").arg(r);
    case 1: return r % 2 ? QVariant(r + 0.25) : QVariant(qint64(r));
    default: return r % 4 == 0 ? QVariant() : QVariant(QStringLiteral("00%1").arg(r % 1000));
    }
}

// The text a cell should come back as. Column 1 goes through SheetNumberText, so whole and
// fractional numbers are compared in the form used for numbers; an empty QVariant turns into an
// empty string.
QString Expected(int r, int c) {
    const QVariant v = Cell(r, c);
    if (c == 1) return SheetNumberText(v.toDouble());
    return v.toString();
}

ExportSource Source(int rows) {
    ExportSource s;
    s.captions = {QStringLiteral("名称"), QStringLiteral("金额"), QStringLiteral("编码")};
    s.rows = rows;
    // The source holds a function and no cells, so the 70000 rows of the larger tests are computed
    // as they are asked for.
    s.value = Cell;
    return s;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
    // open the test goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// RFC 4180 records.
QVector<QStringList> ParseCsv(const QString &text) {
    // A record is stored only when its CRLF is met, so text after the last CRLF is dropped and a
    // file whose final record lacks one comes out a record short. A line feed on its own is
    // ordinary field text.
    QVector<QStringList> out;
    QStringList row;
    QString field;
    // `quoted` is true between the quotes; `wasQuoted` stays true until the field ends, so that
    // after an empty quoted field another quote counts as text and does not open the field again.
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one: "a""b" gives a"b. The extra ++i
                // steps over the second, which would otherwise close the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (ch == QLatin1Char(',')) {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            out << row;
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            field += ch;
        }
    }
    return out;
}

QString Unescape(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to come last. Done first, "&amp;lt;" would turn into "&lt;" and then into
    // "<", although the cell's text was "&lt;".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

}  // namespace

TEST(GridExportFiles, RoundTripsInEveryFormat) {
    QTemporaryDir dir;
    const int rows = 70000;
    const ExportSource src = Source(rows);

    // .xls across two sheets, read back through the reader.
    const QString xls = dir.filePath(QStringLiteral("a.xls"));
    WriteExport(xls, ExportFormat::Xls, src);
    // Each sheet repeats the captions in its first row, which leaves one row fewer for data.
    const int perSheet = kXlsRowsPerSheet - 1;
    // r counts source rows across both sheets and is not reset, so the second sheet is compared
    // with the rows that follow the first sheet's last one. The check after the loop shows that
    // none was lost or repeated at the break.
    int r = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const SheetRows got = ReadSheet(xls, sheet);
        EXPECT_EQ(got.sheetNames, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        ASSERT_EQ(got.rows.size(), 1 + qMin(perSheet, rows - sheet * perSheet));
        EXPECT_EQ(got.rows[0], src.captions);
        for (int i = 1; i < got.rows.size(); ++i, ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(got.rows[i][c], Expected(r, c)) << "row " << r << " col " << c;
    }
    EXPECT_EQ(r, rows);

    // .csv and .txt in GBK.
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    WriteExport(csv, ExportFormat::Csv, src);
    const QVector<QStringList> records = ParseCsv(gbk::Decode(ReadAll(csv)));
    // One record more than the data rows, for the captions. Since line feeds inside cells do not
    // end a record, a cell written without its quotes would upset this count or the comparisons
    // below.
    ASSERT_EQ(records.size(), rows + 1);
    EXPECT_EQ(records[0], src.captions);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(records[i + 1][c], Expected(i, c)) << "csv row " << i;

    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    WriteExport(txt, ExportFormat::Txt, src);
    QStringList lines = gbk::Decode(ReadAll(txt)).split(QStringLiteral("\r\n"));
    // Captions, the data rows, and the empty piece that split leaves after the final CRLF.
    ASSERT_EQ(lines.size(), rows + 2);
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[0], src.captions.join(QLatin1Char('\t')));
    for (int i = 0; i < rows; ++i) {
        QStringList want;
        for (int c = 0; c < 3; ++c) {
            QString e = Expected(i, c);
            // The text format has no quoting, so a tab or line feed within a cell would break the
            // columns or lines. The writer is expected to put a space in place of each; quotes and
            // commas stay as they are.
            e.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            want << e;
        }
        ASSERT_EQ(lines[i + 1], want.join(QLatin1Char('\t'))) << "txt row " << i;
    }

    // .htm in UTF-8.
    const QString htm = dir.filePath(QStringLiteral("a.htm"));
    WriteExport(htm, ExportFormat::Htm, src);
    const QString html = QString::fromUtf8(ReadAll(htm));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    // Cells may contain line feeds, which a dot does not match by default; without the option
    // those rows would not be found.
    static const QRegularExpression tr(QStringLiteral("<tr>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression td(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"), QRegularExpression::DotMatchesEverythingOption);
    // Starts at -1 so that the caption row takes that number and the data rows count from 0. The
    // loop's step also runs after `continue`, so 70001 rows found leave it at 70000.
    int row = -1;
    for (auto it = tr.globalMatch(html); it.hasNext(); ++row) {
        const QString body = it.next().captured(1);
        QStringList cells;
        for (auto jt = td.globalMatch(body); jt.hasNext();) cells << Unescape(jt.next().captured(1));
        if (row < 0) {
            EXPECT_EQ(cells, src.captions);
            continue;
        }
        ASSERT_EQ(cells, (QStringList{Expected(row, 0), Expected(row, 1), Expected(row, 2)})) << "htm row " << row;
    }
    EXPECT_EQ(row, rows);

    // .rtf: a table, Chinese as \u escapes.
    const QString rtfPath = dir.filePath(QStringLiteral("a.rtf"));
    WriteExport(rtfPath, ExportFormat::Rtf, Source(3));
    const QByteArray rtf = ReadAll(rtfPath);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\trowd"));
    // "\trowd", which opens a row, does not contain "\row", so only the row ends are counted: one
    // for the captions and three for the data.
    EXPECT_EQ(rtf.count("\\row"), 4 + 0) << "caption row and three rows";
    // 名 is U+540D, 21517 in decimal. The question mark is what a reader without Unicode support
    // shows instead.
    EXPECT_TRUE(rtf.contains("\\u21517?"));  // 名
    // Row 0 contains quotes, and they must be written without a backslash before them.
    EXPECT_TRUE(rtf.contains("\\\"") == false);
    EXPECT_TRUE(rtf.endsWith("}\r\n"));
}

TEST(GridExportFiles, ExtensionRule) {
    const struct {
        const char *chosen;
        ExportFormat format;
        const char *path;
    } cases[] = {
        {"report", ExportFormat::Xls, "report.xls"}, {"a.XLS", ExportFormat::Xls, "a.XLS"},
        {"a.txt", ExportFormat::Csv, "a.txt.csv"},   {"b", ExportFormat::Txt, "b.txt"},
        {"b.TXT", ExportFormat::Txt, "b.TXT"},       {"c.htm", ExportFormat::Htm, "c.htm"},
        {"d.doc", ExportFormat::Rtf, "d.doc.rtf"},
    };
    // The extension is compared without regard to case and the chosen spelling is kept, so "a.XLS"
    // stays. An extension of another format is not replaced but followed by the right one: "a.txt"
    // saved as CSV becomes "a.txt.csv".
    for (const auto &c : cases)
        EXPECT_EQ(ExportFileName(QString::fromUtf8(c.chosen), c.format), QString::fromUtf8(c.path)) << c.chosen;
}

TEST(GridExportFiles, FailuresLeaveNoNewFileAndTheOldOneIntact) {
    QTemporaryDir dir;
    // A folder that cannot be written: here, a "folder" that is a file.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(WriteExport(dir.filePath(QStringLiteral("plain/a.xls")), ExportFormat::Xls, Source(10)), EExportError);

    // A write that fails midway (the file size limit stands in for a full disk).
    const QString old = dir.filePath(QStringLiteral("old.csv"));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\r\n");
    f.close();
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which the writer can report.
    auto *prev = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards. 200 KB is far less than 70000 rows take in these formats, so the
    // failure comes after part of the data is written.
    small.rlim_cur = 200 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xls, ExportFormat::Htm}) {
        try {
            WriteExport(old, format, Source(70000));
            ADD_FAILURE() << "no error for format " << int(format);
        } catch (const EExportError &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // The same failure for a path where no file exists yet; the listing at the end shows that
        // nothing was left under that name.
        EXPECT_THROW(WriteExport(dir.filePath(QStringLiteral("new.txt")), ExportFormat::Txt, Source(70000)), EExportError);
    }
    // Limit and signal handling belong to the whole process, so both are put back before anything
    // else runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, prev);
    EXPECT_EQ(ReadAll(old), QByteArray("old contents\r\n"));
    // The exact list also catches a partly written file left in the folder under some other
    // visible name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("old.csv"), QStringLiteral("plain")}));
}

TEST(SheetReader, XlsxCellsSheetsAndRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("members.xlsx"));
    using C = XlsxCell;
    // The rows differ in length and one has no cells, to show that the reader keeps a blank row in
    // its place and pads rows to the width of the widest, here five. The long number in the last
    // row is given its digits as text too, because a double cannot hold all nineteen of them.
    const XlsxRows first = {
        {C::T(QStringLiteral("卡号")), C::T(QStringLiteral("编码")), C::T(QStringLiteral("余额")), C::T(QStringLiteral("开卡日期")),
         C::T(QStringLiteral("备注"))},
        {C::T(QStringLiteral("622588012345678901")), C::T(QStringLiteral("00123")), C::N(2.5), C::D(46003), C::I(QStringLiteral("内联<文字>"))},
        {},
        {C::N(6901234567892.0), C::N(100), C::N(0.1 + 0.2), C::D(46003.5), C::N(12.5)},
        {C::N(1234567890123456789.0, QStringLiteral("1234567890123456789")), {}, C::N(-3), C::D(0.25), C::N(1e-7)},
    };
    const XlsxRows third = {{C::T(QStringLiteral("x"))}};
    WriteXlsx(path, {{QStringLiteral("会员"), first}, {QStringLiteral("Sheet2"), {}}, {QStringLiteral("A"), third}});
    const SheetRows got = ReadSheet(path, 0);
    EXPECT_EQ(got.sheetNames, (QStringList{QStringLiteral("会员"), QStringLiteral("Sheet2"), QStringLiteral("A")}));
    ASSERT_EQ(got.rows.size(), 5);
    // Digits stored as text keep their leading zeros, and the day number 46003 is shown as a date
    // without a time.
    EXPECT_EQ(got.rows[1], (QStringList{QStringLiteral("622588012345678901"), QStringLiteral("00123"), QStringLiteral("2.5"),
                                        QStringLiteral("2025-12-12"), QStringLiteral("内联<文字>")}));
    EXPECT_EQ(got.rows[2], (QStringList{QString(), QString(), QString(), QString(), QString()}));
    // 0.1 + 0.2 is slightly more than 0.3 as a double, and that tail must not show. The half in
    // 46003.5 is half a day, hence 12:00:00.
    EXPECT_EQ(got.rows[3], (QStringList{QStringLiteral("6901234567892"), QStringLiteral("100"), QStringLiteral("0.3"),
                                        QStringLiteral("2025-12-12 12:00:00"), QStringLiteral("12.5")}));
    // The nineteen digits come back as they were written; passed through a double they would end
    // in 768. A date cell of 0.25 has no whole day, so only its time is given, a quarter of 24
    // hours.
    EXPECT_EQ(got.rows[4], (QStringList{QStringLiteral("1234567890123456789"), QString(), QStringLiteral("-3"),
                                        QStringLiteral("06:00:00"), QStringLiteral("1E-07")}));
    EXPECT_EQ(ReadSheet(path, 2).rows, (QVector<QStringList>{{QStringLiteral("x")}}));
    // A sheet without cells is valid and gives no rows, while an index past the last sheet is an
    // error.
    EXPECT_TRUE(ReadSheet(path, 1).rows.isEmpty());
    EXPECT_THROW(ReadSheet(path, 3), ESheetError);
}

TEST(SheetReader, XlsWrittenByTheExport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.xls"));
    ExportSource s;
    s.captions = {QStringLiteral("卡号"), QStringLiteral("编码"), QStringLiteral("余额")};
    const QVector<QVariantList> rows = {
        {QStringLiteral("622588012345678901"), QStringLiteral("00123"), 2.5},
        {QVariant(), QVariant(), QVariant()},
        {6901234567892.0, qint64(100), -0.5},
    };
    s.rows = rows.size();
    // Captures `rows` by reference, so the table must outlive the WriteExport call that asks for
    // the cells.
    s.value = [&rows](int r, int c) { return rows[r][c]; };
    WriteExport(path, ExportFormat::Xls, s);
    const SheetRows got = ReadSheet(path, 0);
    ASSERT_EQ(got.rows.size(), 4);
    EXPECT_EQ(got.rows[1], (QStringList{QStringLiteral("622588012345678901"), QStringLiteral("00123"), QStringLiteral("2.5")}));
    // A row whose cells are all empty still comes back as a row of three empty texts, so the rows
    // after it keep their numbers.
    EXPECT_EQ(got.rows[2], (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(got.rows[3], (QStringList{QStringLiteral("6901234567892"), QStringLiteral("100"), QStringLiteral("-0.5")}));
    EXPECT_THROW(ReadSheet(path, 1), ESheetError);
}

TEST(SheetReader, WhatIsNotAWorkbook) {
    QTemporaryDir dir;
    // Returns the full path, so the array below both creates the files and lists them. The QFile
    // closes as the lambda ends, which puts the data on disk before ReadSheet opens it.
    auto write = [&dir](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    // The extension alone must not make a file a workbook: one is plain text, two carry the
    // opening signature of a zip or of an OLE compound file with nothing usable behind it, one is
    // empty and one does not exist. Each must end in an ESheetError that names the path.
    const QString cases[] = {
        write(QStringLiteral("text.xls"), "卡号,姓名\r\n1,张三\r\n"),
        write(QStringLiteral("cut.xlsx"), QByteArray("PK\x03\x04", 4) + QByteArray(300, 'x')),
        write(QStringLiteral("cut.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0')),
        write(QStringLiteral("empty.xls"), QByteArray()),
        dir.filePath(QStringLiteral("missing.xls")),
    };
    for (const QString &p : cases) {
        try {
            ReadSheet(p, 0);
            ADD_FAILURE() << "read " << p.toStdString();
        } catch (const ESheetError &e) {
            EXPECT_TRUE(e.Message().contains(p)) << e.Message().toStdString();
        }
    }
}

namespace {

// Peak resident memory of this test process, in MB (each case runs in its own process).
long PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall again, so
    // once one workbook has driven it up, later checks in the same test see that figure too.
    return u.ru_maxrss / 1024;
}

// Chunks of worksheet XML: `rows` calls of `row(i)` between the sheet's head and tail.
std::function<QByteArray()> SheetXml(qint64 rows, std::function<QByteArray(qint64)> row) {
    // Shared, because a std::function may be copied and the copies must go on from the same place.
    // -1 means the head is due, 0 to rows - 1 is the next row, `rows` means the tail is due, and
    // anything above means the end. With one row the calls give the head, the row, the tail, then
    // empty arrays.
    auto state = std::make_shared<qint64>(-1);
    return [state, rows, row]() -> QByteArray {
        qint64 &i = *state;
        if (i == -1) {
            ++i;
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                   "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        }
        if (i > rows) return QByteArray();
        QByteArray chunk;
        while (i < rows && chunk.size() < (1 << 20)) chunk += row(i++);
        if (i >= rows && chunk.isEmpty()) {
            ++i;
            return "</sheetData></worksheet>";
        }
        return chunk;
    };
}

}  // namespace

TEST(GridExportFiles, TextsThatLookLikeFormulasStayTextAndFilesAreTheOwnersOnly) {
    QTemporaryDir dir;
    // Texts beginning with a sign that a spreadsheet may take for a formula, among them a tab
    // before "=", and two that must stay unmarked: "-5.00", a plain negative number, and a text
    // with its "=" further in.
    const QStringList texts = {QStringLiteral("=HYPERLINK(\"http://x.example/\",\"可乐\")"), QStringLiteral("+A1"),
                               QStringLiteral("-2+3+cmd|' /C calc'!A0"), QStringLiteral("@SUM(A1:A9)"),
                               QStringLiteral("\t=1+1"), QStringLiteral("-5.00"), QStringLiteral("可乐=2元")};
    ExportSource src;
    src.captions = {QStringLiteral("=名称"), QStringLiteral("金额")};
    src.rows = texts.size();
    src.value = [&texts](int r, int c) { return c == 0 ? QVariant(texts[r]) : QVariant(-2.5); };
    // What the CSV and text exports should hold for a text: "+A1" becomes "'+A1", while "-5.00" is
    // left alone although it begins with a minus.
    auto shown = [](const QString &t) {
        return t.startsWith(QLatin1Char('=')) || t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('@')) ||
                       t.startsWith(QLatin1Char('\t')) || (t.startsWith(QLatin1Char('-')) && t != QLatin1String("-5.00"))
                   ? QLatin1Char('\'') + t
                   : t;
    };
    // An older export, readable by everyone, is replaced by one for the owner only.
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    {
        QFile old(csv);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Csv, ExportFormat::Htm, ExportFormat::Rtf}) {
        const QString path = dir.filePath(QStringLiteral("a.") + ExportExtension(f));
        WriteExport(path, f, src);
        // Qt reports the owner's rights and the current user's rights as separate flags, and both
        // are set because the test owns the file. The comparison is exact, so any right for the
        // group or others fails it, also for the CSV that replaced a file readable by all.
        EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser)
            << path.toStdString();
    }
    // .xls: text records, read back exactly as written.
    const SheetRows xls = ReadSheet(dir.filePath(QStringLiteral("a.xls")));
    ASSERT_EQ(xls.rows.size(), texts.size() + 1);
    // No apostrophe here: a text record in .xls is not evaluated, so the marker would only alter
    // the data. The same caption has one in the CSV below.
    EXPECT_EQ(xls.rows[0][0], QStringLiteral("=名称"));
    for (int r = 0; r < texts.size(); ++r) EXPECT_EQ(xls.rows[r + 1][0], texts[r]);
    // .csv and .txt: every formula-like text behind an apostrophe; numbers as they are.
    const QVector<QStringList> records = ParseCsv(gbk::Decode(ReadAll(csv)));
    ASSERT_EQ(records.size(), texts.size() + 1);
    EXPECT_EQ(records[0][0], QStringLiteral("'=名称"));
    for (int r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(records[r + 1][0], shown(texts[r]));
        // A value that is a number in the source gets no apostrophe, even though its text begins
        // with a minus.
        EXPECT_EQ(records[r + 1][1], QStringLiteral("-2.5"));
    }
    const QStringList lines = gbk::Decode(ReadAll(dir.filePath(QStringLiteral("a.txt")))).split(QStringLiteral("\r\n"));
    // The apostrophe goes in front before tabs become spaces, so "\t=1+1" is expected as an
    // apostrophe, a space and "=1+1". The QString made around shown() is a copy, since replace
    // changes the string it is called on.
    for (int r = 0; r < texts.size(); ++r)
        EXPECT_TRUE(lines[r + 1].startsWith(QString(shown(texts[r])).replace(QLatin1Char('\t'), QLatin1Char(' '))))
            << lines[r + 1].toStdString();
    const QString html = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("a.htm"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>'=HYPERLINK(")));
    // Looks through the whole page, so no cell written as a plain <td> may begin with a bare "=".
    EXPECT_FALSE(html.contains(QStringLiteral("<td>=")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>-5.00</td>")));
    const QByteArray rtf = ReadAll(dir.filePath(QStringLiteral("a.rtf")));
    EXPECT_TRUE(rtf.contains("\\pard\\intbl '=HYPERLINK("));
    EXPECT_TRUE(rtf.contains("\\pard\\intbl '@SUM"));
}

TEST(SheetReader, CraftedWorkbooksGiveAMessageWithinBoundedMemory) {
    QTemporaryDir dir;
    // Each case aims at one limit, and `message` tells which one must have stopped it. The first
    // ones have cell positions that cannot be read, and the message quotes the offending part; the
    // later ones are well placed but too large. "endless blank" is only 3 MB of spaces, far below
    // the limit on unpacked size, and is refused for its amount of text.
    const struct {
        const char *name;
        qint64 rows;
        std::function<QByteArray(qint64)> row;
        const char *message;  // a part of the message
    } cases[] = {
        {"no column letter", 1, [](qint64) { return QByteArray("<row r=\"1\"><c r=\"12\"><v>1</v></c></row>"); }, "无效的单元格位置“12”"},
        {"row zero", 1, [](qint64) { return QByteArray("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>"); }, "无效的单元格位置“A0”"},
        {"four letters", 1, [](qint64) { return QByteArray("<row r=\"1\"><c r=\"ABCD1\"><v>1</v></c></row>"); }, "无效的单元格位置"},
        {"negative row", 1, [](qint64) { return QByteArray("<row r=\"-5\"><c><v>1</v></c></row>"); }, "无效的单元格位置“-5”"},
        {"last cell of a sheet", 1, [](qint64) { return QByteArray("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"); },
         "超过100000行"},
        // A kilobyte that once asked for billions of cells: one far cell, padded out over every row.
        {"far corner", 2,
         [](qint64 i) {
             // ZZ is column 702 and row 99999 is still within the row limit, so two cells would
             // pad out to about 70 million. The next case gets there by width: XFD is column
             // 16384, times 300 rows makes about 4.9 million.
             return i == 0 ? QByteArray("<row r=\"1\"><c r=\"ZZ1\"><v>1</v></c></row>")
                           : QByteArray("<row r=\"99999\"><c r=\"A99999\"><v>1</v></c></row>");
         },
         "单元格过多"},
        {"far columns on many rows", 300,
         [](qint64 i) { return QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(i + 1).toUtf8(); },
         "单元格过多"},
        {"a million rows", 1000000,
         [](qint64 i) { return QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(i + 1).toUtf8(); },
         "超过100000行"},
        // A zip bomb: 300 MB of one cell written over and over packs into well under a megabyte.
        {"zip bomb", 300 * 64,
         [](qint64) {
             // The block is 22 bytes times 745, or 16390, and 19200 of them come to some 300 MB.
             // Whole cells keep the XML well formed, so it is the size that stops the reading and
             // not a syntax error.
             static const QByteArray block = QByteArray("<c r=\"A1\"><v>1</v></c>").repeated(745);  // whole cells, 16 KB
             return block;
         },
         "解压后超过256MB"},
        {"endless blank", 3 * 64, [](qint64) { return QByteArray(16384, ' '); }, "文字过多"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".xlsx"));
        WriteXlsxSheetXml(path, SheetXml(c.rows, c.row));
        try {
            ReadSheet(path, 0);
            ADD_FAILURE() << "read";
        } catch (const ESheetError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(path));
        }
        // Checked after each workbook, so the trace names the first one that went over. The figure
        // covers the whole process, including the making of the file.
        EXPECT_LT(PeakMb(), 512);
    }
    // Within the limits a sheet still reads: 100000 rows, the last at its far column.
    const QString full = dir.filePath(QStringLiteral("full.xlsx"));
    // Exactly the permitted number of rows must pass, so the row limit is inclusive. T is the 20th
    // column, which makes 2 million cells once the gap between A and T is padded, and that has to
    // stay under the cell limit.
    WriteXlsxSheetXml(full, SheetXml(kSheetMaxRows, [](qint64 i) {
                          return QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"T%1\" t=\"inlineStr\"><is><t>品%1</t></is></c></row>")
                              .arg(i + 1)
                              .toUtf8();
                      }));
    const SheetRows rows = ReadSheet(full, 0);
    ASSERT_EQ(rows.rows.size(), kSheetMaxRows);
    // A and T are the only cells in the row; the 18 between them are filled in as blanks.
    EXPECT_EQ(rows.rows.last().size(), 20);
    EXPECT_EQ(rows.rows.last().last(), QStringLiteral("品100000"));
    EXPECT_LT(PeakMb(), 512);
}
