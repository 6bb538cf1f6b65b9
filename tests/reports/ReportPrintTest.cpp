// The report printout on the receipt printer: copies, the wait between them,
// and the paper cut through the printer or the parallel port.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "till/OrderingScreen.h"
#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "platform/printing/Printers.h"
#include "reports/ReportPrint.h"
#include "reports/ReportHolder.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"

namespace {

// A temporary folder takes the place of the printers: what goes to a printer or the parallel port
// lands there in a file of that name, which File() reads back. The tests print the Preview held by
// yybbzx, with the cutter setting from yybbzx and the port from the shared Session().
class ReportPrint : public ::testing::Test {
protected:
    // The old printer and port are saved before the printer is overwritten, because Session()
    // outlives the test. Preview gets three lines, which the tests rely on; CutterSetting is left
    // alone, so a printing test sets its own.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QUILLA_PRINTER_DIR", m_dir.path().toUtf8());
        qt.get();
        m_oldPrinter = Session().ReceiptPrinter;
        m_oldPort = Session().ReceiptPort;
        Session().ReceiptPrinter = QStringLiteral("Receipt");
        yybbzx.get();
        report::Writer w;
        w.Title(QStringLiteral("  日结算报表"));
        w.Add(QStringLiteral("      2026年12月11日"));
        w.Add(QStringLiteral("营业额：105元"));
        yybbzx->Preview = w.take();
    }
    void TearDown() override {
        qunsetenv("QUILLA_PRINTER_DIR");
        Session().ReceiptPrinter = m_oldPrinter;
        Session().ReceiptPort = m_oldPort;
        modal::SetHandler(nullptr);
    }
    // A file that cannot be opened reads as empty bytes, so a port that was sent nothing matches
    // the {} of a case.
    QByteArray File(const QString &name) {
        QFile f(QDir(m_dir.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
    QString m_oldPrinter, m_oldPort;
};

TEST_F(ReportPrint, CopiesWithTheCutAfterEachOne) {
    const QByteArray job = escpos::Render(report::ToPrintDoc(yybbzx->Preview));
    ASSERT_TRUE(job.contains(gbk::Encode(QStringLiteral("营业额：105元"))));
    // The length is passed because the last byte is NUL, where a constructor without it would
    // stop.
    const QByteArray driverCut("\x1d\x56\x42\x00", 4);  // GS V 66 0
    struct Case {
        const char *cutter;
        const char *port;
        int copies;
        QByteArray receipt;  // what the receipt printer gets
        QByteArray lpt;      // what the parallel port gets
    };
    // For USB and network ports the cut follows each job in the same stream; for the parallel port
    // the receipt file holds bare jobs and the cuts go to LPT1.
    const Case cases[] = {
        {"带切刀", "USB", 3, (job + driverCut).repeated(3), {}},
        {"带切刀", "网口", 1, job + driverCut, {}},
        {"带切刀", "并口", 2, job.repeated(2), escpos::LptCut().repeated(2)},
        {"不带切刀", "USB", 2, job.repeated(2), {}},
    };
    for (const Case &c : cases) {
        // Copies add up in these files, three jobs in the first case, so an earlier case's bytes
        // must go first.
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("Receipt")));
        QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("LPT1")));
        yybbzx->CutterSetting = QString::fromUtf8(c.cutter);
        Session().ReceiptPort = QString::fromUtf8(c.port);
        ModalScript script;
        EXPECT_EQ(PrintReportCopies(c.copies, nullptr), QString());
        EXPECT_EQ(File(QStringLiteral("Receipt")), c.receipt) << c.cutter << " " << c.port;
        EXPECT_EQ(File(QStringLiteral("LPT1")), c.lpt) << c.cutter << " " << c.port;
        QStringList waits;
        // Prompts stand between copies, not after the last: 3 copies give k=1 and k=2, 1 copy
        // gives none.
        for (int k = 1; k < c.copies; ++k) waits << QStringLiteral("已打印完第%1份，请按确定继续打印。").arg(k);
        EXPECT_EQ(script.Texts(), waits) << c.cutter << " " << c.port;
        for (const QString &caption : script.Captions()) EXPECT_EQ(caption, QStringLiteral("信息"));
    }
}

// A copy that does not print ends the loop with the printer's reason, and
// the caller says it: no wait for the next copy, no error thrown at it.
TEST_F(ReportPrint, FailedJobStopsTheCopies) {
    yybbzx->CutterSetting = QStringLiteral("带切刀");
    Session().ReceiptPort = QStringLiteral("USB");
    // the printer's file cannot be written: a folder stands in its place
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Receipt")));
    ModalScript script;
    const QString why = PrintReportCopies(3, nullptr);
    EXPECT_FALSE(why.isEmpty());
    // Going on after the failure would have asked before copies 2 and 3.
    EXPECT_TRUE(script.Texts().isEmpty());
    // The title is quoted without the two blanks that lead it in Preview.
    EXPECT_EQ(report::NotPrintedText(yybbzx->Preview, why), QStringLiteral("日结算报表没有打印出来：") + why);
}

TEST_F(ReportPrint, TitleLinesPrintLarger) {
    const printing::PrintDoc doc = report::ToPrintDoc(yybbzx->Preview);
    ASSERT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc[0].size, 18);
    EXPECT_EQ(doc[1].size, 10);
    EXPECT_EQ(doc[2].text, QStringLiteral("营业额：105元"));
}

TEST_F(ReportPrint, CutterOptionComesFromTheSettingsFile) {
    QTemporaryDir program;
    qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    const QString ini = QDir(program.path()).filePath(QStringLiteral("set.ini"));
    struct Case {
        const char *value;  // nullptr: no settings file
        const char *setting;
    } cases[] = {{nullptr, "不带切刀"}, {"", "不带切刀"}, {"带切刀", "带切刀"}, {"不带切刀", "不带切刀"}};
    for (const Case &c : cases) {
        // The nullptr case needs the file absent, and the others must not inherit a value written
        // before. An empty value counts as no cutter, like a missing file.
        QFile::remove(ini);
        if (c.value) {
            TIniFile f(ini);
            f.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
            f.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjqd"), QString::fromUtf8(c.value));
        }
        yybbzx->LoadCutterSetting();
        EXPECT_EQ(yybbzx->CutterSetting, QString::fromUtf8(c.setting)) << (c.value ? c.value : "<no file>");
    }
    qunsetenv("QUILLA_PROGRAM_DIR");
}

}  // namespace
