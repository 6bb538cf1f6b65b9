/*
 * Supplies the pieces a count over a half-open time interval is built from. IntervalStart takes up
 * where the last printed row ended, CountEnd gives a whole second that has been reached, and
 * Interval turns the two into a filter and its bound values. Step runs each stage and turns a
 * failure into a message and false. A confirmation commits through QueueAndCommit and shows its
 * refusal through Confirmed only afterwards.
 */
#include "reports/IntervalSums.h"

#include "platform/Modal.h"
#include "reports/ReportSql.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"
#include "ui/TForm.h"

namespace report {

const QString kUnprinted = QStringLiteral("未打印");
const QString kPrinted = QStringLiteral("已打印");

QString IntervalText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QDateTime IntervalTime(const QString &text) {
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime CountEnd() {
    const QDateTime end = NowSeconds().addSecs(1);
    // a wall clock set back meanwhile is not waited for beyond a second or two
    for (int i = 0; i < 3; ++i) {
        const qint64 left = qclock::Now().msecsTo(end);
        if (left <= 0) break;
        // The clock is read again after each sleep, so a sleep that ends early is followed by
        // another, up to three in all.
        qclock::Sleep(qMin<qint64>(left, 1000));
    }
    return end;
}

// The text starts with " and ", so it must follow an existing condition, and Params must be bound
// with it. The column name becomes part of the SQL itself.
QString Interval::Filter(const QString &column) const {
    QString f = QStringLiteral(" and ") + column + QStringLiteral(">=:s and ") + column + QStringLiteral("<:e");
    if (!all()) f += QStringLiteral(" and trim(pcname)=:t");
    return f;
}

QVariantMap Interval::Params() const {
    QVariantMap p{{QStringLiteral("s"), start}, {QStringLiteral("e"), end}};
    if (!all()) p.insert(QStringLiteral("t"), till);
    return p;
}

bool Step(const QString &doing, bool angled, const std::function<void()> &fn) {
    QString reason;
    try {
        fn();
        return true;
    } catch (const EDatabaseError &e) {
        reason = e.Message().trimmed();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what()).trimmed();
    }
    const QString shown = angled ? QLatin1Char('<') + reason + QLatin1Char('>') : reason;
    // The exception has already unwound fn, so a transaction held in its locals is gone before the
    // box waits for the user.
    InfoBox(doing.isEmpty() ? ErrorBoxText(shown) : ErrorBoxText(doing, shown));
    return false;
}

QStringList PaymentMethods(TADOConnection *conn) {
    TADOQuery q(conn);
    OpenQuery(q, QStringLiteral("select zffs from zffs order by id asc nulls first limit 20"));
    QStringList names;
    for (int i = 0; i < q.RecordCount(); ++i) names << q.Value(i, 0).toString().trimmed();
    return names;
}

void FillSlots(const QStringList &methods, const QHash<QString, double> &paid, double cashRefunds, PaySlot *paySlots) {
    for (int k = 0; k < 20; ++k) paySlots[k] = PaySlot{};
    // With 现金 50.00, 微信 30.00 and cash refunds of 50.00, slot 0 stays blank and slot 1 holds 微信
    // 30.00. Refunds above the cash taken leave a negative amount, which is kept.
    for (int k = 0; k < methods.size() && k < 20; ++k) {
        const QString &name = methods[k];
        double amount = paid.value(name, 0);
        if (name == QStringLiteral("现金")) amount -= cashRefunds;
        if (fen::IsZero(amount)) continue;
        paySlots[k] = PaySlot{name, amount};
    }
}

QDateTime IntervalStart(TADOConnection *conn, const QString &table, const QString &endColumn, const QString &tillColumn,
                        const QString &till) {
    // Only printed rows move the start; an unprinted count leaves its interval to be counted
    // again.
    QString sql = QStringLiteral("select max(") + endColumn + QStringLiteral(") from ") + table + QStringLiteral(" where qr=:qr");
    QVariantMap p{{QStringLiteral("qr"), kPrinted}};
    if (till != QStringLiteral("all")) {
        sql += QStringLiteral(" and trim(") + tillColumn + QStringLiteral(")=:t");
        p.insert(QStringLiteral("t"), till);
    }
    TADOQuery q(conn);
    OpenQuery(q, sql, p);
    const QVariant v = q.IsEmpty() ? QVariant() : q.Value(0, 0);
    // max() over no rows still returns one row holding null, so the empty check alone would not
    // catch a first run.
    if (v.isNull() || !v.toDateTime().isValid()) return QDateTime(QDate(2010, 1, 1), QTime(1, 0, 0));
    QDateTime dt = v.toDateTime();
    dt.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return dt;
}

void QueueAndCommit(TADOConnection *conn, const TillSession &env, const QString &table, const QString &start,
                    const QString &end, bool queue, DbTransaction &tx) {
    // Throwing ahead of the commit keeps the row changes and their queue entry together: neither
    // is committed without the other.
    if (queue && !dataqueue::Insert(conn, env.TillName, table, QStringLiteral("修改"), start.trimmed(), end.trimmed(),
                                    qclock::Now()))
        throw EDatabaseError(table);
    tx.Commit();
}

bool Confirmed(const QString &refusal) {
    if (refusal.isEmpty()) return true;
    InfoBox(refusal);
    return false;
}

QString NoBusinessText(const QString &head, const Interval &iv) {
    QString t = head + IntervalText(iv.start) + QStringLiteral("\r\n") + QStringLiteral("到") + IntervalText(iv.end) +
                QStringLiteral("\r\n");
    if (iv.all()) return t + QStringLiteral("之间没有发生任何营业信息。");
    return t + QStringLiteral("之间的收银机【") + iv.till + QStringLiteral("】没有发生任何营业信息。");
}

}  // namespace report
