/*
 * Compares the local database with one store's data on the internet and words the questions asked
 * before a download replaces the local data. Compare fills a Preview by counting rows and matching
 * users; ReplaceText and UsersText turn that Preview into messages. Nothing here writes to a
 * database or creates a file.
 */
#include "backoffice/StoreDownload.h"

#include <QDir>
#include <QHash>

#include "access/Rights.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/ReplayEngine.h"

namespace storedownload {
namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

qint64 CountRows(TADOConnection *conn, const QString &table, const QString &storeId) {
    TADOQuery q(conn);
    // A null id counts the whole table, as for the local side; an empty but non-null id still
    // filters, on fdid=''.
    if (storeId.isNull()) {
        q.SetSQL(QStringLiteral("select count(*) from %1").arg(table));
    } else {
        q.SetSQL(QStringLiteral("select count(*) from %1 where fdid=:fdid").arg(table));
        q.Param(QStringLiteral("fdid"), storeId);
    }
    q.Open();
    return q.Value(0, 0).toLongLong();
}

struct User {
    QString name, level, password, rights;
};

// Every user by number: the name, level, stored password and the right bits in table order.
QHash<QString, User> Users(TADOConnection *conn, const QString &storeId) {
    QStringList cols;
    // A null right reads as 0, so it equals a stored 0: columns 1, null, 0 become "100". Both
    // databases are read in the same column order, which is what makes the strings comparable.
    for (const RightDef &r : RightsTable()) cols << QStringLiteral("coalesce(cast(%1 as int),0)").arg(r.column);
    TADOQuery q(conn);
    QString sql = QStringLiteral("select bh,username,ygjb,password,concat(%1) from kcuser").arg(cols.join(QLatin1Char(',')));
    if (!storeId.isNull()) {
        sql += QStringLiteral(" where fdid=:fdid");
        q.Param(QStringLiteral("fdid"), storeId);
    }
    q.Add(sql);
    q.Open();
    QHash<QString, User> out;
    // A number that occurs twice keeps its later row only.
    for (int i = 0; i < q.RecordCount(); ++i)
        out.insert(q.Value(i, 0).toString().trimmed(), {q.Value(i, 1).toString().trimmed(), q.Value(i, 2).toString().trimmed(),
                                                         q.Value(i, 3).toString().trimmed(), q.Value(i, 4).toString()});
    return out;
}

QString Named(const QString &no, const User &u) { return no + QLatin1Char(' ') + u.name + S("（") + u.level + S("）"); }

QString Listed(const QStringList &items) {
    const int shown = 8;
    QString s = items.mid(0, shown).join(S("、"));
    // The count is the total, not the rest: ten items show eight and then 等10个.
    if (items.size() > shown) s += S("等%1个").arg(items.size());
    return s;
}

}  // namespace

Preview Compare(TADOConnection *local, TADOConnection *internet, const QString &storeId) {
    Preview p;
    p.storeOnInternet = CountRows(internet, QStringLiteral("copyright"), storeId) > 0 &&
                        CountRows(internet, QStringLiteral("kcuser"), storeId) > 0;
    // The lists stay empty here, so UsersDiffer() is false as well; check storeOnInternet first.
    if (!p.storeOnInternet) return p;
    for (const QString &t : ReplayEngine::Tables()) {
        const qint64 here = CountRows(local, t, QString());
        const qint64 there = CountRows(internet, t, storeId);
        // Equal counts say nothing about the contents: a table with changed rows but the same
        // number of them is not listed.
        if (here != there) p.tables << S("%1：本地 %2 行，互联网 %3 行").arg(t).arg(here).arg(there);
    }
    const QHash<QString, User> here = Users(local, QString());
    const QHash<QString, User> there = Users(internet, storeId);
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        const auto mine = here.constFind(it.key());
        if (mine == here.cend()) p.addedUsers << Named(it.key(), it.value());
        else if (mine->name != it->name || mine->level != it->level || mine->password != it->password || mine->rights != it->rights)
            p.changedUsers << Named(it.key(), it.value());
    }
    for (auto it = here.cbegin(); it != here.cend(); ++it)
        if (!there.contains(it.key())) p.removedUsers << Named(it.key(), it.value());
    // QHash has no fixed order; sorting makes the texts repeatable. It compares text, so "10"
    // comes before "9".
    p.addedUsers.sort();
    p.removedUsers.sort();
    p.changedUsers.sort();
    return p;
}

QString ReplaceText(const Preview &p) {
    QString s = S("下载将用互联网备份替换本店的全部数据");
    if (p.tables.isEmpty()) {
        s += S("（各表行数与本地相同）。");
    } else {
        s += S("，行数不同的表：\r\n");
        const int shown = 12;
        s += p.tables.mid(0, shown).join(QStringLiteral("\r\n"));
        if (p.tables.size() > shown) s += S("\r\n……等%1个表").arg(p.tables.size());
    }
    s += S("\r\n下载前会先把本地数据库备份到DATA文件夹。\r\n是否继续？");
    return s;
}

// Meant for a Preview whose UsersDiffer() is true; with empty lists it would announce a difference
// and name none.
QString UsersText(const Preview &p) {
    QString s = S("互联网备份中的用户及权限与本地不同：");
    if (!p.addedUsers.isEmpty()) s += S("\r\n本地没有的用户：") + Listed(p.addedUsers);
    if (!p.removedUsers.isEmpty()) s += S("\r\n将被删除的本地用户：") + Listed(p.removedUsers);
    if (!p.changedUsers.isEmpty()) s += S("\r\n密码、级别或权限不同的用户：") + Listed(p.changedUsers);
    s += S("\r\n是否用互联网备份的用户及权限替换本地的用户及权限？\r\n选“否”保留本地的用户及权限，其他数据照常下载。");
    return s;
}

// Only builds the path. The time runs down to the second, so two calls within one second give the
// same name.
QString BackupFile(const QString &dataRoot) {
    return QDir(dataRoot).filePath(QStringLiteral("DATA/kvo") + qclock::Now().toString(QStringLiteral("yyyyMMddHHmmss")) +
                                   S("下载前.bak"));
}

}  // namespace storedownload
