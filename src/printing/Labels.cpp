// Item labels: one sticker per portion of the lines whose category prints on
// the label printer, laid out on a 40 x 30 mm page and printed one job each.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "platform/printing/Printers.h"
#include "printing/PrintLayout.h"
#include "printing/Printouts.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

using printing::PrintStatus;

namespace {

// Bytes of a label column; name and note are split at 18 for the label.
constexpr int kColumnBytes = 20;
constexpr int kSplitBytes = 18;

QString Str(const TADOQuery &q, const char *field) { return q.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); }

// The first 18 bytes (17 when the 18th starts a Chinese character) and the
// rest, cut to the 20 bytes its column holds.
void SplitForLabel(const QString &text, QString *first, QString *rest) {
    // Twelve Chinese characters take 24 bytes, so nine (18 bytes) go to the first part and three
    // to the rest. The rest is cut once more: of a 50-letter ASCII text, 18 letters go first, 20
    // go to the rest and the last 12 are dropped.
    layout::ByteCut(text, kSplitBytes, first, rest);
    *rest = gbk::Cut(*rest, kColumnBytes);
}

// The number is stored as text, and ReadLabelTable sorts by it. Padding keeps text order equal to
// number order: 02 comes before 10, while a bare 2 would come after it.
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The installed families are searched on the first call and the answer is kept while the program
// runs, so a font installed later is not noticed. The candidates are tried in list order; SimSun
// and 宋体 are two names of one typeface, and which one is listed depends on the system.
QString LabelFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *f : {"SimSun", "宋体", "Noto Serif CJK SC", "Noto Sans CJK SC"}) {
            if (families.contains(QString::fromUtf8(f))) return QString::fromUtf8(f);
        }
        // When no candidate is installed the name is returned anyway, and Qt substitutes a font of
        // its own choice while drawing.
        return QStringLiteral("Noto Sans CJK SC");
    }();
    return family;
}

// Both an empty setting and the word 不打印 mean that this till prints no labels. The caller passes
// the name already trimmed.
bool NoLabelPrinter(const QString &printer) { return printer.isEmpty() || printer == QStringLiteral("不打印"); }

// A file name of the printer folder no job has used yet.
QString NextJobFile(const QString &dir, const QString &printer) {
    const QString base = printing::PrinterFileName(printer);
    // The number is found by probing the folder, not by a counter, so it goes on correctly after a
    // restart. With -0001 and -0002 present the result ends in -0003; if -0001 is deleted, that
    // number is used again.
    for (int i = 1;; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(path)) return path;
    }
}

// The page is set up before begin(), because the first page takes the layout the printer has at
// that moment. One call makes one job of a single page.
PrintStatus PaintJob(QPrinter &printer, const LabelRow &row) {
    // Full-page mode puts the origin at the corner of the paper instead of the printable area, so
    // the millimetre rectangles of LabelFields are measured from the paper's edge.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(labels::kPageWidthMm, labels::kPageHeightMm), QPageSize::Millimeter,
                                  QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) return PrintStatus::Fail(QStringLiteral("标签打印机%1无法打印").arg(printing::Named(printer.printerName())));
    // Dots per inch divided by 25.4 give dots per millimetre: a 203 dpi printer gives about 8, so
    // a 40 mm label is about 320 dots wide.
    labels::PaintLabel(painter, row, printer.resolution() / 25.4);
    // The job is closed by end(), so an error that shows up only there still counts as a label not
    // printed.
    if (!painter.end()) return PrintStatus::Fail(QStringLiteral("标签打印机%1打印失败").arg(printing::Named(printer.printerName())));
    return PrintStatus::Ok();
}

}  // namespace

