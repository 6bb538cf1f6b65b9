// Kitchen tickets on network printers that refuse, stall or hang up mid-ticket:
// the failure is known within the deadline, no dish is lost, a ticket that may
// be on paper comes out again marked "重打", and a ticket the printer took is
// never printed again.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <iostream>
#include <iterator>

#include "data/TillSession.h"
#include "platform/printing/Printers.h"
#include "printing/KitchenSend.h"
#include "printing/PrintFixture.h"
#include "shared/Gbk.h"
#include "support/FakePrinter.h"

using printing::PrintStatus;
using Step = FakePrinter::Step;
using Kind = FakePrinter::JobKind;

namespace {

QByteArray Mark() { return gbk::Encode(kitchen::kReprintMark); }
// the mark at the head of a ticket
QByteArray HeadMark() { return QByteArray("    ") + Mark(); }

// What the kitchen got, dish by dish, from the jobs of its printers.
struct Paper {
    struct Dish {
        int taken = 0;        // on a ticket the printer took and confirmed
        int appearances = 0;  // on paper at all (also in part, or late)
        int unmarkedRepeats = 0;
        QList<bool> marks;  // per appearance
    };
    QMap<QString, Dish> dishes;

    // `names`: every dish ordered (ASCII names, unique).
    void Read(const QList<FakePrinter::Job> &jobs, const QStringList &names) {
        for (const FakePrinter::Job &job : jobs) {
            const bool headMarked = job.bytes.contains(HeadMark());
            // positions of the dishes on this job
            QMap<int, QString> at;
            for (const QString &n : names) {
                const int i = job.bytes.indexOf(n.toLatin1());
                if (i >= 0) at.insert(i, n);
            }
            for (auto it = at.cbegin(); it != at.cend(); ++it) {
                const auto next = std::next(it);
                const QByteArray own = job.bytes.mid(it.key(), next == at.cend() ? -1 : next.key() - it.key());
                Dish &d = dishes[it.value()];
                const bool marked = headMarked || own.contains(Mark());
                if (d.appearances > 0 && !marked) ++d.unmarkedRepeats;
                ++d.appearances;
                d.marks << marked;
                if (job.kind == Kind::Taken) ++d.taken;
            }
        }
    }
    int Lost(const QStringList &names) const {
        int n = 0;
        for (const QString &name : names) n += dishes.value(name).taken == 0;
        return n;
    }
    int Double() const {
        int n = 0;
        for (const Dish &d : dishes) n += d.taken > 1;
        return n;
    }
    int Unmarked() const {
        int n = 0;
        for (const Dish &d : dishes) n += d.unmarkedRepeats;
        return n;
    }
    int Reprints() const {
        int n = 0;
        for (const Dish &d : dishes) n += d.appearances - 1;
        return n;
    }
};

}  // namespace

class KitchenFaultTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // the kitchen printers are on the network, not files
        qunsetenv("QUILLA_PRINTER_DIR");
        m_oldTimeout = printing::NetworkTimeoutMs();
        printing::SetNetworkTimeoutMs(kAmpleMs);
        Exec(QStringLiteral("delete from bm where bm<>'全部'"));
        const QString rows[][3] = {{"01", "热菜", hot.Name()}, {"02", "凉菜", cold.Name()}, {"03", "主食", "不打印"}};
        for (const auto &r : rows)
            Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values (:bh,:bm,:p,'带切刀')"),
                 {{"bh", r[0]}, {"bm", r[1]}, {"p", r[2]}});
        Session().ServiceMode = QStringLiteral("中餐模式");
        Session().CurrentTable = QStringLiteral("08");
        Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    }
    void TearDown() override {
        printing::SetNetworkTimeoutMs(m_oldTimeout);
        PrintTest::TearDown();
    }

    // An open line of table 08 with a name of its own.
    void Dish(const QString &name, const QString &category) {
        ++m_lines;
        Item(QString(), QStringLiteral("%1").arg(m_lines % 100, 2, 10, QLatin1Char('0')), name, 1, 10,
             {{"bm", category}, {"id", QStringLiteral("line-%1").arg(m_lines)}});
    }
    QString Unsent() {
        return Scalar(
            QStringLiteral("select coalesce(string_agg(trim(mc), ',' order by sx), '') from cp "
                           "where qr='未落单' and zcsc='未送厨'"));
    }
    PrintStatus Send() { return prn->PrintKitchenTicket(QStringLiteral("zcdy")); }
    // Sends where a printer stalls, with a deadline the stall uses up.
    PrintStatus SendPastAStall(int deadlineMs = kStallMs) {
        printing::SetNetworkTimeoutMs(deadlineMs);
        const PrintStatus st = Send();
        printing::SetNetworkTimeoutMs(kAmpleMs);
        return st;
    }

    // No healthy printer comes near this deadline, however busy the machine:
    // a ticket that should print is never failed by the clock.
    static constexpr int kAmpleMs = 120000;
    // A stall's deadline, which the stall uses up: long enough for the tickets
    // printed before it in the same run however busy the machine (each takes
    // a few milliseconds when the machine is idle).
    static constexpr int kStallMs = 5000;
    static constexpr int kQuickStallMs = 500;
    FakePrinter hot, cold;
    int m_lines = 0;

