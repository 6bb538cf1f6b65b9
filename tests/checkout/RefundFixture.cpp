/*
 * Writes already settled bills straight into the database with SQL, so a refund test starts from
 * known figures without first running a sale. SoldBill and SoldLine start from a complete set of
 * default columns and lay the test's own columns over it; Card and SpendRow add the member side.
 * Refund turns the test's short description into the request that the shared runner carries out,
 * and keeps the check message for the test to print. SetUp must run first, because the rows take
 * store and brand from the session.
 */
#include "checkout/RefundFixture.h"

#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/RefundRun.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

void RefundTest::SetUp() {
    CheckoutTest::SetUp();
    // The clock stands at 15:00 on the day that SoldBill and SpendRow write by default, three
    // hours after the default settling time, so those bills count as today's.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(15, 0, 0)));
    Session().UserName = S("管理员");
    Session().MemberDbChoice = S("使用本地数据库");
    Session().ShopMode = S("餐饮模式");
}

void RefundTest::TearDown() { CheckoutTest::TearDown(); }

void RefundTest::SoldBill(const QString &dh, const QVariantMap &cols) {
    QVariantMap c{{"dh", dh}, {"rqs", "20261212"}, {"jzsj", QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))},
                  {"pcname", "POS1"}, {"zdje", 0.0}, {"ssje", 0.0}, {"zfs1", S("现金")}, {"zfm1", 0.0},
                  {"zfs2", QString()}, {"zfm2", 0.0}, {"zfdh1", QString()}, {"zfdh2", QString()}, {"dbjs", 0.0},
                  {"mle", 0.0}, {"zke", 0.0}, {"zsl", 0.0}, {"zfs", 0}, {"skr", S("管理员")}, {"th", QString()},
                  {"qjbs", 0}, {"jsbs", 0}, {"hyk", QString()}, {"zdjf", 0.0}, {"xjtk", 0.0}, {"yxmj", 0},
                  {"tcce", 0.0}, {"scbh", "001"}, {"xsfs", S("堂食")}};
    for (auto it = cols.begin(); it != cols.end(); ++it) c[it.key()] = it.value();
    InsertInto(dm->conn, QStringLiteral("yy"), c);
}

void RefundTest::SoldLine(const QString &dh, const QString &sx, const QString &bh, double sl, double dj,
                          const QVariantMap &extra) {
    // The fs default drops the fraction but never falls below 1: 2.5 gives 2 and 0.5 gives 1. A
    // weighed line that should count as one portion must therefore pass its own fs.
    QVariantMap c{{"id", dh + sx}, {"dh", dh}, {"qr", S("已落单")}, {"sl", sl}, {"fs", int(sl < 1 ? 1 : sl)},
                  {"dj", dj}, {"dj2", dj}, {"jsdj", 0.0}, {"dbjsdj", 0.0}, {"tcsel", 0}, {"tcsl", sl}, {"tcje", 0.0},
                  {"zdjf", 0.0}, {"th", QString()}, {"fdid", Session().StoreId}, {"fd", Session().StoreName}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    // Worked out only when the test gave no jg, so a discounted line keeps its own amount: 3 x 10
    // passed with 24 stays 24, not 30.
    if (!extra.contains("jg")) c["jg"] = sl * dj;
    Line(sx, bh, S("商品") + bh, dj, c);
}

void RefundTest::Card(const QString &kh, double je, double jf, int jffa) {
    InsertInto(dm->conn, QStringLiteral("hyk"),
               {{"kh", kh}, {"name", S("张三")}, {"cw", S("先生")}, {"zt", S("正常")}, {"je", je}, {"jf", jf},
                {"jffa", jffa}, {"ppid", Session().BrandId}, {"drqs", "20301231"}});
}

void RefundTest::SpendRow(const QString &dh, const QString &kh, double czkxf, const QString &zfs1, double zfm1,
                          const QString &zfs2, double zfm2) {
    InsertInto(dm->conn, QStringLiteral("hykjl"),
               {{"xz", S("消费")}, {"rqs", "20261212"}, {"kh", kh}, {"dh", dh}, {"czkxf", czkxf}, {"zfs1", zfs1},
                {"zfm1", zfm1}, {"zfs2", zfs2}, {"zfm2", zfm2}});
}

double RefundTest::Num(const QString &sql, const QVariantMap &params) { return Scalar(sql, params).toDouble(); }

refund::RefundDone RefundTest::Refund(const Run &run, double *total) {
    refundrun::Run r{run.dh, {}, run.r1, run.r2};
    r.cashBox = run.cashBox;
    r.answerYes = run.answerYes;
    r.stockBack = run.stockBack;
    r.beforeWrite = run.beforeWrite;
    // Tests name lines by sx alone, while the runner wants the full line id, so "01" becomes the
    // bill number followed by 01, as SoldLine builds it. The stockBack keys are passed on as they
    // are.
    for (auto it = run.lines.begin(); it != run.lines.end(); ++it) r.lines.insert(run.dh + it.key(), it.value());
    return refundrun::Refund(r, total, &lastCheckMessage);
}
