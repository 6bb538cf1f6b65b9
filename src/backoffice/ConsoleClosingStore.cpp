/*
 * Reads the built shift and close-out records, turns them into label texts, opens the detail lists
 * behind the shift figures, and confirms a handover or close-out after printing. A record travels
 * as a map from column to value, and CellText makes each value displayable before it is filed
 * under its label's object name. Nothing is remembered between calls: the caller passes the
 * interval each time and must use the same one for reading, details and confirmation. The day
 * ranking follows its own path, from a rule on the date to opening and queueing the stored rows.
 */
#include "backoffice/ConsoleClosingStore.h"

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "reports/Closeout.h"
#include "reports/IntervalSums.h"
#include "reports/ReportSql.h"
#include "reports/ShiftHandover.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace consoleclosing {

namespace {

// The statement must name :s and :e, and its order by decides which row is the first. An empty map
// means that no row matched.
QVariantMap FirstRow(TADOConnection *conn, const QString &sql, const QString &start, const QString &end) {
    TADOQuery q(conn);
    report::OpenQuery(q, sql,
                      {{QStringLiteral("s"), report::IntervalTime(start)}, {QStringLiteral("e"), report::IntervalTime(end)}});
    QVariantMap row;
    if (q.IsEmpty()) return row;
    const QStringList fields = q.FieldNames();
    // Column names are lower-cased so that the lookups below work whatever case the database
    // reports.
    for (int c = 0; c < fields.size(); ++c) row.insert(fields[c].toLower(), q.Value(0, c));
    return row;
}

// A column missing from the map gives an invalid value, which CellText turns into empty text. An
// empty record is thus no error here.
QString Col(const QVariantMap &row, const char *column) { return CellText(row.value(QString::fromLatin1(column))); }

}  // namespace

// The record must lie wholly inside the interval, both ends included. For 08:00:00 to 20:00:00, a
// shift from 08:00:00 to 20:00:00 matches, while one that began at 07:59:59 does not. Among
// several, the earliest start wins, then the lowest pcname2.
QVariantMap ReadShiftRow(TADOConnection *conn, const QString &start, const QString &end) {
    return FirstRow(conn, QStringLiteral("select * from syqjjl where qjsj1>=:s and qjsj2<=:e order by qjsj1 asc,pcname2 asc"),
                    start, end);
}

QVariantMap ReadCloseoutRow(TADOConnection *conn, const QString &start, const QString &end) {
    return FirstRow(conn, QStringLiteral("select * from jsgz where gzsj1>=:s and gzsj2<=:e order by gzsj1 asc"), start, end);
}

QString CellText(const QVariant &v) {
    // Tested before the type, since a null number would otherwise convert to 0 and be shown as a
    // real figure.
    if (v.isNull() || !v.isValid()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    default:
        return v.toString().trimmed();
    }
}

// Fills every label even for an empty record: the figures become empty text and the period is
// still shown. CloseoutLabels returns nothing in that case.
QHash<QString, QString> ShiftLabels(const QVariantMap &row, const QString &start, const QString &end) {
    QHash<QString, QString> l;
    l.insert(QStringLiteral("shiftCashiers"), Col(row, "zsy"));
    l.insert(QStringLiteral("shiftCash"), Col(row, "zxj"));
    l.insert(QStringLiteral("shiftSales"), Col(row, "zyye"));
    l.insert(QStringLiteral("shiftRecharge"), Col(row, "zhycz"));
    l.insert(QStringLiteral("shiftRechargeBonus"), Col(row, "zhyzs"));
    l.insert(QStringLiteral("shiftCashBook"), Col(row, "rcsr"));
    l.insert(QStringLiteral("shiftPeriod"), QStringLiteral("统计时间从：") + start + QStringLiteral("到") + end + QStringLiteral("。"));
    return l;
}

QHash<QString, QString> CloseoutLabels(const QVariantMap &row) {
    QHash<QString, QString> l;
    if (row.isEmpty()) return l;
    l.insert(QStringLiteral("daySales"), Col(row, "yye"));
    l.insert(QStringLiteral("dayGrossProfit"), Col(row, "zlr"));
    l.insert(QStringLiteral("dayRecharge"), Col(row, "hycz"));
    l.insert(QStringLiteral("dayRechargeBonus"), Col(row, "hyzs"));
    l.insert(QStringLiteral("dayRefunds"), Col(row, "tce"));
    l.insert(QStringLiteral("dayFreeGiven"), Col(row, "zensong"));
    l.insert(QStringLiteral("dayCashBook"), Col(row, "rcsr"));
    l.insert(QStringLiteral("dayRounding"), Col(row, "mle"));
    struct Slot {
        const char *label;
        QStringList names;
    };
    // Each label lists the payment names it accepts. The comparison is on the whole name, so 美团外卖
    // needs its own entry beside 美团.
    const Slot kinds[] = {
        {"dayMemberCardPaid", {QStringLiteral("储值卡"), QStringLiteral("会员卡")}},
        {"dayCashDrawer", {QStringLiteral("现金")}},
        {"dayAlipay", {QStringLiteral("支付宝")}},
        {"dayWechat", {QStringLiteral("微信")}},
        {"dayBankCard", {QStringLiteral("银行卡"), QStringLiteral("银联卡")}},
        {"dayMeituan", {QStringLiteral("美团"), QStringLiteral("美团外卖")}},
    };
    // Column zfsN names a payment and zfmN holds its amount. With zfs3 = 微信 and zfm3 = 120.5,
    // dayWechat becomes "120.5". Amounts are not added up: if slots 2 and 5 both match one label,
    // slot 5's amount replaces slot 2's.
    for (int n = 1; n <= 20; ++n) {
        const QString name = CellText(row.value(QStringLiteral("zfs%1").arg(n)));
        if (name.isEmpty()) continue;
        for (const Slot &s : kinds)
            if (s.names.contains(name)) l.insert(QString::fromLatin1(s.label), CellText(row.value(QStringLiteral("zfm%1").arg(n))));
    }
    return l;
}

