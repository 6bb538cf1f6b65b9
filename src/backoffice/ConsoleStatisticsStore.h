#pragma once
// The statements of the console's statistics pages: for a range of business
// dates, the bills (optionally of one payment method) with their total, the
// range ranking, the chart rows, purchases and their summary, returns to
// suppliers, stocktakes, write-offs, member movements (optionally of one
// card), shift records and gateway payments, each opened on a data set of
// the pages' own.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "data/TillSession.h"

class TADOConnection;
class TADODataSet;
class TADOQuery;

namespace consolestats {

// What one "统计" reads. Dates are "yyyymmdd", both ends included.
struct Query {
    QString first, last;
    QString method;  // "全部" or empty: every bill
    QString card;    // trimmed; empty: every card
};

// The pages' data sets, by the numbers their grids know them by (29, 31, 33
// and 34 hold the columns their grids show; the others every column):
// 29 bills, 30 lines of a bill, 31 range ranking, 32 chart rows,
// 33 purchases, 34 purchase summary, 35 returns, 46 stocktakes,
// 44 write-offs, 37 member purchases, 38 recharges, 39 points exchanges,
// 40 shift records, 41 WeChat and 42 Alipay payments.
class StatisticsSets : public QObject {
    Q_OBJECT
public:
    explicit StatisticsSets(TADOConnection *conn, QObject *parent = nullptr);
    TADODataSet *Set(int n) const { return m_sets.value(n); }
    QList<int> Numbers() const { return m_sets.keys(); }
    void SetConnection(TADOConnection *conn);

private:
    QHash<int, TADODataSet *> m_sets;
};

// The columns of the bill list (data set 29): the ones its grid shows.
extern const QStringList kBillFields;

// "统计开始日期不能迟于结束日期。" applies (compared as texts).
bool StartAfterEnd(const Query &q);

// The parts of the statistics, one per page, each opening the data sets of
// its page: the bills (29, 30 closed), the range ranking (31), the chart rows
// (32), purchases, their summary, returns, stocktakes and write-offs (33, 34,
// 35, 46, 44), member movements (37, 38, 39), shift records (40), gateway
// payments (41, 42).
enum class Part { Bills, Ranking, Chart, Stock, Members, Shifts, Payments };
inline constexpr Part kParts[] = {Part::Bills, Part::Ranking, Part::Chart, Part::Stock, Part::Members, Part::Shifts, Part::Payments};

// The text of the sales total of the listed bills: "销售总金额：" + sum +
// "元", or empty when no bill matches.
QString Total(TADOConnection *conn, const Query &q);

// Opens the data sets of one part; the ranking, the chart and the stock
// parts rebuild this till's range ranking, chart rows and purchase summary
// first. A failing builder or statement throws (the builders leave their
// old rows).
void Open(TADOConnection *conn, const TillSession &env, const Query &q, Part part, StatisticsSets *sets);

// The total, then every part.
QString Run(TADOConnection *conn, const TillSession &env, const Query &q, StatisticsSets *sets);

// The lines of bill `dh` into `lines` (nothing for an empty number).
void OpenBillLines(TADOQuery *lines, const QString &dh);

// The card exists on the member database in use.
bool CardExists(const TillSession &env, const QString &card);

// The file name an export offers: brand + store + " " + title.
QString ExportName(const TillSession &env, const QString &title);

}  // namespace consolestats
