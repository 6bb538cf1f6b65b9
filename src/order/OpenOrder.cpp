/*
 * Gives the pricing code its queries on the open order and its access to labels and panels on the
 * two ordering screens. Line and note queries share the open-order filter, so a line number is
 * matched only within that order. The screen helpers look a control up by name on each call and do
 * nothing, or return empty text, when the window or control does not exist.
 */
#include "order/OpenOrder.h"
#include "data/TillSession.h"

#include <QLabel>
#include <cmath>

#include "data/DataModules.h"
#include "ui/MainWindow.h"
#include "ui/WindowRegistry.h"

namespace openorder {

LocalQuery::LocalQuery() : TADOQuery(dm ? dm->conn : nullptr) {}

// The column list goes into the statement text as it stands, so it must be a fixed list from the
// code; the line number is bound as a parameter.
void OpenLine(TADOQuery &q, const QString &columns, const QString &sx) {
    q.SetSQL(QStringLiteral("select %1 from cp where sx=:sx and %2").arg(columns, QLatin1String(kFilter)));
    q.Param(QStringLiteral("sx"), sx.trimmed());
    Bind(q);
    q.Open();
}

void OpenNotes(TADOQuery &q, const QString &columns, const QString &sx) {
    q.SetSQL(QStringLiteral("select %1 from cpzfsm where sx=:sx and %2 order by zfsx ASC")
                 .arg(columns, QLatin1String(kFilter)));
    q.Param(QStringLiteral("sx"), sx.trimmed());
    Bind(q);
    q.Open();
}

// Compares after rounding to four decimals: 12.34001 and 12.34 both become 123400 and count as
// equal. Null differs from every value, zero included, so an unset column still gets written.
bool SameStored(const TField &stored, double value) {
    if (stored.IsNull()) return false;
    return std::llround(stored.AsFloat() * 10000.0) == std::llround(value * 10000.0);
}

}  // namespace openorder

namespace screen {

void SetMainLabel(const char *name, const QString &text) {
    QWidget *main = MainWindow();
    if (!main) return;
    if (QLabel *l = main->findChild<QLabel *>(QString::fromLatin1(name))) l->setText(text);
}

// Empty text can mean an empty label or a missing one; callers cannot tell the two apart.
QString MainLabel(const char *name) {
    QWidget *main = MainWindow();
    if (!main) return QString();
    if (QLabel *l = main->findChild<QLabel *>(QString::fromLatin1(name))) return l->text();
    return QString();
}

void SetMainVisible(const char *name, bool visible) {
    QWidget *main = MainWindow();
    if (!main) return;
    if (QWidget *w = main->findChild<QWidget *>(QString::fromLatin1(name))) w->setVisible(visible);
}

namespace {
// Finds the window anew on each call instead of keeping a pointer, which would dangle once the
// window is destroyed.
template <typename T>
T *ShopChild(const char *name) {
    QWidget *cs = FindWindowInstance(QStringLiteral("Tcs"));
    return cs ? cs->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}
}  // namespace

void SetShopLabel(const char *name, const QString &text) {
    if (QLabel *l = ShopChild<QLabel>(name)) l->setText(text);
}

QString ShopLabel(const char *name) {
    if (QLabel *l = ShopChild<QLabel>(name)) return l->text();
    return QString();
}

void SetShopVisible(const char *name, bool visible) {
    if (QWidget *w = ShopChild<QWidget>(name)) w->setVisible(visible);
}

bool SupermarketMode() { return Session().ShopMode.trimmed() == QStringLiteral("超市模式"); }

}  // namespace screen
