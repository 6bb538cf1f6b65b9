#include "data/DataModules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/System.h"

Tdm *dm = nullptr;
Tdmsz *dmsz = nullptr;
Tdmi *dmi = nullptr;

// sa's password on this computer: the shop's own, kept by LiteSQL beside its
// data (DBSql/LiteSQL.password); a cluster made before that keeps the old
// built-in one until it is rotated.
static QString LocalPasswordFile() { return sys::ProgramFile(QStringLiteral("DBSql/LiteSQL.password")); }

QString BuiltInConnectionString() {
    QString password = QStringLiteral("tiw");
    QFile f(LocalPasswordFile());
    if (f.open(QIODevice::ReadOnly)) {
        const QString pw = QString::fromUtf8(f.readLine()).trimmed();
        if (!pw.isEmpty()) password = pw;
    }
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + QuoteConnectionValue(password) +
           QStringLiteral(
               ";Persist Security Info=True;User ID=sa;Initial Catalog=qvcash;"
               "Data Source=localhost,2433;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
               "Use Encryption for Data=False;Tag with column collation when possible=False");
}

QString InternetConnectionString(const QString &host, const QString &login, const QString &password,
                                 const QString &database, const QString &caFile) {
    const QString db = database.trimmed().isEmpty() ? QStringLiteral("db_") + login.trimmed() : database.trimmed();
    QString t = QStringLiteral("Provider=SQLOLEDB.1;Password=") + QuoteConnectionValue(password.trimmed()) +
                QStringLiteral(";Persist Security Info=True;User ID=") + QuoteConnectionValue(login.trimmed()) +
                QStringLiteral(";Initial Catalog=") + QuoteConnectionValue(db) + QStringLiteral(";Data Source=") +
                QuoteConnectionValue(host.trimmed());
    if (!caFile.trimmed().isEmpty()) t += QStringLiteral(";SSL CA=") + QuoteConnectionValue(caFile.trimmed());
    return t;
}

static QString EnvOr(const char *name, const QString &def) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? def : v;
}
QString InternetLinkFile() { return QDir(sys::ProgramDir()).filePath(QStringLiteral("internet-link.ini")); }

static QString LinkValue(const QString &key, const QString &def) {
    QFile f(InternetLinkFile());
    if (!f.open(QIODevice::ReadOnly)) return def;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return def;
}

QString InternetHost() { return EnvOr("QUILLA_NET_HOST", LinkValue(QStringLiteral("host"), QStringLiteral("db.quilla-pos.cn,2433"))); }
QString InternetLogin() { return EnvOr("QUILLA_NET_LOGIN", LinkValue(QStringLiteral("login"), QStringLiteral("quilla"))); }
// No password is built into the program: the internet link is provisioned
// for each shop (internet-link.ini); without one the till keeps to its local
// database.
QString InternetPassword() { return EnvOr("QUILLA_NET_PASSWORD", LinkValue(QStringLiteral("password"), QString())); }
// The chain's database on that server: one database holds every store, each
// store logging in with its own login.
QString InternetDatabase() { return EnvOr("QUILLA_NET_DATABASE", LinkValue(QStringLiteral("database"), QString())); }
// The chain's CA: the server's certificate must be signed by it and name the host.
QString InternetCaFile() { return EnvOr("QUILLA_NET_CA", LinkValue(QStringLiteral("ca"), QString())); }

QString InternetLinkConnectionString(QString *error) {
    if (InternetPassword().isEmpty()) {
        if (error) *error = QStringLiteral("no internet database link is provisioned");
        return QString();
    }
    const QString ca = InternetCaFile();
    if (ca.isEmpty()) {
        if (error) *error = QStringLiteral("the internet database link names no CA file (ca=): it cannot verify the server");
        return QString();
    }
    if (!QFileInfo(ca).isReadable()) {
        if (error) *error = QStringLiteral("the CA file of the internet database link cannot be read: ") + ca;
        return QString();
    }
    return InternetConnectionString(InternetHost(), InternetLogin(), InternetPassword(), InternetDatabase(), ca);
}

bool WriteInternetLink(const InternetLink &link, QString *error) {
    for (const QString &v : {link.host, link.login, link.password, link.database, link.caFile})
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) {
            if (error) *error = QStringLiteral("a value holds a line break");
            return false;
        }
    const QString text = QStringLiteral("host=%1\nlogin=%2\npassword=%3\ndatabase=%4\nca=%5\n")
                             .arg(link.host.trimmed(), link.login.trimmed(), link.password.trimmed(),
                                  link.database.trimmed(), link.caFile.trimmed());
    return sys::WriteOwnerOnlyFile(InternetLinkFile(), text.toUtf8(), error);
}

static TADOQuery *Q(TADOConnection *c, QObject *parent, const char *name) {
    return new TADOQuery(c, parent, QString::fromLatin1(name));
}

