#pragma once
// Text reports as lines: each line carries its character size and weight.
// The renderers build them; the preview shows them and the printout prints them.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report {

struct Line {
    QString text;
    int size = 10;      // points
    bool bold = false;
    bool operator==(const Line &o) const { return text == o.text && size == o.size && bold == o.bold; }
};
using Lines = QVector<Line>;

constexpr int kBodySize = 10;
constexpr int kTitleSize = 18;

// "---------------------------" (27) and "-------------" (13)
QString LongSeparator();
QString ShortSeparator();

// "2017年02月14日" from "20170214" (first four, "年", fifth and sixth, "月", last two, "日").
QString DateWords(const QString &yyyymmdd);
// Six spaces and the date words.
QString DateLine(const QString &yyyymmdd);
// The store name centred on 26 bytes: an even GBK length from 2 to 24 gets
// (26 - length) / 2 leading spaces; any other length none.
QString StoreLine(const QString &storeName);

// A report being written: the base size 10, titles at 18.
class Writer {
public:
    void Title(const QString &text) { m_lines.push_back({text, kTitleSize, false}); }
    void Add(const QString &text, bool bold = false) { m_lines.push_back({text, kBodySize, bold}); }
    const Lines &lines() const { return m_lines; }
    Lines take() { return std::move(m_lines); }

private:
    Lines m_lines;
};

QStringList Texts(const Lines &lines);

// The amount in Chinese capital words ("壹万贰千叁佰肆十伍元陆角柒分").
// A negative amount is "负" followed by the words of its absolute value.
QString AmountToCapitals(double amount);

// A stored date-time in the short date format and the long time ("2026-12-12 9:05:00").
QString DateTimeText(const QDateTime &dt);

// Number text of a report value: the shortest general form ("37.5", "20").
QString Num(double v);

}  // namespace report
