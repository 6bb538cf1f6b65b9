#pragma once
// The rules of the set-meal window (components of a set meal in taocan) and
// of the combination plans (A + B at a set price in taocandp2), callable
// without the windows.
#include <QString>
#include <QStringList>
#include <QVariant>

class TADOConnection;
struct TillSession;

namespace setmeal {

// How a chosen product goes into a set meal or a plan.
struct Choice {
    QString display;       // the product name, with the size letter for a sized product
    bool sized = false;    // "大中小规格" with at least two prices: the size button applies
    bool needsVariant = false;  // "多种规格": the variant picker asks for the variant
};
Choice Describe(TADOConnection *conn, const QString &productName);

// The size button: the next size letter of `display` for `productName`
// ("中" to "大" or "小", "大" to "小" or "中", "小" to "中" or "大", by the
// prices set); `display` unchanged when the product has no such size.
QString NextSize(TADOConnection *conn, const QString &productName, const QString &display);

// The non-empty variants dgg1 to dgg8 of a product, in order.
QStringList Variants(TADOConnection *conn, const QString &productName);

struct Refusal {
    QString message;
    QString caption;  // "错误" or "信息"; "" with an error box reason (a failed insert)
    bool Refused() const { return !message.isEmpty(); }
};

struct Component {
    QString meal;     // the set meal's product name
    QString product;  // the component's product name as chosen in the list
    QString display;  // as it will be stored in cmc
    QString variant;     // cgg
    QString group;    // "01" .. "30"
    QString qty, surcharge;  // as typed
};
// The add checks in order, then the insert with both codes from zcp.
Refusal Add(TADOConnection *conn, const TillSession &session, const Component &c);

// The row of a list, as shown: every column of taocan.
struct Row {
    QString fdid, fd, zbh, zmc, cbh, cmc, cgg, xh;
    QVariant sl, dj;
};
// Deletes exactly that row (one of twins); false when none matched.
bool DeleteRow(TADOConnection *conn, const Row &row);
// Deletes every component of the set meal with code `zbh`.
int DeleteMeal(TADOConnection *conn, const QString &zbh);

}  // namespace setmeal

namespace comboplan {

// The plan numbers "01" to "99" not in use, lowest first.
QStringList FreePlanNumbers(TADOConnection *conn);
// The plan's price to whole cents, a half going to the even cent.
double ToCents(double price);

struct Plan {
    QString fa;
    QString a, aVariant, b, bVariant;
    QString price;  // as typed
};
// The save checks and the insert under the plan lock. Returns the refusal
// ("信息") or empty; `numberTaken` tells the window to refill the numbers.
QString Save(TADOConnection *conn, const TillSession &session, const Plan &plan, bool *numberTaken = nullptr);
// The plans whose item A or B holds the text (without case), by number.
QString SearchSql();
QString SearchPattern(const QString &text);

}  // namespace comboplan
