#include "order/SettleOrder.h"
#include "data/TillSession.h"

#include <QDate>
#include <QMap>
#include <cmath>

#include "data/DataModules.h"
#include "data/BillNumber.h"
#include "order/OrderScreens.h"
#include "data/MemberDb.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/PoleDisplay.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"
#include "shared/Weekday.h"
#include "ui/TForm.h"

namespace settle {
namespace {

const QString kCash = QStringLiteral("现金");
const QString kOpen = QStringLiteral("未落单");
const QString kSettled = QStringLiteral("已落单");

double Num(const QString &text) { return StrToFloatDef(text.trimmed(), 0); }

QString OpenFilter() { return QLatin1String(openorder::kFilter); }

void BindOpen(TADOQuery &q, const QString &till, const QString &date) {
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), till);
    q.Param(QStringLiteral("rqs"), date);
}

// The highest bill number of the business date among its bills and among
// the lines that carry a number of the day, as SQL (binds :lo and :hi): a
// reversed bill's number stays drawn while its lines keep it. A bill number
// is the date and four digits (the columns hold twelve characters), so the
// highest one sorts last: each is read from the end of the day's range of
// its bill-number index, whatever the server's statistics know of today.
QString HighestOfDay() {
    return QStringLiteral("greatest("
                          "(select %1 from yy where dh>=:lo and dh<=:hi and %1 is not null order by dh desc limit 1),"
                          "(select %1 from cp where dh>=:lo and dh<=:hi and %1 is not null order by dh desc limit 1))")
        .arg(QLatin1String(kBillNumberSerial));
}

void BindDay(TADOQuery &q, const QString &date) {
    q.Param(QStringLiteral("rqs"), date);
    q.Param(QStringLiteral("lo"), date + QStringLiteral("0000"));
    q.Param(QStringLiteral("hi"), date + QStringLiteral("9999"));
}

// The counter row of the business date one further, in one statement, with
// whether a line already carries the number it gives (the lines of a bill
// reversed while the counter was behind keep their number). That is one
// read of the counter's row and one probe of the lines' bill-number index;
// only a date without a counter row yet (its first bill, or bills written
// before the counter) starts from the day's highest number. The row stays
// locked until the settlement ends, so tills draw one after the other.
struct Drawn {
    int serial = 0;
    bool taken = false;
};

Drawn DrawFromCounter(TADOConnection *conn, const QString &date) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("insert into yydhjs as c (rqs,dhjs) select :rqs,case when exists(select 1 from yydhjs where rqs=:rqs) "
                            "then 1 else coalesce(%1,0)+1 end on conflict (rqs) do update set dhjs=c.dhjs+1 "
                            "returning c.dhjs,exists(select 1 from cp where cp.dh=:rqs||lpad(c.dhjs::text,4,'0')) as taken")
                 .arg(HighestOfDay()));
    BindDay(q, date);
    q.Open();
    return Drawn{q["dhjs"].AsInteger(), q["taken"].AsBoolean()};
}

// Puts the counter of the business date past the day's highest number and
// draws the number after it: for a counter that fell behind the day's
// numbers (the number drawn was taken).
int RepairCounter(TADOConnection *conn, const QString &date) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("with h as (select %1 as n) "
                            "insert into yydhjs as c (rqs,dhjs) select :rqs,coalesce(h.n,0)+1 from h "
                            "on conflict (rqs) do update set dhjs=greatest(c.dhjs,(select n from h))+1 returning dhjs")
                 .arg(HighestOfDay()));
    BindDay(q, date);
    q.Open();
    return q["dhjs"].AsInteger();
}

}  // namespace

int DrawSerial(TADOConnection *conn, const QString &date, bool repair) {
    if (!repair) {
        const Drawn d = DrawFromCounter(conn, date);
        if (!d.taken) return d.serial;
    }
    return RepairCounter(conn, date);
}

