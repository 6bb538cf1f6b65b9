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
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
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

// What this launcher said last: why it failed, when a step said so itself.
QString g_lastSaid;

void Log(const QString &text) {
    QTextStream(stderr) << "LiteSQL: " << text << Qt::endl;
    g_lastSaid = text;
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
// no server is left behind holding the port and the data folder. With
// `outputFd` its stdout and stderr go there.
QProcess *NewProcess(int outputFd = -1) {
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setWorkingDirectory(QStringLiteral("/"));  // the launcher's may be closed to the server user
    const bool drop = g_dropPrivileges;
    const uid_t uid = g_uid;
    const gid_t gid = g_gid;
    const pid_t launcher = getpid();
    p->setChildProcessModifier([drop, uid, gid, launcher, outputFd] {
        umask(077);
        if (outputFd >= 0 && (dup2(outputFd, STDOUT_FILENO) < 0 || dup2(outputFd, STDERR_FILENO) < 0)) _exit(127);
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

// The server's output (stdout and stderr): passed on to this launcher's
// stderr as it comes (the service's journal, the terminal), its last lines
// kept to say why a server ended. Read on a thread of its own, so that the
// server never waits on a full pipe while the launcher waits on psql.
class ServerOutput {
public:
    bool Open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        m_read = fds[0];
        m_write = fds[1];
        return true;
    }
    // What the server writes to.
    int WriteEnd() const { return m_write; }
    // Once the server started: only it holds the write end, whose last close
    // ends the reading.
    void StartReading() {
        close(m_write);
        m_write = -1;
        std::thread([this] { Read(); }).detach();
    }
    // The last lines, once the output ended (a process the server left
    // holding it is not waited for beyond `ms`).
    QStringList LastLines(int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended; });
        return m_lines;
    }

private:
    void Read() {
        char buf[4096];
        QByteArray partial;
        for (;;) {
            const ssize_t n = read(m_read, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(STDERR_FILENO, buf + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;  // nowhere to pass it on: still kept
                done += w;
            }
            partial.append(buf, int(n));
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (qsizetype nl; (nl = partial.indexOf('\n')) >= 0; partial.remove(0, nl + 1)) Keep(partial.left(nl));
            if (partial.size() > 8192) {
                Keep(partial);
                partial.clear();
            }
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        Keep(partial);
        m_ended = true;
        m_cv.notify_all();
    }
    void Keep(const QByteArray &line) {
        if (line.trimmed().isEmpty()) return;
        m_lines << QString::fromUtf8(line).trimmed();
        while (m_lines.size() > 40) m_lines.removeFirst();
    }
    int m_read = -1, m_write = -1;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
    QStringList m_lines;
};

// Why a server ended, from its last lines: a cause the till explains (see
// localengine::EngineFailure), a sentence of what to do, and the lines
// that tell it, without their time and process prefix.
struct ServerEnd {
    QString cause;
    QString sentence;
    QStringList lines;
};

ServerEnd ExplainServerEnd(const QStringList &output, const QString &dataDir, int port) {
    static const QRegularExpression prefix(
        QStringLiteral("^.*?\\b(LOG|FATAL|PANIC|ERROR|WARNING|DETAIL|HINT|CONTEXT):\\s+"));
    QStringList plain;
    for (const QString &line : output) {
        const QRegularExpressionMatch m = prefix.match(line);
        plain << (m.hasMatch() ? m.captured(1) + QStringLiteral(": ") + line.mid(m.capturedEnd()) : line);
    }
    auto said = [&](std::initializer_list<const char *> words) {
        for (const QString &line : plain)
            for (const char *w : words)
                if (line.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
        return false;
    };
    ServerEnd out;
    if (said({"No space left on device", "could not extend file"})) {
        out.cause = QStringLiteral("disk");
        out.sentence =
            QStringLiteral("the disk that holds the database is full. Free space on it, then start LiteSQL again");
    } else if (said({"Address already in use", "could not create any TCP/IP sockets"})) {
        out.cause = QStringLiteral("port");
        out.sentence =
            QStringLiteral("port %1 is in use by another program. Stop that program, then start LiteSQL again")
                .arg(port);
    } else if (said({"unrecognized configuration parameter", "invalid value for parameter", "syntax error in file",
                     "contains errors", "cannot be changed without restarting"})) {
        out.cause = QStringLiteral("config");
        out.sentence = QStringLiteral(
                           "its configuration (%1/postgresql.conf or a file it includes) holds a line it "
                           "does not accept, named below. Correct or remove that line, then start LiteSQL "
                           "again")
                           .arg(dataDir);
    } else if (said({"lock file \"postmaster.pid\" already exists", "pre-existing shared memory block"})) {
        out.cause = QStringLiteral("busy");
        out.sentence = QStringLiteral(
                           "another server still uses the database in %1 (one LiteSQL did not start). Stop "
                           "it or restart the computer, then start LiteSQL again")
                           .arg(dataDir);
    } else {
        out.cause = QStringLiteral("other");
        out.sentence = QStringLiteral(
            "its last lines below say why. Mend that, then start LiteSQL again; give them to "
            "technical support when in doubt");
    }
    // the lines of its end, not its greeting nor its last word
    for (const QString &line : plain) {
        if (line.contains(QLatin1String("database system is shut down")) ||
            line.contains(QLatin1String("starting PostgreSQL")))
            continue;
        out.lines << (line.size() > 300 ? line.left(300) + QStringLiteral("…") : line);
    }
    while (out.lines.size() > 5) out.lines.removeFirst();
    return out;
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
    if (fd < 0 && errno == EACCES) {
        // left to another account (an older LiteSQL run as root gave it to its server account)
        struct stat st;
        const passwd *owner = lstat(Path(path).constData(), &st) == 0 ? getpwuid(st.st_uid) : nullptr;
        const passwd *self = getpwuid(geteuid());
        const QString selfName = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(geteuid());
        Log(QStringLiteral("cannot use %1: it is %2's, and this LiteSQL runs as %3. Give it back (as root: chown -R "
                           "%3: %1), then start LiteSQL again")
                .arg(path, owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("another account's"),
                     selfName));
        return false;
    }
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

// The folder's lock while this launcher holds it (-1: not yet).
int g_lockFd = -1;

// Says why this launcher cannot serve the folder and, once it holds the
// folder's lock, leaves that in the lock file for the tills, which read it
// when the lock is let go at its end. Returns `code`, its exit status.
// An empty `sentence`: the step that failed has said why.
int Fail(int code, const QString &cause, QString sentence, const QStringList &serverLines = {}) {
    if (sentence.isEmpty()) sentence = g_lastSaid;
    else Log(sentence);
    if (!serverLines.isEmpty()) {
        Log(QStringLiteral("the server's last lines:"));
        for (const QString &line : serverLines) Log(QStringLiteral("  ") + line);
    }
    if (g_lockFd < 0) return code;
    const QByteArray text = localengine::FailureText(getpid(), cause, QStringList{sentence} + serverLines);
    if (ftruncate(g_lockFd, 0) != 0 || pwrite(g_lockFd, text.constData(), size_t(text.size()), 0) != text.size())
        Log(QStringLiteral("cannot write the lock file"));
    return code;
}

// Another program holds the server's port: said, and left in the lock file.
int PortHeld(int port) {
    return Fail(4, QStringLiteral("port"),
                QStringLiteral("port %1 is in use by another program: the server was not started. Stop that "
                               "program, then start LiteSQL again")
                    .arg(port));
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

// A folder itself, whatever path reaches it (a bind mount, another mount
// namespace), and its owner.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t owner = 0;
};

bool IdentifyFolder(const QString &path, FolderId *id) {
    struct stat st;
    if (stat(Path(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *id = FolderId{st.st_dev, st.st_ino, st.st_uid};
    return true;
}

// A process with that pid exists here (another user's too).
bool Live(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Is the live process `pid` proven to be no server of the cluster in the
// folder `data`? A server runs postgres, as the owner of its data folder,
// working in that folder; a process that ended and waits to be reaped
// holds nothing. What cannot be read proves nothing.
bool ProvenNoServerOf(pid_t pid, const FolderId &data) {
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    QFile state(QString::fromLatin1(proc + "/stat"));
    if (state.open(QIODevice::ReadOnly)) {
        const QByteArray text = state.read(4096);
        const qsizetype end = text.lastIndexOf(')');  // the state follows the command, in parentheses
        if (end >= 0 && text.size() > end + 2 && (text.at(end + 2) == 'Z' || text.at(end + 2) == 'X')) return true;
    }
    QFile status(QString::fromLatin1(proc + "/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Uid:")) {
                bool ok = false;
                const uid_t euid = line.mid(4).simplified().split(' ').value(1).toUInt(&ok);
                if (ok && euid != data.owner) return true;
            }
    const QString exe = ProcLink(pid, "exe");
    if (!exe.isEmpty() && QFileInfo(exe).fileName() != QLatin1String("postgres")) return true;
    struct stat cwd;
    return ::stat((proc + "/cwd").constData(), &cwd) == 0 && (cwd.st_dev != data.dev || cwd.st_ino != data.ino);
}

// A server of the cluster among the processes this launcher sees, by the
// folder it works in: one in a pid namespace below this one shows here
// under another pid than the one it wrote in postmaster.pid. 0: none.
pid_t VisibleServerOf(const FolderId &data) {
    DIR *proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (const dirent *e = readdir(proc)) {
        char *end = nullptr;
        const long pid = strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        struct stat cwd;
        if (::stat((QByteArray("/proc/") + e->d_name + "/cwd").constData(), &cwd) != 0 || cwd.st_dev != data.dev ||
            cwd.st_ino != data.ino)
            continue;
        // the server's first process, not one of its workers
        if (!ProvenNoServerOf(pid_t(pid), data) && (!found || pid < found)) found = pid_t(pid);
    }
    closedir(proc);
    return found;
}

// postmaster.pid left by a server that did not end (a power cut, a kill):
// the server refuses to start while its pid names a live process, which
// after a restart may be any process. Such a lock is removed once that
// process is proven to be no server of this cluster and no other server of
// it is seen. A pid that names no process here is left to the server, which
// then removes the lock itself unless the shared memory it names is still
// in use (a server this launcher cannot see). A server of the cluster left
// running by a launcher that died is waited for (it stops when its launcher
// goes). False, with why and its cause (see localengine::EngineFailure),
// when a server of the cluster still holds it.
bool ClearStaleServerLock(const QString &dataDir, QString *why, QString *cause) {
    const QString lock = dataDir + QStringLiteral("/postmaster.pid");
    QFile f(lock);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const pid_t pid = pid_t(qAbs(f.readLine().trimmed().toLongLong()));  // negative: a single-user server
    f.close();
    FolderId data;
    if (!IdentifyFolder(dataDir, &data)) return true;  // the start says what is wrong with it
    auto server = [&]() -> pid_t {
        if (Live(pid) && !ProvenNoServerOf(pid, data)) return pid;
        return VisibleServerOf(data);
    };
    pid_t holder = server();
    for (int i = 0; i < 300 && holder; ++i) {
        if (i == 0)
            Log(QStringLiteral("a server of this cluster still runs (pid %1): waiting for it to end").arg(holder));
        if (g_stop) return false;
        QThread::msleep(200);
        holder = server();
    }
    if (holder) {
        *cause = QStringLiteral("busy");
        *why = QStringLiteral(
                   "the cluster in %1 is served by a server that LiteSQL did not start (pid %2); stop it, "
                   "then start LiteSQL again")
                   .arg(dataDir)
                   .arg(holder);
        return false;
    }
    if (!QFile::exists(lock) || !Live(pid)) return true;
    Log(QStringLiteral("removing the stale lock file %1: pid %2 is no server of this cluster (a power cut or a kill "
                       "ended the last one)")
            .arg(lock)
            .arg(pid));
    if (unlink(Path(lock).constData()) != 0 && errno != ENOENT) {
        *cause = QStringLiteral("other");
        *why = QStringLiteral("cannot remove %1: %2").arg(lock, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

// The account whose LiteSQL serves the folder: the owner of the data folder
// (the server must run as it), or before there is one the program folder's
// (the account of its service and its till). Root's LiteSQL serves a folder
// of root's or of the server account's. Another account's LiteSQL changes
// nothing of it: giving its folders to this one's server account would
// leave the owner's engine unable to start. False, and said why, when this
// launcher is not that account's.
bool FolderIsThisAccounts(const QString &programDir, const QString &dataDir) {
    struct stat st;
    if (lstat(Path(dataDir).constData(), &st) != 0 && stat(Path(programDir).constData(), &st) != 0) return true;
    const uid_t engine = st.st_uid;
    if (g_dropPrivileges ? engine == 0 || engine == g_uid : engine == geteuid()) return true;
    auto name = [](uid_t uid) {
        const passwd *pw = getpwuid(uid);
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
    };
    const QString self = QCoreApplication::applicationFilePath();
    const passwd *serverAccount = getpwnam("postgres");
    if (!g_dropPrivileges && (engine == 0 || (serverAccount && engine == serverAccount->pw_uid)))
        Log(QStringLiteral("the database of %1 is served by LiteSQL run as root (its server runs as %2), not as %3: "
                           "nothing of the folder was changed. Start it as root (sudo %4)")
                .arg(programDir, name(engine), name(geteuid()), self));
    else
        Log(QStringLiteral("the database of %1 is %2's: its LiteSQL runs as %2 (its service, or a till of that "
                           "user), not as %3. Nothing of the folder was changed. Start it as %2 (runuser -u %2 -- %4)")
                .arg(programDir, name(engine), name(g_dropPrivileges ? 0 : geteuid()), self));
    return false;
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

    // The program folder lies under a folder the server user cannot enter:
    // the cluster is kept where it can, named after the program folder.
    const bool fallback = g_dropPrivileges && !Reachable(dbsqlDir);
    const QString dataRoot = fallback ? localengine::FallbackDataRoot(programDir) : dbsqlDir;
    const QString dataDir = dataRoot + QStringLiteral("/data");
    const QString sockDir = dataRoot + QStringLiteral("/run");
    // Reads only: nothing of the folders is changed.
    if (exportCert) return ExportCertificate(dataDir, args[1]);
    if (!FolderIsThisAccounts(programDir, dataDir)) return 9;
    if (fallback) {
        if (!RootDir(QStringLiteral("/var/lib/quilla")) || !RootDir(dataRoot)) return 5;
    } else if (g_dropPrivileges && !RootDir(dataRoot)) {
        return 5;
    }

    if (!rotate) {
        // One launcher serves the folder: a second one on a served cluster
        // would only fail (the server's own lock) and, started by a till,
        // leave it waiting for nothing.
        signal(SIGTERM, OnSignal);
        signal(SIGINT, OnSignal);
        signal(SIGHUP, OnSignal);
        const int lockFd = OpenFolderLock(programDir);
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
        g_lockFd = lockFd;
        if (told) Log(QStringLiteral("the other LiteSQL ended: this one serves the folder now"));
    }
    if (!ServerDir(sockDir, 0700)) return Fail(5, QStringLiteral("other"), QString());

    bool fresh = false;
    const DataFolder folder = InspectDataFolder(dataDir);
    if (rotate && folder != DataFolder::Cluster) {
        Log(QStringLiteral("no cluster in %1: nothing to rotate").arg(dataDir));
        return 6;
    }
    if (folder == DataFolder::Cluster && !rotate) {
        QString why, cause;
        if (!ClearStaleServerLock(dataDir, &why, &cause)) return g_stop ? 0 : Fail(8, cause, why);
    }
    if (folder == DataFolder::Foreign)
        return Fail(5, QStringLiteral("other"),
                    QStringLiteral("%1 is not empty but holds no database cluster (PG_VERSION is missing); nothing was "
                                   "changed. Restore the cluster, or move the folder away to create a new one.")
                        .arg(dataDir));
    // A port another program holds is told before anything is made or
    // changed (a server of this cluster still ending was waited for above):
    // the till that started this launcher reads why at once, instead of
    // trying to reach that program while this launcher works on.
    if (!rotate && localengine::PortInUse(port)) return PortHeld(port);
    if (folder == DataFolder::Empty) {
        Log(QStringLiteral("creating the database cluster in ") + dataDir);
        if (!ClearHalfMadeCluster(dataDir) || !ServerDir(dataDir, 0700))
            return Fail(5, QStringLiteral("other"), QString());
        QByteArray out, err;
        const int rc = RunTool(PgBin(QStringLiteral("initdb")),
                               {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), admin, QStringLiteral("-E"),
                                QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256")},
                               QByteArray(), QProcessEnvironment(), &out, false, &err);
        QTextStream(stdout) << out;
        QTextStream(stderr) << err;
        if (rc != 0) {
            ClearHalfMadeCluster(dataDir);
            const ServerEnd end = ExplainServerEnd(QString::fromUtf8(err).split(QLatin1Char('\n')), dataDir, port);
            return Fail(3, end.cause, QStringLiteral("initdb failed: ") + end.sentence, end.lines);
        }
        fresh = true;
    } else if (!ServerDir(dataDir, 0700)) {
        return Fail(5, QStringLiteral("other"), QString());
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
        if (pw.isEmpty() || !WriteSecret(passwordFile, pw.toLatin1() + '\n'))
            return Fail(5, QStringLiteral("other"), QStringLiteral("cannot write the password file ") + passwordFile);
    }
    const QString shopPassword = ShopPassword(dbsqlDir);
    const bool tls = EnsureCertificate(dataDir);
    if (!WriteHba(dataDir, admin, ExtraHosts(programDir), tls)) return Fail(5, QStringLiteral("other"), QString());

    QStringList serverArgs{QStringLiteral("-D"), dataDir, QStringLiteral("-p"), QString::number(port),
                           QStringLiteral("-k"), sockDir, QStringLiteral("-c"), QStringLiteral("listen_addresses=*"),
                           QStringLiteral("-c"), QStringLiteral("password_encryption=scram-sha-256")};
    if (tls) serverArgs << QStringLiteral("-c") << QStringLiteral("ssl=on");
    // the tills of this computer come in by 127.0.0.1: a server without it
    // would send them to whatever program holds it
    if (localengine::PortInUse(port)) return PortHeld(port);
    // Leaked: its reading thread may outlive main's end.
    auto *output = new ServerOutput;
    if (!output->Open()) return Fail(4, QStringLiteral("other"), QStringLiteral("cannot make a pipe for the server"));
    g_server = NewProcess(output->WriteEnd());
    g_server->start(PgBin(QStringLiteral("postgres")), serverArgs);
    const bool started = g_server->waitForStarted(10000);
    output->StartReading();
    if (!started)
        return Fail(4, QStringLiteral("other"), QStringLiteral("the server did not start: ") + g_server->errorString());
    // Why the server ended by itself: from its last lines.
    auto serverEnded = [&](int code, const QString &what) {
        const ServerEnd end = ExplainServerEnd(output->LastLines(10000), dataDir, port);
        const QString how = g_server->exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("killed")
                                : QStringLiteral("exit %1").arg(g_server->exitCode());
        return Fail(code, end.cause, QStringLiteral("%1 (%2): %3").arg(what, how, end.sentence), end.lines);
    };

    // Once the server answers: the roles and the shop database as they must be.
    Psql psql{sockDir, port, admin, shopPassword};
    // A server recovering after a power cut, or one on a slow disk, may take
    // minutes: it is waited for as long as it runs. One that ends before it
    // answers (a line of its configuration it does not accept, a full disk)
    // ends the wait at once.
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
        g_server->waitForFinished(200);
    }
    if (!g_stop && g_server->state() != QProcess::Running && !ready)
        return serverEnded(4, QStringLiteral("the server ended before it answered"));
    if (ready && !fresh && !psql.AdminExists() && !psql.ConvertFromSuperuserSa()) ready = false;
    if (ready && !psql.EnsureShopLogin()) ready = false;
    if (ready) {
        MarkReady(g_lockFd);
        Log(QStringLiteral("ready on port %1").arg(port));
    } else if (!g_stop && g_server->state() == QProcess::Running)
        Log(QStringLiteral("the roles or the database could not be set up"));

    while (!g_stop && g_server->state() == QProcess::Running) {
        g_server->waitForFinished(200);
    }
    // Asked to stop (SIGTERM, SIGINT, SIGHUP): a planned end. A server that
    // ended by itself (it crashed, its disk filled) is a failure, and a
    // service manager restarts it.
    if (g_server->state() == QProcess::Running) {
        kill(static_cast<pid_t>(g_server->processId()), SIGINT);  // fast shutdown
        if (!g_server->waitForFinished(30000)) g_server->kill();
    }
    if (!g_stop) return serverEnded(7, QStringLiteral("the server ended by itself"));
    Log(QStringLiteral("stopped"));
    return 0;
}