QString CloseoutIntervalText(const QString &start, const QString &end) {
    return QStringLiteral("统计时间从") + start + QStringLiteral("到") + end;
}

// The end second is left out here, although the record readers above include it. A bill settled
// exactly at the end is then listed once, in the interval that starts at that second.
void OpenDetail(TADOQuery *ds, Detail which, const QString &start, const QString &end) {
    QString sql;
    QVariantMap p{{QStringLiteral("s"), report::IntervalTime(start)}, {QStringLiteral("e"), report::IntervalTime(end)}};
    switch (which) {
    case Detail::Cash:
        // A bill has two payment slots, and cash in either one is enough. A bill paid partly in
        // cash is listed once, as its whole row.
        sql = QStringLiteral("select * from yy where (zfs1=:m or zfs2=:m) and (jzsj>=:s and jzsj<:e) order by dh asc");
        p.insert(QStringLiteral("m"), QStringLiteral("现金"));
        break;
    case Detail::Sales:
        sql = QStringLiteral("select * from yy where (jzsj>=:s and jzsj<:e) order by dh asc");
        break;
    case Detail::Recharges:
        sql = QStringLiteral("select * from hykjl where xz=:xz and (sj>=:s and sj<:e) order by sj asc");
        p.insert(QStringLiteral("xz"), QStringLiteral("充值"));
        break;
    case Detail::CashBook:
        sql = QStringLiteral("select * from rcsz where (sj>=:s and sj<:e) order by sj asc");
        break;
    }
    // The query may still hold another detail list, so it is closed before its statement changes.
    // The values are bound after SetSQL because they belong to the new statement.
    ds->Close();
    ds->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it) ds->Param(it.key(), it.value());
    ds->Open();
}

QString DetailTab(Detail which) {
    switch (which) {
    case Detail::Cash:
    case Detail::Sales: return QStringLiteral("营业表");
    case Detail::Recharges: return QStringLiteral("会员表");
    case Detail::CashBook: return QStringLiteral("日常收支");
    }
    return QString();
}

// Cash and sales share one data set, so it can hold only one of these two lists at a time. The
// cash book is shown through detailReturns.
TADODataSet *DetailDataSet(Detail which) {
    switch (which) {
    case Detail::Cash:
    case Detail::Sales: return dm->detailBills;
    case Detail::Recharges: return dm->detailRecharges;
    case Detail::CashBook: return dm->detailReturns;
    }
    return dm->detailBills;
}

bool ConfirmHandover(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end) {
    const bool queue = dataqueue::ModeQueues(env.SyncMode, dataqueue::QueueKind::Settings);
    if (start.trimmed().isEmpty() || end.trimmed().isEmpty()) {
        // nothing was counted: no record or bill can be marked, the queue row
        // with empty keys is still written
        if (queue)
            dataqueue::Insert(conn, env.TillName, QStringLiteral("syqjjl"), QStringLiteral("修改"), start.trimmed(), end.trimmed(),
                              qclock::Now());
        return true;
    }
    // The queue flag is handed on, so no queue row is inserted here for a counted interval.
    return report::ConfirmShift(conn, env, start, end, QStringLiteral("all"), queue);
}

// Has no branch for an empty interval, unlike ConfirmHandover, so the caller must have counted
// first.
bool ConfirmCloseout(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end) {
    const bool queue = dataqueue::ModeQueues(env.SyncMode, dataqueue::QueueKind::Settings);
    return report::MarkCloseoutPrinted(conn, env, start, end, queue);
}

// The future is ruled out first, because daysTo is then negative and would pass the test for 5.
// With today 10 March, 5 March is 5 days back and rebuilt, 4 March is 6 back and stored, and 11
// March is refused.
RankingStep DecideRanking(const QDate &chosen, const QDate &today) {
    if (chosen > today) return RankingStep::Refused;
    return chosen.daysTo(today) <= 5 ? RankingStep::Rebuild : RankingStep::Stored;
}

void OpenDayRanking(TADOQuery *ds, const QString &date) {
    ds->Close();
    // Products sold in equal quantity are ordered by name, which keeps the list steady between
    // openings.
    ds->SetSQL(QStringLiteral("select * from xspx where rqs=:d order by sl desc, mc asc"));
    ds->Param(QStringLiteral("d"), date);
    ds->Open();
}

void QueueDayRanking(TADOConnection *conn, const TillSession &env, const QString &date) {
    if (!dataqueue::ModeQueues(env.SyncMode, dataqueue::QueueKind::Settings)) return;
    dataqueue::Insert(conn, env.TillName, QStringLiteral("xspx"), QStringLiteral("修改"), date, QString(), qclock::Now());
}

}  // namespace consoleclosing
