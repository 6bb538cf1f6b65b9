#pragma once
// Where the local database engine (DBSql/LiteSQL) of a program folder keeps
// its database cluster, and whether it has made one. Shared by the launcher,
// which makes the cluster, and the till, which must tell a first start (the
// engine is about to make the database) from a start after the computer
// restarted (the database is there, the engine only has to come up).
#include <QString>
#include <QStringList>

namespace localengine {

// The launcher's folder: <program folder>/DBSql.
QString EngineFolder(const QString &programDir);
// The file beside the launcher that holds sa's password, written once the
// cluster is made.
QString PasswordFile(const QString &programDir);
// Where the cluster's folders live when the launcher, started as root,
// finds that the server account cannot enter the program folder: under
// /var/lib/quilla, named after the folder ("<name>-<12 hex digits>").
QString FallbackDataRoot(const QString &programDir);
// True when the engine of this program folder has made its cluster: a
// cluster in DBSql/data or in the fallback root, the password file made
// with it, or a data folder there that this user may not look into (the
// server account's own).
bool ClusterExists(const QString &programDir);

// The file that the LiteSQL serving the folder's cluster holds a write lock
// on (fcntl) for as long as it runs, whatever became of its program file:
// a second LiteSQL finds the folder served, a till finds its engine. It
// holds the serving launcher's pid and, once the roles and the shop's
// database are set up, a second line "ready".
QString LockFile(const QString &programDir);
// What the lock file tells of the folder's engine.
struct EngineLock {
    qint64 pid = 0;      // the serving LiteSQL (1 when it runs in another pid namespace); 0: none
    bool ready = false;  // it has said the database is set up
};
EngineLock ServingEngine(const QString &programDir);

// A launcher that could not serve the folder (its server ended before it
// answered, or could not be started) leaves why in the lock file as it ends
// and lets it go: "<pid>", "failed <cause>", then its own explanation and the
// server's last lines, one a line. The causes: "config" (a line of
// postgresql.conf the server does not accept), "disk" (the disk is full),
// "port" (another program holds the port), "busy" (another server uses the
// cluster), "other".
struct EngineFailure {
    QString cause;  // empty: the text records no failure
    QStringList lines;
    bool Failed() const { return !cause.isEmpty(); }
};
// The lock file's text as it is now (empty when there is none): a record
// that differs from one read before a start is that start's.
QByteArray LockText(const QString &programDir);
EngineFailure FailureIn(const QByteArray &lockText);
QByteArray FailureText(qint64 pid, const QString &cause, const QStringList &lines);

// True when a program holds TCP `port` on some address of IPv4 or IPv6, so
// that a server listening on every address would get only the others (the
// server starts when it can bind one). A port left in TIME_WAIT is free.
bool PortInUse(int port);

}  // namespace localengine