namespace {

QString ServingNumber(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select scbh from yy order by dh DESC limit 1"));
    q.Open();
    return NextServingNumber(q.IsEmpty() ? QString() : q["scbh"].AsString());
}

// What the bill keeps of its lines, from one read of the open order: the
// names in line order, the profit and the quantities.
struct LineSums {
    QString spmc;      // names joined by ";"
    double lirun = 0;  // line amounts less quantity x cost price, per product
    double zsl = 0;    // quantity
    int zfs = 0;       // portions
};

LineSums SumLines(TADOConnection *conn, const QString &till, const QString &date) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select c.mc,c.bh,c.sl,c.fs,c.jg,z.tjhj from cp c left join zcp z on z.bh=c.bh "
                            "where %1 order by c.sx ASC").arg(openorder::FilterOn(QStringLiteral("c"))));
    BindOpen(q, till, date);
    q.Open();
    struct Product {
        double sl = 0, jg = 0, tjhj = 0;
    };
    QMap<QString, Product> byCode;  // in code order, as the profit has always been summed
    QStringList names;
    qint64 portions = 0;
    LineSums s;
    for (q.First(); !q.Eof(); q.Next()) {
        names << q["mc"].AsString().trimmed();
        Product &p = byCode[q["bh"].AsString()];
        p.sl += q["sl"].AsFloat();
        p.jg += q["jg"].AsFloat();
        p.tjhj = q["tjhj"].AsFloat();
        s.zsl += q["sl"].AsFloat();
        portions += q["fs"].AsLargeInt();
    }
    for (const Product &p : std::as_const(byCode)) s.lirun += p.jg - p.sl * p.tjhj;
    s.zfs = static_cast<int>(portions);
    s.spmc = gbk::Cut(names.join(QLatin1Char(';')), kProductListBytes);
    return s;
}

int Guests(TADOConnection *conn) {
    if (Session().ServiceMode.trimmed() != QStringLiteral("中餐模式") || !Session().OrderFlow.trimmed().isEmpty()) return 0;
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select rs from th where th=:th"));
    q.Param(QStringLiteral("th"), Session().CurrentTable.trimmed());
    q.Open();
    if (q.IsEmpty() || q["rs"].IsNull()) return 1;
    return q["rs"].AsInteger();
}

