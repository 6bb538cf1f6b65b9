#pragma once
// Adding a product to the open order of a till: the checks before it, the
// line numbers and the order serial, the size rule, set meals with their
// component lines, and the rows written into cp. AddCpItem (order/OrderApi.h)
// is the screen's entry; the pieces here take the connection and the session
// of the till (Session() for the running one) explicitly so that a test can
// run two tills at once.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

#include "data/TillSession.h"

class TADOConnection;

namespace addcp {

// Catalogue values of a product that a new line takes.
struct Product {
    QString bh, mc, dw, bm, cpw, mrgg, gg, ggfs, tm, tjbm1;
    QVariant jg, jgd, jgx;  // null when the price is not set
};
// The product named exactly `name`, or nothing.
std::optional<Product> ReadProduct(TADOConnection *conn, const QString &name);
// The product with code `bh`, or nothing.
std::optional<Product> ReadProductByCode(TADOConnection *conn, const QString &bh);

// Line name, size and unit price of a product sold in sizes ("大中小规格").
// The price is null when the chosen size has no price.
struct SizedLine {
    QString name;
    QString gg;
    QVariant price;
};
SizedLine ApplySizeRule(const QString &name, const QString &mrgg, const QVariant &jg, const QVariant &jgd,
                        const QVariant &jgx);

// The default discount text of a line from zcp.mrzk (a percentage): empty
// for none (100 or more, below 0, not set), else tenths ("8.5" for 85).
QString DefaultDiscountText(const QVariant &mrzk);

// The number the next line of the open order takes: the highest open line
// number + 1, 1 for an empty order. Above 99 means the order is full.
int NextLineNumber(TADOConnection *conn, const TillSession &till);
// "01" .. "99".
QString LineNumberText(int n);

// Key of a cp row: date and time of `now` to the millisecond, the line
// number, the product code and the till.
QString LineKey(const QDateTime &now, const QString &sx, const QString &bh, const QString &till);

// The number the next line of the open order takes (as NextLineNumber) and
// the order's serial `dh2`, in one read; when the order has no serial yet, a
// new one: the business date and four digits, one above the highest serial
// of that date. Must run inside the transaction that writes the line: a new
// serial is drawn under a lock on the business date, held until that
// transaction ends, so two tills never draw the same serial. No serial is
// drawn for a full order (number above 99).
struct NextLine {
    int number = 1;
    QString serial;
};
NextLine NextLineAndSerial(TADOConnection *conn, const TillSession &till);

// One component of a set meal taken onto the order (a row of taocan).
struct Component {
    QString cbh, cmc, cgg;
    QVariant sl, dj;
};
// The groups of the set meal `name` in their order (empty: no set meal).
struct ComponentGroup {
    QString xh;
    QVector<Component> rows;  // ordered by component code
};
QVector<ComponentGroup> SetMealGroups(TADOConnection *conn, const QString &name);
// The set-meal summary: each component name followed by its quantity, joined by ";".
QString SetMealSummary(const QVector<Component> &components);

// What a new product line is made of.
struct LinePlan {
    Product product;
    QString zk;                   // default discount text
    bool setMeal = false;
    QVector<Component> components;  // the choices taken (set meals)
};

struct WriteResult {
    enum Kind { Written, OrderFull, LineFailed, ComponentFailed } kind = Written;
    QString sx;     // the product line's number when written
    QString error;  // database error text
};
// Writes the product line, and for a set meal its component lines and
// summary, in one transaction: all rows or none. No dialog is shown.
WriteResult WriteProductLines(TADOConnection *conn, const TillSession &till, const LinePlan &plan);

// The open line that a product would stack onto (stacking on), or empty.
QString FindStackingLine(TADOConnection *conn, const TillSession &till, const Product &product);

}  // namespace addcp
