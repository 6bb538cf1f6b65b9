// Installer tool of the internet database.
//
//   quilla-inetdb create --server HOST,PORT --admin USER --login OWNER [--ca FILE] [--check] < secrets
//       Creates the owner role OWNER, its database "db_" + OWNER and the
//       tables the replay writes, each store reaching only its own rows, and
//       the card functions with the movements they write (and the locks
//       they take, which no store's login may); a second run adds
//       only what is missing and renews the functions, and says which card
//       numbers it found twice in a brand (the older card is kept, the other
//       row moved to quilla_card_dup). Beside working stores it never keeps
//       their statements queued behind its own: it says who holds what it
//       waits for and waits for them outside the queue; a store's session
//       that still holds it after the brand's limit (quilla_card_limits.hold,
//       30 s) is ended. Indexes are built beside their writes. Each store's
//       login may open quilla_card_limits.store_sessions sessions (30);
//       create sets it on every one. No till logs in as OWNER. With
//       --check it changes nothing and lists the differences (exit 1 when any).
//       Standard input: "admin=<admin password>" and "password=<OWNER's password>".
//   quilla-inetdb store --server HOST,PORT --admin USER --owner OWNER --login LOGIN --store FDID --brand PPID [--ca
//   FILE] < secrets
//       Creates the login LOGIN of store FDID (brand PPID) on OWNER's
//       database: the rows of that store, the brand's member cards through
//       the card functions (each change bound by the bill, recharge or
//       exchange it names), nothing else, in as many sessions as the brand's
//       limit (store_sessions). Run again, it sets a new password.
//       Standard input: "admin=<admin password>" and "password=<LOGIN's password>".
//   quilla-inetdb take-cards --server HOST,PORT --admin USER --owner OWNER --store FDID [--ca FILE] < secrets
//       When store FDID, which kept its member cards in its own database
//       (the internet database holds copies of them), moves them to its
//       brand: makes its copies the brand's cards, each with a movement that
//       brings its balance and points, and says what it took and which copy
//       it left, and why: the brand already holds its number, or its figures
//       are none a card of the brand could hold. It locks no table; a
//       store's open write of one of its copies it waits for as create
//       does, and says so.
//       Standard input: "admin=<admin password>".
//   quilla-inetdb link --server HOST,PORT --login LOGIN --owner OWNER --ca FILE [--dir FOLDER] < secrets
//       Writes the till's link file (owner-only) in the program folder. The
//       till checks the server's certificate against the chain's CA FILE.
//       Standard input: "password=<LOGIN's password>".
// Passwords come on standard input, so they never show in the process list.
// Without --ca the tool talks only to a server on this computer (loopback);
// with it, the server's certificate must be signed by that CA and name HOST.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "sync/InternetDb.h"

