#include "checkout/MemberStore.h"
#include "data/OpenOrderFilter.h"

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderFigures.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

MemberWindowHooks &MemberWindows() {
    static MemberWindowHooks hooks;
    return hooks;
}

namespace members {
namespace {

const QString kOpen = QStringLiteral("未落单");
const QString kMemberDiscount = QStringLiteral("会员折扣");

double Num(const QString &t) { return StrToFloatDef(t.trimmed(), 0); }

}  // namespace

// ---------------------------------------------------------------- lookup

QString ExpiredText(const QString &drqs) {
    const QString d = drqs.trimmed();
    return QStringLiteral("该会员卡到日日期是：") + d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") +
           (d.size() >= 2 ? d.right(2) : QString()) + QStringLiteral("日") + QStringLiteral("；已过期。");
}

LookupResult Lookup(const QString &input, const QDate &today) {
    LookupResult r;
    const QString s = input.trimmed();
    if (s.isEmpty()) {
        r.message = QStringLiteral("请刷会员卡或输入会员卡号");
        return r;
    }
    TADOQuery q(memberdb::Connection());
    q.Param(QStringLiteral("s"), s);
    const QString brand = memberdb::BrandFilter(q, memberdb::InternetForm());
    // the exact card number first, then the lowest card number of a phone match
    q.Add(QStringLiteral("select kh,zt,drqs from hyk where (kh=:s or dh1=:s or dh2=:s)") + brand +
          QStringLiteral(" order by (kh=:s) desc, kh asc limit 1"));
    q.Open();
    if (q.IsEmpty()) {
        r.kind = Found::None;
        return r;
    }
    r.kh = q["kh"].AsString().trimmed();
    if (q["zt"].AsString().trimmed() == QStringLiteral("禁用")) {
        r.kind = Found::Disabled;
        r.message = QStringLiteral("该会员卡已经被禁用！");
        return r;
    }
    const QString drqs = q["drqs"].AsString().trimmed();
    if (today.toString(QStringLiteral("yyyyMMdd")) > drqs) {
        r.kind = Found::Expired;
        r.message = ExpiredText(drqs);
        return r;
    }
    r.kind = Found::Card;
    return r;
}

void AttachCard(const QString &kh) {
    Session().MemberCardNo = kh.trimmed();
    try {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("update cp set hyk=:hyk,zkcz=:zkcz where %1").arg(QLatin1String(openorder::kFilter)));
        q.Param(QStringLiteral("hyk"), kh.trimmed());
        q.Param(QStringLiteral("zkcz"), kMemberDiscount);
        openorder::Bind(q);
        q.ExecSQL();
    } catch (const EDatabaseError &e) {
        // the card stays on the session; the next figures refresh prices by it
        qWarning("member card: open lines not marked with card %s (%s)", qPrintable(kh.trimmed()), e.what());
    }
}

void DetachFromOpenOrder(const QString &till, const QString &date) {
    try {
        DbTransaction tx(dm->conn);
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("update cp set hyk=:hyk, zkcz=case when zkcz=:member then :retail else zkcz end "
                                "where qr=:qr and pcname=:pcname and rqs=:rqs"));
        q.Param(QStringLiteral("hyk"), QString());
        q.Param(QStringLiteral("member"), kMemberDiscount);
        q.Param(QStringLiteral("retail"), QStringLiteral("零售价"));
        q.Param(QStringLiteral("qr"), kOpen);
        q.Param(QStringLiteral("pcname"), till);
        q.Param(QStringLiteral("rqs"), date);
        q.ExecSQL();
        tx.Commit();
    } catch (const EDatabaseError &) {
    }
}

void DetachMemberCard() {
    Session().MemberCardNo.clear();
    DetachFromOpenOrder(Session().TillName, Session().BusinessDate.trimmed());
    ShowMemberInfo();  // an empty card clears and hides the member panel
}

// ---------------------------------------------------------------- viewer

QString DateText(const QString &yyyymmdd) {
    const QString d = yyyymmdd.trimmed();
    return d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") + (d.size() >= 2 ? d.right(2) : QString()) +
           QStringLiteral("日");
}

QString BirthdayText(const QString &srcn, const QString &sry, const QString &srr) {
    if (sry.trimmed() == QLatin1String("00") || srr.trimmed() == QLatin1String("00")) return QStringLiteral("---");
    return srcn.trimmed() + QLatin1Char(' ') + sry.trimmed() + QStringLiteral("月") + srr.trimmed() + QStringLiteral("日");
}

