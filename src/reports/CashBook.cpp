/*
 * Reads, checks and writes the rows of table rcsz, and judges single keystrokes for an amount box.
 * An id of 0 marks an entry that has no row yet: NewEntry leaves it so, Load returns it when
 * nothing is found, and Save chooses between insert and update by it. Save and Delete queue the
 * entry's date for the sync before they touch the row, and one commit covers both steps.
 */
#include "reports/CashBook.h"

#include "platform/ado/Ado.h"
#include "reports/ReportSql.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"

namespace cashbook {

namespace {
// Widths of the rcsz text columns in GBK bytes.
constexpr int kWidthXm = 50, kWidthLb = 10, kWidthBz = 80, kWidthCzr = 40, kWidthPcname = 20, kWidthFdid = 20;

// Puts a backslash before each character that LIKE treats specially, to fit the escape clause in
// SearchSql: "5%_a" becomes "5\%\_a". The backslash is escaped too, or a typed one would act on
// the character after it.
QString EscapeLike(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Throws when the queue refuses the date, so Save and Delete stop before the row is changed and
// before their commit.
void QueueDate(TADOConnection *conn, const TillSession &env, const QString &rqs) {
    if (!dataqueue::ModeQueues(env.SyncMode, dataqueue::QueueKind::Settings)) return;
    if (!dataqueue::Insert(conn, env.TillName, QStringLiteral("rcsz"), QStringLiteral("修改"), rqs.trimmed(), QString(),
                           qclock::Now()))
        throw EDatabaseError(QStringLiteral("DataUpload"));
}
}  // namespace

// The coalesce keeps rows whose xm is null: null LIKE anything is not true, so an empty search
// would drop them. The id settles the order of rows with the same sj.
QString SearchSql() {
    return QStringLiteral("select * from rcsz where rqs>=:d1 and rqs<=:d2 and coalesce(xm,'') like :xm escape '\\' "
                          "order by sj asc, id asc");
}

// Dates written as yyyyMMdd sort as text in calendar order, and both ends belong to the range.
// Empty text gives "%%", which matches any name.
QVariantMap SearchParams(const QDate &from, const QDate &to, const QString &text) {
    return {{QStringLiteral("d1"), from.toString(QStringLiteral("yyyyMMdd"))},
            {QStringLiteral("d2"), to.toString(QStringLiteral("yyyyMMdd"))},
            {QStringLiteral("xm"), QLatin1Char('%') + EscapeLike(text.trimmed()) + QLatin1Char('%')}};
}

Entry NewEntry(const TillSession &env) {
    Entry e;
    // One clock reading serves both rqs and sj, so they cannot fall on different days around
    // midnight.
    const QDateTime now = report::NowSeconds();
    e.rqs = now.toString(QStringLiteral("yyyyMMdd"));
    e.sj = now;
    e.czr = env.UserName.trimmed();
    e.pcname = env.TillName.trimmed();
    e.fdid = env.StoreId.trimmed();
    return e;
}

Entry Load(TADOConnection *conn, int id) {
    TADOQuery q(conn);
    // The values are fetched by position below, so the column list and the indexes must change
    // together.
    report::OpenQuery(q, QStringLiteral("select id,xm,lb,je,rqs,bz,sj,czr,pcname,fdid from rcsz where id=:id"),
                      {{QStringLiteral("id"), id}});
    Entry e;
    if (q.IsEmpty()) return e;
    e.id = q.Value(0, 0).toInt();
    e.xm = q.Value(0, 1).toString().trimmed();
    e.lb = q.Value(0, 2).toString().trimmed();
    e.je = report::NumOf(q.Value(0, 3));
    e.rqs = q.Value(0, 4).toString().trimmed();
    e.bz = q.Value(0, 5).toString();
    e.sj = q.Value(0, 6).toDateTime();
    e.czr = q.Value(0, 7).toString().trimmed();
    e.pcname = q.Value(0, 8).toString().trimmed();
    e.fdid = q.Value(0, 9).toString().trimmed();
    return e;
}

QString Check(const Entry &e) {
    if (e.xm.trimmed().isEmpty()) return QStringLiteral("必须填写收支项目。");
    // Written as a negation so that a NaN is refused as well; "je <= 0" would let it through.
    if (!(e.je > 0)) return QStringLiteral("必须填写收支金额。");
    return QString();
}

int Save(TADOConnection *conn, const TillSession &env, Entry &e) {
    DbTransaction tx(conn);
    QueueDate(conn, env, e.rqs);
    const QVariantMap common{{QStringLiteral("xm"), report::Fit(e.xm.trimmed(), kWidthXm)},
                             {QStringLiteral("lb"), report::Fit(e.lb.trimmed(), kWidthLb)},
                             {QStringLiteral("je"), e.je},
                             {QStringLiteral("bz"), report::Fit(e.bz, kWidthBz)}};
    // The insert goes through OpenQuery because "returning id" yields a row, whose value becomes
    // the entry's id. The update leaves out rqs, sj, czr, pcname and fdid.
    if (e.id == 0) {
        QVariantMap p = common;
        p.insert(QStringLiteral("rqs"), e.rqs);
        p.insert(QStringLiteral("sj"), e.sj);
        p.insert(QStringLiteral("czr"), report::Fit(e.czr, kWidthCzr));
        p.insert(QStringLiteral("pcname"), report::Fit(e.pcname, kWidthPcname));
        p.insert(QStringLiteral("fdid"), report::Fit(e.fdid, kWidthFdid));
        TADOQuery q(conn);
        report::OpenQuery(q,
                          QStringLiteral("insert into rcsz (xm,lb,je,rqs,bz,sj,czr,pcname,fdid) "
                                         "values (:xm,:lb,:je,:rqs,:bz,:sj,:czr,:pcname,:fdid) returning id"),
                          p);
        e.id = q.Value(0, 0).toInt();
    } else {
        QVariantMap p = common;
        p.insert(QStringLiteral("id"), e.id);
        conn->Execute(QStringLiteral("update rcsz set xm=:xm,lb=:lb,je=:je,bz=:bz where id=:id"), p);
    }
    tx.Commit();
    return e.id;
}

bool Delete(TADOConnection *conn, const TillSession &env, int id) {
    // The date to queue is known only from the stored row, so it is loaded first; an unknown id
    // ends here with nothing queued.
    const Entry e = Load(conn, id);
    if (e.id == 0) return false;
    DbTransaction tx(conn);
    QueueDate(conn, env, e.rqs);
    const int n = conn->Execute(QStringLiteral("delete from rcsz where id=:id"), {{QStringLiteral("id"), id}});
    tx.Commit();
    return n > 0;
}

bool AmountKeyAccepted(const QString &text, int caret, QChar key) {
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    const bool point = key == QLatin1Char('.');
    if (key == QChar(8) || key == QChar(13)) return true;
    if (!digit && !point) return false;
    const int dot = text.indexOf(QLatin1Char('.'));
    // With "12.34" the point is at 2 and 5 - 2 - 1 = 2 decimals stand, so a further digit is
    // refused.
    if (dot >= 0 && text.size() - dot - 1 >= 2) return false;  // two decimals stand
    if (point) return caret > 0 && dot < 0;
    // A zero may not be put before other text, and "0" may not grow to "00"; after a point, as in
    // "0.0", it passes.
    if (key == QLatin1Char('0')) {
        if (caret == 0 && !text.isEmpty()) return false;
        if (text.startsWith(QLatin1Char('0')) && dot < 0) return false;
    }
    return true;
}

}  // namespace cashbook
