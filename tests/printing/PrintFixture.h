#pragma once
// A till with a receipt printer "前台", every printer a file of a temporary
// folder, a program folder of its own for set.ini, and the shop header.
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include "printing/Printouts.h"
#include "support/TestDb.h"

class PrintTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A settled bill; `extra` overrides the yy columns.
    void Bill(const QString &dh, const QVariantMap &extra = {});
    // An order line: settled on bill `dh`, or open on this till when `dh` is empty.
    void Item(const QString &dh, const QString &sx, const QString &mc, double sl, double jg, const QVariantMap &extra = {});
    // A cooking note of line `sx` (of bill `dh`, or of the open order).
    void Note(const QString &dh, const QString &sx, const QString &zfsx, const QString &zf, double zfsl, double zfje);
    void Option(const QString &column, const QString &value);
    void SetIni(const QString &section, const QString &key, const QString &value);

    // Bytes a printer received (its file), empty when it got nothing.
    QByteArray Printed(const QString &printer) const;
    bool PrinterUsed(const QString &printer) const;
    QString PrinterPath(const QString &printer) const { return printers.filePath(printer); }
public:
    // "[size b] text" per line, as PrintDoc::Dump writes them.
    static QStringList Dump(const printing::PrintDoc &doc);

protected:

    QTemporaryDir printers;
    QTemporaryDir program;

private:
    QByteArray m_oldPrinterDir, m_oldProgramDir;
};

// Expected lines: "[10] text", "[22 b] text".
QString Ln(int size, const QString &text, bool bold = false);
QString Sp(int n);
QString Sep();  // the 27 '-' separator at size 10
