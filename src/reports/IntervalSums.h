#pragma once
// Shared pieces of the handover and close-out builds: the interval, its
// filters with bound values, the build steps, the payment paySlots, and the
// end of a confirmation of printed rows (also the daily settlement's).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "data/TillSession.h"
#include "platform/ado/Ado.h"

namespace report {

// "yyyy-mm-dd hh:nn:ss"
QString IntervalText(const QDateTime &dt);
// The interval text back as a date-time (whole seconds); invalid when it is not one.
QDateTime IntervalTime(const QString &text);

// The end of a count up to now: the next whole second, returned once the
// clock has reached it (the rest of the current second is waited out, at
// most one second). Every time is stored to the whole second, cut and never
// rounded, so each row stamped before the call lies before this end and
// each row stamped after it at or after the end: a count "< end" that the
// next count starts from leaves no row out and counts none twice.
QDateTime CountEnd();

// A build interval: start (inclusive), end (exclusive), and a till or "all".
struct Interval {
    QDateTime start, end;
    QString till;  // trimmed; "all" for every till
    bool all() const { return till == QStringLiteral("all"); }
    // " and jzsj>=:s and jzsj<:e[ and trim(pcname)=:t]" on `column`.
    QString Filter(const QString &column) const;
    QVariantMap Params() const;
};

// Runs one step; a database error shows "<doing>时发生错误！…" with the error
// (in "<>" when `angled`) and returns false.
bool Step(const QString &doing, bool angled, const std::function<void()> &fn);

// The trimmed names of the payment methods in id order (at most 20).
QStringList PaymentMethods(TADOConnection *conn);

struct PaySlot {
    QString name;
    double amount = 0;
};
// The 20 paySlots from the amounts taken per method name: cash less the cash
// refunds; a slot that took exactly nothing keeps its place with no name.
void FillSlots(const QStringList &methods, const QHash<QString, double> &paid, double cashRefunds, PaySlot *paySlots);

// The latest printed end of `table` (its end column `endColumn`, till column
// `tillColumn`, for one till or all), or "2010-01-01 01:00:00".
QDateTime IntervalStart(TADOConnection *conn, const QString &table, const QString &endColumn, const QString &tillColumn,
                        const QString &till);

// "…时间区间从：S\r\n到E\r\n之间没有发生任何营业信息。" (or "之间的收银机【T】…" for one till).
QString NoBusinessText(const QString &head, const Interval &iv);

// The end of a confirmation of printed rows: with `queue` the change of
// `table` ("修改", start, end) is queued, then `tx` commits.
void QueueAndCommit(TADOConnection *conn, const TillSession &env, const QString &table, const QString &start,
                    const QString &end, bool queue, DbTransaction &tx);
// After a confirmation's transaction has ended (so that no lock waits for
// the user): false after showing `refusal` when there is one, else true.
bool Confirmed(const QString &refusal);

extern const QString kUnprinted;  // "未打印"
extern const QString kPrinted;    // "已打印"

}  // namespace report
