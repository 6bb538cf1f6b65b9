/*
 * Checks and stores what the member administration edits: cards, levels, bonus rules, points
 * exchanges and reduction tiers. The checks return a Refusal holding the message and the name of
 * the control at fault, empty when all is well; the writes report failure by exception. Two
 * connections run through the code: dm->conn, and memberdb::Connection(), which may be the same
 * one or a separate member database, so several functions compare them and act on both. Where the
 * sync mode asks for it, a change also adds a queue row through Queue, meant to share the
 * transaction of the change.
 */
#include "backoffice/MemberAdminStore.h"

#include <QUuid>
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

namespace memberadmin {

namespace {
// Drops the milliseconds: 10:15:30.900 becomes 10:15:30, not 10:15:31.
QDateTime WholeSeconds(const QDateTime &t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

void Exec(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.ExecSQL();
}

bool Any(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return !q.IsEmpty();
}
}  // namespace

// Modes 1 and 3 queue changes of settings. Points exchanges follow a rule of their own,
// dataqueue::ModeQueues.
bool QueuesSettings(unsigned syncMode) { return syncMode == 1 || syncMode == 3; }

// A failed insert is turned into an exception so that the caller's transaction does not commit a
// change without its queue row.
void Queue(TADOConnection *conn, const QString &table, const QString &cz, const QString &bh, const QString &mc) {
    if (!dataqueue::Insert(conn, Session().TillName, table, cz, bh, mc, qclock::Now()))
        throw EDatabaseError(QStringLiteral("DataUpload: ") + table + QLatin1Char(' ') + cz + QLatin1Char(' ') + bh);
}

// ---------------------------------------------------------------- cards

Refusal CheckCard(const CardForm &f, const QString &oldPassword) {
    // Only the first problem is reported, in the order of these tests, and blanks count as empty.
    if (f.kh.trimmed().isEmpty()) return {QStringLiteral("必须填写会员卡号。"), QStringLiteral("cardNumberEdit")};
    if (f.name.trimmed().isEmpty()) return {QStringLiteral("必须填写会员姓名。"), QStringLiteral("memberNameEdit")};
    // When there was no level to choose from, the message explains how to add one instead of
    // asking for a choice.
    if (f.level.trimmed().isEmpty())
        return {f.levelsOffered ? QStringLiteral("必须选择会员等级。") : NoLevelText(), QStringLiteral("levelCombo")};
    const QString pw = f.password.trimmed(), confirm = f.confirmation.trimmed();
    // The confirmation matters only when the password differs from the old one. With old password
    // "123", an unchanged "123" passes with an empty confirmation, while "456" confirmed as "465"
    // is refused.
    if (pw != oldPassword.trimmed() && !(pw.isEmpty() && confirm.isEmpty()) && pw != confirm)
        return {QStringLiteral("两次输入的密码不一致。"), QStringLiteral("passwordEdit")};
    return {};
}

QString NoLevelText() {
    if (memberdb::InternetForm())
        return QStringLiteral(
            "必须选择会员等级。\r\n品牌的会员数据库里还没有会员等级：请点“等级”按钮添加一个"
            "（品牌的各门店都能用），或请总部在品牌的会员数据库里设好会员等级。");
    return QStringLiteral("必须选择会员等级。\r\n还没有会员等级：请点“等级”按钮添加一个。");
}

Refusal CheckPointsRate(int rate) {
    // Both ends of the range are allowed. The upper one comes from memberdb, and the message
    // quotes the same value.
    const int max = memberdb::PointsRateMax();
    if (rate >= 0 && rate <= max) return {};
    return {QStringLiteral("积分方案必须在0到%1分之间。").arg(max), QStringLiteral("pointsPerYuanSpin")};
}

// Asks the member database, which need not be dm->conn, so a card known there but not here counts
// as existing.
bool CardExists(const QString &kh) {
    TADOQuery q(memberdb::Connection());
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Add(QStringLiteral("select 1 from hyk where kh=:kh") + memberdb::BrandFilter(q, memberdb::InternetForm()));
    q.Open();
    return !q.IsEmpty();
}

// Expects `ds` to hold the edited card, not yet posted. An empty old number means a new card; an
// old number that differs means the card was renumbered.
void SaveCard(TADOQuery *ds, const QString &oldCardNoIn) {
    const QString oldNo = oldCardNoIn.trimmed();
    const QString kh = ds->FieldByName(QStringLiteral("kh")).AsString().trimmed();
    const bool queue = QueuesSettings(Session().SyncMode);
    // the local part: order lines and bills follow a renumbered card, the queue rows
    DbTransaction tx(dm->conn);
    // Renumbering 100 to 200 moves the rows of cp and yy from 100 to 200. A new card or an
    // unchanged number has nothing to move.
    if (!oldNo.isEmpty() && oldNo != kh) {
        const QVariantMap p{{QStringLiteral("hyk1"), kh}, {QStringLiteral("hyk2"), oldNo}};
        Exec(dm->conn, QStringLiteral("update cp set hyk=:hyk1 where hyk=:hyk2"), p);
        Exec(dm->conn, QStringLiteral("update yy set hyk=:hyk1 where hyk=:hyk2"), p);
    }
    if (queue) {
        // A new card queues 添加. An existing one queues 修改, preceded by 删除 of the old number if it
        // was renumbered: 100 to 200 gives 删除 100, then 修改 200.
        if (oldNo.isEmpty()) {
            Queue(dm->conn, QStringLiteral("hyk"), QStringLiteral("添加"), kh);
        } else {
            // the internet copy must not keep the old number as a second card
            if (oldNo != kh) Queue(dm->conn, QStringLiteral("hyk"), QStringLiteral("删除"), oldNo);
            Queue(dm->conn, QStringLiteral("hyk"), QStringLiteral("修改"), kh);
        }
    }
    // the card row last: when it is refused nothing above stands
    ds->Post();
    tx.Commit();
}

// ---------------------------------------------------------------- levels

Refusal CheckLevel(const QString &name, const QString &rate) {
    if (name.trimmed().isEmpty()) return {QStringLiteral("必须填写会员卡等级。"), QStringLiteral("levelNameEdit")};
    if (rate.trimmed().isEmpty()) return {QStringLiteral("必须填写该会员卡等级的折扣率。"), QStringLiteral("discountEdit")};
    bool ok = false;
    const double r = StrToFloatDef(rate.trimmed(), 0, &ok);
    // Text that is not a number is refused with the same message as a rate above 10. Exactly 10
    // passes.
    if (!ok || fen::Greater(r, 10)) return {QStringLiteral("折扣率不能大于10折。"), QStringLiteral("discountEdit")};
    return {};
}

bool LevelExists(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.Param(QStringLiteral("hykdj"), name.trimmed());
    q.Add(QStringLiteral("select 1 from hykdj where hykdj=:hykdj") + memberdb::BrandFilter(q, memberdb::InternetForm()));
    q.Open();
    return !q.IsEmpty();
}

// Looks in both databases, because cards of this level may stand in either. The first query covers
// dm->conn without a brand filter; the second runs only when the member database is a separate
// one.
bool LevelInUse(const QString &name) {
    const QVariantMap p{{QStringLiteral("hydj"), name.trimmed()}};
    if (Any(dm->conn, QStringLiteral("select 1 from hyk where hydj=:hydj limit 1"), p)) return true;
    TADOConnection *members = memberdb::Connection();
    if (members == dm->conn) return false;
    TADOQuery q(members);
    q.Param(QStringLiteral("hydj"), name.trimmed());
    // The filter continues the where clause, so the limit has to be appended after it.
    q.Add(QStringLiteral("select 1 from hyk where hydj=:hydj") + memberdb::BrandFilter(q, true) + QStringLiteral(" limit 1"));
    q.Open();
    return !q.IsEmpty();
}

// Cards hold the level by its name, so a renamed level must be carried into the cards or they
// would point to a name that is gone. An empty old name means a new level, which has no cards yet.
void RenameLevelCards(const QString &newName, const QString &oldName) {
    const QString a = newName.trimmed(), b = oldName.trimmed();
    if (b.isEmpty() || a == b) return;
    Exec(dm->conn, QStringLiteral("update hyk set hydj=:hydja where hydj=:hydjb"),
         {{QStringLiteral("hydja"), a}, {QStringLiteral("hydjb"), b}});
    TADOConnection *members = memberdb::Connection();
    // With a single connection the update above has already changed these cards.
    if (members != dm->conn) {
        TADOQuery q(members);
        q.Param(QStringLiteral("hydja"), a);
        q.Param(QStringLiteral("hydjb"), b);
        q.Add(QStringLiteral("update hyk set hydj=:hydja where hydj=:hydjb") + memberdb::BrandFilter(q, true));
        q.ExecSQL();
    }
    // The third copy is the remote one, reached only in the queueing modes and when dataUp exists.
    if (QueuesSettings(Session().SyncMode) && dataUp) dataUp->RenameRemoteMemberLevel(a, b);
}

// The old name only decides between 添加 and 修改; the queue row carries the new name alone.
void QueueLevelSave(TADOConnection *conn, const QString &oldName, const QString &newName) {
    if (!QueuesSettings(Session().SyncMode)) return;
    Queue(conn, QStringLiteral("hykdj"), oldName.trimmed().isEmpty() ? QStringLiteral("添加") : QStringLiteral("修改"),
          newName.trimmed());
}

// ---------------------------------------------------------------- bonus rules

Refusal CheckRule(const QString &threshold, const QString &bonus) {
    if (threshold.trimmed().isEmpty()) return {QStringLiteral("必须填写充值金额。"), QStringLiteral("rechargeAmountEdit")};
    // Text that is not a number becomes 0 and is refused here as not greater than zero; the bonus
    // below is treated the same way.
    if (fen::LessEq(StrToFloatDef(threshold.trimmed(), 0), 0))
        return {QStringLiteral("充值金额必须大于零。"), QStringLiteral("rechargeAmountEdit")};
    if (bonus.trimmed().isEmpty()) return {QStringLiteral("必须填写赠送金额。"), QStringLiteral("bonusAmountEdit")};
    if (fen::LessEq(StrToFloatDef(bonus.trimmed(), 0), 0))
        return {QStringLiteral("赠送金额必须大于零。"), QStringLiteral("bonusAmountEdit")};
    return {};
}

// Compares amounts, not text: "100" and "100.00" find the same rule.
bool RuleExists(const QString &threshold) {
    return Any(dm->conn, QStringLiteral("select 1 from hykczgz where czje=:czje"),
               {{QStringLiteral("czje"), fen::Round(StrToFloatDef(threshold.trimmed(), 0))}});
}

// The amount identifies a rule in the queue. Changing 100 to 200 queues 删除 100 and then 添加 200.
// Rewriting "100" as "100.00", or changing only the bonus, queues just 添加.
void QueueRuleSave(TADOConnection *conn, const QString &oldThreshold, const QString &threshold) {
    if (!QueuesSettings(Session().SyncMode)) return;
    const QString before = oldThreshold.trimmed(), now = threshold.trimmed();
    if (!before.isEmpty() && !fen::Equal(StrToFloatDef(before, 0), StrToFloatDef(now, 0)))
        Queue(conn, QStringLiteral("hykczgz"), QStringLiteral("删除"), before);
    Queue(conn, QStringLiteral("hykczgz"), QStringLiteral("添加"), now);
}

// ---------------------------------------------------------------- points exchange

namespace {
// Called after points could not be taken, to find out why; each path throws. No such card gives
// CardNotChanged, a card that exists gives NotEnoughPoints with its present balance, where null
// counts as 0.
[[noreturn]] void Refuse(TADOConnection *conn, const QString &kh) {
    TADOQuery q(conn);
    q.Param(QStringLiteral("kh"), kh);
    // Where the database offers card functions, the balance is read through quilla_card; otherwise
    // straight from hyk, limited to the brand.
    if (memberdb::CardFunctions(conn)) {
        q.Param(QStringLiteral("ppid"), memberdb::Brand());
        q.Add(QStringLiteral("select coalesce(jf,0) as jf from quilla_card(:ppid,:kh)"));
    } else {
        q.Add(QStringLiteral("select coalesce(jf,0) as jf from hyk where kh=:kh") + memberdb::BrandFilter(q, true));
    }
    q.Open();
    if (q.IsEmpty()) throw memberdb::CardNotChanged(QStringLiteral("会员卡") + kh + QStringLiteral("的积分没有变动"));
    throw NotEnoughPoints(q["jf"].AsFloat());
}
}  // namespace

// Takes the points and records the exchange. With one database both happen in a single
// transaction. With a separate member database no transaction spans the two, so the points are
// taken there first under a journal key, the exchange is recorded here, and a failure here gives
// the points back under that key.
Exchanged ExchangePoints(const Exchange &x) {
    const QString kh = x.card.trimmed();
    TADOConnection *members = memberdb::Connection();
    const bool remote = members != dm->conn;
    const QDateTime now = WholeSeconds(qclock::Now());
    Exchanged r;
    // Shared by both paths; it must run inside the caller's transaction. The balance before is
    // worked out from the one the update returned: 300 left after spending 50 means 350 before. A
    // separate read beforehand could miss a change made at another till in between.
    auto local = [&](double after) {
        r.after = after;
        r.before = after + x.points;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("insert into jfdhjl (xz,rqs,sj,kh,qjf,yjf,djf,dhsp,czr,pcname,fdid) "
                                "values (:xz,:rqs,:sj,:kh,:qjf,:yjf,:djf,:dhsp,:czr,:pcname,:fdid)"));
        q.Param(QStringLiteral("xz"), QStringLiteral("自由兑换"));
        q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        q.Param(QStringLiteral("sj"), now);
        q.Param(QStringLiteral("kh"), kh);
        q.Param(QStringLiteral("qjf"), r.before);
        q.Param(QStringLiteral("yjf"), r.after);
        q.Param(QStringLiteral("djf"), x.points);
        q.Param(QStringLiteral("dhsp"), x.note.trimmed());
        q.Param(QStringLiteral("czr"), Session().UserName);
        q.Param(QStringLiteral("pcname"), Session().TillName);
        q.Param(QStringLiteral("fdid"), Session().StoreId);
        q.ExecSQL();
        if (dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::MemberMoney)) {
            // The jfdhjl row is queued with the business date beside the card number; the hyk row
            // is queued because the card's balance changed as well.
            Queue(dm->conn, QStringLiteral("jfdhjl"), QStringLiteral("添加"), kh, Session().BusinessDate.trimmed());
            Queue(dm->conn, QStringLiteral("hyk"), QStringLiteral("修改"), kh);
        }
    };
    // the exchange's own number, by which the member database knows it
    const memberdb::Purpose exchange{QUuid::createUuid().toString(QUuid::WithoutBraces), QString(), 0};
    if (!remote) {
        DbTransaction tx(dm->conn);
        const std::optional<double> after = memberdb::SpendPoints(dm->conn, kh, x.points, true, exchange);
        // Refuse throws, so the transaction ends without Commit and no exchange row is written.
        if (!after) Refuse(dm->conn, kh);
        local(*after);
        tx.Commit();
        return r;
    }
    // The points go on the member database first, with a journal row of the
    // exchange's number there; the exchange's transaction here keeps its twin.
    // Points whose exchange never stood here go back (at once, or by the
    // card journal's settling at the next start). Out of reach, nothing is taken.
    if (memberlink::Ready() == memberlink::State::Down)
        throw EUnreachable(memberlink::UnreachableText(), QStringLiteral("exchange refused"));
    // Leftovers of earlier interrupted exchanges are settled first, so that this one starts from a
    // balance that includes points due back.
    members::SettleCardJournal();
    // Points are entered as a signed change, so spending 50 is -50. The key is the exchange's own
    // number, used again below to give back or to mark done.
    const cardjournal::Entry e{exchange.number, cardjournal::kExchange, kh, QString(), 0, -x.points, 0};
    double after = 0;
    try {
        after = cardjournal::Apply(members, e, QString());
    } catch (const memberdb::CardNotChanged &) {
        // CardNotChanged alone does not tell a missing card from a short balance; Refuse looks up
        // which it is.
        Refuse(members, kh);
    }
    cardjournal::Reached(cardjournal::Moment::RemoteCommitted);
    try {
        DbTransaction tx(dm->conn);
        local(after);
        // Kept in the same transaction as the exchange row, so the twin exists here exactly when
        // the exchange does.
        cardjournal::Keep(dm->conn, e, Session().TillName, Session().StoreId);
        tx.Commit();
    } catch (...) {
        // A second failure while giving back is only logged. Letting it out would hide the first
        // exception, which the last line of the handler throws on to the caller.
        try {
            cardjournal::GiveBack(members, e.key);
        } catch (const std::exception &ex) {
            qWarning(
                "points exchange of card %s failed here and giving back %.2f points on the member database failed "
                "too (%s); they go back when the card journal is settled",
                qPrintable(kh), double(x.points), ex.what());
        }
        throw;
    }
    // The exchange stands on both sides by now, so a failure to mark it is logged and not thrown.
    // An exception here would report a completed exchange as failed and invite the user to repeat
    // it.
    try {
        cardjournal::MarkDone(members, e.key);
    } catch (const std::exception &ex) {
        qWarning("points exchange of card %s: journal key %s not marked done (%s)", qPrintable(kh), qPrintable(e.key),
                 ex.what());
    }
    return r;
}

