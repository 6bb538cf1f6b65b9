// LiteSQL: the till's local database engine launcher.
//
// Installed as DBSql/LiteSQL beside the program. On first run it creates a
// PostgreSQL cluster in DBSql/data, then runs the server as its child on port
// 2433 and stays alive until it is stopped, so the process list shows
// "LiteSQL". Started as root, the server runs as the unprivileged "postgres"
// user, and only data/ and run/ are handed to it.
//
// Who may connect: the tills log in as "sa" (the built-in password), which
// owns the shop database "qvcash" and may create databases but is no
// superuser. The superuser is a role named after the server account, reachable
// only over the local socket by that account (peer). pg_hba.conf, written
// again at every start, lets in the local socket, loopback and the networks
// this machine is on (samenet), plus the networks listed in set.ini under
// [sjk] LiteSQLHosts; everything else is rejected. TLS is on with a
// self-signed certificate made with the cluster (its own authority: the tills
// on other computers hold a copy, `LiteSQL --export-cert <file>`, and accept
// no server that does not show it). A certificate that cannot serve so (an
// older cluster's, expired, not the key's) is made anew on start. A cluster
// made before these rules (with "sa" as its superuser) is converted once, on
// start.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/LocalEngine.h"

namespace {

QProcess *g_server = nullptr;
volatile sig_atomic_t g_stop = 0;
uid_t g_uid = 0;
gid_t g_gid = 0;
bool g_dropPrivileges = false;

void OnSignal(int) { g_stop = 1; }

constexpr char kShopLogin[] = "sa";
// The password of sa on a cluster made before each shop had its own: kept
// until the shop rotates it (--rotate-password).
constexpr char kOldShopPassword[] = "tiw";
// The file beside the data that holds sa's password (owner-only); the tills
// of this computer read it there.
constexpr char kPasswordFile[] = "LiteSQL.password";
// Every change of the sa role (the start's set-up, --rotate-password) holds
// this advisory lock for its transaction: two changes of the role's row at
// the same moment would fail with "tuple concurrently updated".
constexpr qint64 kRoleChangeLock = 0x4c69746553514cLL;  // "LiteSQL"

// sa's password: the file's, else the old one.
QString ShopPassword(const QString &dbsqlDir) {
    QFile f(dbsqlDir + QLatin1Char('/') + QLatin1String(kPasswordFile));
    if (f.open(QIODevice::ReadOnly)) {
        const QString pw = QString::fromUtf8(f.readLine()).trimmed();
        if (!pw.isEmpty()) return pw;
    }
    return QString::fromLatin1(kOldShopPassword);
}

// 32 letters and digits from the kernel's random source; empty on failure.
QString RandomPassword() {
    QFile f(QStringLiteral("/dev/urandom"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray raw = f.read(64);
    if (raw.size() != 64) return QString();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString pw;
    constexpr int n = sizeof(alphabet) - 1;  // 57
    for (unsigned char c : raw) {
        if (c >= 4 * n) continue;  // each letter equally likely
        pw += QLatin1Char(alphabet[c % n]);
        if (pw.size() == 32) break;
    }
    return pw.size() == 32 ? pw : QString();
}

// Writes `text` to a new owner-only file `path`.tmp… and renames it to
// `path`: a link planted at either name is never followed. With `keepTemp`
// the new file stays under its temporary name (*temp) for the caller to
// rename once the password is in force.
bool WriteSecret(const QString &path, const QByteArray &text, QString *temp = nullptr, mode_t mode = 0600) {
    const QString tmp = path + QStringLiteral(".new-%1").arg(getpid());
    unlink(QFile::encodeName(tmp).constData());
    const int fd = open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok =
        write(fd, text.constData(), size_t(text.size())) == text.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    close(fd);
    if (ok && temp) {
        *temp = tmp;
        return true;
    }
    if (!ok || rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        unlink(QFile::encodeName(tmp).constData());
        return false;
    }
    return true;
}

QString PgBin(const QString &tool) {
    // Run as root, no variable chooses the programs that run.
    QString dir = g_dropPrivileges ? QString() : qEnvironmentVariable("QUILLA_PG_BIN");
    if (dir.isEmpty()) {
        for (int v : {17, 16, 15, 14, 13}) {
            const QString d = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(d + QStringLiteral("/postgres"))) {
                dir = d;
                break;
            }
        }
    }
    return dir + QLatin1Char('/') + tool;
}

void Log(const QString &text) {
    QTextStream(stderr) << "LiteSQL: " << text << Qt::endl;
}

// Can the unprivileged user enter every folder down to path?
bool Reachable(const QString &path) {
    QString p = QFileInfo(path).absoluteFilePath();
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur;
    for (const QString &part : parts) {
        cur += QLatin1Char('/') + part;
        struct stat st;
        if (stat(cur.toLocal8Bit().constData(), &st) != 0) return true;  // not yet there: created by us
        if (st.st_uid == g_uid) continue;
        if (!(st.st_mode & S_IXOTH)) return false;
    }
    return true;
}

// A child that runs as the server user (when started as root) and gets
// SIGINT, the server's fast shutdown, when the launcher dies, even by SIGKILL:
// no server is left behind holding the port and the data folder.
QProcess *NewProcess() {
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setWorkingDirectory(QStringLiteral("/"));  // the launcher's may be closed to the server user
    const bool drop = g_dropPrivileges;
    const uid_t uid = g_uid;
    const gid_t gid = g_gid;
    const pid_t launcher = getpid();
    p->setChildProcessModifier([drop, uid, gid, launcher] {
        umask(077);
        if (drop) {
            setgroups(0, nullptr);
            if (setgid(gid) != 0 || setuid(uid) != 0) _exit(127);
        }
        // Set after the change of user, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != launcher) _exit(1);
    });
    return p;
}

// `err` (with `out`) takes what the tool says on stderr instead of passing it on.
int RunTool(const QString &program, const QStringList &args, const QByteArray &input = QByteArray(),
            const QProcessEnvironment &env = QProcessEnvironment(), QByteArray *out = nullptr, bool quiet = false,
            QByteArray *err = nullptr) {
    QProcess *p = NewProcess();
    if (!env.isEmpty()) p->setProcessEnvironment(env);
    if (out) p->setProcessChannelMode(quiet || err ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p->start(program, args);
    if (!input.isNull()) {
        p->write(input);
        p->closeWriteChannel();
    }
    p->waitForFinished(-1);
    if (out) *out = p->readAllStandardOutput();
    if (out && err) *err = p->readAllStandardError();
    const int rc = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    delete p;
    return rc;
}

// What the data folder holds: a cluster, nothing (missing or empty), or
// something else (a crash, a disk check, a partial copy or restore) that must
// not be overwritten.
enum class DataFolder { Cluster, Empty, Foreign };

DataFolder InspectDataFolder(const QString &dataDir) {
    if (QFile::exists(dataDir + QStringLiteral("/PG_VERSION"))) return DataFolder::Cluster;
    const QFileInfo info(dataDir);
    if (!info.exists()) return DataFolder::Empty;
    if (!info.isDir()) return DataFolder::Foreign;
    const QDir dir(dataDir);
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty() ? DataFolder::Empty
                                                                                                          : DataFolder::Foreign;
}

QByteArray Path(const QString &path) { return QFile::encodeName(path); }

bool IsLink(const QString &path) {
    struct stat st;
    return lstat(Path(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The superuser role: the server account's own name, so that peer
// authentication on the local socket lets that account, and only it, in.
QString AdminRole() {
    struct passwd *pw = getpwuid(g_uid);
    const QString name = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,62}$"));
    if (!ok.match(name).hasMatch() || name == QLatin1String(kShopLogin)) return QString();
    return name;
}

// Changes owner and mode of a folder through a descriptor opened without
// following links: a link planted in place of the folder is refused.
bool OwnFolder(const QString &path, uid_t uid, gid_t gid, mode_t mode) {
    const int fd = open(Path(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Log(QStringLiteral("refused: %1 is not a folder (a link?)").arg(path));
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && (st.st_uid != uid || st.st_gid != gid) && geteuid() == 0) ok = fchown(fd, uid, gid) == 0;
    if (ok && (st.st_mode & 07777) != mode) ok = fchmod(fd, mode) == 0;
    close(fd);
    if (!ok) Log(QStringLiteral("cannot set owner and mode of ") + path);
    return ok;
}

bool MakeFolder(const QString &path, mode_t mode) {
    if (mkdir(Path(path).constData(), mode) == 0 || errno == EEXIST) return true;
    Log(QStringLiteral("cannot create ") + path);
    return false;
}

// Run as root: a folder on the way to the cluster stays root's and closed to
// writes by others. One the server account was given by an older LiteSQL is
// taken back.
bool RootDir(const QString &path) {
    if (!MakeFolder(path, 0755)) return false;
    struct stat st;
    if (lstat(Path(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Log(QStringLiteral("refused: %1 is not a folder (a link?)").arg(path));
        return false;
    }
    const bool serverOwned = st.st_uid == g_uid;
    const uid_t owner = serverOwned ? 0 : st.st_uid;
    const gid_t group = serverOwned ? 0 : st.st_gid;
    return OwnFolder(path, owner, group, (st.st_mode & 07777) & ~mode_t(022));
}

// A folder the server account owns (data/, run/).
bool ServerDir(const QString &path, mode_t mode) {
    return MakeFolder(path, mode) && OwnFolder(path, g_uid, g_gid, mode);
}

// Empties a data folder that holds no cluster (an initdb that died half
// way). The removal runs as the server account, so nothing it could plant
// there makes it reach further.
bool ClearHalfMadeCluster(const QString &dataDir) {
    if (IsLink(dataDir)) {
        Log(QStringLiteral("refused: %1 is a link").arg(dataDir));
        return false;
    }
    if (!QFileInfo::exists(dataDir)) return true;
    if (RunTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cd -P -- \"$1\" && find . -mindepth 1 -delete"),
                                            QStringLiteral("sh"), dataDir}) != 0) {
        Log(QStringLiteral("cannot empty ") + dataDir);
        return false;
    }
    return true;
}

// Writes a file of the data folder as the server account.
bool WriteServerFile(const QString &path, const QByteArray &content) {
    const int rc = RunTool(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("cat > \"$1.new\" && mv -f -- \"$1.new\" \"$1\""),
                            QStringLiteral("sh"), path},
                           content);
    if (rc != 0) Log(QStringLiteral("cannot write ") + path);
    return rc == 0;
}

const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

// Can the certificate serve as the tills' only authority for this server?
// It must verify as its own issuer (self-signed, in date, fit for a TLS
// server), as the tills' libpq checks it, and belong to the server's key.
// Run as the server account, which owns both files.
bool CertificateUsable(const QString &crt, const QString &key, QString *why) {
    QByteArray out;
    if (RunTool(kOpenssl,
                {QStringLiteral("verify"), QStringLiteral("-purpose"), QStringLiteral("sslserver"),
                 QStringLiteral("-CAfile"), crt, crt},
                QByteArray(), QProcessEnvironment(), &out, true) != 0) {
        *why = QStringLiteral("it does not verify as its own authority (expired, or not self-signed)");
        return false;
    }
    QByteArray fromCert, fromKey;
    if (RunTool(
            kOpenssl,
            {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-pubkey"), QStringLiteral("-in"), crt},
            QByteArray(), QProcessEnvironment(), &fromCert, true) != 0 ||
        RunTool(kOpenssl, {QStringLiteral("pkey"), QStringLiteral("-pubout"), QStringLiteral("-in"), key}, QByteArray(),
                QProcessEnvironment(), &fromKey, true) != 0 ||
        fromCert.isEmpty() || fromCert != fromKey) {
        *why = QStringLiteral("it does not belong to the server's key");
        return false;
    }
    return true;
}

// The server's certificate: self-signed, its own authority (CA:TRUE, may
// sign certificates), naming this computer. Made beside the old files and
// renamed over them once both are whole.
bool MakeCertificate(const QString &dataDir) {
    QStringList names;
    static const QRegularExpression dnsName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$"));
    const QString host = QSysInfo::machineHostName();
    if (dnsName.match(host).hasMatch()) names << QStringLiteral("DNS:") + host;
    QStringList args{
        QStringLiteral("req"),     QStringLiteral("-x509"),
        QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
        QStringLiteral("-nodes"),  QStringLiteral("-sha256"),
        QStringLiteral("-days"),   QStringLiteral("3650"),
        QStringLiteral("-subj"),   QStringLiteral("/CN=LiteSQL"),
        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign")};
    if (!names.isEmpty())
        args << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + names.join(QLatin1Char(','));
    args << QStringLiteral("-keyout") << dataDir + QStringLiteral("/server.key.new") << QStringLiteral("-out")
         << dataDir + QStringLiteral("/server.crt.new");
    QByteArray out;
    if (RunTool(kOpenssl, args, QByteArray(), QProcessEnvironment(), &out, true) != 0) return false;
    return RunTool(
               QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                QStringLiteral(
                    "mv -f -- \"$1/server.key.new\" \"$1/server.key\" && mv -f -- \"$1/server.crt.new\" \"$1/server.crt\""),
                QStringLiteral("sh"), dataDir}) == 0;
}

// The self-signed certificate of the server: made with the cluster, and made
// anew when the one there cannot serve the tills (see CertificateUsable).
bool EnsureCertificate(const QString &dataDir) {
    const QString crt = dataDir + QStringLiteral("/server.crt"), key = dataDir + QStringLiteral("/server.key");
    if (!QFile::exists(kOpenssl)) {
        if (QFileInfo(crt).isFile() && QFileInfo(key).isFile()) return true;
        Log(QStringLiteral("no openssl: the server runs without TLS"));
        return false;
    }
    const bool there = QFileInfo(crt).isFile() && QFileInfo(key).isFile();
    QString why;
    if (there && CertificateUsable(crt, key, &why)) return true;
    if (there)
        Log(QStringLiteral(
                "the server's certificate cannot serve the tills (%1): a new one is made; give it to the tills "
                "on other computers again (LiteSQL --export-cert <file>)")
                .arg(why));
    if (!MakeCertificate(dataDir)) {
        Log(QStringLiteral("the certificate could not be made: the server runs without TLS"));
        return false;
    }
    return true;
}

// The first PEM certificate of `pem`, or empty.
QByteArray FirstPemCertificate(const QByteArray &pem) {
    const QByteArray begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const int from = pem.indexOf(begin);
    const int to = from < 0 ? -1 : pem.indexOf(end, from);
    return to < 0 ? QByteArray() : pem.mid(from, to - from + end.size()) + '\n';
}

// --export-cert: the certificate the tills on other computers are given.
// Only a certificate that can serve them is exported; the file is written
// anew (a link at its name is replaced, never followed), readable by all.
int ExportCertificate(const QString &dataDir, const QString &target) {
    const QString crt = dataDir + QStringLiteral("/server.crt"), key = dataDir + QStringLiteral("/server.key");
    QFile f(crt);
    const QByteArray pem = f.open(QIODevice::ReadOnly) ? FirstPemCertificate(f.readAll()) : QByteArray();
    if (pem.isEmpty()) {
        Log(QStringLiteral("no certificate in %1: start LiteSQL once, it makes the database and its certificate")
                .arg(dataDir));
        return 6;
    }
    QString why;
    if (!QFile::exists(kOpenssl) || !CertificateUsable(crt, key, &why)) {
        Log(QStringLiteral("the certificate in %1 cannot serve the tills (%2): restart LiteSQL, which makes a new one, "
                           "then export it")
                .arg(dataDir, why.isEmpty() ? QStringLiteral("no openssl to check it") : why));
        return 6;
    }
    if (!WriteSecret(QFileInfo(target).absoluteFilePath(), pem, nullptr, 0644)) {
        Log(QStringLiteral("cannot write ") + target);
        return 6;
    }
    Log(QStringLiteral("the server's certificate is in %1: copy it into the program folder of each till on another "
                       "computer and name it in its c.udl (Server Certificate=%2)")
            .arg(target, QFileInfo(target).fileName()));
    return 0;
}

// Extra networks a shop lets in: set.ini, [sjk] LiteSQLHosts=10.8.0.0/24, ...
QStringList ExtraHosts(const QString &programDir) {
    QFile f(programDir + QStringLiteral("/set.ini"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    bool inSection = false;
    static const QRegularExpression cidr(QStringLiteral("^[0-9A-Fa-f:.]+/[0-9]{1,3}$"));
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inSection = line.toLower() == "[sjk]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inSection || eq < 0 || line.left(eq).trimmed().toLower() != "litesqlhosts") continue;
        for (const QString &t : QString::fromLatin1(line.mid(eq + 1)).split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
            if (cidr.match(t).hasMatch()) out << t;
            else Log(QStringLiteral("set.ini [sjk] LiteSQLHosts: not an address/prefix, ignored: ") + t);
        }
    }
    return out;
}

QByteArray HbaText(const QString &admin, const QStringList &extra, bool tls) {
    QByteArray t = "# Written by LiteSQL at every start; add networks in set.ini, [sjk] LiteSQLHosts.\n"
                   "# The superuser: only the server account, over the local socket.\n";
    t += "local all \"" + admin.toUtf8() + "\" peer\n";
    t += "host all \"" + admin.toUtf8() + "\" all reject\n";
    t += "# The tills: this machine, and over TLS only the networks it is on.\n"
         "local all all scram-sha-256\n"
         "host all all 127.0.0.1/32 scram-sha-256\n"
         "host all all ::1/128 scram-sha-256\n";
    if (tls) {
        t += "hostssl all all samenet scram-sha-256\n";
        for (const QString &h : extra) t += "hostssl all all " + h.toLatin1() + " scram-sha-256\n";
    } else {
        t += "# No certificate: no other computer is let in.\n";
    }
    t += "host all all all reject\n";
    return t;
}

bool WriteHba(const QString &dataDir, const QString &admin, const QStringList &extra, bool tls) {
    return WriteServerFile(dataDir + QStringLiteral("/pg_hba.conf"), HbaText(admin, extra, tls));
}

// psql over the local socket, run as the server account: as the superuser
// (peer) or as the shop login (password).
struct Psql {
    QString sock;
    int port;
    QString admin;
    QString shopPassword;

    bool Run(const QString &user, const QString &db, const QString &sql, QByteArray *out = nullptr, bool quiet = false,
             QByteArray *err = nullptr) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        if (user == QLatin1String(kShopLogin)) env.insert(QStringLiteral("PGPASSWORD"), shopPassword);
        QByteArray got;
        const int rc = RunTool(PgBin(QStringLiteral("psql")),
                               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-w"), QStringLiteral("-h"),
                                sock, QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"), user,
                                QStringLiteral("-d"), db, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                QStringLiteral("-tA"), QStringLiteral("-f"), QStringLiteral("-")},
                               sql.toUtf8(), env, &got, quiet, err);
        if (out) *out = got.trimmed();
        return rc == 0;
    }
    bool AdminExists() const { return Run(admin, QStringLiteral("postgres"), QStringLiteral("select 1"), nullptr, true); }
    bool Answers() const {
        return AdminExists() ||
               Run(QString::fromLatin1(kShopLogin), QStringLiteral("postgres"), QStringLiteral("select 1"), nullptr, true);
    }
    QString Admin() const { return QLatin1Char('"') + admin + QLatin1Char('"'); }

    // A cluster made by an older LiteSQL: "sa" is its bootstrap superuser.
    // sa makes the superuser role; that role renames the old one out of the
    // way (it keeps owning the system catalogs, but can no longer log in) and
    // EnsureShopLogin makes sa anew, without superuser, owning the shop's data.
    bool ConvertFromSuperuserSa() const {
        Log(QStringLiteral("converting the cluster: sa stops being a superuser"));
        if (!Run(QString::fromLatin1(kShopLogin), QStringLiteral("postgres"),
                 QStringLiteral("create role %1 superuser login").arg(Admin()))) {
            Log(QStringLiteral("cannot create the superuser role ") + admin);
            return false;
        }
        return true;
    }

    bool EnsureShopLogin() const {
        const QString roles = QStringLiteral(
                                  "do $$ begin\n"
                                  "  perform pg_advisory_xact_lock(%2);\n"
                                  "  if exists (select 1 from pg_roles where rolname = 'sa' and oid = 10) then\n"
                                  "    alter role sa rename to quilla_bootstrap;\n"
                                  "    alter role quilla_bootstrap nologin password null;\n"
                                  "  end if;\n"
                                  "  if not exists (select 1 from pg_roles where rolname = 'sa') then\n"
                                  "    create role sa login createdb password '%1';\n"
                                  "  end if;\n"
                                  "  alter role sa nosuperuser nocreaterole noreplication nobypassrls createdb login;\n"
                                  "end $$;\n")
                                  .arg(QString(shopPassword).replace(QLatin1Char('\''), QLatin1String("''")))
                                  .arg(kRoleChangeLock);
        if (!Run(admin, QStringLiteral("postgres"), roles)) return false;
        QByteArray exists;
        if (!Run(admin, QStringLiteral("postgres"), QStringLiteral("select 1 from pg_database where datname = 'qvcash'"), &exists))
            return false;
        const QString db = exists == "1" ? QStringLiteral("alter database qvcash owner to sa")
                                         : QStringLiteral("create database qvcash owner sa");
        if (!Run(admin, QStringLiteral("postgres"), db)) return false;
        // What the old superuser sa made in the shop database passes to the new sa.
        const QString objects = QStringLiteral(
            "do $$ declare r record; begin\n"
            "  for r in select n.nspname from pg_namespace n where n.nspowner = 10 and n.nspname not like 'pg\\_%'\n"
            "             and n.nspname <> 'information_schema' loop\n"
            "    execute format('alter schema %I owner to sa', r.nspname);\n"
            "  end loop;\n"
            "  for r in select c.oid::regclass::text as name, c.relkind from pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
            "             where c.relowner = 10 and n.nspname not like 'pg\\_%' and n.nspname <> 'information_schema'\n"
            "               and c.relkind in ('r','p','v','m','f','S')\n"
            "               and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass\n"
            "                               and d.objid = c.oid and d.deptype in ('a','i')) loop\n"
            "    execute format('alter %s %s owner to sa', case r.relkind when 'v' then 'view' when 'm' then 'materialized view'\n"
            "      when 'S' then 'sequence' when 'f' then 'foreign table' else 'table' end, r.name);\n"
            "  end loop;\n"
            "  for r in select p.oid::regprocedure::text as name, p.prokind from pg_proc p join pg_namespace n on n.oid = p.pronamespace\n"
            "             where p.proowner = 10 and n.nspname not like 'pg\\_%' and n.nspname <> 'information_schema' loop\n"
            "    execute format('alter %s %s owner to sa', case r.prokind when 'p' then 'procedure' when 'a' then 'aggregate'\n"
            "      else 'function' end, r.name);\n"
            "  end loop;\n"
            "  for r in select t.oid::regtype::text as name, t.typtype from pg_type t join pg_namespace n on n.oid = t.typnamespace\n"
            "             where t.typowner = 10 and t.typtype in ('e','d','r') and n.nspname not like 'pg\\_%'\n"
            "               and n.nspname <> 'information_schema' loop\n"
            "    execute format('alter %s %s owner to sa', case r.typtype when 'd' then 'domain' else 'type' end, r.name);\n"
            "  end loop;\n"
            "end $$;\n");
        return Run(admin, QStringLiteral("qvcash"), objects);
    }
};

// The folder's lock file (localengine::LockFile), opened for this
// launcher; -1 when it cannot be. Nothing else in this program may open the
// file: closing any descriptor of it would drop the lock.
int OpenFolderLock(const QString &programDir) {
    const QString path = localengine::LockFile(programDir);
    const int fd = open(Path(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log(QStringLiteral("cannot open the lock file %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return -1;
    }
    // Run as root, the file is given to the owner of DBSql, so that the
    // folder's own launcher (the service runs as that owner) can take it
    // later; never a file with other names (a hard link planted there).
    struct stat st, folder;
    if (geteuid() == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        stat(Path(localengine::EngineFolder(programDir)).constData(), &folder) == 0 &&
        (st.st_uid != folder.st_uid || st.st_gid != folder.st_gid) && fchown(fd, folder.st_uid, folder.st_gid) != 0)
        Log(QStringLiteral("cannot give the lock file to the folder's owner"));
    return fd;
}

// Takes the folder's lock without waiting; it holds until the launcher
// ends, however it ends. False with *holder (0: unknown) when another
// launcher serves the folder, or with *failed when the lock cannot be used.
bool LockFolder(int fd, pid_t *holder, bool *failed) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &fl) == 0) {
        const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
            Log(QStringLiteral("cannot write the lock file"));
        return true;
    }
    if (errno != EACCES && errno != EAGAIN) {
        Log(QStringLiteral("cannot lock the lock file: ") + QString::fromLocal8Bit(strerror(errno)));
        *failed = true;
        return false;
    }
    struct flock q = {};
    q.l_type = F_WRLCK;
    q.l_whence = SEEK_SET;
    *holder = fcntl(fd, F_GETLK, &q) == 0 && q.l_type != F_UNLCK ? q.l_pid : 0;
    return false;
}

// The folder's lock file now says that the database is set up.
void MarkReady(int lockFd) {
    const QByteArray text = QByteArray::number(qint64(getpid())) + "\nready\n";
    if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, text.constData(), size_t(text.size()), 0) != text.size())
        Log(QStringLiteral("cannot write the lock file"));
}

// The target of a /proc link, without " (deleted)"; empty when it cannot be read.
QString ProcLink(pid_t pid, const char *what) {
    char buf[4096];
    const ssize_t n =
        readlink(QByteArray("/proc/" + QByteArray::number(pid) + '/' + what).constData(), buf, sizeof buf - 1);
    if (n <= 0) return QString();
    QString t = QFile::decodeName(QByteArray(buf, int(n)));
    if (t.endsWith(QLatin1String(" (deleted)"))) t.chop(10);
    return t;
}

// Is `pid` a server of the cluster in dataDir: a postgres process working
// in that folder (the server works in its data folder)? A process this
// launcher may not look into is not: the server runs as the server account,
// which this launcher is or (as root) may look into.
bool IsServerOf(pid_t pid, const QString &dataDir) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    if (QFileInfo(ProcLink(pid, "exe")).fileName() != QLatin1String("postgres")) return false;
    const QString cwd = ProcLink(pid, "cwd");
    return !cwd.isEmpty() && QFileInfo(cwd).canonicalFilePath() == QFileInfo(dataDir).canonicalFilePath();
}

// postmaster.pid left by a server that did not end (a power cut, a kill):
// the server refuses to start while its pid names a live process it may not
// prove gone, which after a restart may be any process. A lock that no
// server of this cluster holds is removed. A server of the cluster left
// running by a launcher that died is waited for (it stops when its launcher
// goes). False when a server of the cluster still holds it.
bool ClearStaleServerLock(const QString &dataDir) {
    const QString lock = dataDir + QStringLiteral("/postmaster.pid");
    QFile f(lock);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const pid_t pid = pid_t(qAbs(f.readLine().trimmed().toLongLong()));  // negative: a single-user server
    f.close();
    for (int i = 0; i < 300 && IsServerOf(pid, dataDir); ++i) {
        if (i == 0) Log(QStringLiteral("a server of this cluster still runs (pid %1): waiting for it to end").arg(pid));
        if (g_stop) return false;
        QThread::msleep(200);
    }
    if (IsServerOf(pid, dataDir)) {
        Log(QStringLiteral("the cluster in %1 is served by a server that LiteSQL did not start (pid %2); stop it, "
                           "then start LiteSQL again")
                .arg(dataDir)
                .arg(pid));
        return false;
    }
    if (!QFile::exists(lock)) return true;  // it ended and took its lock with it
    Log(QStringLiteral("removing the stale lock file %1: pid %2 is no server of this cluster (a power cut or a kill "
                       "ended the last one)")
            .arg(lock)
            .arg(pid));
    if (unlink(Path(lock).constData()) != 0 && errno != ENOENT) {
        Log(QStringLiteral("cannot remove %1: %2").arg(lock, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString dbsqlDir = QCoreApplication::applicationDirPath();
    const QString programDir = QFileInfo(dbsqlDir).absolutePath();
    const int port = qEnvironmentVariableIsSet("QUILLA_LITESQL_PORT") ? qEnvironmentVariableIntValue("QUILLA_LITESQL_PORT") : 2433;
    const QStringList args = app.arguments().mid(1);
    const bool rotate = args == QStringList{QStringLiteral("--rotate-password")};
    const bool exportCert = args.size() == 2 && args[0] == QLatin1String("--export-cert") && !args[1].isEmpty();
    // Started by the service: when another launcher serves the folder, this
    // one stands by and serves once that one ends (the service stays up and
    // is not failed). Started otherwise (by a till, by hand), it ends at once.
    const bool service = args == QStringList{QStringLiteral("--service")};
    if (!args.isEmpty() && !rotate && !exportCert && !service) {
        Log(QStringLiteral("usage: LiteSQL [--service | --rotate-password | --export-cert <file>]"));
        return 2;
    }

    if (geteuid() == 0) {
        struct passwd *pw = getpwnam("postgres");
        if (!pw) {
            Log(QStringLiteral("started as root but there is no 'postgres' user to run the server"));
            return 2;
        }
        g_uid = pw->pw_uid;
        g_gid = pw->pw_gid;
        g_dropPrivileges = true;
        if (qEnvironmentVariableIsSet("QUILLA_PG_BIN")) Log(QStringLiteral("running as root: QUILLA_PG_BIN is ignored"));
    } else {
        g_uid = geteuid();
        g_gid = getegid();
    }
    const QString admin = AdminRole();
    if (admin.isEmpty()) {
        Log(QStringLiteral("the server account has no name usable as a database role"));
        return 2;
    }

    QString dataRoot = dbsqlDir;
    if (exportCert) {
        // Reads only: nothing of the folders is changed.
        if (g_dropPrivileges && !Reachable(dbsqlDir)) dataRoot = localengine::FallbackDataRoot(programDir);
        return ExportCertificate(dataRoot + QStringLiteral("/data"), args[1]);
    }
    if (g_dropPrivileges && !Reachable(dbsqlDir)) {
        // The program folder lies under a folder the server user cannot
        // enter: keep the cluster where it can, named after the program folder.
        dataRoot = localengine::FallbackDataRoot(programDir);
        if (!RootDir(QStringLiteral("/var/lib/quilla")) || !RootDir(dataRoot)) return 5;
    } else if (g_dropPrivileges && !RootDir(dataRoot)) {
        return 5;
    }
    const QString dataDir = dataRoot + QStringLiteral("/data");
    const QString sockDir = dataRoot + QStringLiteral("/run");
    if (!ServerDir(sockDir, 0700)) return 5;

    int lockFd = -1;
    if (!rotate) {
        // One launcher serves the folder: a second one on a served cluster
        // would only fail (the server's own lock) and, started by a till,
        // leave it waiting for nothing.
        signal(SIGTERM, OnSignal);
        signal(SIGINT, OnSignal);
        signal(SIGHUP, OnSignal);
        lockFd = OpenFolderLock(programDir);
        if (lockFd < 0) return 5;
        pid_t holder = 0;
        bool failed = false;
        bool told = false;
        while (!LockFolder(lockFd, &holder, &failed)) {
            if (failed) return 5;
            const QString who =
                holder > 0 ? QStringLiteral("LiteSQL (pid %1)").arg(holder) : QStringLiteral("another LiteSQL");
            if (!service) {
                Log(QStringLiteral("the database of %1 is served by %2: nothing to do").arg(programDir, who));
                return 0;
            }
            if (!told)
                Log(QStringLiteral("the database of %1 is served by %2: standing by until it ends")
                        .arg(programDir, who));
            told = true;
            if (g_stop) {
                Log(QStringLiteral("stopped"));
                return 0;
            }
            QThread::msleep(500);
        }
        if (told) Log(QStringLiteral("the other LiteSQL ended: this one serves the folder now"));
    }

    bool fresh = false;
    const DataFolder folder = InspectDataFolder(dataDir);
    if (rotate && folder != DataFolder::Cluster) {
        Log(QStringLiteral("no cluster in %1: nothing to rotate").arg(dataDir));
        return 6;
    }
    if (folder == DataFolder::Cluster && !rotate && !ClearStaleServerLock(dataDir)) return g_stop ? 0 : 8;
    if (folder == DataFolder::Foreign) {
        Log(QStringLiteral("%1 is not empty but holds no database cluster (PG_VERSION is missing); nothing was changed. "
                           "Restore the cluster, or move the folder away to create a new one.")
                .arg(dataDir));
        return 5;
    }
    if (folder == DataFolder::Empty) {
        Log(QStringLiteral("creating the database cluster in ") + dataDir);
        if (!ClearHalfMadeCluster(dataDir) || !ServerDir(dataDir, 0700)) return 5;
        const int rc = RunTool(PgBin(QStringLiteral("initdb")),
                               {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), admin, QStringLiteral("-E"),
                                QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256")});
        if (rc != 0) {
            Log(QStringLiteral("initdb failed"));
            ClearHalfMadeCluster(dataDir);
            return 3;
        }
        fresh = true;
    } else if (!ServerDir(dataDir, 0700)) {
        return 5;
    }
    const QString passwordFile = dbsqlDir + QLatin1Char('/') + QLatin1String(kPasswordFile);
    if (rotate) {
        // sa gets a new password on the running server; the tills of this
        // computer read it from the file, which changes only once it is in force.
        Psql psql{sockDir, port, admin, QString()};
        const QString pw = RandomPassword();
        QString temp;
        if (pw.isEmpty() || !WriteSecret(passwordFile, pw.toLatin1() + '\n', &temp)) {
            Log(QStringLiteral("cannot write a new password beside ") + passwordFile);
            return 6;
        }
        // The start's own set-up of the role may run now (a rotation just
        // after a start): both hold the same lock, and a server still coming
        // up is given time.
        const QString sql =
            QStringLiteral("begin;\nselect pg_advisory_xact_lock(%1);\nalter role sa password '%2';\ncommit;\n")
                .arg(kRoleChangeLock)
                .arg(pw);
        QByteArray out, err;
        bool changed = false;
        for (int attempt = 0; attempt < 60 && !changed; ++attempt) {
            changed = psql.Run(admin, QStringLiteral("postgres"), sql, &out, true, &err);
            const bool passing = err.contains("concurrently updated") || err.contains("starting up") ||
                                 err.contains("not yet accepting connections") || err.contains("in recovery mode");
            if (changed || !passing) break;
            QThread::msleep(500);
        }
        if (!changed) {
            unlink(Path(temp).constData());
            const QString why = QString::fromUtf8(err).simplified();
            const bool noServer = err.contains("No such file or directory") || err.contains("Connection refused") ||
                                  err.contains("could not connect");
            Log(noServer ? QStringLiteral("the password was not changed: no LiteSQL serves this folder's database "
                                          "(nothing answers at %1, port %2); start it, then rotate again (%3)")
                               .arg(sockDir)
                               .arg(port)
                               .arg(why)
                         : QStringLiteral("the password was not changed; the old one stays in force. The server "
                                          "said: %1")
                               .arg(why.isEmpty() ? QStringLiteral("nothing") : why));
            return 6;
        }
        if (rename(Path(temp).constData(), Path(passwordFile).constData()) != 0) {
            Log(QStringLiteral("sa has a new password but %1 could not be replaced; it is in %2").arg(passwordFile, temp));
            return 6;
        }
        Log(QStringLiteral("sa has a new password, in %1 (tills on other computers: put it in their c.udl)").arg(passwordFile));
        return 0;
    }
    if (fresh) {
        // Every shop its own password, made with its cluster.
        const QString pw = RandomPassword();
        if (pw.isEmpty() || !WriteSecret(passwordFile, pw.toLatin1() + '\n')) {
            Log(QStringLiteral("cannot write the password file ") + passwordFile);
            return 5;
        }
    }
    const QString shopPassword = ShopPassword(dbsqlDir);
    const bool tls = EnsureCertificate(dataDir);
    if (!WriteHba(dataDir, admin, ExtraHosts(programDir), tls)) return 5;

    QStringList serverArgs{QStringLiteral("-D"), dataDir, QStringLiteral("-p"), QString::number(port),
                           QStringLiteral("-k"), sockDir, QStringLiteral("-c"), QStringLiteral("listen_addresses=*"),
                           QStringLiteral("-c"), QStringLiteral("password_encryption=scram-sha-256")};
    if (tls) serverArgs << QStringLiteral("-c") << QStringLiteral("ssl=on");
    // the tills of this computer come in by 127.0.0.1: a server without it
    // would send them to whatever program holds it
    if (localengine::PortInUse(port)) {
        Log(QStringLiteral("port %1 is in use by another program: the server was not started. Stop that program, "
                           "then start LiteSQL again")
                .arg(port));
        return 4;
    }
    g_server = NewProcess();
    g_server->start(PgBin(QStringLiteral("postgres")), serverArgs);
    if (!g_server->waitForStarted(10000)) {
        Log(QStringLiteral("the server did not start"));
        return 4;
    }

    // Once the server answers: the roles and the shop database as they must be.
    Psql psql{sockDir, port, admin, shopPassword};
    // A server recovering after a power cut, or one on a slow disk, may take
    // minutes: it is waited for as long as it runs.
    bool ready = false;
    QElapsedTimer waited;
    waited.start();
    bool toldSlow = false;
    while (!g_stop && g_server->state() == QProcess::Running) {
        if (psql.Answers()) {
            ready = true;
            break;
        }
        if (!toldSlow && waited.elapsed() > 60000) {
            Log(QStringLiteral("the server does not answer yet (starting or recovering): still waiting"));
            toldSlow = true;
        }
        QThread::msleep(200);
    }
    if (ready && !fresh && !psql.AdminExists() && !psql.ConvertFromSuperuserSa()) ready = false;
    if (ready && !psql.EnsureShopLogin()) ready = false;
    if (ready) {
        MarkReady(lockFd);
        Log(QStringLiteral("ready on port %1").arg(port));
    } else if (!g_stop && g_server->state() == QProcess::Running)
        Log(QStringLiteral("the roles or the database could not be set up"));

    while (!g_stop && g_server->state() == QProcess::Running) {
        g_server->waitForFinished(200);
    }
    // Asked to stop (SIGTERM, SIGINT, SIGHUP): a planned end. A server that
    // ended by itself (it could not start, the cluster is in use by another
    // server, it crashed) is a failure, and a service manager restarts it.
    const bool asked = g_stop;
    if (g_server->state() == QProcess::Running) {
        kill(static_cast<pid_t>(g_server->processId()), SIGINT);  // fast shutdown
        if (!g_server->waitForFinished(30000)) g_server->kill();
    }
    if (!asked) {
        Log(QStringLiteral("the server ended by itself (exit %1)").arg(g_server->exitCode()));
        return 7;
    }
    Log(QStringLiteral("stopped"));
    return 0;
}
