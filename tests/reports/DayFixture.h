/*
 * Test cases fill a Bill or an Item, mostly by designated initializers, and AddBill or AddItem
 * turns it into one insert into yy or cp on the connection passed in; AddRecharge does the same
 * for hykjl from plain arguments. The defaults describe a bill and a settled line of 20261211 on
 * POS1, so a test names just what it varies. Nothing links the two tables: a line belongs to a
 * bill when the caller gives both the same dh. LocaleTest stands apart from the inserts and wraps
 * a locale file around the set-up and tear-down of DbTest.
 */
#pragma once
// A seeded business day for the report builders: bills, their order lines,
// refunds, recharges and cash-book rows, written with bound parameters.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "reports/ReportEnv.h"
#include "support/TestDb.h"

namespace dayfx {

struct Bill {
    QString dh;
    QString rqs = QStringLiteral("20261211");
    double zdje = 0;
    std::optional<double> ssje;  // default: zdje
    QString zfs1 = QStringLiteral("现金");
    std::optional<double> zfm1;  // default: ssje less the second leg
    QString zfs2;
    double zfm2 = 0;
    int zfs = 1;
    double zsl = 1;
    QString skr = QStringLiteral("张三");
    // Fixed at noon of the default day, as xq is fixed at its Friday. Setting another rqs moves
    // neither, so a bill given rqs 20261210 still carries the time and weekday of the 11th unless
    // these are set too.
    QDateTime jzsj = QDateTime(QDate(2026, 12, 11), QTime(12, 0, 0));
    QString th;
    double tcce = 0, zke = 0, dbjs = 0, mle = 0, xjtk = 0, lirun = 0;
    QString zdzt = QStringLiteral("完成");
    QString pcname = QStringLiteral("POS1");
    QString xq = QStringLiteral("星期五");
};

inline void AddBill(TADOConnection *conn, Bill b) {
    // The order matters, as the next step reads ssje. With zdje 30 and zfm2 10, ssje becomes 30
    // and zfm1 20, so the two legs add up to what was received; values the caller sets are kept.
    if (!b.ssje) b.ssje = b.zdje;
    if (!b.zfm1) b.zfm1 = *b.ssje - b.zfm2;
    conn->Execute(QStringLiteral(
                      "insert into yy (dh,rqs,xq,jzsj,pcname,zdje,ssje,zfs1,zfm1,zfs2,zfm2,zfs,zsl,skr,th,tcce,zke,dbjs,mle,"
                      "xjtk,lirun,zdzt,jsbs) values (:dh,:rqs,:xq,:jzsj,:pcname,:zdje,:ssje,:zfs1,:zfm1,:zfs2,:zfm2,:zfs,:zsl,"
                      ":skr,:th,:tcce,:zke,:dbjs,:mle,:xjtk,:lirun,:zdzt,0)"),
                  {{QStringLiteral("dh"), b.dh},         {QStringLiteral("rqs"), b.rqs},     {QStringLiteral("xq"), b.xq},
                   {QStringLiteral("jzsj"), b.jzsj},     {QStringLiteral("pcname"), b.pcname},
                   {QStringLiteral("zdje"), b.zdje},     {QStringLiteral("ssje"), *b.ssje},   {QStringLiteral("zfs1"), b.zfs1},
                   {QStringLiteral("zfm1"), *b.zfm1},     {QStringLiteral("zfs2"), b.zfs2},   {QStringLiteral("zfm2"), b.zfm2},
                   {QStringLiteral("zfs"), b.zfs},       {QStringLiteral("zsl"), b.zsl},     {QStringLiteral("skr"), b.skr},
                   {QStringLiteral("th"), b.th},         {QStringLiteral("tcce"), b.tcce},   {QStringLiteral("zke"), b.zke},
                   {QStringLiteral("dbjs"), b.dbjs},     {QStringLiteral("mle"), b.mle},     {QStringLiteral("xjtk"), b.xjtk},
                   {QStringLiteral("lirun"), b.lirun},   {QStringLiteral("zdzt"), b.zdzt}});
}

struct Item {
    QString mc;
    double sl = 1;
    double jg = 0;
    QString bh = QStringLiteral("000001");
    QString dw = QStringLiteral("份");
    QString bm = QStringLiteral("热菜");
    QString tjbm = QStringLiteral("厨部");
    int fs = 1;
    double js = 0;
    QString qr = QStringLiteral("已落单");
    QString rqs = QStringLiteral("20261211");
    QString pcname = QStringLiteral("POS1");
    QString dh;
};

inline void AddItem(TADOConnection *conn, const Item &i) {
    // One counter for the whole test program, not reset between tests, so ids run line1, line2 and
    // so on without repeating within a run. A test must not rely on a particular id.
    static int serial = 0;
    conn->Execute(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,dw,bm,tjbm,sl,fs,jg,js,qr,pcname) "
                                 "values (:id,:dh,:rqs,:bh,:mc,:dw,:bm,:tjbm,:sl,:fs,:jg,:js,:qr,:pcname)"),
                  {{QStringLiteral("id"), QStringLiteral("line%1").arg(++serial)},
                   {QStringLiteral("dh"), i.dh},
                   {QStringLiteral("rqs"), i.rqs},
                   {QStringLiteral("bh"), i.bh},
                   {QStringLiteral("mc"), i.mc},
                   {QStringLiteral("dw"), i.dw},
                   {QStringLiteral("bm"), i.bm},
                   {QStringLiteral("tjbm"), i.tjbm},
                   {QStringLiteral("sl"), i.sl},
                   {QStringLiteral("fs"), i.fs},
                   {QStringLiteral("jg"), i.jg},
                   {QStringLiteral("js"), i.js},
                   {QStringLiteral("qr"), i.qr},
                   {QStringLiteral("pcname"), i.pcname}});
}

inline void AddRecharge(TADOConnection *conn, const QString &rqs, double amount, double bonus, const QString &method) {
    // The one parameter je fills both czkxf and zfm1, so the amount paid equals the amount
    // recharged; the bonus goes to zsm alone.
    conn->Execute(QStringLiteral("insert into hykjl (xz,rqs,czkxf,zsm,zfs1,zfm1) values (:xz,:rqs,:je,:zsm,:zfs1,:je)"),
                  {{QStringLiteral("xz"), QStringLiteral("充值")},
                   {QStringLiteral("rqs"), rqs},
                   {QStringLiteral("je"), amount},
                   {QStringLiteral("zsm"), bonus},
                   {QStringLiteral("zfs1"), method}});
}

// The report environment of the test till (POS1, user 管理员, store 江南店).

// A database test with the short date format "yyyy-M-d", kept in a locale
// file of the test's own.
class LocaleTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Must come before the format is set, so that the setting lands in the temporary file and
        // not in a shared one.
        qputenv("QUILLA_LOCALE_FILE", (m_dir.path() + QStringLiteral("/locale.ini")).toUtf8());
        sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    }
    void TearDown() override {
        // The variable holds for the whole process; left in place, it would point later tests at a
        // directory that is removed with this fixture.
        qunsetenv("QUILLA_LOCALE_FILE");
        DbTest::TearDown();
    }
    QTemporaryDir m_dir;
};

}  // namespace dayfx
