#pragma once
// What a whole-store download from the internet database would replace here:
// the row counts of every replayed table, local and on the internet for this
// store, and the users whose number, name, level, password or rights differ.
#include <QString>
#include <QStringList>

class TADOConnection;

namespace storedownload {

struct Preview {
    bool storeOnInternet = false;  // the internet database holds this store's identity and users
    QStringList tables;        // "zcp：本地 120 行，互联网 118 行", only where the counts differ
    QStringList addedUsers;    // on the internet only: "0009 张三（总经理）"
    QStringList removedUsers;  // here only
    QStringList changedUsers;  // on both, with another name, level, password or rights
    bool UsersDiffer() const { return !addedUsers.isEmpty() || !removedUsers.isEmpty() || !changedUsers.isEmpty(); }
};

// Reads both databases (the internet one for `storeId`). Database errors propagate.
Preview Compare(TADOConnection *local, TADOConnection *internet, const QString &storeId);

// The confirmation shown before a download.
QString ReplaceText(const Preview &p);
// The question about the users and rights of the internet copy.
QString UsersText(const Preview &p);
// The file the database is dumped to before a download, under `dataRoot`.
QString BackupFile(const QString &dataRoot);

}  // namespace storedownload