private:
    int m_oldTimeout = 0;
};

TEST_F(KitchenFaultTest, AFaultOnTheKitchenPrinterLosesNoDishAndMarksWhatMayBeOnPaper) {
    struct Case {
        const char *name;
        bool refuse;
        QList<FakePrinter::Action> script;  // of the hot kitchen's printer
        QString unsentAfterFault;
        QList<bool> markedOnRetry;  // of the hot kitchen's tickets as they come out again
    };
    const Case cases[] = {
        // nothing reached the printer: the second try is a first print
        {"refuses", true, {}, "宫保,鱼香", {false, false}},
        // the first ticket may come out when the printer wakes; the second
        // was never sent, nor was the cold kitchen's: the stall took the time
        {"stalls on the first ticket", false, {{Step::Stall}}, "宫保,鱼香,拍黄瓜", {true, false}},
        {"hangs up mid-ticket", false, {{Step::CloseAfter, 30}}, "宫保,鱼香", {true, false}},
        // the first ticket was taken: only the second comes out again
        {"hangs up on the second ticket", false, {{Step::Print}, {Step::CloseAfter, 30}}, "鱼香", {true}},
        {"stalls on the second ticket", false, {{Step::Print}, {Step::Stall}}, "鱼香,拍黄瓜", {true}},
    };
    const QStringList names{QStringLiteral("gongbao"), QStringLiteral("yuxiang"), QStringLiteral("pai"),
                            QStringLiteral("mifan")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("delete from cp"));
        hot.Reset();
        cold.Reset();
        Dish(QStringLiteral("宫保gongbao"), QStringLiteral("热菜"));
        Dish(QStringLiteral("鱼香yuxiang"), QStringLiteral("热菜"));
        Dish(QStringLiteral("拍黄瓜pai"), QStringLiteral("凉菜"));
        Dish(QStringLiteral("米饭mifan"), QStringLiteral("主食"));
        hot.SetRefusing(c.refuse);
        hot.Script(c.script);

        bool stalls = false;
        for (const FakePrinter::Action &a : c.script) stalls = stalls || a.step == Step::Stall;
        const PrintStatus failed = stalls ? SendPastAStall() : Send();
        EXPECT_FALSE(failed);
        EXPECT_TRUE(failed.error.contains(hot.Name())) << failed.error.toStdString();
        // the other kitchen printed; the lines of the failed printer wait
        QStringList unsent = Unsent().split(QLatin1Char(','));
        for (QString &u : unsent) u.remove(QRegularExpression(QStringLiteral("[a-z]")));
        EXPECT_EQ(unsent.join(QLatin1Char(',')), c.unsentAfterFault);

        hot.SetRefusing(false);
        const QList<FakePrinter::Job> before = hot.Jobs();
        const PrintStatus again = Send();
        ASSERT_TRUE(again) << again.error.toStdString();
        EXPECT_EQ(Unsent(), QString());
        // sending once more prints nothing: every line is sent
        const int jobs = hot.Jobs().size() + cold.Jobs().size();
        ASSERT_TRUE(Send());
        EXPECT_EQ(hot.Jobs().size() + cold.Jobs().size(), jobs);

        QList<bool> marked;
        for (const FakePrinter::Job &j : hot.Jobs().mid(before.size())) marked << j.bytes.contains(HeadMark());
        EXPECT_EQ(marked, c.markedOnRetry);

        hot.WakeUp();
        Paper paper;
        paper.Read(hot.Jobs(), names);
        paper.Read(cold.Jobs(), names);
        const QStringList printed = names.mid(0, 3);  // 米饭 prints nowhere
        EXPECT_EQ(paper.Lost(printed), 0);
        EXPECT_EQ(paper.Double(), 0);
        EXPECT_EQ(paper.Unmarked(), 0);
        EXPECT_FALSE(paper.dishes.contains(QStringLiteral("mifan")));
        EXPECT_TRUE(kitchen::MayBeOnPaper().isEmpty());
    }
}

