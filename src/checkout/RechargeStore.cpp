/*
 * Decides and books member card recharges for the window that collects the input. The bonus and
 * the method list are read from the local database, while the choice of methods and the checks
 * before the question work on plain values. The booking then takes one of two paths. With the
 * cards in the local database, balance, movement row and queue rows share one transaction.
 * Otherwise the balance is credited on the member database first, under a journal key, and the
 * local transaction that follows either keeps that key or has the credit taken back.
 */
#include "checkout/RechargeStore.h"

#include "checkout/CardJournal.h"
#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/MemberLink.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace recharge {

// Sorting by threshold downwards and taking one row picks the highest rule reached: with rules 100
// giving 10 and 500 giving 80, an amount of 300 gets 10. The bonus is a fixed sum and does not
// grow between thresholds.
double BonusFor(double amount) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zsje from hykczgz where czje<=:czje order by czje desc limit 1"));
    q.Param(QStringLiteral("czje"), fen::Round(amount));
    q.Open();
    return q.IsEmpty() ? 0 : q["zsje"].AsFloat();
}

// With A and B chosen, A before B in the table, a click on C drops B and gives A and C. A chosen
// method that the table does not list is never the one dropped; if neither is listed, the click
// changes nothing.
Methods Choose(const Methods &current, const QString &clickedIn, const QStringList &tableOrder) {
    const QString c = clickedIn.trimmed();
    Methods m{current.first.trimmed(), current.second.trimmed()};
    if (c.isEmpty()) return m;
    if (c != m.first && c != m.second) {
        if (!m.first.isEmpty() && !m.second.isEmpty()) {
            // the chosen method standing later in the table makes room
            for (int i = tableOrder.size() - 1; i >= 0; --i) {
                const QString name = tableOrder.at(i).trimmed();
                if (name == m.first) {
                    m.first.clear();
                    break;
                }
                if (name == m.second) {
                    m.second.clear();
                    break;
                }
            }
        }
        if (m.first.isEmpty()) m.first = c;
        else if (m.second.isEmpty()) m.second = c;
        return m;
    }
    // Dropping the first method leaves `first` empty and `second` set, since nothing moves up.
    // Callers must therefore accept a lone method in either field; the next new method fills the
    // gap.
    if (!m.first.isEmpty() && !m.second.isEmpty()) {
        if (m.first == c) m.first.clear();
        if (m.second == c) m.second.clear();
    }
    return m;
}

QStringList MethodOrder() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zffs from zffs where xz=:a or xz=:b order by id asc"));
    q.Param(QStringLiteral("a"), QStringLiteral("现金支付"));
    q.Param(QStringLiteral("b"), QStringLiteral("支付平台"));
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["zffs"].AsString().trimmed();
    return names;
}

// Text that is not a number counts as 0 and is refused as a missing amount. The cap applies to
// paid amount plus bonus, so 9500 with a bonus of 600 is refused. The right is asked for last,
// once nothing else stands in the way.
QString CheckBeforeQuestion(const QString &card, const QString &totalText, const QString &bonusText,
                            const std::function<bool()> &bonusAllowed) {
    if (card.trimmed().isEmpty()) return QStringLiteral("请输入会员卡号查找");
    const double total = StrToFloatDef(totalText.trimmed(), 0);
    if (totalText.trimmed().isEmpty() || fen::LessEq(total, 0)) return QStringLiteral("请输入充值金额");
    if (fen::Greater(total, kCap))
        return QStringLiteral("为保险起见，单次充值总金额不能超过一万，如果确实需要充值超过一万，请分开多次充值。");
    const double bonus = StrToFloatDef(bonusText.trimmed(), 0);
    if (!fen::IsZero(bonus) && bonusAllowed && !bonusAllowed())
        return QStringLiteral("本次充值可赠送，但您没有充值赠送的权限，所以不能充值。");
    return QString();
}

QString Question(const QString &card, const QString &total) {
    return QStringLiteral("确认为卡号：") + card.trimmed() + QStringLiteral("的会员卡充值（含赠送）") + total.trimmed() +
           QStringLiteral("元吗？") + QStringLiteral("\r\n") + QStringLiteral("注意！请认真核对好会员卡号，充值操作不可逆！");
}

namespace {
// Turns a refused queue row into an exception, so that the caller leaves its transaction before
// the Commit and no booking stays without its queue rows.
void Queue(TADOConnection *conn, const QString &table, const QString &cz, const QString &bh, const QString &mc,
           const QDateTime &now) {
    if (!dataqueue::Insert(conn, Session().TillName, table, cz, bh, mc, now))
        throw EDatabaseError(QStringLiteral("DataUpload: ") + table + QLatin1Char(' ') + cz + QLatin1Char(' ') + bh);
}

// Drops the milliseconds, 12:30:15.789 becoming 12:30:15, so the movement row, the queue rows and
// the time text the window gives the receipt agree.
QDateTime WholeSeconds(const QDateTime &t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}
}  // namespace

