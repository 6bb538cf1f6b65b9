#pragma once
// One way to write an insert: the columns named once, every value bound by
// its column's name.
#include <QStringList>
#include <QVariantMap>

class TADOConnection;

// "insert into <table> (a,b) values (:a,:b)". Table and column names must be
// plain names (they go into the text); anything else throws EDatabaseError.
QString InsertStatement(const QString &table, const QStringList &columns);

// Inserts one row (column -> value) and returns the rows affected; a database
// failure throws EDatabaseError.
int InsertInto(TADOConnection *conn, const QString &table, const QVariantMap &values);
