/*
 * Sets up a till for tests: its folders and online switch through environment variables, its
 * printer settings in set.ini, and the checkout state in the shared Session().
 */
#include "support/Cashier.h"

#include "data/TillSession.h"
#include "shared/IniFile.h"

#include <QDir>

void TillFolders(const QString &programDir, const QString &printerDir) {
    qputenv("QUILLA_PROGRAM_DIR", programDir.toUtf8());
    qputenv("QUILLA_PRINTER_DIR", printerDir.toUtf8());
    qputenv("QUILLA_ONLINE", "0");
    TIniFile ini(QDir(programDir).filePath(QStringLiteral("set.ini")));
    ini.WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
}

// Fields of the shared session that are not set here keep whatever an earlier test left in them.
void CashierAtCheckout() {
    Session().UserNo = QStringLiteral("0000");
    Session().ReceiptPrinter = QStringLiteral("POS58");
    Session().ReceiptPort = QStringLiteral("USB");
    Session().ReceiptCopies = 1;
    Session().CurrentTable.clear();
    Session().MemberCardNo.clear();
    Session().OrderFlow.clear();
    Session().SyncMode = 0;
}