namespace labels {

// Rectangles are x, y, width and height in millimetres, followed by the font size in points. The
// rows start about 5 mm apart, and the last one ends at 25.665 + 4.004 = 29.669, just inside the
// 30 mm page. The price and the bill number share a row: the price ends at 17.462 and the number
// starts at 17.727. A field named here needs a branch in FieldText, or it prints as nothing.
const QVector<LabelField> &LabelFields() {
    static const QVector<LabelField> fields{
        {"fdm", QRectF(0.529, 0, 38.894, 4.763), 12, Qt::AlignHCenter},
        {"mc1", QRectF(0.529, 5.292, 38.894, 4.880), 12, Qt::AlignLeft},
        {"sm1", QRectF(0.529, 10.319, 38.894, 4.880), 12, Qt::AlignRight},
        {"sm2", QRectF(0.529, 15.346, 38.894, 4.880), 12, Qt::AlignRight},
        {"jg", QRectF(0.529, 20.373, 16.933, 4.763), 12, Qt::AlignHCenter},
        {"dhs", QRectF(17.727, 20.373, 21.696, 4.763), 12, Qt::AlignHCenter},
        {"sj", QRectF(0.529, 25.665, 38.894, 4.004), 10, Qt::AlignHCenter},
    };
    return fields;
}

// Maps a name from LabelFields to the value of the row. An unknown name and an invalid time both
// give empty text, so the place on the label stays blank.
QString FieldText(const LabelRow &row, const QString &field) {
    if (field == QLatin1String("fdm")) return row.fdm;
    if (field == QLatin1String("mc1")) return row.mc1;
    if (field == QLatin1String("sm1")) return row.sm1;
    if (field == QLatin1String("sm2")) return row.sm2;
    if (field == QLatin1String("jg")) return row.jg;
    if (field == QLatin1String("dhs")) return row.dhs;
    if (field == QLatin1String("sj")) return row.sj.isValid() ? row.sj.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    return QString();
}

// Draws in the painter's own dots; pxPerMm is the only link to the device, so the same layout
// serves a PDF and a label printer. The outer save and restore hand the painter back with the
// caller's pen and font.
void PaintLabel(QPainter &painter, const LabelRow &row, double pxPerMm) {
    painter.save();
    painter.setPen(Qt::black);
    for (const LabelField &f : LabelFields()) {
        const QRectF r(f.rectMm.x() * pxPerMm, f.rectMm.y() * pxPerMm, f.rectMm.width() * pxPerMm,
                       f.rectMm.height() * pxPerMm);
        QFont font(LabelFamily());
        // points to millimetres: 1 pt = 25.4 / 72 mm
        font.setPixelSize(qMax(1, qRound(f.points * 25.4 / 72.0 * pxPerMm)));
        painter.setFont(font);
        painter.save();
        // Text is drawn on a single line without wrapping, so the clip cuts a long value at its
        // rectangle instead of letting it run over the price or number beside it.
        painter.setClipRect(r);
        painter.drawText(r, (f.align | Qt::AlignVCenter).toInt() | Qt::TextSingleLine, FieldText(row, QString::fromLatin1(f.field)));
        painter.restore();
    }
    painter.restore();
}

// Picks the destination in a fixed order: the printer folder if one is set, then what
// ResolvePrinter says about the name, and last an installed print queue. The three ways that print
// share PaintJob, so the label looks the same on each.
PrintStatus PrintLabel(const QString &printerName, const LabelRow &row) {
    const QString name = printerName.trimmed();
    const QString dir = printing::PrinterDir();
    QPrinter printer(QPrinter::HighResolution);
    // With a printer folder set, the label becomes a numbered PDF there and the name is not
    // resolved at all.
    if (!dir.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(NextJobFile(dir, name));
        return PaintJob(printer, row);
    }
    const printing::PrinterTarget t = printing::ResolvePrinter(name);
    if (t.kind == printing::TargetKind::Refused) return PrintStatus::Fail(t.error);
    if (t.kind == printing::TargetKind::Pdf) {
        QDir().mkpath(QFileInfo(t.path).absolutePath());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(t.path);
        return PaintJob(printer, row);
    }
    // An optional qt: prefix in any letter case is dropped before the queue is looked up, so "QT:
    // Label" finds the queue "Label".
    const QString queue = name.startsWith(QLatin1String("qt:"), Qt::CaseInsensitive) ? name.mid(3).trimmed() : name;
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    // An unknown queue is reported here, because a QPrinter given a name it cannot find would not
    // print to the printer that was asked for.
    if (info.isNull()) return PrintStatus::Fail(QStringLiteral("标签打印机%1没有安装").arg(printing::Named(queue)));
    printer.setPrinterName(info.printerName());
    return PaintJob(printer, row);
}

// Replaces this till's rows by the given run. Delete and insert belong to one transaction, so they
// take effect together at the commit, and rows of other tills are not touched. An empty run just
// clears the till's rows.
void FillLabelTable(TADOConnection *conn, const QString &till, const QVector<LabelRow> &rows) {
    DbTransaction tx(conn);
    conn->Execute(QStringLiteral("delete from TempDybq where pcname=:pcname"), {{QStringLiteral("pcname"), till}});
    // One statement for the run (at most 99 rows).
    if (!rows.isEmpty()) {
        QStringList tuples;
        QVariantMap params;
        // This order must match both the values array below and the column list of the insert
        // statement, and the loop's 11 is the length of all three.
        static const char *cols[] = {"sx", "fdm", "mc1", "mc2", "sm1", "sm2", "dh", "dhs", "jg", "sj", "pcname"};
        for (int i = 0; i < rows.size(); ++i) {
            const LabelRow &r = rows[i];
            // An invalid time is bound as an empty variant, which stores NULL instead of a made-up
            // date.
            const QVariant values[] = {r.sx, r.fdm, r.mc1, r.mc2, r.sm1, r.sm2, r.dh, r.dhs, r.jg,
                                       r.sj.isValid() ? QVariant(r.sj) : QVariant(), till};
            QStringList names;
            for (int c = 0; c < 11; ++c) {
                // The row index makes the parameter names unique within the one statement: row 0
                // binds :sx_0 and :fdm_0, row 1 binds :sx_1 and :fdm_1.
                const QString p = QStringLiteral("%1_%2").arg(QString::fromLatin1(cols[c])).arg(i);
                names << QLatin1Char(':') + p;
                params[p] = values[c];
            }
            tuples << QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        conn->Execute(QStringLiteral("insert into TempDybq (sx,fdm,mc1,mc2,sm1,sm2,dh,dhs,jg,sj,pcname) values ") +
                          tuples.join(QLatin1Char(',')),
                      params);
    }
    tx.Commit();
}

// Reads back what FillLabelTable stored for this till, in the order of the two-digit number, which
// is the order the labels come out of the printer.
QVector<LabelRow> ReadLabelTable(TADOConnection *conn, const QString &till) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select * from TempDybq where pcname=:pcname order by sx ASC"));
    q.Param(QStringLiteral("pcname"), till);
    q.Open();
    QVector<LabelRow> out;
    for (q.First(); !q.Eof(); q.Next()) {
        LabelRow r;
        r.sx = Str(q, "sx");
        r.fdm = Str(q, "fdm");
        r.mc1 = Str(q, "mc1");
        r.mc2 = Str(q, "mc2");
        r.sm1 = Str(q, "sm1");
        r.sm2 = Str(q, "sm2");
        r.dh = Str(q, "dh");
        r.dhs = Str(q, "dhs");
        r.jg = Str(q, "jg");
        r.sj = q.FieldByName(QStringLiteral("sj")).AsDateTime();
        r.pcname = Str(q, "pcname");
        out << r;
    }
    return out;
}

}  // namespace labels