Booked Book(const Request &r) {
    const QString card = r.card.trimmed();
    if (card.isEmpty()) throw memberdb::CardNotChanged(QStringLiteral("没有会员卡号"));
    Booked b;
    b.sj = WholeSeconds(qclock::Now());

    memberdb::Movement m;
    m.xz = QStringLiteral("充值");
    m.rqs = Session().BusinessDate.trimmed();
    m.sj = b.sj;
    m.kh = card;
    m.name = r.name.trimmed();
    m.cw = r.cw.trimmed();
    m.czkxf = r.total;
    m.zfs1 = r.method1.trimmed();
    m.zfm1 = r.amount1;
    m.zfs2 = r.method2.trimmed();
    m.zfm2 = r.method2.trimmed().isEmpty() ? 0 : r.amount2;
    m.zsm = r.bonus;
    m.withZsm = true;
    m.czr = Session().UserName;
    m.pcname = Session().TillName;
    m.fdid = Session().StoreId;

    TADOConnection *members = memberdb::Connection();
    const bool remote = members != dm->conn;
    const bool queue = dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::MemberMoney);
    // Expects to run inside an open transaction on the local database. The balance before is
    // worked out from the one after: 150 after a recharge of 50 gives 100.
    auto local = [&](double after) {
        b.after = after;
        b.before = after - r.total;
        m.czkqe = b.before;
        m.czkye = b.after;
        memberdb::InsertMovement(dm->conn, m);
        if (queue) {
            Queue(dm->conn, QStringLiteral("hykjl"), QStringLiteral("添加"), card, m.rqs, b.sj);
            Queue(dm->conn, QStringLiteral("hyk"), QStringLiteral("修改"), card, QString(), b.sj);
        }
    };

    if (!remote) {
        DbTransaction tx(dm->conn);
        local(memberdb::ChangeBalance(dm->conn, card, r.total, true));
        tx.Commit();
        return b;
    }
    // Cards on the member database: the credit there carries a journal key
    // that the recharge's transaction here keeps; a credit whose key never
    // stands here is taken back (at once, or by the journal's settlement).
    // Out of reach, nothing is credited anywhere.
    if (memberlink::Ready() == memberlink::State::Down)
        throw EUnreachable(memberlink::UnreachableText(), QStringLiteral("recharge refused"));
    // Settles journal entries left by earlier card changes before this recharge adds its own key.
    members::SettleCardJournal();
    cardjournal::Entry e;
    e.key = cardjournal::NewKey();
    e.xz = QStringLiteral("充值");
    e.kh = card;
    e.je = r.total;
    double after = 0;
    try {
        after = cardjournal::Apply(members, e, QString());
    } catch (const memberdb::CardNotChanged &) {
        throw;
    } catch (const std::exception &) {
        // its answer lost: a credit that was made counts, one that was not is refused
        // (when the member database cannot be asked either, the journal's settlement takes a credit back)
        if (!cardjournal::Taken(members, e.key)) throw;
        // Apply returned no balance because it threw, so the balance after the credit is read from
        // the card again.
        after = memberdb::ReadCard(card, true).je;
    }
    try {
        DbTransaction tx(dm->conn);
        local(after);
        // Kept in the same transaction as the movement row, so the key stands here exactly when
        // the recharge is booked. Settlement relies on that to tell a finished credit from one to
        // take back.
        cardjournal::Keep(dm->conn, e, Session().TillName, Session().StoreId);
        tx.Commit();
    } catch (...) {
        try {
            cardjournal::GiveBack(members, e.key);
        } catch (const std::exception &ex) {
            // The credit could not be taken back now, so the disagreement is recorded with card
            // and amount. The first exception still goes on to the caller below.
            members::RecordDisagreement(
                {card, members::kCreditWithoutRecord,
                 QStringLiteral("充值没有保存，取消会员数据库的充值失败：") + QString::fromUtf8(ex.what()), QString(),
                 r.total});
        }
        throw;
    }
    try {
        // The recharge is already committed on both sides, so a failure here is only logged;
        // throwing would make the window report a booked recharge as failed.
        cardjournal::MarkDone(members, e.key);
    } catch (const std::exception &ex) {
        qWarning("recharge of card %s: journal key not marked done (%s)", qPrintable(card), ex.what());
    }
    return b;
}

QString ErrorText(const QString &reason) {
    return QStringLiteral("充值时发生错误！请尝试重新操作...\r\n错误原因:<") + reason + QStringLiteral(">") +
           QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

QString SuccessText(const QString &card, const QString &total) {
    return QStringLiteral("成功为卡号为：") + card.trimmed() + QStringLiteral("的会员卡充值（含赠送）") + total.trimmed() +
           QStringLiteral("元！");
}

}  // namespace recharge
