#pragma once
// A printed document: lines of text, each with its font size (points), bold
// flag and alignment. Text printouts are laid out in columns counted in GBK
// bytes; the paper of a receipt holds 27 bytes at size 10.
#include <QString>
#include <QStringList>
#include <QVector>

namespace printing {

enum class Align { Left, Center, Right };

struct PrintLine {
    QString text;
    int size = 10;
    bool bold = false;
    Align align = Align::Left;
    bool operator==(const PrintLine &o) const {
        return text == o.text && size == o.size && bold == o.bold && align == o.align;
    }
};

// Built one line at a time; size and bold set before a line stay in force for
// the following lines until set again (like the font of a rich-text buffer).
class PrintDoc {
public:
    static constexpr int kDefaultSize = 10;
    static constexpr int kPaperBytes = 27;  // width of a receipt at size 10

    void Clear();
    PrintDoc &Size(int points);
    PrintDoc &Bold(bool on);
    PrintDoc &Alignment(Align a);
    // Adds a line with the attributes in force.
    PrintDoc &Add(const QString &text);
    // Sets size (and bold) and adds the line; the attributes stay in force.
    PrintDoc &Add(const QString &text, int points, bool bold = false);
    // The separator: kPaperBytes '-' at size 10.
    PrintDoc &Separator();
    PrintDoc &Append(const PrintDoc &other);

    const QVector<PrintLine> &Lines() const { return m_lines; }
    QStringList Texts() const;
    bool IsEmpty() const { return m_lines.isEmpty(); }
    int Count() const { return m_lines.size(); }
    const PrintLine &operator[](int i) const { return m_lines.at(i); }
    // One line per row, "[size b] text" - readable in test failures.
    QString Dump() const;

private:
    QVector<PrintLine> m_lines;
    int m_size = kDefaultSize;
    bool m_bold = false;
    Align m_align = Align::Left;
};

// The separator text: 27 '-'.
QString SeparatorText();

}  // namespace printing