// Makes the rows without printing or storing them. The argument is a bill number, or zcdy in 中餐模式
// for the till's open order. No label printer or a blank argument gives an empty list, which
// PrintLabels treats as success.
QVector<LabelRow> Tprn::BuildLabels(const QString &what) {
    const QString printer = Session().LabelPrinter.trimmed();
    const QString arg = what.trimmed();
    if (NoLabelPrinter(printer) || arg.isEmpty()) return {};
    const QString till = Session().TillName.trimmed();

    // The categories routed to the label printer; none routed labels every line.
    TADOQuery cats(dm->conn);
    cats.SetSQL(QStringLiteral("select bm from bm where trim(printer)=:printer order by bh"));
    cats.Param(QStringLiteral("printer"), printer);
    cats.Open();
    QStringList routed;
    for (cats.First(); !cats.Eof(); cats.Next()) routed << cats.FieldByName(QStringLiteral("bm")).AsString();

    TADOQuery shop(dm->conn);
    shop.SetSQL(QStringLiteral("select pdm from copyright where id=:id"));
    shop.Param(QStringLiteral("id"), QStringLiteral("1"));
    shop.Open();
    const QString fdm = gbk::Cut(shop.IsEmpty() ? QString() : Str(shop, "pdm"), kColumnBytes);

    const bool chinese = Session().ServiceMode == QStringLiteral("中餐模式");
    const bool openOrder = chinese && arg == QStringLiteral("zcdy");
    QString sql = QStringLiteral("select mc,sm,dh,sl,fs,jg2,sj,dw,ggfs from cp where ");
    // The open order has no bill number to search by, so it is found by till, date and state. In
    // 中餐模式 both forms also ask for lines not yet sent to the kitchen.
    if (openOrder) sql += QStringLiteral("qr=:qr and pcname=:pcname and rqs=:rqs and zcsc=:zcsc");
    else sql += QStringLiteral("dh=:dh and qr=:qr and pcname=:pcname and rqs=:rqs") + (chinese ? QStringLiteral(" and zcsc=:zcsc") : QString());
    if (!routed.isEmpty()) sql += QStringLiteral(" and bm in (:bm)");
    sql += QStringLiteral(" order by sx ASC");
    TADOQuery lines(dm->conn);
    lines.SetSQL(sql);
    // The parameters below follow the same conditions as the SQL text above; a placeholder added
    // to one side needs its binding on the other.
    if (!openOrder) lines.Param(QStringLiteral("dh"), arg);
    lines.Param(QStringLiteral("qr"), openOrder ? QStringLiteral("未落单") : QStringLiteral("已落单"));
    lines.Param(QStringLiteral("pcname"), till);
    lines.Param(QStringLiteral("rqs"), Session().BusinessDate);
    if (chinese) lines.Param(QStringLiteral("zcsc"), QStringLiteral("未送厨"));
    if (!routed.isEmpty()) lines.Param(QStringLiteral("bm"), routed);
    lines.Open();

    QVector<LabelRow> out;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        LabelRow base;
        base.fdm = fdm;
        // Goods sold by weight carry the quantity and unit in the name, so 苹果 with 1.25 and kg
        // becomes "苹果 1.25kg" before the split.
        QString name = Str(lines, "mc");
        if (Str(lines, "ggfs") == QStringLiteral("称重"))
            name += QLatin1Char(' ') + FloatToStr(lines.FieldByName(QStringLiteral("sl")).AsFloat()) + Str(lines, "dw");
        SplitForLabel(name, &base.mc1, &base.mc2);
        SplitForLabel(Str(lines, "sm"), &base.sm1, &base.sm2);
        base.dh = Str(lines, "dh");
        base.dhs = QStringLiteral("单号:") + base.dh.right(4);
        base.jg = QStringLiteral("￥") + FloatToStr(lines.FieldByName(QStringLiteral("jg2")).AsFloat());
        base.sj = lines.FieldByName(QStringLiteral("sj")).AsDateTime();
        base.pcname = till;
        // One label is made per portion, and a line with zero portions gets none.
        const int portions = lines.FieldByName(QStringLiteral("fs")).AsInteger();
        for (int i = 0; i < portions; ++i) {
            LabelRow r = base;
            // Numbers restart with every run. With runs of 99 the 99th label finds 98 rows before
            // it and gets 99; the 100th finds 99, whose remainder is 0, and gets 01 again.
            r.sx = TwoDigits(out.size() % labels::kRunSize + 1);
            out << r;
        }
    }
    return out;
}

PrintStatus Tprn::PrintLabels(const QString &what) {
    const QVector<LabelRow> all = BuildLabels(what);
    if (all.isEmpty()) return PrintStatus::Ok();
    const QString printer = Session().LabelPrinter.trimmed();
    const QString till = Session().TillName.trimmed();
    PrintStatus status;
    for (int from = 0; from < all.size(); from += labels::kRunSize) {
        // Each run overwrites the one before it in the table, so a run has to be printed before
        // the next is filled in.
        labels::FillLabelTable(dm->conn, till, all.mid(from, labels::kRunSize));
        for (const LabelRow &row : labels::ReadLabelTable(dm->conn, till)) {
            status.Merge(labels::PrintLabel(printer, row));
            if (!status) return status;  // a printer that fails once fails every label
        }
    }
    return status;
}