Tdm::Tdm(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    conn = new TADOConnection(QStringLiteral("dm.conn"), this);
    conn->ConnectionString = BuiltInConnectionString();
    Query1 = Q(conn, this, "Query1"); Query2 = Q(conn, this, "Query2"); Query3 = Q(conn, this, "Query3");
    Query4 = Q(conn, this, "Query4"); Query5 = Q(conn, this, "Query5"); Query6 = Q(conn, this, "Query6");
    Query7 = Q(conn, this, "Query7"); Query8 = Q(conn, this, "Query8");
    static const char *texts[] = {nullptr,
        "select * from cp", "select * from cpzfsm", "select * from yy", "select * from cp", "select * from cp",
        "select * from cp", "select * from zcp", "select * from rcsz", "select * from zcp", "select * from xspx",
        "select * from gd", "select * from yy", "select * from hykjl", "select * from tc", "select * from yy",
        "select * from cp", "select * from dhxx", "select * from cp"};
    ADODataSet.resize(19);
    for (int i = 1; i <= 18; ++i)
        ADODataSet[i] = new TADODataSet(conn, QString::fromLatin1(texts[i]), this, QStringLiteral("ADODataSet%1").arg(i));
    ADOQuerybq = new TADODataSet(conn, QStringLiteral("select * from TempDybq"), this, QStringLiteral("ADOQuerybq"));
}

Tdmsz::Tdmsz(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmsz"));
    TADOConnection *c = dm->conn;
    Query1 = Q(c, this, "Query1"); Query2 = Q(c, this, "Query2"); Query3 = Q(c, this, "Query3");
    Query4 = Q(c, this, "Query4"); Query5 = Q(c, this, "Query5"); Query6 = Q(c, this, "Query6");
    Query7 = Q(c, this, "Query7"); Query8 = Q(c, this, "Query8");
    connE = new TADOConnection(QStringLiteral("dmsz.connE"), this);
    QueryE1 = Q(connE, this, "QueryE1");
    QueryOS1 = Q(nullptr, this, "QueryOS1"); QueryOS2 = Q(nullptr, this, "QueryOS2");
    QueryOS3 = Q(nullptr, this, "QueryOS3"); QueryOS5 = Q(nullptr, this, "QueryOS5");
    static const char *texts[] = {nullptr,
        "select * from zcp", "select * from bm", "select * from zfsm", "select * from cpw", "select * from zcp",
        "select * from taocandp2", "select * from setall", "select * from zfsm2", "select zfmc, js from zfsm",
        "select * from kcuser", "select * from zffs", "select * from bm", "select * from taocan",
        "select * from taocan", "select * from hyk", "select * from hykdj", "select * from hykjl",
        "select * from jfdhjl", "select * from cp", "select * from zcp", "select * from kRh", "select * from th",
        "select * from thqu", "select * from yxsz", "select * from zcp", "select * from copyright",
        "select * from hykczgz", "select * from zcp", "select * from yy", "select * from cp",
        "select * from xspxlj", "select * from tchart1", "select * from kRh", "select * from kRhlj",
        "select * from kTh", "select * from kPd", "select * from hykjl", "select * from hykjl",
        "select a.*,b.name from jfdhjl a,hyk b where (a.rqs>=''' + dt1 + ''') and (a.rqs<=''' + dt2 + ''') and (a.kh=b.kh) order by a.sj ASC",
        "select * from syqjjl", "select * from paylist", "select * from paylist", "select * from zcp",
        "select * from kCl", "select * from tjbm", "select * from kPd", "select * from pcname",
        "select * from tczd", "select * from tc", "select * from rjs", "select * from fxbmlj",
        "select * from fxsd", "select * from fxqu", "select * from setall", "select * from dhxx"};
    ADODataSet.resize(56);
    for (int i = 1; i <= 55; ++i)
        ADODataSet[i] = new TADODataSet(c, QString::fromUtf8(texts[i]), this, QStringLiteral("ADODataSet%1").arg(i));
}

Tdmi::Tdmi(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmi"));
    connOS = new TADOConnection(QStringLiteral("dmi.connOS"), this);
    Queryi.resize(9);
    for (int i = 0; i <= 8; ++i) Queryi[i] = new TADOQuery(connOS, this, QStringLiteral("Queryi%1").arg(i));
    TADOConnection *c = dm->conn;
    Query1 = Q(c, this, "Query1"); Query2 = Q(c, this, "Query2"); Query3 = Q(c, this, "Query3");
    Query4 = Q(c, this, "Query4"); Query5 = Q(c, this, "Query5"); Query6 = Q(c, this, "Query6");
    Query7 = Q(c, this, "Query7"); Query8 = Q(c, this, "Query8");
    ADODataSet1 = new TADODataSet(c, QStringLiteral("select * from DataUpload"), this, QStringLiteral("ADODataSet1"));
}

void CreateDataModules() {
    if (!dm) dm = new Tdm;
    if (!dmsz) dmsz = new Tdmsz;
    if (!dmi) dmi = new Tdmi;
    BindMemberDataSets(false, false);
}

void DestroyDataModules() {
    delete dmi;
    dmi = nullptr;
    delete dmsz;
    dmsz = nullptr;
    delete dm;
    dm = nullptr;
}

void BindMemberDataSets(bool internetQueries, bool internetMembers) {
    TADOConnection *q = internetQueries ? dmi->connOS : dm->conn;
    for (TADOQuery *x : {dmsz->QueryOS1, dmsz->QueryOS2, dmsz->QueryOS3, dmsz->QueryOS5}) x->SetConnection(q);
    TADOConnection *m = internetMembers ? dmi->connOS : dm->conn;
    dmsz->ADODataSet[15]->SetConnection(m);
    dmsz->ADODataSet[16]->SetConnection(m);
}
