// Raw jobs to a network printer that refuses, stalls or hangs up.
#include <gtest/gtest.h>

#include "platform/printing/EscPos.h"
#include "platform/printing/Printers.h"
#include "support/FakePrinter.h"

using namespace printing;

namespace {

// A deadline no healthy printer on this computer comes near, however busy
// the machine: a job that should print is never failed by the clock. Only a
// printer that stalls is given a short one, which it uses up whatever the
// machine's speed.
constexpr int kAmpleMs = 120000;
constexpr int kStallMs = 600;

// Restores the network deadline after a test.
struct NetworkTimeout {
    explicit NetworkTimeout(int ms) : old(NetworkTimeoutMs()) { SetNetworkTimeoutMs(ms); }
    ~NetworkTimeout() { SetNetworkTimeoutMs(old); }
    int old;
};

QByteArray Job(int lines) {
    PrintDoc d;
    for (int i = 0; i < lines; ++i) d.Add(QStringLiteral("第%1行 宫保鸡丁      1份").arg(i));
    return escpos::Render(d);
}

}  // namespace

TEST(NetworkPrinter, AFailureIsKnownWithinTheDeadlineAndSaysWhetherThePrinterTookBytes) {
    qunsetenv("QUILLA_PRINTER_DIR");
    struct Case {
        const char *name;
        bool refuse;
        QList<FakePrinter::Action> script;
        int lines;
        bool ok;
        bool mayHavePrinted;
        const char *says;
        FakePrinter::JobKind kind;
    };
    using A = FakePrinter::Action;
    using S = FakePrinter::Step;
    const Case cases[] = {
        {"prints", false, {}, 5, true, false, "", FakePrinter::JobKind::Taken},
        // a job far bigger than the socket buffers still has to be read whole
        {"prints a long job", false, {}, 3000, true, false, "", FakePrinter::JobKind::Taken},
        {"refuses", true, {}, 5, false, false, "无法连接", FakePrinter::JobKind::Taken},
        {"takes the bytes and stalls", false, {A{S::Stall}}, 5, false, true, "超时", FakePrinter::JobKind::Late},
        {"stalls with a job bigger than its buffers",
         false,
         {A{S::Stall}},
         3000,
         false,
         true,
         "超时",
         FakePrinter::JobKind::Late},
        {"hangs up mid-ticket", false, {A{S::CloseAfter, 20}}, 5, false, true, "断开", FakePrinter::JobKind::Partial},
        {"hangs up before the first byte",
         false,
         {A{S::CloseAfter, 0}},
         5,
         false,
         true,
         "断开",
         FakePrinter::JobKind::Partial},
        {"hangs up mid-way through a long job",
         false,
         {A{S::CloseAfter, 5000}},
         3000,
         false,
         true,
         "断开",
         FakePrinter::JobKind::Partial},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePrinter printer;
        printer.SetRefusing(c.refuse);
        printer.Script(c.script);
        const QByteArray job = Job(c.lines);
        NetworkTimeout timeout(c.kind == FakePrinter::JobKind::Late ? kStallMs : kAmpleMs);
        const PrintStatus st = SendRaw(printer.Name(), job);
        EXPECT_EQ(bool(st), c.ok) << st.error.toStdString();
        EXPECT_EQ(st.mayHavePrinted, c.mayHavePrinted);
        EXPECT_TRUE(st.error.contains(QString::fromUtf8(c.says))) << st.error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(st.error.contains(printer.Name())) << st.error.toStdString();
        }
        printer.WakeUp();
        const QList<FakePrinter::Job> jobs = printer.Jobs();
        if (c.refuse) {
            EXPECT_TRUE(jobs.isEmpty());
            continue;
        }
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].kind, c.kind);
        if (c.kind == FakePrinter::JobKind::Taken) {
            EXPECT_EQ(jobs[0].bytes, job);
        } else if (c.kind == FakePrinter::JobKind::Partial) {
            EXPECT_EQ(jobs[0].bytes, job.left(c.script[0].bytes));
        } else {
            // a stalled printer holds what fitted into its buffers
            EXPECT_TRUE(!jobs[0].bytes.isEmpty() && job.startsWith(jobs[0].bytes));
        }
    }
}

TEST(NetworkPrinter, APrinterBackFromAFaultTakesTheNextJob) {
    qunsetenv("QUILLA_PRINTER_DIR");
    NetworkTimeout timeout(kAmpleMs);
    FakePrinter printer;
    const QByteArray job = Job(3);
    printer.SetRefusing(true);
    EXPECT_FALSE(SendRaw(printer.Name(), job));
    printer.SetRefusing(false);
    printer.Script({{FakePrinter::Step::Stall}, {FakePrinter::Step::CloseAfter, 7}});
    {
        NetworkTimeout stall(kStallMs);
        EXPECT_FALSE(SendRaw(printer.Name(), job));
    }
    EXPECT_FALSE(SendRaw(printer.Name(), job));
    const PrintStatus st = SendRaw(printer.Name(), job);
    EXPECT_TRUE(st) << st.error.toStdString();
    const QList<FakePrinter::Job> jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 2);  // the stalled one is still held
    EXPECT_EQ(jobs[1].kind, FakePrinter::JobKind::Taken);
    EXPECT_EQ(jobs[1].bytes, job);
    EXPECT_EQ(printer.Connections(), 3);
}
