/*
 * Keeps the log rows of czjl and decides whether the till drawer may open when nothing is sold.
 * Record inserts one row, taking the operator, till, store and business date from the session;
 * Between reads rows back for a span of time. AllowDrawerWithoutSale joins the parts: IsManager
 * for the logged-in user, if that fails the authorisation window and IsManager again for the
 * person confirmed there, then Record. Its answer is true only after Record has returned without
 * throwing.
 */
#include "access/AuditTrail.h"

#include "access/SuperUser.h"
#include "access/ConfirmAuthority.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "ui/WindowRegistry.h"

namespace audit {

void Record(TADOConnection *conn, const Entry &e) {
    const TillSession &s = Session();
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral(
        "insert into czjl (xz,nr,th,je,czrbh,czr,sqrbh,sqr,pcname,rqs,sj,fdid) "
        "values (:xz,:nr,:th,:je,:czrbh,:czr,:sqrbh,:sqr,:pcname,:rqs,:sj,:fdid)"));
    q.Param(QStringLiteral("xz"), e.what);
    // A long list of lines is shortened to the limit of 400 here, so callers may pass it whole.
    q.Param(QStringLiteral("nr"), gbk::Cut(e.detail, 400));
    q.Param(QStringLiteral("th"), gbk::Cut(e.table.trimmed(), 20));
    q.Param(QStringLiteral("je"), e.amount);
    q.Param(QStringLiteral("czrbh"), s.UserNo.trimmed());
    q.Param(QStringLiteral("czr"), s.UserName.trimmed());
    q.Param(QStringLiteral("sqrbh"), e.authoriserNo.trimmed());
    q.Param(QStringLiteral("sqr"), e.authoriserName.trimmed());
    q.Param(QStringLiteral("pcname"), s.TillName.trimmed());
    q.Param(QStringLiteral("rqs"), s.BusinessDate.trimmed());
    q.Param(QStringLiteral("sj"), qclock::Now());
    q.Param(QStringLiteral("fdid"), s.StoreId.trimmed());
    q.ExecSQL();
}

QVector<Row> Between(TADOConnection *conn, const QString &till, const QDateTime &from, const QDateTime &to) {
    TADOQuery q(conn);
    // With an empty till the second half of the bracket holds for every row, so the till filter
    // drops out. The id settles the order of rows that share the same sj.
    q.SetSQL(QStringLiteral("select sj,xz,nr,th,je,czr,sqr,pcname from czjl where (pcname=:pcname or :pcname='') "
                            "and sj>=:a and sj<=:b order by sj asc, id asc"));
    q.Param(QStringLiteral("pcname"), till.trimmed());
    q.Param(QStringLiteral("a"), from);
    q.Param(QStringLiteral("b"), to);
    q.Open();
    QVector<Row> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back({q["sj"].AsDateTime(), q["xz"].AsString().trimmed(), q["nr"].AsString().trimmed(),
                        q["th"].AsString().trimmed(), q["czr"].AsString().trimmed(), q["sqr"].AsString().trimmed(),
                        q["pcname"].AsString().trimmed(), q["je"].AsFloat()});
    return rows;
}

bool IsManager(TADOConnection *conn, const QString &userNo, QString *name) {
    // A reserved number is answered before the query, so it needs no row in kcuser; the name
    // handed back is then the number itself.
    if (superuser::IsReservedNumber(userNo)) {
        if (name) *name = userNo.trimmed();
        return true;
    }
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select username,ygjb from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), userNo.trimmed());
    q.Open();
    // An unknown number is no manager, and `name` keeps what the caller had in it.
    if (q.IsEmpty()) return false;
    if (name) *name = q["username"].AsString().trimmed();
    const QString level = q["ygjb"].AsString().trimmed();
    return level == QStringLiteral("经理") || level == QStringLiteral("总经理");
}

bool AllowDrawerWithoutSale(QWidget *owner) {
    Entry e;
    e.what = kDrawerOpened;
    e.detail = QStringLiteral("无销售开钱箱");
    try {
        if (!IsManager(dm->conn, Session().UserNo)) {
            if (!dl2) EnsureWindow(QStringLiteral("Tdl2"));
            if (!dl2) return false;
            if (!dl2->Ask(e.detail)) return false;
            QString name;
            // The window only establishes who the person is. Their rank is a separate question,
            // asked here before their number goes into the record.
            if (!IsManager(dm->conn, dl2->ConfirmedUserNo, &name)) {
                MessageBox(owner, QStringLiteral("开钱箱需要经理授权，该员工不是经理。"), QStringLiteral("信息"),
                           MB_OK | MB_ICONINFORMATION);
                return false;
            }
            e.authoriserNo = dl2->ConfirmedUserNo;
            e.authoriserName = name;
        }
        Record(dm->conn, e);
        return true;
    } catch (const std::exception &ex) {
        MessageBox(owner, QStringLiteral("开钱箱的记录未能保存，钱箱没有打开。\r\n错误原因:<") + QString::fromUtf8(ex.what()) +
                              QStringLiteral(">"),
                   QStringLiteral("错误"), MB_OK | MB_ICONWARNING);
        return false;
    }
}

}  // namespace audit
