// A refund lowers the bill's profit by what the refunded lines made: their
// amounts less their quantities at the cost price (a line's cooking-note
// and packing surcharges were never profit). The close-out and the daily
// settlement, which sum the bills' profit, then show no more profit than
// sales where no product has a cost price. Bills refunded before a refund
// did so are corrected once by a dated schema step, to the same figures.
#include <gtest/gtest.h>

#include "checkout/CheckoutFixture.h"
#include "data/DataModules.h"
#include "data/SchemaSteps.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "reports/Closeout.h"
#include "reports/DailySettlement.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "support/ModalScript.h"
#include "support/RefundRun.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }

class RefundProfit : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        Session().SyncMode = 0;
        Product(QStringLiteral("800001"), S("牛肉饭"), 18.5, {{"jxc", 0}});
        Product(QStringLiteral("800002"), S("饺子"), 13.5, {{"jxc", 0}});
        // the only product with a cost price
        Product(QStringLiteral("800003"), S("可乐"), 5, {{"jxc", 0}, {"tjhj", 2.0}});
    }
    struct Sold {
        const char *bh;
        double qty;
        double surcharge;  // a cooking-note surcharge a portion
    };
    // The open order of `lines` settled, paid in cash; the bill's number.
    QString Sell(std::initializer_list<Sold> lines) {
        static const QMap<QString, std::pair<QString, double>> products{{QStringLiteral("800001"), {S("牛肉饭"), 18.5}},
                                                                        {QStringLiteral("800002"), {S("饺子"), 13.5}},
                                                                        {QStringLiteral("800003"), {S("可乐"), 5.0}}};
        ++orders;
        int sx = 0;
        double total = 0;
        for (const Sold &l : lines) {
            const auto &p = products[QLatin1String(l.bh)];
            ++sx;
            Line(QStringLiteral("%1").arg(sx, 2, 10, QLatin1Char('0')), QLatin1String(l.bh), p.first, p.second,
                 {{"id", QStringLiteral("%1-%2").arg(orders).arg(sx)},
                  {"sl", l.qty},
                  {"fs", int(l.qty)},
                  {"jg", p.second * l.qty},
                  {"jg2", p.second * l.qty},
                  {"jsdj", l.surcharge},
                  {"js", l.surcharge * l.qty}});
            total += (p.second + l.surcharge) * l.qty;
        }
        SaleFacts f;
        f.orderTotal = f.due = f.amount1 = FloatToStr(fen::Round(total));
        f.method1 = S("现金");
        QString dh;
        EXPECT_TRUE(SettleOrder(f, dh));
        return dh;
    }
    // Lines `sx` of bill `dh` given back (sx -> quantity), in cash.
    void GiveBack(const QString &dh, const QMap<QString, double> &lines) {
        QString check;
        const refund::RefundDone d = refundrun::GiveBack(dh, lines, &check);
        ASSERT_TRUE(d.ok) << check.toStdString() << d.message.toStdString();
    }
    int orders = 0;
    QString Figures(const QString &dh) {
        return Scalar(QStringLiteral("select zdje::float8||'/'||lirun::float8 from yy where dh='%1'").arg(dh));
    }
};

}  // namespace

TEST_F(RefundProfit, ARefundTakesBackWhatItsLinesMadeAndTheReportsFollow) {
    // 牛肉饭 and two 饺子, no cost price: the profit is the sale
    const QString plain = Sell({{"800001", 1, 0}, {"800002", 1, 0}, {"800002", 1, 0}});
    // two 可乐 (cost 2) and a 饺子 with a cooking note of 1 a portion
    const QString costed = Sell({{"800003", 2, 0}, {"800002", 1, 1}});
    const QString whole = Sell({{"800001", 1, 0}});
    ASSERT_EQ(Figures(plain), QStringLiteral("45.5/45.5"));
    ASSERT_EQ(Figures(costed), QStringLiteral("24.5/19.5"));  // 10 - 2 x 2 + 13.5, the note no profit

    const struct {
        const char *what;
        QString dh;
        QMap<QString, double> lines;
        const char *after;  // zdje/lirun
    } refunds[] = {
        {"one 饺子 of three lines", plain, {{QStringLiteral("02"), 1}}, "32/32"},
        {"one of the two 可乐 (5 less its cost 2) and the 饺子 with its note",
         costed,
         {{QStringLiteral("01"), 1}, {QStringLiteral("02"), 1}},
         "5/3"},
        {"the whole bill", whole, {{QStringLiteral("01"), 1}}, "0/0"},
    };
    QMap<QString, QString> after;
    for (const auto &r : refunds) {
        GiveBack(r.dh, r.lines);
        EXPECT_EQ(Figures(r.dh), QString::fromLatin1(r.after)) << r.what;
        after.insert(r.dh, Scalar(QStringLiteral("select lirun::float8 from yy where dh='%1'").arg(r.dh)));
    }

    // the reports sum them: 37 sold, 35 made
    Exec(QStringLiteral("update yy set qjbs=1"));
    ModalScript script;
    ASSERT_FALSE(report::BuildCloseout(dm->conn, Session(), QStringLiteral("all")).isEmpty())
        << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select yye::float8||'/'||zlr::float8 from jsgz")), QStringLiteral("37/35"));
    ASSERT_GT(report::BuildDailySettlement(dm->conn, Session(), QStringLiteral("20261212")), 0)
        << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select yye::float8||'/'||zlr::float8 from rjs where rqs='20261212'")),
              QStringLiteral("37/35"));

    // the same bills as a refund left them before: the dated step corrects
    // them to what a refund now writes, once
    Exec(QStringLiteral("update yy set lirun=case dh when :a then 45.5 when :b then 19.5 else 18.5 end"),
         {{QStringLiteral("a"), plain}, {QStringLiteral("b"), costed}});
    const schema::Step *step = nullptr;
    for (const schema::Step &s : schema::Steps())
        if (QLatin1String(s.name) == QLatin1String("20261221")) step = &s;
    ASSERT_NE(step, nullptr);
    schema::StepContext c(dm->conn, Session());
    step->run(c);
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(Scalar(QStringLiteral("select lirun::float8 from yy where dh='%1'").arg(it.key())), it.value())
            << it.key().toStdString();
    // a bill never refunded keeps its profit
    const QString untouched = Sell({{"800001", 1, 0}});
    Exec(QStringLiteral("update yy set lirun=18.5 where dh=:dh"), {{QStringLiteral("dh"), untouched}});
    step->run(c);
    EXPECT_EQ(Figures(untouched), QStringLiteral("18.5/18.5"));
}
