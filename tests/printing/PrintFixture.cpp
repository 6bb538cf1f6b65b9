/*
 * Gives printing tests a till of their own: the test database, session settings with known values,
 * and two temporary folders that stand in for the printers and the program folder. The environment
 * variables that point to these folders are set in SetUp and put back in TearDown. Tests add
 * bills, lines and notes as rows with full defaults, then either build a document and compare its
 * Dump with Ln lines, or print and read the bytes back from the printer's file.
 */
#include "printing/PrintFixture.h"
#include "data/TillSession.h"

#include <QFile>

#include "till/OrderingScreen.h"
#include "shared/IniFile.h"

// Both texts go into one arg() call, which fills them in a single pass, so a percent sign with a
// digit inside `text` stays as it is.
QString Ln(int size, const QString &text, bool bold) {
    return QStringLiteral("[%1%2] %3").arg(size).arg(bold ? QStringLiteral(" b") : QString(), text);
}
QString Sp(int n) { return QString(n, QLatin1Char(' ')); }
QString Sep() { return Ln(10, QString(27, QLatin1Char('-'))); }

// The base class comes first because the statements below need its database. Session fields are
// set again for each test, so that values left by an earlier one cannot change a printout.
void PrintTest::SetUp() {
    DbTest::SetUp();
    // The old values have to be read before the two qputenv calls replace them.
    m_oldPrinterDir = qgetenv("QUILLA_PRINTER_DIR");
    m_oldProgramDir = qgetenv("QUILLA_PROGRAM_DIR");
    qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
    qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    prn.get();
    prn->CutterMode = QStringLiteral("不带切刀");
    Session().ReceiptPrinter = QStringLiteral("前台");
    Session().ReceiptPort = QStringLiteral("USB");
    Session().LabelPrinter.clear();
    Session().CurrentTable.clear();
    Session().OrderFlow.clear();
    Session().MemberCardNo.clear();
    Exec(QStringLiteral("update copyright set pdm='江南小馆',pdz='解放路1号',pdh='88886666' where id='1'"));
}

// The environment belongs to the whole process and would carry over to later tests. qgetenv gives
// an empty value for a variable that was not set, so empty means removing it again.
void PrintTest::TearDown() {
    if (m_oldPrinterDir.isEmpty()) qunsetenv("QUILLA_PRINTER_DIR");
    else qputenv("QUILLA_PRINTER_DIR", m_oldPrinterDir);
    if (m_oldProgramDir.isEmpty()) qunsetenv("QUILLA_PROGRAM_DIR");
    else qputenv("QUILLA_PROGRAM_DIR", m_oldProgramDir);
    DbTest::TearDown();
}

void PrintTest::Bill(const QString &dh, const QVariantMap &extra) {
    QVariantMap c{{"dh", dh}, {"rqs", QStringLiteral("20261212")}, {"jzsj", QStringLiteral("2026-12-12 12:30:00")},
                  {"pcname", QStringLiteral("POS1")}, {"zfs1", QStringLiteral("现金")}, {"zfm1", 0}, {"zfs2", QString()},
                  {"zfm2", 0}, {"zsl", 0}, {"ssje", 0}, {"sdje", 0}, {"zsje", 0}, {"zke", 0},
                  {"xsfs", QStringLiteral("堂食")}, {"wmdz", QString()}, {"wmdh", QString()}, {"wmlxr", QString()},
                  {"hyk", QString()}, {"th", QString()}, {"scbh", QStringLiteral("001")}, {"yxmjje", 0}};
    // Merged after the defaults, so a key in `extra` replaces a default or adds a further column.
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    Insert(QStringLiteral("yy"), c);
}

// The unit prices are jg / sl, so sl must not be 0: two portions at 10 give 5. fs is the whole
// part of sl, 1 for a weight of 1.5. Open lines get an id starting with "open" and the state 未落单.
void PrintTest::Item(const QString &dh, const QString &sx, const QString &mc, double sl, double jg, const QVariantMap &extra) {
    const bool open = dh.isEmpty();
    QVariantMap c{{"id", (open ? QStringLiteral("open") : dh) + sx}, {"dh", dh}, {"sx", sx}, {"bh", QStringLiteral("100001")},
                  {"mc", mc}, {"mcr", mc}, {"dw", QStringLiteral("份")}, {"bm", QStringLiteral("热菜")}, {"sl", sl},
                  {"fs", int(sl)}, {"dj", jg / sl}, {"dj3", jg / sl}, {"jg", jg}, {"jg2", jg}, {"js", 0}, {"dbjs", 0},
                  {"zk", QString()}, {"zke", 0}, {"zkcz", QStringLiteral("零售价")}, {"xsfs", QStringLiteral("堂食")},
                  {"sm", QString()}, {"taocan", QString()}, {"zcsc", QStringLiteral("未送厨")},
                  {"qr", open ? QStringLiteral("未落单") : QStringLiteral("已落单")}, {"pcname", QStringLiteral("POS1")},
                  {"rqs", QStringLiteral("20261212")}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    Insert(QStringLiteral("cp"), c);
}

// The note belongs to its line through dh and sx. zfsl loses any fraction, and zfje is stored as
// the unit price zfdj as well.
void PrintTest::Note(const QString &dh, const QString &sx, const QString &zfsx, const QString &zf, double zfsl, double zfje) {
    const bool open = dh.isEmpty();
    QVariantMap c{{"dh", dh}, {"sx", sx}, {"zfsx", zfsx}, {"zf", zf}, {"zfsl", int(zfsl)}, {"zfje", zfje}, {"zfdj", zfje},
                  {"qr", open ? QStringLiteral("未落单") : QStringLiteral("已落单")}, {"pcname", QStringLiteral("POS1")},
                  {"rqs", QStringLiteral("20261212")}};
    Insert(QStringLiteral("cpzfsm"), c);
}

void PrintTest::Option(const QString &column, const QString &value) {
    // A column name cannot be a bound value, so it is put into the statement text; the value
    // itself is bound.
    Exec(QStringLiteral("update setall set %1=:v where id='1'").arg(column), {{"v", value}});
}

void PrintTest::SetIni(const QString &section, const QString &key, const QString &value) {
    // Writes to the folder that QUILLA_PROGRAM_DIR names. A setting already read into memory stays
    // until it is read again, as with ReadCutterMode.
    TIniFile(program.filePath(QStringLiteral("set.ini"))).WriteString(section, key, value);
}

// A missing file and an empty one give the same result; PrinterUsed tells them apart.
QByteArray PrintTest::Printed(const QString &printer) const {
    QFile f(printers.filePath(printer));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool PrintTest::PrinterUsed(const QString &printer) const { return QFile::exists(printers.filePath(printer)); }

// The dump ends with a line break, which split turns into one empty entry at the end. Just that
// one is removed, so blank lines in the document remain.
QStringList PrintTest::Dump(const printing::PrintDoc &doc) {
    QStringList l = doc.Dump().split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}