TEST_F(KitchenFaultTest, ATicketOfOldAndNewLinesMarksOnlyTheOldOnes) {
    Option(QStringLiteral("htdyms"), QStringLiteral("总单打印"));
    Dish(QStringLiteral("宫保gongbao"), QStringLiteral("热菜"));
    hot.Script({{Step::CloseAfter, 40}});
    EXPECT_FALSE(Send());
    ASSERT_EQ(kitchen::MayBeOnPaper(), QSet<QString>{QStringLiteral("line-1")});
    // kept beside the program, so a restart still knows
    QFile kept(program.filePath(QStringLiteral("KitchenReprint.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().trimmed(), QByteArray("line-1"));

    // a dish ordered before the second try shares the ticket
    Dish(QStringLiteral("鱼香yuxiang"), QStringLiteral("热菜"));
    const QVector<KitchenTicket> tickets = prn->BuildKitchenTickets(QStringLiteral("zcdy"));
    QStringList hotTicket;
    for (const KitchenTicket &t : tickets)
        if (t.printer == hot.Name()) hotTicket = Dump(t.doc);
    ASSERT_FALSE(hotTicket.isEmpty());
    EXPECT_EQ(hotTicket[0], Ln(18, QStringLiteral("    出品单")));  // no mark at the head
    const int old = hotTicket.indexOf(QRegularExpression(QStringLiteral(".*gongbao.*")));
    ASSERT_GE(old, 0);
    EXPECT_EQ(hotTicket.value(old + 1), Ln(14, kitchen::kReprintMark));
    const int fresh = hotTicket.indexOf(QRegularExpression(QStringLiteral(".*yuxiang.*")));
    ASSERT_GT(fresh, old);
    EXPECT_NE(hotTicket.value(fresh + 1), Ln(14, kitchen::kReprintMark));
    EXPECT_EQ(hotTicket.count(Ln(14, kitchen::kReprintMark)), 1);

    ASSERT_TRUE(Send());
    EXPECT_TRUE(kitchen::MayBeOnPaper().isEmpty());
    // a ticket of old lines only is marked at its head
    Dish(QStringLiteral("拍黄瓜pai"), QStringLiteral("热菜"));
    hot.Script({{Step::Stall}});
    EXPECT_FALSE(SendPastAStall());
    const QVector<KitchenTicket> again = prn->BuildKitchenTickets(QStringLiteral("zcdy"));
    for (const KitchenTicket &t : again)
        if (t.printer == hot.Name()) {
            const QStringList d = Dump(t.doc);
            EXPECT_EQ(d.value(0), Ln(18, QStringLiteral("    ") + kitchen::kReprintMark));
            EXPECT_EQ(d.value(1), Ln(18, QStringLiteral("    出品单")));
            EXPECT_FALSE(d.contains(Ln(14, kitchen::kReprintMark)));
        }
}

// A return slip whose printer hung up mid-slip is printed again, marked; the
// slip another printer took is not printed twice.
TEST_F(KitchenFaultTest, AReturnSlipThatFailedIsReprintedMarkedAndAloneAfterwards) {
    const QString rows[][3] = {{"01", "宫保gongbao", "热菜"}, {"02", "拍黄瓜pai", "凉菜"}};
    for (const auto &r : rows)
        Insert(QStringLiteral("tc"), {{"xz", QStringLiteral("结账前退单")}, {"id", r[0] + QStringLiteral("/1")}, {"cs", 1},
                                      {"rqs", QStringLiteral("20261212")}, {"sx", r[0]}, {"mc", r[1]}, {"dw", QStringLiteral("份")},
                                      {"bm", r[2]}, {"sl", 1}, {"tcsl", 1}, {"tce", 10}, {"sj", QStringLiteral("2026-12-12 19:30:05")},
                                      {"tcr", QStringLiteral("王芳")}, {"th", QStringLiteral("08")}, {"dh2", QStringLiteral("D0001")}});
    hot.Script({{Step::CloseAfter, 20}});
    QStringList failed;
    const PrintStatus first = prn->PrintReturnSlip(QStringLiteral("D0001"), QStringLiteral("结账前退单"), 1, &failed);
    EXPECT_FALSE(first);
    EXPECT_EQ(failed, QStringList{QStringLiteral("01")});
    ASSERT_EQ(cold.Jobs().size(), 1);
    EXPECT_EQ(cold.Jobs()[0].kind, Kind::Taken);
    EXPECT_FALSE(cold.Jobs()[0].bytes.contains(Mark()));

    QStringList again;
    EXPECT_TRUE(prn->PrintReturnSlip(QStringLiteral("D0001"), QStringLiteral("结账前退单"), 1, &again, failed));
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(cold.Jobs().size(), 1) << "the slip the cold kitchen took is not printed again";
    const QList<FakePrinter::Job> hotJobs = hot.Jobs();
    ASSERT_EQ(hotJobs.size(), 2);
    EXPECT_EQ(hotJobs[1].kind, Kind::Taken);
    EXPECT_TRUE(hotJobs[1].bytes.contains(HeadMark()));
    EXPECT_TRUE(hotJobs[1].bytes.contains("gongbao"));
}

// A long run of table orders against kitchen printers with random faults.
// QUILLA_PRINTER_FAULTS sets the number of orders (1000 for the full run).
TEST_F(KitchenFaultTest, TableOrdersWithRandomPrinterFaultsLoseAndDoubleNothing) {
    bool ok = false;
    int orders = qEnvironmentVariableIntValue("QUILLA_PRINTER_FAULTS", &ok);
    if (!ok || orders <= 0) orders = 40;
    QRandomGenerator rnd(20261213);
    QStringList names;
    int faultRuns = 0, faults[4] = {0, 0, 0, 0};
    QElapsedTimer wall;
    wall.start();
    for (int o = 1; o <= orders; ++o) {
        Option(QStringLiteral("htdyms"), rnd.bounded(2) ? QStringLiteral("分单打印") : QStringLiteral("总单打印"));
        const int dishes = 1 + rnd.bounded(4);
        for (int d = 1; d <= dishes; ++d) {
            const QString name = QStringLiteral("T%1D%2").arg(o, 4, 10, QLatin1Char('0')).arg(d);
            const int where = rnd.bounded(10);
            const QString category = where < 5   ? QStringLiteral("热菜")
                                     : where < 9 ? QStringLiteral("凉菜")
                                                 : QStringLiteral("主食");
            if (category != QStringLiteral("主食")) names << name;
            Dish(name, category);
        }
        // a fault for each printer on one of its next connections, or none
        bool stall = false;
        for (FakePrinter *p : {&hot, &cold}) {
            const int f = rnd.bounded(100);
            const int kind = f < 55 ? 0 : f < 65 ? 1 : f < 80 ? 2 : 3;
            ++faults[kind];
            QList<FakePrinter::Action> script;
            for (int i = rnd.bounded(3); i > 0; --i) script << FakePrinter::Action{Step::Print};
            if (kind == 1) p->SetRefusing(true);
            if (kind == 2) script << FakePrinter::Action{Step::Stall};
            stall = stall || kind == 2;
            if (kind == 3) script << FakePrinter::Action{Step::CloseAfter, static_cast<int>(rnd.bounded(120))};
            if (kind >= 2) p->Script(script);
        }
        // a send that the clock fails here is sent again below, as any other
        // failed send: the stall's deadline may be short
        PrintStatus st = stall ? SendPastAStall(kQuickStallMs) : Send();
        hot.SetRefusing(false);
        cold.SetRefusing(false);
        hot.ClearScript();
        cold.ClearScript();
        if (rnd.bounded(2)) {
            hot.WakeUp();
            cold.WakeUp();
        }
        if (!st) {
            ++faultRuns;
            ASSERT_FALSE(st.error.trimmed().isEmpty()) << "order " << o;
            // the cashier's 重打
            st = Send();
        }
        ASSERT_TRUE(st) << "order " << o << ": " << st.error.toStdString();
        ASSERT_EQ(Unsent(), QString()) << "order " << o;
        // the table settles; its lines leave the open order
        Exec(QStringLiteral("update cp set qr='已落单' where qr='未落单'"));
    }
    hot.WakeUp();
    cold.WakeUp();
    Paper paper;
    paper.Read(hot.Jobs(), names);
    paper.Read(cold.Jobs(), names);
    const int lost = paper.Lost(names), doubled = paper.Double(), unmarked = paper.Unmarked();
    std::cout << "[kitchen faults] orders " << orders << ", dishes to a kitchen " << names.size() << ", failed sends "
              << faultRuns << " (faults drawn: refuse " << faults[1] << ", stall " << faults[2] << ", hang-up "
              << faults[3] << "), marked reprints " << paper.Reprints() << "; lost " << lost << ", double " << doubled
              << ", unmarked " << unmarked << "; run " << wall.elapsed() << " ms" << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(unmarked, 0);
    EXPECT_GT(faultRuns, 0);
}
