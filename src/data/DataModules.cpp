/*
 * Owns the program's database connections and the data sets that the windows share through dm,
 * dmsz and dmi. CreateDataModules builds the modules in that order, because the later two take
 * their connection from dm, and then binds the member data sets to the local database;
 * DestroyDataModules goes the opposite way. The connection strings come from this computer's
 * password file for the local database, and from environment variables or internet-link.ini for
 * the internet one. BindMemberDataSets can later move the member data between the two connections.
 */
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
        // Just the first line counts, without its line end. A missing file or a blank first line
        // leaves the default in place.
        const QString pw = QString::fromUtf8(f.readLine()).trimmed();
        if (!pw.isEmpty()) password = pw;
    }
    // The password can hold any character, so it is quoted; a bare semicolon in it would end the
    // value and start a new setting.
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + QuoteConnectionValue(password) +
           QStringLiteral(
               ";Persist Security Info=True;User ID=sa;Initial Catalog=qvcash;"
               "Data Source=localhost,2433;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
               "Use Encryption for Data=False;Tag with column collation when possible=False");
}

QString InternetConnectionString(const QString &host, const QString &login, const QString &password,
                                 const QString &database, const QString &caFile) {
    // Without a database name it is derived from the login: login "quilla" gives "db_quilla".
    const QString db = database.trimmed().isEmpty() ? QStringLiteral("db_") + login.trimmed() : database.trimmed();
    QString t = QStringLiteral("Provider=SQLOLEDB.1;Password=") + QuoteConnectionValue(password.trimmed()) +
                QStringLiteral(";Persist Security Info=True;User ID=") + QuoteConnectionValue(login.trimmed()) +
                QStringLiteral(";Initial Catalog=") + QuoteConnectionValue(db) + QStringLiteral(";Data Source=") +
                QuoteConnectionValue(host.trimmed());
    // The CA is left out when none is given. InternetLinkConnectionString is the caller that
    // insists on one.
    if (!caFile.trimmed().isEmpty()) t += QStringLiteral(";SSL CA=") + QuoteConnectionValue(caFile.trimmed());
    return t;
}

// A variable that is set but empty counts as not set. The callers pass LinkValue(...) as the
// default, so the order is environment, then the ini file, then the built-in default.
static QString EnvOr(const char *name, const QString &def) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? def : v;
}
QString InternetLinkFile() { return QDir(sys::ProgramDir()).filePath(QStringLiteral("internet-link.ini")); }

// Opens and reads the file at every call, so a link written by WriteInternetLink is seen by the
// next one without a restart. The first line with the key wins.
static QString LinkValue(const QString &key, const QString &def) {
    QFile f(InternetLinkFile());
    if (!f.open(QIODevice::ReadOnly)) return def;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // The split is at the first '=', so a value may contain more of them: "password=a=b"
        // yields "a=b". Lines without '=' or starting with it are passed over, and trimming also
        // drops a '\r' from files with Windows line ends.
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

// Returns an empty string with a reason in *error unless the link has a password and a readable CA
// file. The order of the tests matters for the message: a shop with no link at all hears that none
// is provisioned, not that its CA is missing.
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
    // Tested here so that an unreadable file is named in the message before any connection is
    // tried.
    if (!QFileInfo(ca).isReadable()) {
        if (error) *error = QStringLiteral("the CA file of the internet database link cannot be read: ") + ca;
        return QString();
    }
    return InternetConnectionString(InternetHost(), InternetLogin(), InternetPassword(), InternetDatabase(), ca);
}

bool WriteInternetLink(const InternetLink &link, QString *error) {
    // The file holds one key=value per line, so a line break inside a value would begin a line of
    // its own and could be read back as another key. All values are checked before anything is
    // written, and a refused link leaves the old file in place.
    for (const QString &v : {link.host, link.login, link.password, link.database, link.caFile})
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) {
            if (error) *error = QStringLiteral("a value holds a line break");
            return false;
        }
    // The five values go in through one arg call, which replaces all markers in a single pass.
    // With chained calls a "%5" inside a password would itself be filled in.
    const QString text = QStringLiteral("host=%1\nlogin=%2\npassword=%3\ndatabase=%4\nca=%5\n")
                             .arg(link.host.trimmed(), link.login.trimmed(), link.password.trimmed(),
                                  link.database.trimmed(), link.caFile.trimmed());
    return sys::WriteOwnerOnlyFile(InternetLinkFile(), text.toUtf8(), error);
}

Tdm::Tdm(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    conn = new TADOConnection(QStringLiteral("dm.conn"), this);
    conn->ConnectionString = BuiltInConnectionString();
    // Each data set gets its own object even where several read the same table, such as cp and yy
    // below, so that one window can close or reopen its set without disturbing another's rows.
    auto set = [this](const char *name, const char *table) {
        return new TADODataSet(conn, QStringLiteral("select * from ") + QString::fromLatin1(table), this, QString::fromLatin1(name));
    };
    orderLines = set("orderLines", "cp");
    orderLineNotes = set("orderLineNotes", "cpzfsm");
    shopOrderLines = set("shopOrderLines", "cp");
    refundBills = set("refundBills", "yy");
    refundBillLines = set("refundBillLines", "cp");
    settlementRanking = set("settlementRanking", "xspx");
    heldBills = set("heldBills", "gd");
    detailBills = set("detailBills", "yy");
    detailRecharges = set("detailRecharges", "hykjl");
    detailReturns = set("detailReturns", "tc");
    billQueryBills = set("billQueryBills", "yy");
    billQueryLines = set("billQueryLines", "cp");
    takeawayCustomers = set("takeawayCustomers", "dhxx");
    tableBillLines = set("tableBillLines", "cp");
}