SettledBill WriteOnce(TADOConnection *conn, const SaleFacts &f, const QString &memberLevel, const BillWrites &alsoWrite,
                      bool repairCounter) {
    const QString till = Session().TillName.trimmed();
    const QString date = Session().BusinessDate.trimmed();
    const QDateTime now = qclock::Now();

    DbTransaction tx(conn);
    const int serial = DrawSerial(conn, date, repairCounter);
    if (serial > kMaxSerial)
        throw SettleRefused(QStringLiteral("本营业日的账单已达%1张，单号已用完，不能再结账！\r\n请进入下一个营业日后再结账。").arg(kMaxSerial));
    SettledBill bill;
    bill.dh = date + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
    bill.scbh = ServingNumber(conn);

    const LineSums sums = SumLines(conn, till, date);
    const double zdje = Num(f.orderTotal);
    const double ssje = Num(f.due);
    const QString change = f.change.trimmed();
    const QString zfs1 = f.method1.trimmed();
    const QString zfs2 = f.single ? QString() : f.method2.trimmed();
    const double zfm1 = LegAmount(zfs1, f.amount1, change);
    const double zfm2 = f.single ? 0 : LegAmount(zfs2, f.amount2, change);
    auto tradeNo = [&](const QString &method) {
        if (method == QStringLiteral("微信")) return f.wxTradeNo.trimmed();
        if (method == QStringLiteral("支付宝")) return f.aliTradeNo.trimmed();
        return QString();
    };

    TADOQuery ins(conn);
    ins.SetSQL(QStringLiteral(
        "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfdh1,zfs2,zfm2,zfdh2,dbjs,mle,zk,zke,"
        "zsl,zfs,skr,bc,th,sdje,zsje,xsfs,wmdz,wmdh,wmlxr,wmfk,rqsj,qjbs,jsbs,hyk,hykdj,xjtk,yxmj,yxmjje,tcce,spmc,"
        "lirun,zfxs,scbh,zdzt,rs,wmyfk,wmyq,wmbz,zdjf) values (:dh,:rqs,:xq,:jzsj,:pcname,:fdid,:fd,:zdje,:ssje,:zffs,:zfs1,:zfm1,:zfdh1,"
        ":zfs2,:zfm2,:zfdh2,:dbjs,:mle,:zk,:zke,:zsl,:zfs,:skr,:bc,:th,:sdje,:zsje,:xsfs,:wmdz,:wmdh,:wmlxr,:wmfk,"
        ":rqsj,:qjbs,:jsbs,:hyk,:hykdj,:xjtk,:yxmj,:yxmjje,:tcce,:spmc,:lirun,:zfxs,:scbh,:zdzt,:rs,:wmyfk,:wmyq,:wmbz,0)"));
    ins.Param(QStringLiteral("dh"), bill.dh);
    ins.Param(QStringLiteral("rqs"), date);
    ins.Param(QStringLiteral("xq"), WeekdayText(now.date()));
    ins.Param(QStringLiteral("jzsj"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    ins.Param(QStringLiteral("pcname"), till);
    ins.Param(QStringLiteral("fdid"), Session().StoreId);
    ins.Param(QStringLiteral("fd"), Session().StoreName);
    ins.Param(QStringLiteral("zdje"), zdje);
    ins.Param(QStringLiteral("ssje"), ssje);
    ins.Param(QStringLiteral("zffs"), f.single ? QStringLiteral("单一支付") : QStringLiteral("组合支付"));
    ins.Param(QStringLiteral("zfs1"), zfs1);
    ins.Param(QStringLiteral("zfm1"), zfm1);
    ins.Param(QStringLiteral("zfdh1"), tradeNo(zfs1));
    ins.Param(QStringLiteral("zfs2"), zfs2);
    ins.Param(QStringLiteral("zfm2"), zfm2);
    ins.Param(QStringLiteral("zfdh2"), f.single ? QString() : tradeNo(zfs2));
    ins.Param(QStringLiteral("dbjs"), 0);
    ins.Param(QStringLiteral("mle"), zdje - ssje);
    ins.Param(QStringLiteral("zk"), QString());
    ins.Param(QStringLiteral("zke"), Num(f.discount));
    ins.Param(QStringLiteral("zsl"), sums.zsl);
    ins.Param(QStringLiteral("zfs"), sums.zfs);
    ins.Param(QStringLiteral("skr"), gbk::Cut(Session().UserName, 40));
    ins.Param(QStringLiteral("bc"), QString());
    ins.Param(QStringLiteral("th"), gbk::Cut(Session().CurrentTable.trimmed(), 20));
    ins.Param(QStringLiteral("sdje"), Received(f));
    ins.Param(QStringLiteral("zsje"), change.isEmpty() ? 0.0 : Num(change));
    ins.Param(QStringLiteral("xsfs"), f.saleKind.trimmed());
    ins.Param(QStringLiteral("wmdz"), gbk::Cut(f.address.trimmed(), 100));
    ins.Param(QStringLiteral("wmdh"), gbk::Cut(f.phone.trimmed(), 20));
    ins.Param(QStringLiteral("wmlxr"), gbk::Cut(f.contact.trimmed(), 10));
    ins.Param(QStringLiteral("wmfk"), QStringLiteral("未付款"));
    ins.Param(QStringLiteral("wmyfk"), gbk::Cut(f.prepaidState.trimmed(), 8));
    ins.Param(QStringLiteral("wmyq"), gbk::Cut(f.usualNote.trimmed(), 200));
    ins.Param(QStringLiteral("wmbz"), gbk::Cut(f.orderNote.trimmed(), 200));
    ins.Param(QStringLiteral("rqsj"), now.toString(QStringLiteral("yyyyMMddhhmmss")));
    ins.Param(QStringLiteral("qjbs"), 0);
    ins.Param(QStringLiteral("jsbs"), 0);
    ins.Param(QStringLiteral("hyk"), Session().MemberCardNo.trimmed());
    ins.Param(QStringLiteral("hykdj"), memberLevel);
    ins.Param(QStringLiteral("xjtk"), 0);
    ins.Param(QStringLiteral("yxmj"), fen::IsZero(f.reduction) ? 0 : 1);
    ins.Param(QStringLiteral("yxmjje"), f.reduction);
    ins.Param(QStringLiteral("tcce"), 0);
    ins.Param(QStringLiteral("spmc"), sums.spmc);
    ins.Param(QStringLiteral("lirun"), sums.lirun);
    // The payment summary of the legs as the bill stores them (four decimals).
    auto stored = [](double v) { return std::round(v * 10000) / 10000; };
    bill.summary = PaymentSummary(zfs1, stored(zfm1), zfs2, stored(zfm2));
    ins.Param(QStringLiteral("zfxs"), gbk::Cut(bill.summary, kSummaryBytes));
    ins.Param(QStringLiteral("scbh"), bill.scbh);
    ins.Param(QStringLiteral("zdzt"), QStringLiteral("完成"));
    ins.Param(QStringLiteral("rs"), Guests(conn));
    ins.ExecSQL();

    for (const char *table : {"cp", "cpzfsm"}) {
        TADOQuery u(conn);
        u.SetSQL(QStringLiteral("update %1 set dh=:dh,qr=:qrnew where %2").arg(QLatin1String(table), OpenFilter()));
        u.Param(QStringLiteral("dh"), bill.dh);
        u.Param(QStringLiteral("qrnew"), kSettled);
        BindOpen(u, till, date);
        // A bill without lines is a second confirmation of a settled order: the rollback takes the bill back.
        if (u.ExecSQL() == 0 && QLatin1String(table) == QLatin1String("cp")) throw NothingToSettle();
    }

    if (alsoWrite) alsoWrite(conn, bill.dh);
    if (f.step) {
        f.step->BeforeCommit(conn, bill.dh);
        try {
            tx.Commit();
        } catch (...) {
            f.step->CommitFailed();
            throw;
        }
        f.step->Committed();
    } else {
        tx.Commit();
    }
    return bill;
}

}  // namespace

double LegAmount(const QString &method, const QString &amountText, const QString &change) {
    const QString t = amountText.trimmed();
    if (t.isEmpty()) return 0;
    const double v = Num(t);
    if (method.trimmed() == kCash && !change.trimmed().isEmpty()) return fen::Round(v - Num(change));
    return v;
}

double Received(const SaleFacts &f) {
    const QString a1 = f.amount1.trimmed(), a2 = f.amount2.trimmed();
    if (f.single) return a1.isEmpty() ? 0 : Num(a1);
    if (!a1.isEmpty() && !a2.isEmpty()) return fen::Round(Num(a1) + Num(a2));
    if (!a1.isEmpty()) return Num(a1);
    return Num(a2);
}

QString ReceivedText(const SaleFacts &f) {
    const QString a1 = f.amount1.trimmed(), a2 = f.amount2.trimmed();
    if (f.single) return f.amount1;
    if (!a1.isEmpty() && !a2.isEmpty()) return FloatToStr(fen::Round(Num(a1) + Num(a2)));
    if (!a1.isEmpty()) return f.amount1;
    return f.amount2;
}

QString PaymentSummary(const QString &zfs1, double zfm1, const QString &zfs2, double zfm2) {
    QString s;
    if (fen::Greater(zfm1, 0)) s = zfs1 + QLatin1Char(':') + FloatToStr(zfm1) + QStringLiteral("元");
    if (fen::Greater(zfm2, 0)) {
        if (!s.isEmpty()) s += QLatin1Char(';');
        s += zfs2 + QLatin1Char(':') + FloatToStr(zfm2) + QStringLiteral("元");
    }
    return s;
}

QString NextServingNumber(const QString &last) {
    bool ok = false;
    const int n = last.trimmed().toInt(&ok);
    if (!ok || n < 0 || n >= 999) return QStringLiteral("001");
    return QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
}

QString MemberLevel(const QString &card) {
    if (card.trimmed().isEmpty()) return QString();
    return memberdb::ReadCard(card).hydj;
}

SettledBill WriteBill(TADOConnection *conn, const SaleFacts &f, const BillWrites &alsoWrite) {
    const QString level = MemberLevel(Session().MemberCardNo);
    bool repair = false;
    for (int attempt = 1;; ++attempt) {
        try {
            return WriteOnce(conn, f, level, alsoWrite, repair);
        } catch (const EDatabaseError &e) {
            // The number is taken by a bill the counter did not know of (a
            // bill written past it), or the two transactions deadlocked:
            // nothing of this attempt stands, so draw again, past the day's
            // highest number when the number was taken.
            const bool taken = e.sqlState == QLatin1String("23505");
            const bool retry = taken || e.sqlState == QLatin1String("40001") || e.sqlState == QLatin1String("40P01");
            if (!retry || attempt >= 5) throw;
            repair = repair || taken;
        }
    }
}

}  // namespace settle

