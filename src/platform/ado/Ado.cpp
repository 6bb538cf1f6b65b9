/*
 * Gives the program data sets with a cursor over PostgreSQL, through Qt's QPSQL driver. A
 * connection text is parsed, the server is checked against its certificate settings, and the
 * session then lives in QSqlDatabase under the connection's name. A query turns its named
 * parameters into positional ones, hands the statement to RunStatement (which reopens, counts,
 * prepares and turns failures into exceptions) and copies the rows into memory, whole or page by
 * page; grids and labels follow its signals. Nested transactions share one depth count, so just
 * the outermost begin and commit reach the server. What is known of a lost session is kept by
 * connection name under one mutex, while statement counts belong to the calling thread. A
 * connection must be opened before its first statement, and a query's SQL set before its
 * parameters.
 */
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "platform/ado/ServerCheck.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSslCertificate>
#include <QStringDecoder>
#include <QTableView>
#include <QUuid>

#include "platform/System.h"
#include "shared/NumFmt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

// ---------------------------------------------------------------- connection texts

bool ReadUdlFile(const QString &path, QString *initString, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QByteArray data = f.readAll();
    QString text;
    // FF FE is the byte order mark of UTF-16LE. It is cut off before decoding, or it could stay in
    // the text as an invisible first character and spoil the tests on how a line begins.
    if (data.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(data.mid(2));
    } else if (data.size() >= 2 && data.at(1) == '\0') {
        // There is no mark, but the second byte is zero: an ASCII first character in UTF-16LE
        // looks like this, for example "[" stored as 5B 00.
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(data);
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(data.mid(3));
    } else {
        text = QString::fromUtf8(data);
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A data link holding a password must be for its owner's eyes only.
    if ((f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)) &&
        text.contains(QLatin1String("password="), Qt::CaseInsensitive))
        qWarning().noquote() << path << "holds a database password and is readable by other users; chmod 600 it";
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The connection text is the last line that is not empty, so the search runs from the end. A
    // file of "[oledb]", a ";" remark and "Provider=...;Data Source=..." gives the third line; if
    // the remark were last, the search would stop there and report that there is no text.
    // *initString is written on success alone.
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QString l = lines[i].trimmed();
        if (!l.isEmpty()) {
            if (l.startsWith(QLatin1Char(';')) || l.startsWith(QLatin1Char('['))) break;
            *initString = l;
            return true;
        }
    }
    if (error) *error = QStringLiteral("no connection text in ") + path;
    return false;
}

// The key=value items of an OLE DB connection text. A value may be quoted
// with " or ' (a doubled quote inside stands for one), so that it can hold
// ";" or "=", as in a password; keys are lower-cased.
static QList<QPair<QString, QString>> SplitConnectionItems(const QString &t) {
    // Items keep their order, and duplicates stay in the list. For example,
    // Password="a;b""c";Database=x gives (password, a;b"c) and (database, x): the quoted part is
    // read character by character, so its ";" does not end the item.
    QList<QPair<QString, QString>> items;
    int i = 0;
    const int n = t.size();
    while (i < n) {
        const int eq = t.indexOf(QLatin1Char('='), i);
        const int semi = t.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {  // an item without "=": skipped
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        const QString key = t.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && t.at(i).isSpace()) ++i;
        QString value;
        if (i < n && (t.at(i) == QLatin1Char('"') || t.at(i) == QLatin1Char('\''))) {
            const QChar quote = t.at(i++);
            while (i < n) {
                if (t.at(i) == quote) {
                    if (i + 1 < n && t.at(i + 1) == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += t.at(i++);
            }
            // Whatever stands between the closing quote and the next ";" is dropped. With no
            // closing quote, the loop above has taken the rest of the text as the value.
            const int next = t.indexOf(QLatin1Char(';'), i);
            i = next < 0 ? n : next + 1;
        } else {
            const int next = t.indexOf(QLatin1Char(';'), i);
            value = t.mid(i, (next < 0 ? n : next) - i).trimmed();
            i = next < 0 ? n : next + 1;
        }
        // An item such as "=x" has no key and is left out; the position has already moved past it.
        if (!key.isEmpty()) items.append(qMakePair(key, value));
    }
    return items;
}

// The counterpart of SplitConnectionItems: what this returns is read back there as the same value.
// a"b becomes "a""b", and a value with blanks at its ends is quoted because the splitter trims
// unquoted ones. An empty value counts as plain and is returned as it is.
QString QuoteConnectionValue(const QString &value) {
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('=')) &&
                       !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\'')) &&
                       value == value.trimmed();
    if (plain) return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The items of a connection text; the server's certificate, which ConnInfo
// does not carry, into *serverCert.
static bool ParseText(const QString &text, ConnInfo *info, QString *serverCert, QString *error,
                      int *connectTimeout = nullptr) {
    // Fails with *error set (when given) and *info untouched, because the items are gathered in a
    // local ConnInfo and copied at the end. *serverCert and *connectTimeout are written as their
    // items are met, so after a failure they may already hold values. When a key comes twice, the
    // later item wins.
    QString t = text.trimmed();
    // Files a text names by a relative path lie beside its data link file,
    // or in the program folder.
    QString baseDir = sys::ProgramDir();
    // A text that begins so is replaced as a whole by the content of the data link file; items
    // after the file name would be taken as part of the path. From then on, relative names are
    // resolved from that file's folder.
    if (t.startsWith(QLatin1String("FILE NAME="), Qt::CaseInsensitive)) {
        QString path = t.mid(10).trimmed();
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString init;
        if (!ReadUdlFile(path, &init, error)) return false;
        t = init;
        baseDir = QFileInfo(path).absolutePath();
    }
    const auto fileNamed = [&baseDir](QString path) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return path.isEmpty() ? path : QDir(baseDir).absoluteFilePath(path);
    };
    ConnInfo ci;
    bool haveSource = false;
    for (const auto &[key, value] : SplitConnectionItems(t)) {
        if (key == QLatin1String("password") || key == QLatin1String("pwd")) ci.password = value;
        else if (key == QLatin1String("user id") || key == QLatin1String("uid")) ci.user = value;
        else if (key == QLatin1String("initial catalog") || key == QLatin1String("database")) ci.database = value;
        else if (key == QLatin1String("ssl ca")) ci.caFile = value;
        else if ((key == QLatin1String("connect timeout") || key == QLatin1String("connection timeout")) &&
                 connectTimeout)
            *connectTimeout = qMax(0, value.toInt());
        else if (key == QLatin1String("server certificate") || key == QLatin1String("servercertificate"))
            *serverCert = fileNamed(value);
        else if (key == QLatin1String("password file")) {
            // A data link on another computer names the shop's password file
            // (a copy of the one LiteSQL keeps) instead of holding it.
            const QString path = fileNamed(value);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                if (error) *error = QStringLiteral("cannot read the password file ") + value;
                return false;
            }
            // The first line alone is the password, without its line end or outer blanks.
            // "password" and "password file" fill the same field, so the one that stands later in
            // the text counts.
            ci.password = QString::fromUtf8(f.readLine()).trimmed();
        }
        else if (key == QLatin1String("use encryption for data") || key == QLatin1String("encrypt"))
            ci.encrypt = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                         value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
        else if (key == QLatin1String("data source") || key == QLatin1String("server")) {
            // Traced with "tcp:till1\main,1440": the prefix goes, the part after the last comma
            // gives port 1440, and the part from the backslash on goes, which leaves the host
            // "till1". Without a comma the port is 1433. An empty value still counts as a source:
            // the host stays empty, which IsThisComputer takes for this machine.
            haveSource = true;
            QString src = value;
            if (src.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) src = src.mid(4);
            const int comma = src.lastIndexOf(QLatin1Char(','));
            if (comma >= 0) {
                bool ok = false;
                const int port = src.mid(comma + 1).trimmed().toInt(&ok);
                if (!ok) {
                    if (error) *error = QStringLiteral("bad port in Data Source: ") + value;
                    return false;
                }
                ci.port = port;
                src = src.left(comma).trimmed();
            } else {
                ci.port = 1433;
            }
            // Both are spellings for the local machine. As "localhost" the host passes
            // IsThisComputer, so no certificate is asked for.
            if (src == QLatin1String(".") || src.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
                src = QStringLiteral("localhost");
            const int slash = src.indexOf(QLatin1Char('\\'));  // instance names have no meaning here
            if (slash >= 0) src = src.left(slash);
            ci.host = src;
        }
    }
    if (!haveSource || ci.database.isEmpty()) {
        if (error) *error = QStringLiteral("connection text lacks Data Source or Initial Catalog");
        return false;
    }
    // The driver's option list is split at ";" and a value ends at a quote.
    for (const QString &file : {ci.caFile, *serverCert}) {
        if (file.contains(QLatin1Char(';')) || file.contains(QLatin1Char('\'')) || file.contains(QLatin1Char('\\'))) {
            if (error) *error = QStringLiteral("a certificate file name may not hold ';', a quote or '\\': ") + file;
            return false;
        }
    }
    *info = ci;
    return true;
}

// For callers that need the plain connection data: a server certificate or connect time-out named
// in the text is parsed but not handed back. ReadServerCheck returns the certificate part.
bool ParseConnectionString(const QString &text, ConnInfo *info, QString *error) {
    QString serverCert;
    return ParseText(text, info, &serverCert, error);
}

static ServerCheck CheckOf(const ConnInfo &ci, const QString &serverCert) {
    ServerCheck c;
    c.host = ci.host;
    c.port = ci.port;
    c.encrypt = ci.encrypt;
    c.caFile = ci.caFile;
    c.serverCert = serverCert;
    return c;
}

// *check is written on success alone; LibpqTlsOf relies on the false result to fall back on the
// data of the last Open().
bool ReadServerCheck(const QString &connectionText, ServerCheck *check, QString *error) {
    ConnInfo ci;
    QString serverCert;
    if (!ParseText(connectionText, &ci, &serverCert, error)) return false;
    *check = CheckOf(ci, serverCert);
    return true;
}

