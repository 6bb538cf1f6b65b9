/*
 * Follows a print job from a document through its ESC/POS bytes to the place its printer name
 * leads: a device, a network socket, a CUPS queue, a PDF or a file. Environment variables, a
 * replaceable list of CUPS destinations and a substitute lp program on the PATH stand in for the
 * computer's own set-up. These are shared by the whole process, so the helper objects put the old
 * values back when a test ends. The remaining tests cover the wording of failures, the merging of
 * results and the on-screen preview.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cerrno>

#include "platform/printing/EscPos.h"
#include "platform/printing/PrintDoc.h"
#include "platform/printing/Printers.h"
#include "shared/Gbk.h"
#include "support/OneShotListener.h"

using namespace printing;

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    // The old value is read in the initializer list, before qputenv overwrites it. m_had tells an
    // unset variable from one set to nothing, so the destructor can unset it again rather than
    // leave it empty.
    EnvVar(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvVar() {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A file that can't be opened reads as empty, so a job that never arrived shows up as a mismatch
// against the expected bytes.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Size, bold and alignment belong to the document, not to one line: 江南小馆 is added without a size
// and takes the 18 given to the line before it. Clear removes the lines but leaves the attributes,
// which is why "y" still comes out at size 10.
TEST(PrintDoc, AttributesStayInForceUntilChanged) {
    PrintDoc d;
    d.Add(QStringLiteral("    外卖单"), 18).Add(QStringLiteral("江南小馆"));
    d.Size(22).Bold(true).Add(QStringLiteral("    001"));
    d.Bold(false).Size(10).Add(QStringLiteral("x"));
    d.Separator();
    ASSERT_EQ(d.Count(), 5);
    EXPECT_EQ(d[1], (PrintLine{QStringLiteral("江南小馆"), 18, false, Align::Left}));
    EXPECT_EQ(d[2], (PrintLine{QStringLiteral("    001"), 22, true, Align::Left}));
    EXPECT_EQ(d[3].size, 10);
    EXPECT_EQ(d[4].text, QString(27, QLatin1Char('-')));
    d.Clear();
    d.Add(QStringLiteral("y"));
    EXPECT_EQ(d[0].size, 10);
}

// The printer and the parallel port each have their own byte strings. Both drawer kicks are ESC p
// for the same pin and differ in their pulse times; both cuts use GS V with different arguments.
TEST(EscPos, CommandBytes) {
    EXPECT_EQ(escpos::PrinterDrawerKick(), Hex("1b70001108"));
    EXPECT_EQ(escpos::LptDrawerKick(), Hex("1b700019ff"));
    EXPECT_EQ(escpos::PrinterCut(), Hex("1d564200"));
    EXPECT_EQ(escpos::LptCut(), Hex("0b1d56310d0a"));
}

TEST(EscPos, DocumentInGbkWithSizeBoldAndAlignment) {
    PrintDoc d;
    d.Add(QStringLiteral("外卖单"), 18);
    d.Add(QStringLiteral("时间：1"), 10);
    d.Add(QStringLiteral("总金额:"), 12, true);
    d.Alignment(Align::Center).Add(QStringLiteral("做法"), 14, false);
    // A command is sent only where the printer's state changes. The bold line goes from size 10 to
    // 12, but both give mode 0, so 1b4501 stands alone before it. The centred line changes
    // alignment, size and bold, in that order. The end resets size and alignment, so the next job
    // starts plain, then feeds four lines; bold is already off and gets no command.
    const QByteArray expected = Hex("1b401c26") +                       // init, Chinese mode
                                Hex("1d2111") + Hex("cde2c2f4b5a5") + "\n" +  // double size, 外卖单
                                Hex("1d2100") + Hex("cab1bce4a3ba") + "1\n" + // normal, 时间：1
                                Hex("1b4501") + "\xd7\xdc\xbd\xf0\xb6\xee:\n" + // bold 总金额:
                                Hex("1b6101") + Hex("1d2101") + Hex("1b4500") + Hex("d7f6b7a8") + "\n" +
                                Hex("1d2100") + Hex("1b6100") + Hex("1b6404");
    EXPECT_EQ(escpos::Render(d).toHex(' '), expected.toHex(' '));
    // The low half of the mode byte enlarges the height and the high half the width. So 14 is
    // double height only, while 16 and 22 both end up as 0x11, double in both directions.
    EXPECT_EQ(escpos::SizeMode(10), 0);
    EXPECT_EQ(escpos::SizeMode(12), 0);
    EXPECT_EQ(escpos::SizeMode(14), 1);
    EXPECT_EQ(escpos::SizeMode(16), 0x11);
    EXPECT_EQ(escpos::SizeMode(22), 0x11);
}

TEST(Printers, NamesResolveToTheirBackend) {
    // With this variable set, names such as LPT1 would resolve to files instead of the backends
    // expected here.
    qunsetenv("QUILLA_PRINTER_DIR");
    struct Case {
        const char *name;
        const char *port;
        TargetKind kind;
        const char *where;  // path, host:port or queue
    } cases[] = {
        {"LPT1", "", TargetKind::Device, "/dev/lp0"},
        {"lpt1", "", TargetKind::Device, "/dev/lp0"},
        {"LPT2", "", TargetKind::Device, "/dev/lp1"},
        {"并口", "", TargetKind::Device, "/dev/lp0"},
        {"USB", "", TargetKind::Device, "/dev/usb/lp0"},
        {"USB002", "", TargetKind::Device, "/dev/usb/lp1"},
        {" /dev/usb/lp3 ", "", TargetKind::Device, "/dev/usb/lp3"},
        {"192.168.1.87", "", TargetKind::Tcp, "192.168.1.87:9100"},
        {"192.168.1.87:9101", "", TargetKind::Tcp, "192.168.1.87:9101"},
        {"tcp://kitchen-1", "", TargetKind::Tcp, "kitchen-1:9100"},
        {"kitchen-1", "网口", TargetKind::Tcp, "kitchen-1:9100"},
        {"kitchen-1", "USB", TargetKind::CupsRaw, ""},
        {"qt:Office Laser", "", TargetKind::System, "Office Laser"},
        {"10.0.0.5", "", TargetKind::Tcp, "10.0.0.5:9100"},
        {"172.20.3.4:9000", "", TargetKind::Tcp, "172.20.3.4:9000"},
        {"/dev/ttyUSB0", "", TargetKind::Device, "/dev/ttyUSB0"},
        {"/dev/usb/../lp2", "", TargetKind::Device, "/dev/lp2"},
    };
    // LPT and USB numbers count from one and devices from zero, so USB002 is /dev/usb/lp1. Case
    // and outer spaces don't matter, a network printer without a port gets 9100, and
    // "/dev/usb/../lp2" is reduced to /dev/lp2 before it is judged. The port text decides for a
    // plain name: kitchen-1 is a host with 网口 but a CUPS job with USB, where the empty queue
    // stands for the default destination.
    for (const Case &c : cases) {
        const PrinterTarget t = ResolvePrinter(QString::fromUtf8(c.name), QString::fromUtf8(c.port));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind));
        // Each kind fills its own field of the target, so the comparison has to pick the field by
        // kind.
        QString where = t.kind == TargetKind::Tcp ? QStringLiteral("%1:%2").arg(t.host).arg(t.port)
                        : (t.kind == TargetKind::CupsRaw || t.kind == TargetKind::System) ? t.queue
                                                                                           : t.path;
        EXPECT_EQ(where, QString::fromUtf8(c.where));
    }
}

// Names come from the shared database: they lead to printers only.
TEST(Printers, NamesThatLeadElsewhereAreRefusedWithThePrintersError) {
    qunsetenv("QUILLA_PRINTER_DIR");
    QTemporaryDir program;
    // The program's folder becomes a temporary one, so its PDF folder is program/PDF and the
    // victim file lies just outside it.
    EnvVar dirVar("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    const QString victim = program.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QDir().mkpath(program.filePath(QStringLiteral("PDF")));
    // The link sits inside the permitted folder but points out of it; a PDF written through it
    // would replace the victim's content.
    ASSERT_TRUE(QFile::link(victim, program.filePath(QStringLiteral("PDF/link.pdf"))));
    struct Case { QString name; const char *error; };
    // Paths are judged by where they end up, not by how they begin: "/dev/.." followed by the
    // victim's path starts under /dev yet leads to the victim. A device must also look like a
    // printer, so /dev/null and /dev/sda are turned down as well.
    const Case cases[] = {
        {QStringLiteral("/dev/..") + victim, "不是打印机设备"},
        {QStringLiteral("/dev/../tmp/x"), "不是打印机设备"},
        {QStringLiteral("/dev/null"), "不是打印机设备"},
        {QStringLiteral("/dev/sda"), "不是打印机设备"},
        {QStringLiteral("/tmp/x.pdf"), "只能存放在文件夹"},
        {QStringLiteral("../x.pdf"), "只能存放在文件夹"},
        {QStringLiteral("PDF/../../x.pdf"), "只能存放在文件夹"},
        {QStringLiteral("link.pdf"), "只能存放在文件夹"},  // a link in the folder
        {QStringLiteral("8.8.8.8"), "不是本店网络的地址"},
        {QStringLiteral("tcp://93.184.216.34:9100"), "不是本店网络的地址"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const PrinterTarget t = ResolvePrinter(c.name);
        EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(TargetKind::Refused));
        // Raw jobs and documents are both tried, since each has to honour the refusal by itself.
        const PrintStatus st = SendRaw(c.name, escpos::PrinterDrawerKick());
        EXPECT_FALSE(st);
        EXPECT_TRUE(st.error.contains(QString::fromUtf8(c.error))) << st.error.toStdString();
        PrintDoc d;
        d.Add(QStringLiteral("欢迎光临"));
        EXPECT_FALSE(PrintDocument(c.name, d));
    }
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The untouched text shows that none of the attempts above wrote through to the file.
    EXPECT_EQ(f.readAll(), QByteArray("keep"));

    // a PDF by its bare name lands in the program's PDF folder
    PrintDoc d;
    d.Add(QStringLiteral("欢迎光临"));
    ASSERT_TRUE(PrintDocument(QStringLiteral("receipt.pdf"), d));
    EXPECT_TRUE(ReadAll(program.filePath(QStringLiteral("PDF/receipt.pdf"))).startsWith("%PDF"));
    // A full path is accepted too, provided it lies inside the PDF folder.
    EXPECT_EQ(ResolvePrinter(program.filePath(QStringLiteral("PDF/a.pdf"))).path, program.filePath(QStringLiteral("PDF/a.pdf")));

    // the shop's own networks
    for (const char *ok : {"127.0.0.1", "10.1.2.3", "172.31.0.9", "192.168.8.8", "169.254.1.1", "::1", "fd00::5", "::ffff:192.168.1.2"})
        EXPECT_TRUE(IsShopNetworkAddress(QString::fromLatin1(ok))) << ok;
    for (const char *no : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "2001:db8::1", "", "kitchen-1"})
        EXPECT_FALSE(IsShopNetworkAddress(QString::fromLatin1(no))) << no;
}

// A control byte typed into a product name or a note prints as nothing.
TEST(Printers, ControlBytesInTextPrintAsNothing) {
    PrintDoc d;
    // Left as typed, ESC p with its three bytes would open the cash drawer and GS V would begin a
    // cut command. Only the control characters go: the letters p and V stay, and so does U+00FA,
    // which is an ordinary letter.
    d.Add(QStringLiteral("鸡腿") + QChar(0x1b) + QStringLiteral("p") + QChar(0) + QChar(0x19) + QChar(0xfa) +
          QStringLiteral("饭") + QChar(0x7f) + QChar(0x0a) + QChar(0x1d) + QStringLiteral("V"));
    const QByteArray job = escpos::Render(d, 0);
    // Render's own commands contain ESC and GS, so the check looks for the two-byte pairs rather
    // than for single control bytes.
    EXPECT_FALSE(job.contains(QByteArray("\x1bp", 2)));
    EXPECT_FALSE(job.contains(QByteArray("\x1dV", 2)));
    EXPECT_TRUE(job.contains(gbk::Encode(QStringLiteral("鸡腿p") + QChar(0xfa) + QStringLiteral("饭V")) + "\n"));
}

TEST(Printers, PrinterDirTurnsEveryPrinterIntoAFileAndJobsAppend) {
    QTemporaryDir dir;
    EnvVar env("QUILLA_PRINTER_DIR", dir.path().toUtf8());
    // The file is named after the normalized printer, so "lpt1" and ParallelPort() share LPT1, and
    // an empty name becomes "default".
    EXPECT_EQ(ResolvePrinter(QStringLiteral("lpt1")).path, dir.filePath(QStringLiteral("LPT1")));
    EXPECT_EQ(ParallelPort().path, dir.filePath(QStringLiteral("LPT1")));
    EXPECT_EQ(ResolvePrinter(QString()).path, dir.filePath(QStringLiteral("default")));
    // Slashes turn into underscores, which keeps a device path a single file name inside the
    // folder.
    EXPECT_EQ(ResolvePrinter(QStringLiteral("/dev/usb/lp0")).path, dir.filePath(QStringLiteral("_dev_usb_lp0")));
    EXPECT_EQ(ResolvePrinter(QStringLiteral("192.168.1.87")).kind, TargetKind::File);
    // written as a network address, a printer stays on the network
    EXPECT_EQ(ResolvePrinter(QStringLiteral("tcp://127.0.0.1:9100")).kind, TargetKind::Tcp);

    ASSERT_TRUE(SendRaw(QStringLiteral("厨房"), escpos::PrinterCut()));
    ASSERT_TRUE(SendRaw(QStringLiteral("厨房"), escpos::PrinterDrawerKick()));
    // The second job follows the first in the same file, so a test can read back a whole sequence
    // of jobs.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("厨房"))), Hex("1d564200") + Hex("1b70001108"));

    PrintDoc d;
    d.Add(QStringLiteral("欢迎光临"));
    ASSERT_TRUE(PrintDocument(QStringLiteral("qt:前台激光"), d));
    // A document for a qt: printer is drawn as a PDF, not sent as ESC/POS bytes; the colon becomes
    // an underscore and .pdf is added.
    EXPECT_TRUE(ReadAll(dir.filePath(QStringLiteral("qt_前台激光.pdf"))).startsWith("%PDF"));
}

TEST(Printers, NetworkPrinterReceivesTheJobWhole) {
    qunsetenv("QUILLA_PRINTER_DIR");
    PrintDoc d;
    for (int i = 0; i < 400; ++i) d.Add(QStringLiteral("第%1行 宫保鸡丁      1份").arg(i));
    const QByteArray job = escpos::Render(d);
    // Guards the premise: the job must be large for the comparison below to say something about
    // long transfers. That comparison also shows that PrintDocument sends just what Render
    // produces.
    ASSERT_GT(job.size(), 10000);
    OneShotListener server;
    const PrintStatus st = PrintDocument(QStringLiteral("127.0.0.1:%1").arg(server.Port()), d);
    ASSERT_TRUE(st) << st.error.toStdString();
    EXPECT_EQ(server.Received(), job);
}

TEST(Printers, FailuresAreReported) {
    qunsetenv("QUILLA_PRINTER_DIR");
    SetNetworkTimeoutMs(2000);
    // A port nobody listens on.
    quint16 closed;
    {
        // The listener is given a port and lets go of it at the end of the block, which leaves a
        // number where a connection is refused.
        OneShotListener l;
        closed = l.Port();
    }
    PrintStatus st = SendRaw(QStringLiteral("127.0.0.1:%1").arg(closed), escpos::PrinterCut());
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.error.contains(QStringLiteral("无法连接"))) << st.error.toStdString();

    st = SendRaw(QStringLiteral("/dev/lp97"), escpos::PrinterCut());
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.error.contains(QStringLiteral("/dev/lp97")));

    st = SendRaw(QStringLiteral("/dev/quilla-no-such-printer"), escpos::PrinterCut());
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.error.contains(QStringLiteral("/dev/quilla-no-such-printer")));

    // Refused by its location, as a PDF outside the program's folder.
    st = SendRaw(QStringLiteral("/tmp/a.pdf"), escpos::PrinterCut());
    EXPECT_FALSE(st);

    // A fresh status counts as success and merging Ok keeps it so. Failures add up, their texts
    // joined by CR LF in the order they were merged.
    PrintStatus all;
    all.Merge(PrintStatus::Ok());
    EXPECT_TRUE(all);
    all.Merge(PrintStatus::Fail(QStringLiteral("a")));
    all.Merge(PrintStatus::Fail(QStringLiteral("b")));
    EXPECT_FALSE(all);
    EXPECT_EQ(all.error, QStringLiteral("a\r\nb"));
}

// The computer's CUPS destinations for the life of the object.
class CupsDests {
public:
    explicit CupsDests(const CupsDestinations &d) : m_old(CupsDestinationsSource()) {
        // The list is captured by value, so it remains valid after the constructor's argument is
        // gone.
        CupsDestinationsSource() = [d] { return d; };
    }
    ~CupsDests() { CupsDestinationsSource() = m_old; }

private:
    std::function<CupsDestinations()> m_old;
};

// The CUPS path through a stand-in "lp" that keeps its arguments and input.
TEST(Printers, CupsQueueGetsARawJob) {
    qunsetenv("QUILLA_PRINTER_DIR");
    QTemporaryDir bin;
    const QString script = bin.filePath(QStringLiteral("lp"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes beside itself, found through $0: its arguments to "args" and its input
        // to "job", each run replacing the last. A file named "fail" in the same folder makes it
        // complain and exit with 1.
        f.write("#!/bin/sh\n"
                "echo \"$@\" > \"$(dirname \"$0\")/args\"\n"
                "cat > \"$(dirname \"$0\")/job\"\n"
                "if [ -f \"$(dirname \"$0\")/fail\" ]; then echo 'lp: Error - Destination \"x\" is not accepting jobs.' >&2; exit 1; fi\n");
        f.close();
        // Without the execute bit the PATH search would pass over this file and could reach the
        // computer's own lp.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folder goes in front so that this lp is found first; the rest of the PATH stays because
    // the script needs dirname and cat.
    EnvVar path("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    CupsDests dests({{QStringLiteral("前台"), QStringLiteral("厨房热敏")}, QStringLiteral("前台")});
    ASSERT_TRUE(SendRaw(QStringLiteral("厨房热敏"), escpos::PrinterDrawerKick()));
    EXPECT_EQ(ReadAll(bin.filePath(QStringLiteral("job"))), Hex("1b70001108"));
    EXPECT_EQ(ReadAll(bin.filePath(QStringLiteral("args"))).trimmed(), QByteArray("-d 厨房热敏 -o raw"));
    // an empty name: the first installed printer
    ASSERT_TRUE(SendRaw(QString(), escpos::PrinterCut()));
    EXPECT_EQ(ReadAll(bin.filePath(QStringLiteral("args"))).trimmed(), QByteArray("-d 前台 -o raw"));
    // No such queue here: the job goes to the default destination, raw.
    ASSERT_TRUE(SendRaw(QStringLiteral("楼上厨房"), escpos::PrinterCut()));
    // No -d is passed, which leaves the choice of destination to lp.
    EXPECT_EQ(ReadAll(bin.filePath(QStringLiteral("args"))).trimmed(), QByteArray("-o raw"));

    // Creating the empty file is enough to switch the script to failing.
    QFile(bin.filePath(QStringLiteral("fail"))).open(QIODevice::WriteOnly);
    const PrintStatus st = SendRaw(QStringLiteral("厨房热敏"), escpos::PrinterCut());
    EXPECT_FALSE(st);
    // The queue is installed and merely paused, so this is not the case of having no printer.
    EXPECT_FALSE(st.noPrinter);
    EXPECT_EQ(st.error, QStringLiteral("打印机“厨房热敏”无法打印：打印机暂停接收打印任务，请在电脑的打印机设置里恢复"));
}

// A computer without any printer: a name never set up has nothing to print
// on (the caller says where to set one); a name set up but not installed
// says which; neither runs lp, whose words would be the system's.
TEST(Printers, WithoutAnyPrinterTheFailureSaysSo) {
    qunsetenv("QUILLA_PRINTER_DIR");
    QTemporaryDir bin;  // an lp that must not run
    {
        QFile f(bin.filePath(QStringLiteral("lp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Leaves a file named "ran" if it is ever started, which the check further down looks for.
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EnvVar path("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    CupsDests none({});
    PrintStatus st = SendRaw(QString(), escpos::PrinterDrawerKick());
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.noPrinter);
    EXPECT_EQ(st.error, NoPrinterText());
    PrintDoc d;
    d.Add(QStringLiteral("欢迎光临"));
    // Blank text, and "qt:" with nothing after it, count as a name never set up, just like an
    // empty one.
    st = PrintDocument(QStringLiteral("  "), d);
    EXPECT_TRUE(st.noPrinter);
    st = PrintDocument(QStringLiteral("qt:"), d);
    EXPECT_TRUE(st.noPrinter);

    st = SendRaw(QStringLiteral("厨房1"), escpos::PrinterCut());
    EXPECT_FALSE(st);
    EXPECT_FALSE(st.noPrinter);
    EXPECT_EQ(st.error, QStringLiteral("打印机“厨房1”无法打印：这台电脑上没有安装这台打印机"));
    // The message names the printer without its qt: prefix.
    st = PrintDocument(QStringLiteral("qt:办公室激光"), d);
    EXPECT_FALSE(st.noPrinter);
    EXPECT_EQ(st.error, QStringLiteral("打印机“办公室激光”无法打印：这台电脑上没有安装这台打印机"));
    EXPECT_FALSE(QFile::exists(bin.filePath(QStringLiteral("ran"))));

    // merged failures are "no printer" only when every one of them is
    PrintStatus all;
    all.Merge(PrintStatus::NoPrinter());
    EXPECT_TRUE(all.noPrinter);
    all.Merge(PrintStatus::NoPrinter());
    EXPECT_TRUE(all.noPrinter);
    all.Merge(PrintStatus::Fail(QStringLiteral("厨房1")));
    EXPECT_FALSE(all.noPrinter);
    // An ordinary failure settles the flag: a NoPrinter merged afterwards does not bring it back.
    all.Merge(PrintStatus::NoPrinter());
    EXPECT_FALSE(all.noPrinter);
}

// A printer that is set up but fails says which printer and why, in the
// shop's words rather than the system's.
TEST(Printers, FailureWordsAreTheShops) {
    // Several error numbers may share one text, as the three for a missing port do. E2BIG has no
    // wording of its own and takes the general one, which quotes the system.
    const struct {
        int err;
        const char *says;
    } errnos[] = {
        {ENOENT, "找不到这个打印机接口"}, {ENODEV, "找不到这个打印机接口"}, {ENXIO, "找不到这个打印机接口"},
        {EACCES, "没有使用这个打印机接口的权限"}, {EBUSY, "正被别的程序使用"}, {EIO, "打印机没有回应"},
        {ECONNREFUSED, "打印机拒绝连接"}, {EHOSTUNREACH, "网络上找不到打印机"}, {E2BIG, "打印机出错（系统提示："},
    };
    for (const auto &c : errnos) EXPECT_TRUE(ErrnoText(c.err).contains(QString::fromUtf8(c.says))) << c.err;
    // The cause is recognised from words inside lp's message. Silence from lp has its own text,
    // and a message that isn't recognised is quoted in full after a Chinese introduction.
    const struct {
        const char *lp;
        const char *says;
    } lps[] = {
        {"lp: The printer or class does not exist.", "这台电脑上没有安装这台打印机"},
        {"lp: Error - Destination \"a\" is not accepting jobs.", "打印机暂停接收打印任务"},
        {"lp: Error - scheduler not responding.", "打印服务（CUPS）没有运行"},
        {"lp: Error - no default destination available.", "电脑没有设置默认打印机"},
        {"", "电脑的打印服务没有接收打印任务"},
        {"lp: something new", "电脑的打印服务提示：lp: something new"},
    };
    for (const auto &c : lps) EXPECT_EQ(CupsErrorText(QString::fromUtf8(c.lp)).contains(QString::fromUtf8(c.says)), true) << c.lp;

    // a parallel port that is not there: its name, where it leads, and why
    qunsetenv("QUILLA_PRINTER_DIR");
    // LPT3 leads to /dev/lp2, so on a computer that has this port the cut command would go to a
    // real device. The two tables above have already been checked by then.
    if (QFile::exists(QStringLiteral("/dev/lp2"))) GTEST_SKIP() << "this computer has a third parallel port";
    const PrintStatus st = SendRaw(QStringLiteral("LPT3"), escpos::PrinterCut());
    EXPECT_FALSE(st);
    EXPECT_EQ(st.error, QStringLiteral("打印机“LPT3”（/dev/lp2）无法打开：") + ErrnoText(ENOENT));
}

TEST(Printers, PreviewPaneEnlargesTheBillToItsWidthWithinTheLimit) {
    PrintDoc d;
    d.Add(QStringLiteral("总金额:"), 12, true);
    QTextEdit narrow, wide;
    narrow.resize(120, 300);
    wide.resize(1200, 300);
    // The scale stays between 1.0 and the given limit: the 120-pixel pane does not shrink the
    // text, the 1200-pixel one stops at 1.3, and no pane at all gives 1.0.
    EXPECT_EQ(PaneScale(&narrow, 1.3), 1.0);
    EXPECT_EQ(PaneScale(&wide, 1.3), 1.3);
    EXPECT_EQ(PaneScale(nullptr, 1.3), 1.0);
    ShowDocument(d, &wide, 1.3);
    QTextCursor c(wide.document());
    // charFormat describes the character before the cursor, so the cursor has to step past the
    // first one. Its size is 12 times 1.3, or 15.6 points.
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 12 * 1.3);
    EXPECT_TRUE(c.charFormat().fontFixedPitch());
}

TEST(Printers, TextPaneShowsLinesWithTheirFonts) {
    PrintDoc d;
    d.Add(QStringLiteral("    预结单"), 18, true).Add(QStringLiteral("台号：08"), 10, false);
    QTextEdit pane;
    // Without a scale argument the lines keep their own sizes, 18 and 10.
    ShowDocument(d, &pane);
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("    预结单\n台号：08"));
    EXPECT_TRUE(pane.isReadOnly());
    EXPECT_EQ(pane.lineWrapMode(), QTextEdit::NoWrap);
    QTextCursor c(pane.document());
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().fontPointSize(), 18);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    // NextBlock lands at the start of the second line; one more step is needed to read the format
    // of its first character.
    c.movePosition(QTextCursor::NextBlock);
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().fontPointSize(), 10);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
}