bool SettleOrder(const SaleFacts &f, QString &dh, const settle::BillWrites &alsoWrite) {
    SettledBill bill;
    try {
        bill = settle::WriteBill(dm->conn, f, alsoWrite);
    } catch (const SettleRefused &e) {
        InfoBox(e.Message());
        return false;
    } catch (const std::exception &e) {
        InfoBox(ErrorBoxTextOf(e));
        return false;
    }

    // The last bill on the ordering screen: due, received, change.
    const QString change = f.change.trimmed().isEmpty() ? QStringLiteral("0") : f.change.trimmed();
    if (!screen::SupermarketMode()) {
        screen::SetMainLabel("lastBillMethods", QStringLiteral("上单收款：") + bill.summary);
        screen::SetMainLabel("lastBillDue", f.due);
        screen::SetMainLabel("lastBillReceived", settle::ReceivedText(f));
        screen::SetMainLabel("lastBillChange", change);
        screen::SetMainLabel("lastBillNumber", bill.dh);
    } else {
        // The last-bill line of the supermarket screen: due, received, the
        // methods with their amounts, change, bill number and discount.
        screen::SetShopLabel("lastBillDue", f.due);
        screen::SetShopLabel("lastBillReceived", settle::ReceivedText(f));
        screen::SetShopLabel("firstMethod", f.method1 + QStringLiteral("："));
        screen::SetShopLabel("firstAmount", f.amount1);
        screen::SetShopLabel("secondMethod", f.single ? QString() : f.method2 + QStringLiteral("："));
        screen::SetShopLabel("secondAmount", f.single ? QString() : f.amount2);
        screen::SetShopLabel("lastBillChange", change);
        screen::SetShopLabel("lastBillNumber", bill.dh);
        screen::SetShopLabel("lastBillSaving", screen::ShopLabel("orderSaving"));
    }
    if (PoleDisplayOn()) {
        PoleShowAmount(change);
        PoleLampChange();
    }
    Session().MemberCardNo.clear();
    try {
        ShowMemberInfo();
    } catch (const EDatabaseError &e) {
        qWarning("settle: member panel not refreshed (%s); the bill is settled", e.what());
    }
    // The settled lines left the open order: it is empty.
    ShowEmptyOrder();
    dh = bill.dh;
    return true;
}