// An empty host or one starting with "/" makes libpq use a local Unix socket. An IPv6 address may
// come in brackets, which QHostAddress does not read, so they are taken off. Names are not looked
// up: a name other than localhost counts as another computer even if it leads back here.
bool IsThisComputer(const QString &host) {
    const QString h = host.trimmed();
    if (h.isEmpty() || h.startsWith(QLatin1Char('/')) ||
        h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString bare = h;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    return address.setAddress(bare) && address.isLoopback();
}

// The PEM certificates of a file (a certificate is a few kilobytes: a
// bigger file is not one).
static QByteArray ReadCertificateFile(const QString &path) {
    // An empty result stands for unreadable, too big and without a certificate alike.
    // CheckServerVerifiable reports all three as CertificateUnreadable, and CertificateNamesHost
    // finds no name in them.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return QByteArray();
    const QByteArray data = f.readAll();
    return data.contains("-----BEGIN CERTIFICATE-----") ? data : QByteArray();
}

// Does every certificate block of `pem` read as a certificate? A file
// damaged between its markers (a character changed or lost on the way) is
// not the server's fault and is told apart from a server that shows
// another certificate.
static bool EveryCertificateReads(const QByteArray &pem) {
    // The markers are counted as well as the certificates, because a block that cannot be parsed
    // may simply be absent from Qt's list: two BEGIN markers and one certificate means damage.
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.size() != pem.count("-----BEGIN CERTIFICATE-----")) return false;
    for (const QSslCertificate &c : certs)
        if (c.isNull()) return false;
    return true;
}

// Returns quietly when a connection may be tried, and throws otherwise. A named server certificate
// is looked at first, and must be readable even for this computer. A CA file is merely required to
// be named here; if libpq cannot read it, Open() turns that into the matching error. With neither
// named, this computer alone passes.
void CheckServerVerifiable(const ServerCheck &ci) {
    if (!ci.serverCert.isEmpty()) {
        const QByteArray pem = ReadCertificateFile(ci.serverCert);
        if (pem.isEmpty())
            throw EServerNotVerified(
                EServerNotVerified::CertificateUnreadable,
                QStringLiteral("the server certificate %1 cannot be read or holds no certificate").arg(ci.serverCert),
                ci.ServerName(), ci.serverCert);
        if (!EveryCertificateReads(pem))
            throw EServerNotVerified(EServerNotVerified::CertificateDamaged,
                                     QStringLiteral("the server certificate %1 is damaged").arg(ci.serverCert),
                                     ci.ServerName(), ci.serverCert);
        return;
    }
    if (!ci.caFile.isEmpty() || IsThisComputer(ci.host)) return;
    throw EServerNotVerified(
        EServerNotVerified::NoCertificate,
        QStringLiteral("the database server %1 is another computer and no certificate is named to check it by")
            .arg(ci.ServerName()),
        ci.ServerName(), QString());
}

// Does the certificate name `host` among its subject alternative names (as
// libpq's host name check reads them)?
static bool CertificateNamesHost(const QString &certFile, const QString &host) {
    // Looks at the first certificate of the file alone. Host names are compared with DNS entries
    // and addresses with IP entries, never across. A wildcard entry matches no concrete host name
    // here, so such a certificate ends in "verify-ca" in LibpqTlsOf.
    const QList<QSslCertificate> certs = QSslCertificate::fromData(ReadCertificateFile(certFile), QSsl::Pem);
    if (certs.isEmpty()) return false;
    const QHostAddress address(host);
    const auto names = certs.first().subjectAlternativeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() == QSsl::DnsEntry && address.isNull() && it.value().compare(host, Qt::CaseInsensitive) == 0)
            return true;
        if (it.key() == QSsl::IpAddressEntry && !address.isNull() && QHostAddress(it.value()) == address) return true;
    }
    return false;
}

// Picks how strictly libpq checks the server. A named server certificate serves as its own root:
// "verify-full" also compares the host name, and "verify-ca" is taken when the certificate does
// not list that host, since the name check would then refuse the right server. With a CA file the
// name must match, because the CA may have signed for other machines too. With neither, "require"
// encrypts without checking, and an empty mode leaves libpq's default.
LibpqTls LibpqTlsOf(const ServerCheck &ci) {
    if (!ci.serverCert.isEmpty())
        return {
            CertificateNamesHost(ci.serverCert, ci.host) ? QStringLiteral("verify-full") : QStringLiteral("verify-ca"),
            ci.serverCert};
    if (!ci.caFile.isEmpty()) return {QStringLiteral("verify-full"), ci.caFile};
    return {ci.encrypt ? QStringLiteral("require") : QString(), QString()};
}

// Reads the connection's present text rather than its open session, so a text changed since Open()
// counts. If it cannot be read, the data kept by the last Open() is used, which carries no server
// certificate.
LibpqTls LibpqTlsOf(const TADOConnection &conn) {
    ServerCheck check;
    if (!ReadServerCheck(conn.ConnectionString, &check, nullptr)) check = CheckOf(conn.Info(), QString());
    return LibpqTlsOf(check);
}

// Keepalives find a dead link while nothing is being sent; tcp_user_timeout bounds how long sent
// data may stay unacknowledged. Both are needed, as each covers the case the other misses. Open()
// gives the server the same four constants for its end, so a change to them shifts both sides
// together.
QStringList LinkSilenceOptions() {
    return {QStringLiteral("keepalives=1"), QStringLiteral("keepalives_idle=%1").arg(kKeepaliveIdle),
            QStringLiteral("keepalives_interval=%1").arg(kKeepaliveInterval),
            QStringLiteral("keepalives_count=%1").arg(kKeepaliveCount),
            QStringLiteral("tcp_user_timeout=%1").arg(kLinkSilentMs)};
}

// Builds the option list the QPSQL driver passes to libpq, such as
// "connect_timeout=10;keepalives=1;..." for a time-out of 0. The certificate path is quoted so
// that blanks in it do not end the value, which is also why ParseText refuses paths with quotes,
// ";" or "\".
QString ConnectOptionsOf(const ServerCheck &ci, int connectTimeout) {
    const LibpqTls tls = LibpqTlsOf(ci);
    QString options = QStringLiteral("connect_timeout=%1").arg(connectTimeout > 0 ? connectTimeout : 10);
    for (const QString &o : LinkSilenceOptions()) options += QLatin1Char(';') + o;
    if (!tls.sslmode.isEmpty()) options += QStringLiteral(";sslmode=") + tls.sslmode;
    if (!tls.rootCert.isEmpty()) options += QStringLiteral(";sslrootcert='%1'").arg(tls.rootCert);
    return options;
}

// ---------------------------------------------------------------- host names

std::function<QString(const QString &host, QString *error)> &HostLookup() {
    // Returned by reference, so a caller can put another lookup in its place. A replacement keeps
    // the same contract: it returns an address, or an empty string with *error filled in; error is
    // never null when AddressOf calls it. It runs on a thread of its own.
    static std::function<QString(const QString &, QString *)> lookup = [](const QString &host, QString *error) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;  // as libpq asks
        addrinfo *found = nullptr;
        const int rc = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
        if (rc != 0) {
            *error = QString::fromLocal8Bit(gai_strerror(rc));
            return QString();
        }
        // the address the system ranks first, as libpq would try it first
        const QString address = QHostAddress(found->ai_addr).toString();
        freeaddrinfo(found);
        return address;
    };
    return lookup;
}

namespace {
// A lookup under way: the thread that asks the resolver leaves its answer
// here, whether or not anyone still waits for it.
struct HostAnswer {
    std::mutex m;
    std::condition_variable cv;
    // This flag, not the address, tells that the answer is in: a failed lookup leaves the address
    // empty as well.
    bool done = false;
    QString address, error;
};
}  // namespace

