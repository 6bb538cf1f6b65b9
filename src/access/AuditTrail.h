#pragma once
// The record of actions that take money or goods out of sight without a
// sale: sent dishes deleted, a whole order deleted, the drawer opened
// without a sale. One row each in `czjl` (who, on whose authority, when,
// which till, what, the lines and the amount); the shift report lists them.
#include <QDateTime>
#include <QString>
#include <QVector>

class QWidget;
class TADOConnection;

namespace audit {

inline const QString kSentLinesDeleted = QStringLiteral("删除已送厨商品");
inline const QString kOrderDeleted = QStringLiteral("全单删除");
inline const QString kDrawerOpened = QStringLiteral("开钱箱");

struct Entry {
    QString what;    // one of the k... names above
    QString detail;  // the lines ("宫保鸡丁x2;米饭x1"), cut to fit
    QString table;   // the order's table, when it has one
    double amount = 0;
    QString authoriserNo, authoriserName;  // the manager who confirmed, when not the user
};
// Writes `e` for the logged-in user, this till, store and business date, now,
// on `conn` (inside the caller's transaction when it has one). Throws
// EDatabaseError when the row cannot be written.
void Record(TADOConnection *conn, const Entry &e);

struct Row {
    QDateTime at;
    QString what, detail, table, userName, authoriserName, till;
    double amount = 0;
};
// The records of till `till` (every till when empty) from `from` to `to`
// (both included), in time order.
QVector<Row> Between(TADOConnection *conn, const QString &till, const QDateTime &from, const QDateTime &to);

// User `userNo` is a manager ("经理", "总经理") or the super-user; its name in `name`.
bool IsManager(TADOConnection *conn, const QString &userNo, QString *name = nullptr);

// The drawer opened without a sale: a manager opens it at once; anyone else
// needs a manager's number and password in the authorisation window
// ("请输入授权密码"). Writes the record first: true when the drawer may open
// (the record stands), false after telling the cashier why not.
bool AllowDrawerWithoutSale(QWidget *owner);

}  // namespace audit
