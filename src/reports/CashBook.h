#pragma once
// The cash book (rcsz): money that moves outside selling. The list window
// and the entry dialog call these; tests call them without a window.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include "reports/ReportEnv.h"

namespace cashbook {

struct Entry {
    int id = 0;  // 0: a new item
    QString xm, lb = QStringLiteral("支出"), bz;
    double je = 0;
    QString rqs;   // "yyyymmdd", set when the item is made
    QDateTime sj;  // time of entry
    QString czr, pcname, fdid;
};

// The list select: items of the date range whose name holds `text`
// (matched literally: "%" and "_" are no wildcards), in entry order.
QString SearchSql();
QVariantMap SearchParams(const QDate &from, const QDate &to, const QString &text);

// A new item of today by the session's user on its till.
Entry NewEntry(const TillSession &env);
// The stored item, or an entry with id 0 when there is none.
Entry Load(TADOConnection *conn, int id);

// Checks an entry before it is saved; the message to show, or empty.
QString Check(const Entry &e);
// Writes the entry by one INSERT (id 0) or one UPDATE by id (its kind, item,
// amount and note; the date, time and maker never change) and returns its id.
// In sync modes 1 and 3 the item's date is queued in the same transaction.
int Save(TADOConnection *conn, const TillSession &env, Entry &e);
// Deletes the item, queueing its date first in sync modes 1 and 3.
bool Delete(TADOConnection *conn, const TillSession &env, int id);

// The amount box: does a typed character pass, given the text without its
// selected part and where the caret stands in it?
bool AmountKeyAccepted(const QString &textWithoutSelection, int caret, QChar key);

}  // namespace cashbook
