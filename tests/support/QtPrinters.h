#pragma once
// Lets gtest print Qt values readably in failure messages instead of as
// raw bytes. Included in every test program through the precompiled header.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant &v, std::ostream *os) { *os << "QVariant(" << v.toString().toStdString() << ')'; }
inline void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QDateTime &d, std::ostream *os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