// An empty result means no lookup was needed: the host is this computer or already an address, and
// Open() then passes the host alone. Otherwise the result is the address, or EDatabaseError when
// the resolver fails or gives no answer within `seconds`.
static QString AddressOf(const QString &host, int seconds) {
    if (IsThisComputer(host) || !QHostAddress(host).isNull()) return QString();
    // The resolver call cannot be cancelled, so its thread is detached and may finish long after
    // the caller has given up. The answer is therefore shared by both: it lives until the later of
    // the two lets go. Host and lookup function are copied into the thread for the same reason.
    auto pending = std::make_shared<HostAnswer>();
    std::thread([pending, host, lookup = HostLookup()] {
        QString error;
        const QString address = lookup(host, &error);
        // Locked after the lookup, not around it: wait_for must take this mutex again before it
        // can report a time-out, and would otherwise wait as long as the resolver does.
        std::lock_guard<std::mutex> l(pending->m);
        pending->address = address;
        pending->error = error;
        pending->done = true;
        pending->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(pending->m);
    // The condition is tested before waiting too, so an answer that arrived before this point is
    // not missed.
    if (!pending->cv.wait_for(l, std::chrono::seconds(seconds), [&] { return pending->done; }))
        throw EDatabaseError(
            QStringLiteral("could not translate host name \"%1\" to address: no answer within %2 seconds")
                .arg(host)
                .arg(seconds));
    if (pending->address.isEmpty())
        throw EDatabaseError(
            QStringLiteral("could not translate host name \"%1\" to address: %2").arg(host, pending->error));
    return pending->address;
}

// ---------------------------------------------------------------- connection

// ---------------------------------------------------------------- statement counts

namespace {
// Counts are kept per thread, so they need no lock, and DbCountsNow() tells nothing of statements
// run on other threads.
thread_local DbCounts t_counts;
thread_local QHash<QString, DbCounts> t_countsOf;  // by connection
// Pointers to the living counters of this thread. A counter enters itself when it is made and
// leaves when it is destroyed, so it has to be destroyed on the thread that made it.
thread_local QVector<DbStatementCounter *> t_counters;

// One statement sent on connection `conn`.
void NoteOn(const QString &conn, const QString &sql, int roundTrips) {
    // Adds to the thread's total and to the connection's own count. One statement may cost several
    // round trips: a statement prepared and then run counts as 1 statement and 2 round trips.
    NoteStatement(sql, roundTrips);
    DbCounts &c = t_countsOf[conn];
    ++c.statements;
    c.roundTrips += roundTrips;
}
}  // namespace

DbCounts DbCountsNow() { return t_counts; }
QHash<QString, DbCounts> DbCountsByConnection() { return t_countsOf; }

// Counters that keep texts get the statement with its white space collapsed, so the same SQL laid
// out differently reads the same.
void NoteStatement(const QString &sql, int roundTrips) {
    ++t_counts.statements;
    t_counts.roundTrips += roundTrips;
    for (DbStatementCounter *c : t_counters)
        if (c->m_keep) c->m_texts << sql.simplified();
}

// Remembers the running totals as its starting point instead of setting them to zero, so counters
// may overlap or nest without disturbing one another.
DbStatementCounter::DbStatementCounter(bool keepTexts) : m_start(DbCountsNow()), m_keep(keepTexts) {
    t_counters.push_back(this);
}
DbStatementCounter::~DbStatementCounter() { t_counters.removeOne(this); }
void DbStatementCounter::Restart() {
    m_start = DbCountsNow();
    m_texts.clear();
}

// ---------------------------------------------------------------- watched tables

namespace {

// Guards the table of watched names and their generations. The flag g_anyWatched spares each
// statement the lock while no table is watched; once set, it stays set.
QMutex g_watchMutex;
QHash<QString, quint64> &Watched() {
    static QHash<QString, quint64> tables;
    return tables;
}
std::atomic<bool> g_anyWatched{false};

// For the moments when it cannot be told which tables differ: a closed session, a schema change or
// a rollback. Raising a generation too often merely costs its user another read.
void BumpAllTables() {
    if (!g_anyWatched.load()) return;
    QMutexLocker lock(&g_watchMutex);
    for (auto it = Watched().begin(); it != Watched().end(); ++it) ++it.value();
}

// A statement other than a select that names a watched table may change it.
void NoteWrite(const QString &sql) {
    // Errs on the side of a change: the name is searched in the whole text, so an update of
    // "goods_old" also raises "goods", and a statement starting with "with" counts as a write.
    // Names are matched without regard to case.
    if (!g_anyWatched.load()) return;
    const QString head = sql.trimmed().left(6).toLower();
    if (head == QLatin1String("select")) return;
    QMutexLocker lock(&g_watchMutex);
    for (auto it = Watched().begin(); it != Watched().end(); ++it)
        if (sql.contains(it.key(), Qt::CaseInsensitive)) ++it.value();
}

}  // namespace

// The first call for a table starts watching it and returns 0; later calls return the number as
// raised since. After one "update goods ..." the call for "goods" gives 1, which tells a caller
// holding 0 that its copy is stale. The insert writes back the value already there, so asking
// never resets it.
quint64 TableGeneration(const QString &table) {
    QMutexLocker lock(&g_watchMutex);
    g_anyWatched.store(true);
    return Watched().insert(table.toLower(), Watched().value(table.toLower())).value();
}

// ---------------------------------------------------------------- prepared statements

namespace {

// Most statements kept prepared per connection. Each holds a plan in the server's session, so the
// one unused for longest makes room for a new one.
constexpr int kMaxPrepared = 256;

// Prefers the server's own text to the driver's. 23505 is PostgreSQL's unique violation and gets
// its own exception type, so callers can catch a duplicate key apart from other failures; the
// others carry their code in sqlState.
[[noreturn]] void RaiseQueryError(const QSqlQuery &q) {
    const QSqlError err = q.lastError();
    const QString msg = err.databaseText().isEmpty() ? err.text() : err.databaseText();
    if (err.nativeErrorCode() == QLatin1String("23505")) throw EDuplicateKey(msg);
    EDatabaseError e(msg);
    e.sqlState = err.nativeErrorCode();
    throw e;
}

// A statement that may change what a prepared one reads or returns.
bool ChangesSchema(const QString &sql) {
    // Judges by the first word alone, so "create temp table" counts too; the price is that the
    // prepared statements are built again.
    const QString head = sql.trimmed().left(8).toLower();
    return head.startsWith(QLatin1String("create")) || head.startsWith(QLatin1String("alter")) ||
           head.startsWith(QLatin1String("drop"));
}

// Forward-only spares Qt a second copy of the rows, which the data sets copy anyway; the result
// can then be walked just once. The precision policy makes numeric columns arrive as doubles
// instead of text. Both must be set before the query is prepared or run.
std::unique_ptr<QSqlQuery> NewQuery(const QSqlDatabase &db) {
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    return q;
}

}  // namespace

// The prepared statements of one session, keyed by their positional SQL text. The same query with
// a list of two and a list of three has different texts and takes two entries. `clock` rises with
// each use and stamps the entry used, which gives the order of use without asking for the time.
struct TADOConnection::StatementCache {
    struct Entry {
        std::shared_ptr<QSqlQuery> query;
        quint64 used = 0;
    };
    QHash<QString, Entry> prepared;
    std::unique_ptr<QSqlQuery> plain;  // statements without values, run as they are
    quint64 clock = 0;

    // Removes the entry with the lowest stamp: of 5, 9 and 7 the one with 5 goes. Destroying a
    // prepared QSqlQuery makes the driver deallocate it on the server, which is why a round trip
    // is counted. With an empty cache nothing happens.
    void EvictOldest(const QString &conn) {
        auto oldest = prepared.begin();
        for (auto it = prepared.begin(); it != prepared.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        if (oldest != prepared.end()) {
            NoteOn(conn, QStringLiteral("deallocate"), 1);
            prepared.erase(oldest);
        }
    }
};

// Does not connect; Open() does. The name is the key in QSqlDatabase and in the tables by
// connection name below, so two living connections must not share one.
TADOConnection::TADOConnection(const QString &name, QObject *parent)
    : QObject(parent), m_cache(std::make_unique<StatementCache>()), m_name(name) {
    setObjectName(name);
}

TADOConnection::~TADOConnection() { Close(); }

// Statements prepared after a schema change that was rolled back would read
// the tables as they no longer are.
void TADOConnection::ForgetRolledBackSchema() {
    // Leaves m_schemaChanged as it is. Callers that end the whole transaction clear it afterwards;
    // a savepoint does not, since the transaction around it may hold earlier schema changes that
    // can still be rolled back.
    if (!m_schemaChanged) return;
    ClearPrepared();
    BumpAllTables();
}

int TADOConnection::PreparedCount() const { return m_cache->prepared.size(); }

// Counted as one statement with a round trip for each entry, as the driver deallocates them one by
// one: 12 entries give 12 round trips. The reusable query for statements without values goes as
// well.
void TADOConnection::ClearPrepared() {
    if (!m_cache->prepared.isEmpty())
        NoteOn(m_name, QStringLiteral("deallocate all"), m_cache->prepared.size());
    m_cache->prepared.clear();
    m_cache->plain.reset();
}

namespace {
// Guards the five tables by connection name: unreachable texts, ended sessions, those that reopen,
// those meant open, and failed reopenings. The mutex is not recursive, so it must be released
// before calling anything that takes it, such as PeerClosed() or Open().
QMutex g_unreachableMutex;
QHash<QString, QString> &UnreachableTexts() {
    static QHash<QString, QString> texts;  // by connection name
    return texts;
}
// Connections whose server ended their session (by name), until opened again.
QSet<QString> &Gone() {
    static QSet<QString> names;
    return names;
}
void MarkGone(const QString &conn, bool gone) {
    QMutexLocker l(&g_unreachableMutex);
    if (gone) Gone().insert(conn);
    else Gone().remove(conn);
}
bool MarkedGone(const QString &conn) {
    QMutexLocker l(&g_unreachableMutex);
    return Gone().contains(conn);
}

// The server ended the session, or the link to it failed: a connection
// exception (class 08) or the server shutting down or ending it (57P01..57P03).
// libpq may still call such a connection open until its next statement.
bool SessionEnded(const QSqlError &err) {
    const QString code = err.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
           code == QLatin1String("57P02") || code == QLatin1String("57P03");
}

bool MeantOpen(const QString &conn);

// After a failure (`err`, when a statement failed) or before a statement:
// throws EUnreachable when `conn` has a text for a link that is gone and its
// session has ended; `driverText` is what the driver said. A connection
// without such a text whose session has ended says so in plain words, the
// driver's kept as the detail; a failed commit says that whether it was
// taken is not known.
void RaiseIfGone(const TADOConnection &conn, const QString &driverText, const QSqlError *err = nullptr,
                 bool committing = false) {
    // Returning means the session is not known to be gone, and the caller goes on with its
    // statement or raises its own error. The mark is set first because PeerClosed() reads it: the
    // driver may still report the connection as open after such an error.
    const bool ended = err && SessionEnded(*err);
    if (ended) MarkGone(conn.Name(), true);
    const QString text = UnreachableText(conn);
    if (!text.isEmpty()) {
        // A plain SQL error on a living link gets past here: with a text set, EUnreachable is
        // thrown just when the link is really down.
        if (PeerClosed(conn)) throw EUnreachable(text, driverText);
        return;
    }
    // before a statement only a connection its owner opened counts as ended
    if (!ended && !(err ? PeerClosed(conn) : MeantOpen(conn.Name()) && PeerClosed(conn))) return;
    const QString detail = err ? driverText : QStringLiteral("the server had closed the session's link before the statement");
    EDatabaseError e(committing ? CommitUnknownText() : SessionEndedText(), detail);
    // 08006 is PostgreSQL's code for a failed connection; it is filled in when the driver gave
    // none, so that callers testing sqlState still recognise the case.
    e.sqlState = err && !err->nativeErrorCode().isEmpty() ? err->nativeErrorCode() : QStringLiteral("08006");
    qWarning("connection %s: its session has ended (%s)", qPrintable(conn.Name()), qPrintable(detail.simplified()));
    throw e;
}
}  // namespace

QString SessionEndedText() { return QStringLiteral("与数据库的连接已断开，请重新操作。"); }

QString CommitUnknownText() {
    return QStringLiteral("保存时与数据库的连接断开了，不能确定这一步是否已经保存。请先查看结果（如账单查询），再决定是否重新操作。");
}

namespace {
// Both outlive every connection (a connection closes as it ends, also at exit).
QSet<QString> &Reopening() {
    static auto *names = new QSet<QString>;  // connections that reopen by themselves
    return *names;
}
QSet<QString> &MeantOpen() {
    static auto *names = new QSet<QString>;  // opened and not closed by their owner since
    return *names;
}
void MeanOpen(const QString &conn, bool open) {
    QMutexLocker l(&g_unreachableMutex);
    if (open) MeantOpen().insert(conn);
    else MeantOpen().remove(conn);
}
bool MeantOpen(const QString &conn) {
    QMutexLocker l(&g_unreachableMutex);
    return MeantOpen().contains(conn);
}

// After an attempt to reopen that failed, the statements that follow at
// once (the rest of one handler) fail at once instead of each waiting out
// the connect time-out again.
constexpr auto kReopenPause = std::chrono::seconds(5);
QHash<QString, std::chrono::steady_clock::time_point> &FailedReopen() {
    static auto *at = new QHash<QString, std::chrono::steady_clock::time_point>;
    return *at;
}

// Before a statement or transaction of `conn` outside a transaction: a
// connection that reopens by itself and whose session has ended opens again.
void ReopenIfGone(TADOConnection &conn) {
    // Inside a transaction nothing is reopened: a new session would not hold the first half of the
    // work, and the rest would be written alone. The connection must also be listed as reopening
    // and not have been closed by its owner since it was opened.
    if (conn.InTransaction() || conn.ConnectionString.isEmpty()) return;
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker l(&g_unreachableMutex);
        if (!Reopening().contains(conn.Name()) || !MeantOpen().contains(conn.Name())) return;
        const auto failed = FailedReopen().constFind(conn.Name());
        // Traced: an attempt fails at second 0; a statement at second 3 returns here and fails at
        // once, while one at second 6 tries again.
        if (failed != FailedReopen().constEnd() && now - *failed < kReopenPause) return;
    }
    // Asked outside the lock, since PeerClosed() takes the same mutex; so does Open() below.
    if (!PeerClosed(conn)) return;
    try {
        conn.Open();
        QMutexLocker l(&g_unreachableMutex);
        FailedReopen().remove(conn.Name());
        qInfo("connection %s: its session had ended; opened again", qPrintable(conn.Name()));
    } catch (const std::exception &e) {
        // the statement that follows says that it is not open
        QMutexLocker l(&g_unreachableMutex);
        // The time is read anew instead of using `now`: the attempt may have waited out its whole
        // time-out, and the pause should count from its end.
        FailedReopen().insert(conn.Name(), std::chrono::steady_clock::now());
        qWarning("connection %s: its session had ended and it cannot be opened again (%s)", qPrintable(conn.Name()),
                 e.what());
    }
}
}  // namespace

void SetReopensWhenGone(const TADOConnection &conn, bool on) {
    QMutexLocker l(&g_unreachableMutex);
    if (on) Reopening().insert(conn.Name());
    else Reopening().remove(conn.Name());
}

void SetUnreachableText(const TADOConnection &conn, const QString &text) {
    QMutexLocker l(&g_unreachableMutex);
    if (text.isEmpty()) UnreachableTexts().remove(conn.Name());
    else UnreachableTexts().insert(conn.Name(), text);
}

QString UnreachableText(const TADOConnection &conn) {
    QMutexLocker l(&g_unreachableMutex);
    return UnreachableTexts().value(conn.Name());
}

// The returned query belongs to the cache. It holds its result until the same text runs again, or
// for a statement without values until the next such statement, and is gone after eviction, a
// schema change or Close(). Read the rows before running anything else on this connection.
QSqlQuery &TADOConnection::RunStatement(const QString &sql, const QVariantList &values) {
    // The order matters: ReopenIfGone swallows its own failure, and RaiseIfGone then turns a
    // session that is still gone into the right exception before anything is sent.
    ReopenIfGone(*this);
    RaiseIfGone(*this, QStringLiteral("连接未打开"));
    QSqlDatabase db = Db();
    if (!db.isOpen()) throw EDatabaseError(QStringLiteral("连接未打开"));
    StatementCache &c = *m_cache;
    // Done before the statement runs, so even a failing "alter" empties the cache. Within a
    // transaction the change is remembered, because a rollback makes statements prepared after it
    // wrong once more.
    if (ChangesSchema(sql)) {
        ClearPrepared();
        BumpAllTables();
        if (InTransaction()) m_schemaChanged = true;
    } else {
        NoteWrite(sql);
    }
    if (values.isEmpty()) {
        if (!c.plain) c.plain = NewQuery(db);
        NoteOn(m_name, sql, 1);
        if (!c.plain->exec(sql)) {
            const QSqlError e = c.plain->lastError();
            RaiseIfGone(*this, e.text(), &e);
            RaiseQueryError(*c.plain);
        }
        return *c.plain;
    }
    // Runs at most twice. The second pass prepares the statement anew, and an error from a fresh
    // statement goes straight to the caller.
    for (int attempt = 0;; ++attempt) {
        auto it = c.prepared.find(sql);
        bool fresh = false;
        if (it == c.prepared.end()) {
            // Makes room before the new statement is prepared, so the server holds no more than
            // kMaxPrepared of them for this session.
            if (c.prepared.size() >= kMaxPrepared) c.EvictOldest(m_name);
            std::shared_ptr<QSqlQuery> q = NewQuery(db);
            if (!q->prepare(sql)) {
                NoteOn(m_name, sql, 1);
                const QSqlError e = q->lastError();
                RaiseIfGone(*this, e.text(), &e);
                RaiseQueryError(*q);
            }
            it = c.prepared.insert(sql, StatementCache::Entry{q, 0});
            fresh = true;
        }
        it->used = ++c.clock;
        const std::shared_ptr<QSqlQuery> q = it->query;
        for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
        // A fresh statement costs the prepare and the run; a cached one just the run.
        NoteOn(m_name, sql, fresh ? 2 : 1);
        if (q->exec()) return *q;
        {
            const QSqlError e = q->lastError();
            RaiseIfGone(*this, e.text(), &e);
        }
        // A table changed under a prepared statement on another connection
        // ("cached plan must not change result type"): prepare it anew, and
        // run it again when no transaction was spoilt by the failure.
        if (q->lastError().nativeErrorCode() == QLatin1String("0A000") && !fresh) {
            const QSqlError err = q->lastError();
            // Dropped even when the error goes on to the caller, so the next use prepares against
            // the changed table. Within a transaction there is no second try: PostgreSQL refuses
            // further statements once one has failed. The error was copied above because it must
            // outlast the entry.
            c.prepared.erase(it);
            if (attempt == 0 && !InTransaction()) continue;
            EDatabaseError e(err.databaseText());
            e.sqlState = err.nativeErrorCode();
            throw e;
        }
        RaiseQueryError(*q);
    }
}

// Replaces any session of this name. The steps are ordered so that nothing is sent before the
// server check has passed, and a failure at any of them throws and leaves no database registered,
// so Connected() is false afterwards.
void TADOConnection::Open() {
    Close();
    MeanOpen(m_name, true);  // from here on, even if this attempt fails
    QString err;
    ConnInfo ci;
    QString serverCert;
    int connectTimeout = 0;
    if (!ParseText(ConnectionString, &ci, &serverCert, &err, &connectTimeout)) throw EDatabaseError(err);
    // Nothing goes to a server that cannot be checked.
    const ServerCheck check = CheckOf(ci, serverCert);
    CheckServerVerifiable(check);
    // Set before the attempt, so Info() names the server that was tried even when connecting
    // fails.
    m_info = ci;
    // libpq looks a host name up before its connect time-out starts, and a
    // silent network holds the system's resolver far longer: the name is
    // looked up here within that time-out, and libpq connects to the address
    // (checking the server's certificate against the name).
    const int timeout = connectTimeout > 0 ? connectTimeout : 10;
    const QString address = AddressOf(ci.host, timeout);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(ci.host);
        db.setPort(ci.port);
        // PostgreSQL folds unquoted names to lower case when a database is created, but takes the
        // name in a connection literally: "ShopData" in the text has to be asked for as
        // "shopdata".
        db.setDatabaseName(ci.database.toLower());
        db.setUserName(ci.user);
        db.setPassword(ci.password);
        QString options = ConnectOptionsOf(check, timeout);
        if (!address.isEmpty()) options += QStringLiteral(";hostaddr=") + address;
        db.setConnectOptions(options);
        if (!db.open()) {
            const QString msg = db.lastError().text();
            // This handle must let go first: removeDatabase() complains of a connection still in
            // use while a copy of it exists. The block around it does the same for the successful
            // path.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            // libpq: "certificate verify failed", "server certificate for ...
            // does not match host name", "server does not support SSL, but
            // SSL was required": the server's doing; "could not read root
            // certificate file": the file's, which the check above missed.
            const LibpqTls tls = LibpqTlsOf(check);
            // Tested before the general case, because this message contains the word "certificate"
            // too and would otherwise be blamed on the server.
            if (!tls.rootCert.isEmpty() && msg.contains(QLatin1String("could not read root certificate file")))
                throw EServerNotVerified(EServerNotVerified::CertificateDamaged, msg, check.ServerName(), tls.rootCert);
            if (!tls.rootCert.isEmpty() && (msg.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
                                            msg.contains(QLatin1String("does not support SSL"))))
                throw EServerNotVerified(EServerNotVerified::Refused, msg, check.ServerName(), tls.rootCert);
            throw EDatabaseError(msg);
        }
        QSqlQuery q(db);
        // The results of the settings below are not looked at: a server that refuses one still
        // gives a usable session.
        q.exec(QStringLiteral("set client_min_messages to warning"));
        // No JIT compiling (a server without it ignores this): it costs a few
        // hundred milliseconds each time a report's plan crosses its
        // threshold and wins nothing back on a shop's tables.
        q.exec(QStringLiteral("set jit to off"));
        // The server waits out a silent link as this end does (over a socket
        // folder it ignores these): the session of a client the route lost
        // ends within seconds, and with it what the session held (locks, a
        // transaction), instead of when the server's system gives up.
        q.exec(QStringLiteral("set tcp_keepalives_idle = %1; set tcp_keepalives_interval = %2; "
                              "set tcp_keepalives_count = %3; set tcp_user_timeout = %4")
                   .arg(kKeepaliveIdle)
                   .arg(kKeepaliveInterval)
                   .arg(kKeepaliveCount)
                   .arg(kLinkSilentMs));
    }
    MarkGone(m_name, false);  // a session of its own now
    m_depth = 0;
    m_failed = false;
}

// May be called at any time, also on a connection that was never opened. The queries are destroyed
// before the database is closed, because they hold on to its driver.
void TADOConnection::Close() {
    MeanOpen(m_name, false);
    // The prepared statements belong to the session that ends here, and what
    // was read through it may not hold for the next one.
    m_cache->prepared.clear();
    m_cache->plain.reset();
    BumpAllTables();
    if (!QSqlDatabase::contains(m_name)) return;
    {
        // With false, Qt hands out the handle without trying to open a closed connection, which
        // its default would do. The block ends the handle's life before removeDatabase().
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_depth = 0;
    m_failed = false;
}

// Tells what the driver believes, which may lag behind a server that has gone; PeerClosed() also
// asks the socket.
bool TADOConnection::Connected() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

namespace {
// libpq's PQsocket, from the libpq the Qt driver has loaded (null when it
// cannot be found: then only Connected() tells).
using PqSocketFn = int (*)(const void *conn);
// RTLD_NOLOAD finds the library just when it is already in the process, so the function comes from
// the same libpq that made the connection. SocketOf() asks after testing Connected(), when the
// driver has loaded it; the answer is then kept for the life of the process.
PqSocketFn PqSocket() {
    static const PqSocketFn fn = [] {
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<PqSocketFn>(dlsym(lib, "PQsocket")) : nullptr;
    }();
    return fn;
}

// The socket of `conn`'s session: -1 when it has none, -2 when it cannot be told.
int SocketOf(const TADOConnection &conn) {
    if (!conn.Connected()) return -1;
    // The variant holds the driver's connection pointer itself. Its type name is compared before
    // the cast, since any other content would be read as a pointer to a connection.
    const QVariant handle = QSqlDatabase::database(conn.Name(), false).driver()->handle();
    // The Qt driver names the handle's type "PGconn*" or, by its struct, "pg_conn*".
    if (!PqSocket() || !handle.isValid() ||
        (std::strcmp(handle.typeName(), "PGconn*") != 0 && std::strcmp(handle.typeName(), "pg_conn*") != 0))
        return -2;
    return PqSocket()(*static_cast<void *const *>(handle.constData()));
}
}  // namespace

SocketSilence SocketSilenceOf(const TADOConnection &conn) {
    // Reads back from the system what is in force on the session's socket, as opposed to what was
    // asked for. The defaults are returned when there is no socket or it is not a TCP one, as with
    // a Unix socket, where these options mean nothing.
    SocketSilence s;
    const int fd = SocketOf(conn);
    if (fd < 0) return s;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        (addr.ss_family != AF_INET && addr.ss_family != AF_INET6))
        return s;
    // An option that cannot be read counts as 0.
    auto get = [fd](int level, int name) {
        int v = 0;
        socklen_t n = sizeof v;
        return getsockopt(fd, level, name, &v, &n) == 0 ? v : 0;
    };
    s.keepalive = get(SOL_SOCKET, SO_KEEPALIVE) != 0;
    s.keepaliveIdle = get(IPPROTO_TCP, TCP_KEEPIDLE);
    s.keepaliveInterval = get(IPPROTO_TCP, TCP_KEEPINTVL);
    s.keepaliveCount = get(IPPROTO_TCP, TCP_KEEPCNT);
    s.userTimeoutMs = get(IPPROTO_TCP, TCP_USER_TIMEOUT);
    return s;
}

// True also for a connection that was never opened. When the socket cannot be determined (-2), the
// driver's word that it is open stands, so a missing libpq symbol does not make every statement
// fail.
bool PeerClosed(const TADOConnection &conn) {
    if (!conn.Connected() || MarkedGone(conn.Name())) return true;
    const int fd = SocketOf(conn);
    if (fd == -2) return false;
    if (fd < 0) return true;
    // Between statements the server sends nothing: its end closed (or the
    // link reset) shows on the socket at once, without a round trip.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    // A time-out of 0 makes this a look, not a wait, so it can run before each statement. Waiting
    // data alone (POLLIN) is no sign of an end; the hang-up and error flags are.
    if (poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Throws when no session is registered under the name. A handle that is registered but closed is
// still returned, which is why RunStatement tests isOpen() itself.
QSqlDatabase TADOConnection::Db() const {
    if (!QSqlDatabase::contains(m_name)) throw EDatabaseError(QStringLiteral("连接未打开"));
    return QSqlDatabase::database(m_name, false);
}

// Only the step from depth 0 to 1 sends "begin"; an inner call just counts. Begin, begin, commit,
// commit moves the depth 1, 2, 1, 0 and sends one begin and one commit. Both marks are cleared for
// the new transaction.
void TADOConnection::BeginTrans() {
    if (m_depth == 0) ReopenIfGone(*this);
    if (m_depth++ == 0) {
        m_failed = false;
        m_schemaChanged = false;
        try {
            RaiseIfGone(*this, QStringLiteral("连接未打开"));
        } catch (...) {
            // Without this, the next BeginTrans() would take itself for an inner one and send
            // nothing.
            m_depth = 0;
            throw;
        }
        QSqlDatabase db = Db();
        NoteOn(m_name, QStringLiteral("begin"), 1);
        if (!db.transaction()) {
            m_depth = 0;
            const QSqlError e = db.lastError();
            RaiseIfGone(*this, e.text(), &e);
            const QString text = e.text();
            throw EDatabaseError(text);
        }
    }
}

// Without an open transaction this does nothing. When an inner part was rolled back (depth 2 to 1,
// m_failed set), the outermost commit rolls everything back and throws, so a caller must not take
// its return for granted.
void TADOConnection::CommitTrans() {
    if (m_depth <= 0) return;
    if (--m_depth > 0) return;  // an inner commit: the outer one decides
    QSqlDatabase db = Db();
    if (m_failed) {
        // An inner part gave up: committing the rest would write half of the work.
        m_failed = false;
        NoteOn(m_name, QStringLiteral("rollback"), 1);
        db.rollback();
        BumpAllTables();
        // Must come before the mark is cleared on the next line, as it does nothing without it.
        ForgetRolledBackSchema();
        m_schemaChanged = false;
        throw EDatabaseError(QStringLiteral("事务中的一步未能完成，整个事务已撤销"));
    }
    NoteOn(m_name, QStringLiteral("commit"), 1);
    if (!db.commit()) {
        const QSqlError e = db.lastError();
        const QString msg = e.text();
        // The error was copied first, because the rollback may replace the driver's last error.
        // The exceptions are thrown after the clean-up, so the connection's state is settled when
        // the caller sees them.
        db.rollback();
        BumpAllTables();
        ForgetRolledBackSchema();
        m_schemaChanged = false;
        RaiseIfGone(*this, msg, &e, true);  // whether the server took the commit is not known
        throw EDatabaseError(msg);
    }
    m_schemaChanged = false;
}

void TADOConnection::RollbackTrans() {
    if (m_depth <= 0) return;
    if (--m_depth > 0) {
        // An inner rollback only marks the outer transaction: its Commit() then
        // rolls everything back and throws.
        m_failed = true;
        return;
    }
    m_failed = false;
    QSqlDatabase db = Db();
    NoteOn(m_name, QStringLiteral("rollback"), 1);
    db.rollback();
    // What was read during the transaction may have included its own unsaved changes; raising the
    // generations makes such copies stale.
    BumpAllTables();
    ForgetRolledBackSchema();
    m_schemaChanged = false;
}

// Returns the number of rows affected. Names may be given with or without ":" and in any case,
// since Param() evens them out.
int TADOConnection::Execute(const QString &sql, const QVariantMap &params) {
    TADOQuery q(this);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    return q.ExecSQL();
}

// Holds one level of the connection's transaction: Commit() ends it well, and leaving the scope
// without Commit() rolls back. An inner guard left that way makes the outermost Commit() throw.
// The connection must outlive the guard.
DbTransaction::DbTransaction(TADOConnection *conn) : m_conn(conn) { m_conn->BeginTrans(); }
DbTransaction::~DbTransaction() {
    if (!m_done) {
        try {
            m_conn->RollbackTrans();
        } catch (const std::exception &e) {
            // A destructor must not throw; the connection is gone, and with it the open transaction.
            qWarning("DbTransaction: rollback failed (%s); the server drops the transaction with the connection",
                     e.what());
        }
    }
}
void DbTransaction::Commit() {
    if (m_done) return;
    // Set before the call, not after: CommitTrans() has already given up this guard's level when
    // it throws, and a rollback by the destructor would then undo a level belonging to someone
    // else.
    m_done = true;
    m_conn->CommitTrans();
}

DbSavepoint::DbSavepoint(TADOConnection *conn) : m_conn(conn) {
    // Outside a transaction the guard stays inactive: Release() and the destructor then do
    // nothing.
    if (!conn->InTransaction()) return;
    static int counter = 0;
    // The counter is shared by all connections and never reset, so nested savepoints get different
    // names, such as sp_1 and sp_2.
    m_name = QStringLiteral("sp_%1").arg(++counter);
    QSqlQuery q(conn->Db());
    NoteOn(conn->Name(), QStringLiteral("savepoint"), 1);
    if (!q.exec(QStringLiteral("savepoint ") + m_name)) throw EDatabaseError(q.lastError().text());
    m_active = true;
    // Remembered for the destructor: the mark to put back, and the depth that tells whether the
    // transaction around the savepoint is still open.
    m_failedBefore = conn->m_failed;
    m_depthBefore = conn->m_depth;
}
DbSavepoint::~DbSavepoint() {
    if (!m_active) return;
    // The transaction the savepoint lives in already ended (an inner guard's
    // failure was committed over and thrown): nothing to roll back to.
    if (m_conn->m_depth < m_depthBefore || !m_conn->Connected()) return;
    QSqlQuery q(m_conn->Db());
    NoteOn(m_conn->Name(), QStringLiteral("rollback to savepoint"), 1);
    BumpAllTables();
    // Traced: m_failed is false, the savepoint is set, an inner guard gives up and sets m_failed.
    // Rolling back to here undoes that inner work, so the mark returns to false and the outer
    // commit can succeed. If the rollback itself fails, the mark stays and the outer commit
    // refuses.
    const bool rolledBack = q.exec(QStringLiteral("rollback to savepoint ") + m_name);
    if (rolledBack) m_conn->ForgetRolledBackSchema();
    if (rolledBack)
        m_conn->m_failed = m_failedBefore;  // what failed after the savepoint is undone with it
    else
        qWarning("DbSavepoint: rollback to %s failed (%s); the transaction keeps its inner-failure mark",
                 qPrintable(m_name), qPrintable(q.lastError().text()));
}
void DbSavepoint::Release() {
    if (!m_active) return;
    // Cleared before the statement, so a failed release is left to the transaction's own guard and
    // the destructor sends no rollback to a savepoint in doubt. After a release the work stays
    // part of the outer transaction and can still be undone with it.
    m_active = false;
    QSqlQuery q(m_conn->Db());
    NoteOn(m_conn->Name(), QStringLiteral("release savepoint"), 1);
    if (!q.exec(QStringLiteral("release savepoint ") + m_name)) throw EDatabaseError(q.lastError().text());
}

// ---------------------------------------------------------------- fields

QString TField::AsString() const {
    if (m_v.isNull()) return QString();
    switch (m_v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(m_v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = m_v.toDateTime();
        // A date-time at exactly midnight is shown as a date alone; one second later it shows the
        // time as well.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate: return m_v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool: return m_v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return m_v.toString();
    }
}
// NULL, empty and blank text give 0, and " 12.5 " gives 12.5, but "12a" throws instead of passing
// for 0.
double TField::AsFloat() const {
    if (m_v.isNull()) return 0;
    if (m_v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = m_v.toString().trimmed().toDouble(&ok);
        if (!ok && !m_v.toString().trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(m_v.toString()));
        return ok ? d : 0;
    }
    return m_v.toDouble();
}
// Text must be a whole number: "12" is read, while "12.5" throws. A value that is already numeric
// is converted by QVariant without that test.
int TField::AsInteger() const {
    if (m_v.isNull()) return 0;
    if (m_v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int i = m_v.toString().trimmed().toInt(&ok);
        if (!ok && !m_v.toString().trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(m_v.toString()));
        return i;
    }
    return static_cast<int>(m_v.toLongLong());
}
// Unlike AsInteger(), text that is no number gives 0 here without an exception.
qint64 TField::AsLargeInt() const { return m_v.isNull() ? 0 : m_v.toLongLong(); }
bool TField::AsBoolean() const {
    if (m_v.isNull()) return false;
    if (m_v.typeId() == QMetaType::QString) {
        // Of texts, just "true" in any case and "1" count as true; "yes" or "t" give false.
        const QString s = m_v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1");
    }
    return m_v.toLongLong() != 0 || m_v.toBool();
}
QDateTime TField::AsDateTime() const { return m_v.toDateTime(); }
QByteArray TField::AsBytes() const { return m_v.toByteArray(); }

// ---------------------------------------------------------------- queries

namespace {

// Replaces ":name" placeholders by "?" (a list by "?,?,..."), skipping quoted
// text, "::" casts and comments; fills the values in order.
QString ToPositional(const QString &sql, const QVariantMap &params, QVariantList *values) {
    // For example, "b = :x and c in (:l)" with x = 3 and l = (1, 2) becomes "b = ? and c in (?,?)"
    // with the values 3, 1, 2. A name used twice is bound twice, as each "?" takes its own value.
    // A name without a value throws before anything is sent.
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            out += c;
            ++i;
            while (i < n) {
                out += sql.at(i);
                if (sql.at(i) == q) {
                    // A doubled quote stands for one inside the text and does not end it, so both
                    // characters are copied and the scan stays inside.
                    if (i + 1 < n && sql.at(i + 1) == q) {
                        out += sql.at(i + 1);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) out += sql.at(i++);
            continue;
        }
        if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                out += QLatin1String("::");
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_'))) ++j;
            // A colon with no name behind it falls through and is copied like other text.
            if (j > i + 1) {
                // Lower-cased because Param() stores the names so.
                const QString name = sql.mid(i + 1, j - i - 1).toLower();
                auto it = params.find(name);
                if (it == params.end()) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
                const QVariant v = it.value();
                if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
                    const QVariantList list = v.toList();
                    if (list.isEmpty()) {
                        out += QLatin1String("NULL");  // "x in (NULL)" matches nothing
                    } else {
                        for (int k = 0; k < list.size(); ++k) {
                            if (k) out += QLatin1Char(',');
                            out += QLatin1Char('?');
                            values->push_back(list[k]);
                        }
                    }
                } else {
                    out += QLatin1Char('?');
                    values->push_back(v);
                }
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Brings values into the form they are bound in. Booleans go as 1 or 0, and dates and times as
// text that the server reads by the column's type; fractions of a second are lost here, which is
// why KeyValue() formats its own.
QVariant Normalise(const QVariant &v) {
    if (!v.isValid()) return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // Qt binds a null QString as SQL NULL, so it is replaced by one that is not null. To store
    // NULL, pass an invalid QVariant.
    case QMetaType::QString: return v.toString().isNull() ? QVariant(QString::fromLatin1("")) : v;
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Exact decimal text keeps 0.1 as 0.1 in numeric columns.
        return QVariant(v.toDouble());
    }
    default: return v;
    }
}

}  // namespace

TADOQuery::TADOQuery(TADOConnection *conn, QObject *parent, const QString &name) : QObject(parent), m_conn(conn) {
    if (!name.isEmpty()) setObjectName(name);
}

void TADOQuery::Clear() {
    Close();
    m_sql.clear();
    m_params.clear();
}

void TADOQuery::Add(const QString &piece) { m_sql << piece; }

void TADOQuery::SetSQL(const QString &text) {
    // Clear() also closes the data set and drops the parameters, so Param() has to follow
    // SetSQL(), as in Execute().
    Clear();
    m_sql << text;
}

void TADOQuery::Param(const QString &name, const QVariant &value) {
    QString n = name;
    // ":Id" and "id" name the same parameter; a second value for it replaces the first.
    if (n.startsWith(QLatin1Char(':'))) n.remove(0, 1);
    m_params.insert(n.toLower(), value);
}

void TADOQuery::Exec(bool select, int *affected) {
    // Rows are copied out right after the statement, since the query they come from is shared. The
    // old rows are cleared after the statement has succeeded, so a Refresh() that fails leaves
    // them in place.
    if (!m_conn) throw EDatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    QVariantList values;
    const QString sql = ToPositional(SQL(), m_params, &values);
    for (QVariant &v : values) v = Normalise(v);
    QSqlQuery &q = m_conn->RunStatement(sql, values);
    if (affected) *affected = q.numRowsAffected();
    if (select) {
        m_rows.clear();
        const QSqlRecord rec = q.record();
        TakeFields(rec);
        while (q.next()) {
            QVector<QVariant> row(rec.count());
            for (int c = 0; c < rec.count(); ++c) row[c] = q.value(c);
            m_rows.push_back(std::move(row));
        }
        m_active = true;
    }
}

void TADOQuery::TakeFields(const QSqlRecord &rec) {
    m_fields.clear();
    m_types.clear();
    for (int c = 0; c < rec.count(); ++c) {
        // Stored in lower case to match FieldIndex(), which lower-cases the name it is asked for.
        // m_types runs parallel to m_fields.
        m_fields << rec.fieldName(c).toLower();
        m_types << rec.field(c).metaType().id();
    }
}

// Closed first, so a failing statement leaves an empty, closed data set. Reloaded goes out before
// CurrentChanged, so views rebuild their rows before they select one.
void TADOQuery::Open() {
    Close();
    Exec(true, nullptr);
    m_cur = 0;
    m_bof = true;
    emit Reloaded();
    emit CurrentChanged(m_cur);
}

void TADOQuery::OpenPaged(const QStringList &keyFields, int pageSize) { OpenPages(keyFields, pageSize, false); }

void TADOQuery::OpenPagedCall(const QString &keyField, int pageSize) { OpenPages({keyField}, pageSize, true); }

// The key fields become part of the SQL text unquoted, so each must be a plain identifier. The
// paging state is filled after Close(), which wipes it. The page size is at least 1 because
// Refresh() recognises a paged data set by a size above 0. The set becomes active once the first
// page is in.
void TADOQuery::OpenPages(const QStringList &keyFields, int pageSize, bool inCall) {
    if (keyFields.isEmpty()) throw EDatabaseError(QStringLiteral("A paged data set needs the fields of its order"));
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    Close();
    for (const QString &k : keyFields) {
        if (!ident.match(k).hasMatch()) throw EDatabaseError(QStringLiteral("Field '%1' cannot order a paged data set").arg(k));
        m_page.keys << k.toLower();
    }
    m_page.inCall = inCall;
    m_page.pageSize = qMax(1, pageSize);
    ReadPage(m_page.pageSize, true);
    m_active = true;
    m_cur = 0;
    m_bof = true;
    emit Reloaded();
    emit CurrentChanged(m_cur);
}

namespace {

// A key of the last row read as it is bound for the next page: times to the
// millisecond (the parameters' own text stops at the second).
QVariant KeyValue(const QVariant &v) {
    // Bound to the second, a last row at 10:15:30.250 would become 10:15:30, and "greater than"
    // would bring that row back on the next page.
    if (v.typeId() == QMetaType::QDateTime && !v.isNull())
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v;
}

QString RowOf(const QStringList &fields) {
    // One key gives "id", two give "(day,id)", the form in which SQL compares whole rows.
    return fields.size() == 1 ? fields.first() : QLatin1Char('(') + fields.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace

// Pages a statement that does its own paging: its SQL takes :paged_after and :paged_limit, and
// must return rows in key order from after that key. The first page passes NULL as the key. Rows
// are gathered here and added to the data set in one go at the end.
void TADOQuery::ReadCallPages(int limit, bool fromStart) {
    QVector<QVector<QVariant>> rows;
    int want = limit;  // 0: every row left
    bool first = fromStart;
    for (;;) {
        // No request exceeds the page size. With a limit of 500 and pages of 200, it asks for 200,
        // 200 and 100.
        const int ask = want > 0 ? qMin(want, m_page.pageSize) : m_page.pageSize;
        QVariantMap params = m_params;
        params.insert(QStringLiteral("paged_after"), first ? QVariant() : KeyValue(m_page.last.value(0)));
        params.insert(QStringLiteral("paged_limit"), ask);
        QVariantList values;
        const QString positional = ToPositional(SQL(), params, &values);
        for (QVariant &v : values) v = Normalise(v);
        QSqlQuery &q = m_conn->RunStatement(positional, values);
        // The columns are known once the first result is in, so the key's position is looked up
        // here and kept for the later pages.
        if (first && fromStart) {
            TakeFields(q.record());
            m_page.keyCols = {static_cast<int>(m_fields.indexOf(m_page.keys.first()))};
            if (m_page.keyCols.first() < 0)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(m_page.keys.first()));
            m_page.last = QVector<QVariant>(1);
        }
        first = false;
        int got = 0;
        while (q.next()) {
            ++got;
            QVector<QVariant> row(m_fields.size());
            for (int c = 0; c < row.size(); ++c) row[c] = q.value(c);
            m_page.last[0] = row[m_page.keyCols.first()];
            rows.push_back(std::move(row));
        }
        // A full page means more may follow; a short one is the end. When the rows fill the last
        // page exactly, one further statement returning nothing finds that out.
        m_page.more = got >= ask;
        if (!m_page.more) break;
        if (want > 0 && (want -= got) <= 0) break;
    }
    if (fromStart) {
        m_rows = std::move(rows);
    } else if (!rows.isEmpty()) {
        const int firstNew = m_rows.size();
        emit RowsAboutToBeAppended(firstNew, firstNew + rows.size() - 1);
        m_rows += rows;
        emit RowsAppended();
    }
}

// Reads up to `limit` further rows (0 or less: all that are left). Each page asks for the rows
// after the last keys read instead of skipping a number of rows, so rows added or deleted earlier
// in the order do not shift it, and a late page costs no more than an early one.
void TADOQuery::ReadPage(int limit, bool fromStart) {
    if (!m_conn) throw EDatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    if (m_page.inCall) {
        ReadCallPages(limit, fromStart);
        return;
    }
    const QStringList &keys = m_page.keys;
    QVariantMap params = m_params;
    const bool tail = !fromStart && m_page.nullTail;
    // after the keys of the last row read, first among the rows whose first
    // key has a value, then among those where it is NULL (they come last)
    QString where;
    // Builds the condition from key `from` on and adds its parameters. With keys day and id it
    // gives "(day,id) > (:paged_key0,:paged_key1)", which PostgreSQL compares from left to right:
    // a later day, or the same day and a higher id.
    auto after = [&](int from) {
        QStringList cols, marks;
        for (int i = from; i < keys.size(); ++i) {
            const QString name = QStringLiteral("paged_key%1").arg(i);
            params.insert(name, KeyValue(m_page.last.value(i)));
            cols << keys[i];
            marks << QLatin1Char(':') + name;
        }
        return RowOf(cols) + QStringLiteral(" > ") + RowOf(marks);
    };
    if (!fromStart && !tail) {
        where = after(0);
    } else if (tail) {
        where = keys.first() + QStringLiteral(" is null");
        // Entering the NULL rows needs no lower bound. Once the last row read was one of them, the
        // remaining keys continue from it: "day is null and id > :paged_key1". The first key is
        // left out, since a comparison with NULL is never true.
        const bool pastNull = !m_page.last.isEmpty() && m_page.last.first().isNull() && m_page.afterNull;
        if (keys.size() > 1 && pastNull) where += QStringLiteral(" and ") + after(1);
    }
    // rows with a NULL single key cannot be told apart: they are read at once
    const bool unlimited = limit <= 0 || (tail && keys.size() == 1);
    // Wrapped as a subquery, so the condition and the order can use computed columns by name. The
    // line break before ")" keeps a "--" remark at the end of the SQL from swallowing the bracket.
    QString sql = QStringLiteral("select * from (\n") + SQL() + QStringLiteral("\n) as paged_rows");
    if (!where.isEmpty()) sql += QStringLiteral(" where ") + where;
    sql += QStringLiteral(" order by ") + keys.join(QLatin1Char(','));
    if (!unlimited) {
        sql += QStringLiteral(" limit :paged_limit");
        params.insert(QStringLiteral("paged_limit"), limit);
    }
    QVariantList values;
    const QString positional = ToPositional(sql, params, &values);
    for (QVariant &v : values) v = Normalise(v);
    QSqlQuery &q = m_conn->RunStatement(positional, values);
    // The state of the former reading is dropped after the new statement has run, so a failed
    // refresh leaves both rows and paging as they were.
    if (fromStart) {
        TakeFields(q.record());
        m_rows.clear();
        m_page.seen.clear();
        m_page.keyCols.clear();
        m_page.nullTail = false;
        m_page.afterNull = false;
        for (const QString &k : keys) {
            const int c = m_fields.indexOf(k);
            if (c < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(k));
            m_page.keyCols << c;
        }
        m_page.last = QVector<QVariant>(keys.size());
    }
    const int columns = m_fields.size();
    // The last key must identify a row by itself, like an id: rows whose value in it was already
    // seen are taken for repeats and dropped.
    const int names = m_page.keyCols.last();
    QVector<QVector<QVariant>> rows;
    int got = 0;
    while (q.next()) {
        ++got;
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c) row[c] = q.value(c);
        // Moved on before the repeat test, so a page made up of repeats still brings the next one
        // further.
        for (int i = 0; i < keys.size(); ++i) m_page.last[i] = row[m_page.keyCols[i]];
        // a row whose keys changed since it was read comes again further on
        const QString name = row[names].toString();
        if (m_page.seen.contains(name)) continue;
        m_page.seen.insert(name);
        rows.push_back(std::move(row));
    }
    // The NULL rows come last in ascending order, so once one is read, those that follow have NULL
    // too. The first page may already reach them.
    if (got > 0 && m_page.last.first().isNull()) {
        m_page.nullTail = true;
        m_page.afterNull = true;
    }
    if (fromStart) {
        m_rows = std::move(rows);
    } else if (!rows.isEmpty()) {
        const int first = m_rows.size();
        // Sent before the rows are added, with the first and last new row number: a model has to
        // announce an insertion before its row count changes.
        emit RowsAboutToBeAppended(first, first + rows.size() - 1);
        m_rows += rows;
        emit RowsAppended();
    }
    // Counts rows received, repeats included; otherwise a full page with one repeat would pass for
    // the last one.
    if (!unlimited && got >= limit) {
        m_page.more = true;
        return;
    }
    m_page.more = false;
    // the rows with values are all read: the NULL ones follow (a first page
    // that came short had them already)
    if (!fromStart && !tail) {
        // Traced with a limit of 100: 60 rows with values were left, so the call below asks for 40
        // of the NULL ones. It runs with nullTail set and so does not call itself again. `more` is
        // set first, so that if this read fails, the NULL rows can still be fetched later.
        m_page.nullTail = true;
        m_page.more = true;
        ReadPage(unlimited ? 0 : limit - got, false);
    }
}

void TADOQuery::EnsureRead(int row) const {
    // Reading further pages does not change what the data set stands for, so const readers such as
    // Value() may cause it; they can therefore send a statement and throw. With pages of 100, 100
    // rows read and row 350 wanted, 251 rows are asked for. The loop goes on if dropped repeats
    // leave that short.
    auto *self = const_cast<TADOQuery *>(this);
    while (row >= m_rows.size() && m_page.more)
        self->ReadPage(qMax(m_page.pageSize, row + 1 - static_cast<int>(m_rows.size())), false);
}

void TADOQuery::FetchMore() {
    if (m_page.more) ReadPage(m_page.pageSize, false);
}

void TADOQuery::FetchAll() {
    if (m_page.more) ReadPage(0, false);
}

// The full count needs all rows, so this reads every page left. The grid model uses RowsRead()
// instead, or showing a grid would load the whole table.
int TADOQuery::RecordCount() const {
    if (m_page.more) const_cast<TADOQuery *>(this)->FetchAll();
    return m_rows.size();
}

int TADOQuery::ExecSQL() {
    int n = 0;
    Exec(false, &n);
    return n;
}

void TADOQuery::Close() {
    // Taken before the rows go, so closing a data set that is already closed and empty sends no
    // signal. SQL and parameters stay, ready for another Open().
    const bool was = m_active || !m_rows.isEmpty();
    ResetEditState();
    m_active = false;
    m_page = Paging{};
    m_rows.clear();
    m_fields.clear();
    m_cur = 0;
    m_bof = true;
    if (was) emit Reloaded();
}

void TADOQuery::Refresh() {
    // A pending insert or edit is discarded, not posted. The cursor returns to the same row
    // number, not the same record: from row 7 of a set that now has 5 rows it goes to index 4. A
    // paged set reads at least as many rows as it had, so the place stays within reach.
    ResetEditState();
    const int keep = m_cur;
    if (m_page.pageSize > 0)
        ReadPage(qMax(m_page.pageSize, static_cast<int>(m_rows.size())), true);
    else
        Exec(true, nullptr);
    m_cur = m_rows.isEmpty() ? 0 : qMin(keep, static_cast<int>(m_rows.size()) - 1);
    emit Reloaded();
    emit CurrentChanged(m_cur);
}

// Leaves the data set open with its fields but without rows. `more` is cleared, or the next look
// past the end would fetch them again.
void TADOQuery::DropRows() {
    ResetEditState();
    m_page.more = false;
    m_rows.clear();
    m_cur = 0;
    m_bof = true;
    emit Reloaded();
    emit CurrentChanged(m_cur);
}

// Does not check the range; callers do. A row equal to the number of rows means the place after
// the last one.
void TADOQuery::MoveTo(int row, bool bof) {
    m_cur = row;
    m_bof = bof;
    emit CurrentChanged(m_cur);
}

// Moving the cursor posts a pending insert or edit first.
void TADOQuery::First() {
    CheckBrowseMode();
    MoveTo(0, true);
}
void TADOQuery::Next() {
    CheckBrowseMode();
    // At the last row read, the next page is tried first, so the end is reached when no rows are
    // left, not at the end of a page. With 3 rows the cursor goes 0, 1, 2, 3 and stays there.
    if (m_cur + 1 >= m_rows.size()) FetchMore();
    if (m_cur < m_rows.size()) MoveTo(m_cur + 1);
}
void TADOQuery::Prior() {
    CheckBrowseMode();
    if (m_cur > 0) MoveTo(m_cur - 1);
    else MoveTo(0, true);
}
void TADOQuery::Last() {
    CheckBrowseMode();
    FetchAll();
    MoveTo(m_rows.isEmpty() ? 0 : m_rows.size() - 1);
}
void TADOQuery::SetRecNo(int recNo) {
    // Staying on the row being edited must not post it, as CheckBrowseMode() below would. This
    // happens when a grid selects the row the cursor is on already. Numbers count from 1, and one
    // beyond the rows is ignored.
    if (recNo - 1 == m_cur && m_state != dsBrowse) return;
    CheckBrowseMode();
    if (recNo > m_rows.size()) EnsureRead(recNo - 1);
    if (recNo >= 1 && recNo <= m_rows.size()) MoveTo(recNo - 1, recNo == 1);
}

bool TADOQuery::Locate(const QString &field, const QVariant &value) {
    CheckBrowseMode();
    const QString want = value.toString();
    // Matches the value itself or its text, so "12" finds the number 12, and a null value finds
    // NULL or empty text. If nothing matches, the cursor stays, but a pending edit has been posted
    // by then.
    const int r = FindRow(field, [&](const QVariant &v) { return v == value || TField(v).AsString() == want; });
    if (r < 0) return false;
    MoveTo(r, r == 0);
    return true;
}

int TADOQuery::FindRow(const QString &field, const std::function<bool(const QVariant &)> &match) {
    const int c = FieldIndex(field);
    if (c < 0) return -1;
    // further pages in growing steps: a row near the rows read costs one
    // statement, one far behind them a few
    int step = qMax(m_page.pageSize, 1);
    // r is kept across the pages, so no row is tested twice. With pages of 50 the further reads
    // ask for 50, 200, 800 and so on, up to 100000 at a time. Without a match, the whole data set
    // has been read when -1 comes back.
    for (int r = 0;;) {
        for (; r < m_rows.size(); ++r)
            if (match(m_rows[r][c])) return r;
        if (!m_page.more) return -1;
        ReadPage(step, false);
        step = qMin(step * 4, 100000);
    }
}

int TADOQuery::FieldIndex(const QString &name) const { return m_fields.indexOf(name.toLower()); }
bool TADOQuery::HasField(const QString &name) const { return FieldIndex(name) >= 0; }

TField TADOQuery::FieldByName(const QString &name) const {
    const int c = FieldIndex(name);
    // Closing clears the field names, so a closed data set ends here as well and gets its own
    // message.
    if (c < 0) {
        if (!m_active) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    }
    auto *self = const_cast<TADOQuery *>(this);
    // Outside the rows the field exists with a null value, so reading it after the last row gives
    // empty text or 0 and does not throw.
    if (m_cur < 0 || m_cur >= m_rows.size()) return TField(QVariant(), self, m_fields[c]);
    return TField(m_rows[m_cur][c], self, m_fields[c]);
}

// A row not read yet is fetched first. Outside the data, or for an unknown field (-1), the result
// is an invalid QVariant.
QVariant TADOQuery::Value(int row, int col) const {
    if (row >= m_rows.size()) EnsureRead(row);
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_fields.size()) return QVariant();
    return m_rows[row][col];
}
QVariant TADOQuery::Value(int row, const QString &field) const { return Value(row, FieldIndex(field)); }

// Changes the row in memory alone; nothing is sent to the server, and the next Refresh() brings
// back the stored value. A row not read yet or an unknown field is ignored.
void TADOQuery::SetValue(int row, const QString &field, const QVariant &v) {
    const int c = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || c < 0) return;
    m_rows[row][c] = v;
    emit Reloaded();
}

TADODataSet::TADODataSet(TADOConnection *conn, const QString &commandText, QObject *parent, const QString &name)
    : TADOQuery(conn, parent, name), DesignCommandText(commandText) {
    SetSQL(commandText);
}

// ---------------------------------------------------------------- models and binding

TDataSetModel::TDataSetModel(TADOQuery *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds) {
    // A reload may change rows and columns alike, so the model is reset as a whole. Appended pages
    // are passed on as insertions instead, which keeps the view's selection and scroll place; Qt
    // wants the call before and the call after the change, hence two signals.
    connect(ds, &TADOQuery::Reloaded, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(ds, &TADOQuery::RowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(ds, &TADOQuery::RowsAppended, this, [this] { endInsertRows(); });
    connect(ds, &TADOQuery::RowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int TDataSetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_ds ? 0 : m_ds->RowsRead();
}
bool TDataSetModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && m_ds && m_ds->Active() && m_ds->CanFetchMore();
}
void TDataSetModel::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent)) return;
    // Views call this from within Qt's event handling, which an exception must not cross.
    try {
        m_ds->FetchMore();
    } catch (const std::exception &e) {
        // the grid keeps the rows it has; scrolling to the end tries again
        qWarning("TDataSetModel: next page not read (%s)", e.what());
    }
}
int TDataSetModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_ds) return 0;
    return m_cols.isEmpty() ? m_ds->FieldCount() : m_cols.size();
}
QVariant TDataSetModel::data(const QModelIndex &index, int role) const {
    if (!m_ds || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole)) return QVariant();
    // Chosen columns are found by name for each cell. A name missing from the result gives -1,
    // which Value() turns into an empty cell.
    const int col = m_cols.isEmpty() ? index.column() : m_ds->FieldIndex(m_cols[index.column()].first);
    if (!m_shown.isEmpty()) {
        const auto f = m_shown.constFind(m_cols.isEmpty() ? m_ds->FieldNames().value(col) : m_cols[index.column()].first);
        // Answers for all three roles, so an export asking for UserRole gets the shown value for
        // such a field, not the stored one.
        if (f != m_shown.constEnd()) return (*f)(m_ds->Value(index.row(), col));
    }
    if (role == Qt::UserRole) return m_ds->Value(index.row(), col);  // the stored value (exports)
    return TField(m_ds->Value(index.row(), col)).AsString();
}
QVariant TDataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole || o != Qt::Horizontal || !m_ds) return QVariant();
    if (!m_cols.isEmpty()) return section < m_cols.size() ? m_cols[section].second : QVariant();
    return section < m_ds->FieldCount() ? m_ds->FieldNames().at(section) : QVariant();
}
// The name is compared exactly: spell it as in SetColumns(), or in lower case when no columns are
// chosen, since the data set's own names are then used.
void TDataSetModel::SetShown(const QString &field, std::function<QVariant(const QVariant &)> shown) {
    beginResetModel();
    m_shown.insert(field, std::move(shown));
    endResetModel();
}
void TDataSetModel::SetColumns(const QVector<QPair<QString, QString>> &cols) {
    beginResetModel();
    m_cols = cols;
    endResetModel();
}

