// Installer tool: writes or removes the super-user file of a till's program
// folder ("superuser.ini" beside the program).
//
//   quilla-superuser [--dir FOLDER] --number 888 [--number 6666] < codes
//   quilla-superuser [--dir FOLDER] --off
//
// The codes come on standard input, one per line, so they never show in the
// process list: each line is a super-user password, except a line
// "master=<code>", which sets the lock screen's master code, and lines
// "service=<code>", the service codes that open the back office's covers over
// the store identity and the advanced settings (without --number the file
// holds service codes only). Only salted
// hashes are written. Codes hold digits and a-z only (what the keypads and
// key filters let through).
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "access/SuperUser.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QString dir;
    QStringList numbers;
    bool off = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--dir") && i + 1 < args.size()) dir = args[++i];
        else if (a == QLatin1String("--number") && i + 1 < args.size()) numbers << args[++i];
        else if (a == QLatin1String("--off")) off = true;
        else {
            err << "usage: quilla-superuser [--dir FOLDER] --number N [--number N] < codes\n"
                   "       quilla-superuser [--dir FOLDER] --off\n";
            return 2;
        }
    }
    if (!dir.isEmpty()) qputenv("QUILLA_PROGRAM_DIR", dir.toLocal8Bit());
    const QString path = superuser::FilePath();
    if (off) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            err << "cannot remove " << path << "\n";
            return 1;
        }
        return 0;
    }
    QStringList passwords;
    QString master;
    QStringList services;
    QTextStream in(stdin);
    for (QString line; in.readLineInto(&line);) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("master="))) master = line.mid(7);
        else if (line.startsWith(QLatin1String("service="))) services << line.mid(8);
        else passwords << line;
    }
    QString error;
    if (!superuser::Write(path, numbers, passwords, master, services, &error)) {
        err << error << "\n";
        return 1;
    }
    err << "written: " << path << "\n";
    if (master.isEmpty() && !numbers.isEmpty())
        err << "note: no master code; a super-user who locks the screen cannot unlock it\n";
    return 0;
}