namespace {
QString ConnText(const QString &server, const QString &user, const QString &password, const QString &db, const QString &ca) {
    return InternetConnectionString(server, user, password, db, ca);
}

bool Loopback(const QString &server) {
    QString host = server.trimmed();
    const int comma = host.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) host = host.left(comma).trimmed();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    QString command = args.value(0), server, admin, login, owner, dir, store, brand, ca;
    bool check = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--server") && i + 1 < args.size()) server = args[++i];
        else if (a == QLatin1String("--admin") && i + 1 < args.size()) admin = args[++i];
        else if (a == QLatin1String("--login") && i + 1 < args.size()) login = args[++i];
        else if (a == QLatin1String("--owner") && i + 1 < args.size()) owner = args[++i];
        else if (a == QLatin1String("--store") && i + 1 < args.size()) store = args[++i];
        else if (a == QLatin1String("--brand") && i + 1 < args.size()) brand = args[++i];
        else if (a == QLatin1String("--ca") && i + 1 < args.size()) ca = args[++i];
        else if (a == QLatin1String("--dir") && i + 1 < args.size()) dir = args[++i];
        else if (a == QLatin1String("--check")) check = true;
        else command.clear();
    }
    const bool ok =
        (command == QLatin1String("create") && !server.isEmpty() && (check || !admin.isEmpty()) && !login.isEmpty()) ||
        (command == QLatin1String("store") && !server.isEmpty() && !admin.isEmpty() && !owner.isEmpty() &&
         !login.isEmpty() && !store.isEmpty() && !brand.isEmpty()) ||
        (command == QLatin1String("take-cards") && !server.isEmpty() && !admin.isEmpty() && !owner.isEmpty() &&
         !store.isEmpty()) ||
        (command == QLatin1String("link") && !server.isEmpty() && !login.isEmpty() && !owner.isEmpty() &&
         !ca.isEmpty());
    if (!ok) {
        err << "usage: quilla-inetdb create --server HOST,PORT --admin USER --login OWNER [--ca FILE] [--check] < secrets\n"
               "       quilla-inetdb store --server HOST,PORT --admin USER --owner OWNER --login LOGIN --store FDID --brand PPID "
               "[--ca FILE] < secrets\n"
               "       quilla-inetdb take-cards --server HOST,PORT --admin USER --owner OWNER --store FDID [--ca FILE] "
               "< secrets\n"
               "       quilla-inetdb link --server HOST,PORT --login LOGIN --owner OWNER --ca FILE [--dir FOLDER] < secrets\n";
        return 2;
    }
    if (!ca.isEmpty()) {
        ca = QFileInfo(ca).absoluteFilePath();
        if (!QFileInfo(ca).isReadable()) {
            err << "the CA file " << ca << " cannot be read\n";
            return 2;
        }
    } else if (!Loopback(server)) {
        err << "a server on another computer needs --ca FILE (the chain's CA): passwords never go in clear text\n";
        return 2;
    }
    QString adminPassword, password;
    QTextStream in(stdin);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1String("admin="))) adminPassword = line.mid(6);
        else if (line.startsWith(QLatin1String("password="))) password = line.mid(9);
    }
    const bool takeCards = command == QLatin1String("take-cards");
    if (takeCards ? adminPassword.isEmpty() : password.isEmpty()) {
        err << (takeCards ? "no admin=<...> line on standard input\n" : "no password=<...> line on standard input\n");
        return 2;
    }
    const QString database = QStringLiteral("db_") + (command == QLatin1String("create") ? login : owner);
    if (command == QLatin1String("link")) {
        if (!dir.isEmpty()) qputenv("QUILLA_PROGRAM_DIR", dir.toLocal8Bit());
        QString error;
        if (!WriteInternetLink({server, login, password, database, ca}, &error)) {
            err << "writing " << InternetLinkFile() << " failed: " << error << "\n";
            return 1;
        }
        out << "wrote " << InternetLinkFile() << "\n";
        return 0;
    }
    // what the tool waits for, as it waits
    const onlineddl::Say say = [&out](const QString &line) { out << line << Qt::endl; };
    try {
        if (takeCards) {
            TADOConnection d(QStringLiteral("admin.db"));
            d.ConnectionString = ConnText(server, admin, adminPassword, database, ca);
            d.Open();
            for (const QString &line : inetdb::TakeCards(&d, store, say)) out << line << "\n";
            return 0;
        }
        if (command == QLatin1String("store")) {
            TADOConnection a(QStringLiteral("admin"));
            a.ConnectionString = ConnText(server, admin, adminPassword, QStringLiteral("postgres"), ca);
            a.Open();
            for (const QString &line : inetdb::CreateStoreLogin(&a, login, password)) out << "created " << line << "\n";
            TADOConnection d(QStringLiteral("admin.db"));
            d.ConnectionString = ConnText(server, admin, adminPassword, database, ca);
            d.Open();
            for (const QString &line : inetdb::KeepCardLocksPrivate(&d, owner)) out << line << "\n";
            for (const QString &line : inetdb::AddStore(&d, login, store, brand)) out << "created " << line << "\n";
            for (const QString &line : inetdb::GiveBrandLevels(&d, store, brand, say)) out << "created " << line << "\n";
            out << "login " << login << " reaches store " << store << " on " << database << "\n";
            return 0;
        }
        if (!check) {
            TADOConnection a(QStringLiteral("admin"));
            a.ConnectionString = ConnText(server, admin, adminPassword, QStringLiteral("postgres"), ca);
            a.Open();
            for (const QString &line : inetdb::CreateRoleAndDatabase(&a, login, password)) out << "created " << line << "\n";
            TADOConnection ad(QStringLiteral("admin.db"));
            ad.ConnectionString = ConnText(server, admin, adminPassword, database, ca);
            ad.Open();
            for (const QString &line : inetdb::KeepCardLocksPrivate(&ad, login)) out << line << "\n";
        }
        TADOConnection c(QStringLiteral("internet"));
        c.ConnectionString = ConnText(server, login, password, database, ca);
        c.Open();
        if (check) {
            const QStringList diff = inetdb::Check(&c);
            for (const QString &line : diff) out << line << "\n";
            if (diff.isEmpty()) out << "the internet database matches the local schema\n";
            return diff.isEmpty() ? 0 : 1;
        }
        QStringList notes;
        const QStringList done = inetdb::CreateTables(&c, &notes, say);
        for (const QString &line : done) out << "created " << line << "\n";
        if (done.isEmpty()) out << "nothing to create\n";
        for (const QString &line : notes) out << line << "\n";
        {
            // the store logins' connection limits, which only the server's admin may set
            TADOConnection ad(QStringLiteral("admin.db"));
            ad.ConnectionString = ConnText(server, admin, adminPassword, database, ca);
            ad.Open();
            for (const QString &line : inetdb::LimitStoreSessions(&ad)) out << "set " << line << "\n";
        }
        return 0;
    } catch (const EDatabaseError &e) {
        err << "failed: " << e.Message() << "\n";
        return 1;
    }
}