TDataSetModel *BindGrid(QTableView *view, TADOQuery *ds) {
    // Made before the connections below: Qt calls slots in the order they were connected, so on
    // Reloaded the model resets before the row is selected. The model belongs to the view.
    // setModel() also has to precede selectionModel(), as it installs a new one.
    auto *model = new TDataSetModel(ds, view);
    view->setModel(model);
    auto sync = [view, ds] {
        if (ds->IsEmpty() || ds->Eof()) return;
        const QModelIndex cur = view->currentIndex();
        // Ends the circle: the cursor moves the view and the view moves the cursor, and each stops
        // when the other is already on the row. RecNo() counts from 1 and view rows from 0.
        if (cur.isValid() && cur.row() == ds->RecNo() - 1) return;
        view->setCurrentIndex(view->model()->index(ds->RecNo() - 1, qMax(0, cur.column())));
    };
    QObject::connect(ds, &TADOQuery::CurrentChanged, view, sync);
    QObject::connect(ds, &TADOQuery::Reloaded, view, sync);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [ds](const QModelIndex &cur) {
                         // SetRecNo() posts a pending edit of the row being left.
                         if (cur.isValid() && cur.row() != ds->RecNo() - 1) ds->SetRecNo(cur.row() + 1);
                     });
    return model;
}

void BindLabel(QLabel *label, TADOQuery *ds, const QString &field) {
    // Shows nothing while the data set is closed, lacks the field or stands after the last row, so
    // FieldByName() is asked just when it has an answer.
    auto update = [label, ds, field] {
        if (!ds->Active() || !ds->HasField(field) || ds->Eof()) {
            label->setText(QString());
            return;
        }
        label->setText(ds->FieldByName(field).AsString());
    };
    // The label carries its two connections as properties, so binding it again replaces the former
    // data set instead of letting both write to it. The first time the properties are unset, and
    // disconnecting an empty connection does nothing.
    QObject::disconnect(label->property("quilla_bind1").value<QMetaObject::Connection>());
    QObject::disconnect(label->property("quilla_bind2").value<QMetaObject::Connection>());
    label->setProperty("quilla_bind1", QVariant::fromValue(QObject::connect(ds, &TADOQuery::CurrentChanged, label, update)));
    label->setProperty("quilla_bind2", QVariant::fromValue(QObject::connect(ds, &TADOQuery::Reloaded, label, update)));
    update();
}