QString NotEnoughText(const QString &points) {
    return QStringLiteral("顾客积分只有") + points + QStringLiteral("分，不够兑换。");
}

QString ExchangeDoneText(const QString &card, const QString &points) {
    return QStringLiteral("积分兑换成功！\r\n已经在卡号：") + card.trimmed() + QStringLiteral("扣取：") + points +
           QStringLiteral("分，请发放礼品。");
}

QString ExchangeErrorText(const QString &reason) {
    return QStringLiteral("积分兑换时发生错误！请尝试重新操作...\r\n错误原因:<") + reason + QStringLiteral(">") +
           QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

// ---------------------------------------------------------------- tiers

int TierCount(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) as n from yxsz"));
    q.Open();
    return q["n"].AsInteger();
}

namespace {
// Pads to at least two digits and cuts nothing: 7 gives "07", 100 gives "100".
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The order is that of text, which matches the order of the numbers only because ids are padded to
// two digits.
QString HighestId(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select id from yxsz order by id desc limit 1"));
    q.Open();
    return q.IsEmpty() ? QString() : q["id"].AsString().trimmed();
}
}  // namespace

QString DrawTierId(TADOConnection *conn) {
    // another till drawing at the same time waits here until this one commits
    Exec(conn, QStringLiteral("lock table yxsz in share row exclusive mode"), {});
    // The lock above lasts until the caller's transaction ends, so the caller must have one open
    // and insert the tier before committing. The id returned is not reserved in any other way.
    QString top = HighestId(conn);
    if (top.isEmpty()) return QStringLiteral("01");
    // Reaching 99 does not mean 99 tiers, since deleting leaves gaps. The ids are closed up from
    // 01: 01, 05, 99 become 01, 02, 03, and the new tier gets 04. Fewer than 99 rows is a
    // precondition, as a full table has no gap to close and the result would be "100".
    if (top >= QStringLiteral("99")) {
        TADOQuery ids(conn);
        ids.SetSQL(QStringLiteral("select id from yxsz where id<>'' order by id asc"));
        ids.Open();
        int n = 0;
        // the n-th id is never below n, so no step meets a number still in use
        for (ids.First(); !ids.Eof(); ids.Next()) {
            const QString id = ids["id"].AsString().trimmed();
            const QString to = TwoDigits(++n);
            // Ids already in place are skipped. Going upward matters: each target is either the
            // row's own id or one freed by an earlier step.
            if (id != to)
                Exec(conn, QStringLiteral("update yxsz set id=:to where id=:id"), {{QStringLiteral("to"), to}, {QStringLiteral("id"), id}});
        }
        // The highest id has changed with the renumbering, so it is read again.
        top = HighestId(conn);
    }
    bool ok = false;
    const int n = top.toInt(&ok);
    // If the highest id is not a number, the count of tiers serves as the base instead.
    return TwoDigits(ok ? n + 1 : TierCount(conn) + 1);
}

// The threshold is parsed and rounded before the comparison, so "50" and "50.00" are the same
// tier. Text that is not a number is looked up as 0.
bool TierExists(TADOConnection *conn, const QString &threshold) {
    return Any(conn, QStringLiteral("select 1 from yxsz where mje=:mje"),
               {{QStringLiteral("mje"), fen::Round(StrToFloatDef(threshold.trimmed(), 0))}});
}

// The switch is flipped inside the statement, without reading it first, so two tills do not act on
// a stale value. Null counts as off and becomes 1; a value other than 0 becomes 0. "returning"
// yields a row for the changed tier, so the result is false when the id does not exist.
bool SwitchTier(TADOConnection *conn, const QString &id) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("update yxsz set mj=case when coalesce(mj,0)=0 then 1 else 0 end where id=:id returning mj"));
    q.Param(QStringLiteral("id"), id.trimmed());
    q.Open();
    return q.RecordCount() == 1;
}

QString TierDuplicateText(const QString &threshold) {
    return QStringLiteral("此账单逢满") + threshold.trimmed() + QStringLiteral("元减收的优惠方案已经存在；不能重复。");
}

}  // namespace memberadmin