Tdmsz::Tdmsz(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmsz"));
    // Read at construction, so dm has to exist before this module is made.
    TADOConnection *c = dm->conn;
    // Made without a connection; BindMemberDataSets supplies it, as CreateDataModules does at
    // once.
    memberQuery = new TADOQuery(nullptr, this, QStringLiteral("memberQuery"));
    auto set = [this, c](const char *name, const char *table) {
        return new TADODataSet(c, QStringLiteral("select * from ") + QString::fromLatin1(table), this, QString::fromLatin1(name));
    };
    products = set("products", "zcp");
    orderCategories = set("orderCategories", "bm");
    statisticsCategories = set("statisticsCategories", "tjbm");
    cookingNotes = set("cookingNotes", "zfsm");
    productNoteLinks = set("productNoteLinks", "zfsm2");
    // Reads just two columns of zfsm, unlike cookingNotes above, which takes the whole table.
    cookingNoteChoices = new TADODataSet(c, QStringLiteral("select zfmc, js from zfsm"), this, QStringLiteral("cookingNoteChoices"));
    consoleCategories = set("consoleCategories", "bm");
    settingsRow = set("settingsRow", "setall");
    businessSettingsRow = set("businessSettingsRow", "setall");
    shopIdentityRow = set("shopIdentityRow", "copyright");
    users = set("users", "kcuser");
    paymentMethods = set("paymentMethods", "zffs");
    tills = set("tills", "pcname");
    diningTables = set("diningTables", "th");
    tableZones = set("tableZones", "thqu");
    fullReductionTiers = set("fullReductionTiers", "yxsz");
    rechargeBonusRules = set("rechargeBonusRules", "hykczgz");
    memberCards = set("memberCards", "hyk");
    cardLevels = set("cardLevels", "hykdj");
    takeawayCustomerList = set("takeawayCustomerList", "dhxx");
    analysisBills = set("analysisBills", "yy");
    analysisBillLines = set("analysisBillLines", "cp");
    analysisRefunds = set("analysisRefunds", "tczd");
    analysisRefundLines = set("analysisRefundLines", "tc");
    analysisChart = set("analysisChart", "tchart1");
    analysisDailyTotals = set("analysisDailyTotals", "rjs");
    analysisDepartments = set("analysisDepartments", "fxbmlj");
    analysisHours = set("analysisHours", "fxsd");
    analysisZones = set("analysisZones", "fxqu");
    analysisPurchases = set("analysisPurchases", "kRh");
    analysisPurchaseTotals = set("analysisPurchaseTotals", "kRhlj");
    analysisStockReturns = set("analysisStockReturns", "kTh");
    analysisStocktakes = set("analysisStocktakes", "kPd");
    analysisWriteOffs = set("analysisWriteOffs", "kCl");
    analysisCardSpending = set("analysisCardSpending", "hykjl");
    analysisCardRecharges = set("analysisCardRecharges", "hykjl");
    analysisPointExchanges = set("analysisPointExchanges", "jfdhjl");
    analysisWeChatPayments = set("analysisWeChatPayments", "paylist");
    analysisAlipayPayments = set("analysisAlipayPayments", "paylist");
}

Tdmi::Tdmi(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmi"));
    // The second connection gets no connection string here, while uploadQueue below works on the
    // local connection of dm.
    connOS = new TADOConnection(QStringLiteral("dmi.connOS"), this);
    TADOConnection *c = dm->conn;
    uploadQueue = new TADODataSet(c, QStringLiteral("select * from DataUpload"), this, QStringLiteral("uploadQueue"));
}

void CreateDataModules() {
    // Each module is made just when its pointer is null, so a second call builds nothing new. It
    // does bind the member data sets to the local database again.
    if (!dm) dm = new Tdm;
    if (!dmsz) dmsz = new Tdmsz;
    if (!dmi) dmi = new Tdmi;
    BindMemberDataSets(false, false);
}

void DestroyDataModules() {
    // Reverse order of creation: dmi and dmsz hold data sets on dm's connection, so dm goes last.
    // The pointers are set back to null, which lets CreateDataModules start afresh and lets code
    // such as the exit backup test for dm.
    delete dmi;
    dmi = nullptr;
    delete dmsz;
    dmsz = nullptr;
    delete dm;
    dm = nullptr;
}

// The two flags are independent: the first moves memberQuery, the second moves memberCards and
// cardLevels, which thus stay together on one database. All three modules must exist, since their
// pointers are used without a test.
void BindMemberDataSets(bool internetQueries, bool internetMembers) {
    TADOConnection *q = internetQueries ? dmi->connOS : dm->conn;
    dmsz->memberQuery->SetConnection(q);
    TADOConnection *m = internetMembers ? dmi->connOS : dm->conn;
    dmsz->memberCards->SetConnection(m);
    dmsz->cardLevels->SetConnection(m);
}