Profile ReadProfile(const QString &kh) {
    Profile p;
    const memberdb::Card c = memberdb::ReadCard(kh);
    if (!c.found) return p;
    p.kh = c.kh;
    p.name = c.name;
    p.cw = c.cw;
    p.phones = c.dh1 + QStringLiteral("  ") + c.dh2;
    p.je = c.jeText;
    p.jf = c.jfText;
    p.level = c.hydj;
    p.rate = memberdb::LevelRate(c.hydj);
    p.birthday = BirthdayText(c.srcn, c.sry, c.srr);
    p.sex = c.sex;
    p.opened = DateText(c.kkrq);
    p.expires = DateText(c.drqs);
    return p;
}

void OpenMovements(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to) {
    q.SetConnection(dm->conn);
    q.SetSQL(QStringLiteral("select * from hykjl where (rqs>=:rqs1 and rqs<=:rqs2) and kh=:kh order by sj ASC"));
    q.Param(QStringLiteral("rqs1"), from.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("rqs2"), to.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Open();
}

void OpenExchanges(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to) {
    q.SetConnection(dm->conn);
    q.SetSQL(QStringLiteral("select * from jfdhjl where (rqs>=:rqs1 and rqs<=:rqs2) and kh=:kh order by sj ASC"));
    q.Param(QStringLiteral("rqs1"), from.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("rqs2"), to.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Open();
}

void OpenPaymentLines(TADOQuery &q, const QString &xz, const QString &dh) {
    q.SetConnection(dm->conn);
    if (xz.trimmed() == QStringLiteral("充值")) {
        q.Close();
        return;
    }
    q.SetSQL(QStringLiteral("select * from cp where dh=:dh and taocan=:none and qr=:qr and rqs=:rqs order by sx ASC"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("none"), QString());
    q.Param(QStringLiteral("qr"), QStringLiteral("已落单"));
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    q.Open();
}

// ---------------------------------------------------------------- checkout

bool IsCardMethod(const QString &method) {
    const QString m = method.trimmed();
    return m == QStringLiteral("会员卡") || m == QStringLiteral("储值卡");
}

bool CardPaymentApplies(const SaleFacts &f) {
    return f.single ? IsCardMethod(f.method1) : IsCardMethod(f.method1) || IsCardMethod(f.method2);
}

double CardAmount(const SaleFacts &f) {
    if (f.single) return IsCardMethod(f.method1) ? fen::Round(Num(f.amount1)) : 0;
    double a = 0;
    if (IsCardMethod(f.method1)) a += Num(f.amount1);
    if (IsCardMethod(f.method2)) a += Num(f.amount2);
    return fen::Round(a);
}

QString BalanceText(double amount, const QString &je) {
    return QStringLiteral("账单会员卡需要支付") + FloatToStr(amount) + QStringLiteral("元，但该会员卡内余额只有") + je +
           QStringLiteral("元，不够支付！") + QStringLiteral("\r\n") + QStringLiteral("请修改支付方式，或充值后再结账。");
}

QString BalanceProblem(const memberdb::Card &card, double amount) {
    if (fen::Of(card.je) < fen::Of(amount)) return BalanceText(amount, card.jeText);
    return QString();
}

CardBooking::CardBooking(const QString &card, const SaleFacts &f) : m_card(card.trimmed()), m_sale(f) {
    m_sale.step = nullptr;
    m_amount = CardAmount(f);
}

void CardBooking::BeforeCommit(TADOConnection *conn, const QString &dh) {
    m_remoteTaken = false;
    TADOConnection *members = memberdb::Connection();
    m_remote = members == conn ? nullptr : members;
    const bool brand = memberdb::InternetForm();

    const memberdb::Card card = memberdb::ReadCard(m_card, true);
    if (!card.found) throw SettleRefused(QStringLiteral("记录会员卡消费时发生错误！\r\n错误原因:<找不到会员卡") + m_card +
                                         QStringLiteral(">"));
    // The balance first, relative to what is stored: a card that no longer
    // covers the amount refuses the whole sale.
    double after = 0;
    try {
        after = memberdb::ChangeBalance(members, m_card, -m_amount, brand);
    } catch (const memberdb::CardNotChanged &) {
        throw SettleRefused(BalanceText(m_amount, memberdb::ReadCard(m_card, true).jeText));
    }
    m_remoteTaken = m_remote != nullptr;

    memberdb::Movement &m = m_row;
    m.xz = QStringLiteral("消费");
    m.rqs = Session().BusinessDate.trimmed();
    m.sj = qclock::Now();
    m.kh = m_card;
    m.name = card.name;
    m.cw = card.cw;
    m.czkqe = fen::Round(after + m_amount);
    m.czkye = after;
    m.czkxf = m_amount;
    const QString change = m_sale.change;
    if (m_sale.single) {
        m.zfs1 = m_sale.method1.trimmed();
        m.zfm1 = settle::LegAmount(m_sale.method1, m_sale.amount1, change);
        m.zfs2.clear();
        m.zfm2 = 0;
    } else {
        m.zfs1 = m_sale.method1.trimmed();
        m.zfm1 = settle::LegAmount(m_sale.method1, m_sale.amount1, change);
        m.zfs2 = m_sale.method2.trimmed();
        m.zfm2 = settle::LegAmount(m_sale.method2, m_sale.amount2, change);
    }
    m.czr = Session().UserName;
    m.dgr.clear();
    m.dh = dh;
    m.pcname = Session().TillName;
    m.fdid = Session().StoreId;
    {
        DbSavepoint sp(conn);
        memberdb::InsertMovement(conn, m);
        sp.Release();
    }

    // Cards of this database: the change queue takes the movement and the card.
    if (!m_remote && dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::MemberMoney)) {
        const QDateTime now = qclock::Now();
        dataqueue::Insert(conn, Session().TillName, QStringLiteral("hykjl"), QStringLiteral("添加"), m_card, m.rqs, now);
        dataqueue::Insert(conn, Session().TillName, QStringLiteral("hyk"), QStringLiteral("修改"), m_card, QString(), now);
    }
}

void CardBooking::CommitFailed() {
    if (!m_remoteTaken) return;
    try {
        memberdb::ChangeBalance(m_remote, m_card, m_amount, memberdb::InternetForm());
    } catch (const std::exception &) {
    }
    m_remoteTaken = false;
}

void CardBooking::Committed() {
    if (!m_remote) return;
    // the twin movement row on the member database; its failure leaves the local row alone
    try {
        memberdb::Movement twin = m_row;
        twin.sj = qclock::Now();
        memberdb::InsertMovement(m_remote, twin);
    } catch (const std::exception &) {
    }
}

QString BookPoints(const QString &cardIn, const QString &dh) {
    const QString card = cardIn.trimmed();
    try {
        if (card.isEmpty()) return QString();  // the bill is written with no points
        const memberdb::Card c = memberdb::ReadCard(card, true);
        if (!c.found) throw memberdb::CardNotChanged(QStringLiteral("找不到会员卡") + card);
        const qint64 rate = c.jffa;
        // lines of products that earn points, their amounts rounded to the fen first
        const QString earning = QStringLiteral(
            "dh=:dh and pcname=:pcname and rqs=:rqs and not exists "
            "(select 1 from zcp where zcp.bh=cp.bh and coalesce(zcp.jffa,0)<>0)");
        auto bind = [&](TADOQuery &q) {
            q.Param(QStringLiteral("dh"), dh);
            q.Param(QStringLiteral("pcname"), Session().TillName);
            q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        };
        DbTransaction tx(dm->conn);
        TADOQuery lines(dm->conn);
        lines.SetSQL(QStringLiteral("update cp set zdjf=trunc(round(coalesce(jg,0),2))*:rate where ") + earning);
        lines.Param(QStringLiteral("rate"), rate);
        bind(lines);
        lines.ExecSQL();
        TADOQuery sum(dm->conn);
        sum.SetSQL(QStringLiteral("select trunc(round(coalesce(sum(jg),0),2)) as yuan from cp where ") + earning);
        bind(sum);
        sum.Open();
        const qint64 points = static_cast<qint64>(sum["yuan"].AsFloat()) * rate;
        TADOQuery bill(dm->conn);
        bill.SetSQL(QStringLiteral("update yy set zdjf=:zdjf where dh=:dh"));
        bill.Param(QStringLiteral("zdjf"), static_cast<double>(points));
        bill.Param(QStringLiteral("dh"), dh);
        bill.ExecSQL();

        TADOConnection *members = memberdb::Connection();
        const bool brand = memberdb::InternetForm();
        if (members == dm->conn) {
            memberdb::ChangePoints(dm->conn, card, static_cast<double>(points), brand);
            tx.Commit();
        } else {
            memberdb::ChangePoints(members, card, static_cast<double>(points), brand);
            try {
                tx.Commit();
            } catch (...) {
                memberdb::ChangePoints(members, card, -static_cast<double>(points), brand);
                throw;
            }
        }
        return QString();
    } catch (const EDatabaseError &e) {
        return QStringLiteral("记录会员卡积分时发生错误！\r\n错误原因:<") + e.Message().trimmed() + QStringLiteral(">");
    } catch (const memberdb::CardNotChanged &e) {
        return QStringLiteral("记录会员卡积分时发生错误！\r\n错误原因:<") + e.Message() + QStringLiteral(">");
    }
}

}  // namespace members
