// Installer tool of the internet database.
//
//   quilla-inetdb create --server HOST,PORT --admin USER --login LOGIN [--check] < secrets
//       Creates the role LOGIN, its database "db_" + LOGIN and the tables the
//       replay writes; a second run adds only what is missing. With --check
//       it changes nothing and lists the differences (exit 1 when any).
//       Standard input: "admin=<admin password>" and "password=<LOGIN's password>".
//   quilla-inetdb link --server HOST,PORT --login LOGIN [--dir FOLDER] < secrets
//       Writes the till's link file (owner-only) in the program folder.
//       Standard input: "password=<LOGIN's password>".
// Passwords come on standard input, so they never show in the process list.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "sync/InternetDb.h"

namespace {
QString ConnText(const QString &server, const QString &user, const QString &password, const QString &db) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;User ID=%2;Initial Catalog=%3;Data Source=%4")
        .arg(password, user, db, server);
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    QString command = args.value(0), server, admin, login, dir;
    bool check = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--server") && i + 1 < args.size()) server = args[++i];
        else if (a == QLatin1String("--admin") && i + 1 < args.size()) admin = args[++i];
        else if (a == QLatin1String("--login") && i + 1 < args.size()) login = args[++i];
        else if (a == QLatin1String("--dir") && i + 1 < args.size()) dir = args[++i];
        else if (a == QLatin1String("--check")) check = true;
        else command.clear();
    }
    const bool ok = (command == QLatin1String("create") && !server.isEmpty() && !admin.isEmpty() && !login.isEmpty()) ||
                    (command == QLatin1String("link") && !server.isEmpty() && !login.isEmpty());
    if (!ok) {
        err << "usage: quilla-inetdb create --server HOST,PORT --admin USER --login LOGIN [--check] < secrets\n"
               "       quilla-inetdb link --server HOST,PORT --login LOGIN [--dir FOLDER] < secrets\n";
        return 2;
    }
    QString adminPassword, password;
    QTextStream in(stdin);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1String("admin="))) adminPassword = line.mid(6);
        else if (line.startsWith(QLatin1String("password="))) password = line.mid(9);
    }
    if (password.isEmpty()) {
        err << "no password=<...> line on standard input\n";
        return 2;
    }
    if (command == QLatin1String("link")) {
        if (!dir.isEmpty()) qputenv("QUILLA_PROGRAM_DIR", dir.toLocal8Bit());
        QString error;
        if (!WriteInternetLink(server, login, password, &error)) {
            err << "writing " << InternetLinkFile() << " failed: " << error << "\n";
            return 1;
        }
        out << "wrote " << InternetLinkFile() << "\n";
        return 0;
    }
    try {
        if (!check) {
            TADOConnection a(QStringLiteral("admin"));
            a.ConnectionString = ConnText(server, admin, adminPassword, QStringLiteral("postgres"));
            a.Open();
            for (const QString &line : inetdb::CreateRoleAndDatabase(&a, login, password)) out << "created " << line << "\n";
        }
        TADOConnection c(QStringLiteral("internet"));
        c.ConnectionString = InternetConnectionString(server, login, password);
        c.Open();
        if (check) {
            const QStringList diff = inetdb::Check(&c);
            for (const QString &line : diff) out << line << "\n";
            if (diff.isEmpty()) out << "the internet database matches the local schema\n";
            return diff.isEmpty() ? 0 : 1;
        }
        const QStringList done = inetdb::CreateTables(&c);
        for (const QString &line : done) out << "created " << line << "\n";
        if (done.isEmpty()) out << "nothing to create\n";
        return 0;
    } catch (const EDatabaseError &e) {
        err << "failed: " << e.Message() << "\n";
        return 1;
    }
}
