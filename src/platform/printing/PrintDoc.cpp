/*
 * Collects the lines of a printout, copying the size, bold and alignment in force into each line
 * as it is added, so a later change leaves earlier lines as they were.
 */
#include "platform/printing/PrintDoc.h"

namespace printing {

QString SeparatorText() { return QString(PrintDoc::kPaperBytes, QLatin1Char('-')); }

void PrintDoc::Clear() {
    m_lines.clear();
    m_size = kDefaultSize;
    m_bold = false;
    m_align = Align::Left;
}

PrintDoc &PrintDoc::Size(int points) {
    m_size = points;
    return *this;
}

PrintDoc &PrintDoc::Bold(bool on) {
    m_bold = on;
    return *this;
}

PrintDoc &PrintDoc::Alignment(Align a) {
    m_align = a;
    return *this;
}

PrintDoc &PrintDoc::Add(const QString &text) {
    m_lines.append(PrintLine{text, m_size, m_bold, m_align});
    return *this;
}

PrintDoc &PrintDoc::Add(const QString &text, int points, bool bold) {
    m_size = points;
    m_bold = bold;
    return Add(text);
}

// Leaves size 10 and not bold in force for the lines after it; the alignment is untouched.
PrintDoc &PrintDoc::Separator() { return Add(SeparatorText(), kDefaultSize, false); }

PrintDoc &PrintDoc::Append(const PrintDoc &other) {
    // The lines keep their own attributes, and those in force here do not change.
    m_lines += other.m_lines;
    return *this;
}

QStringList PrintDoc::Texts() const {
    QStringList out;
    out.reserve(m_lines.size());
    for (const PrintLine &l : m_lines) out << l.text;
    return out;
}

QString PrintDoc::Dump() const {
    QString out;
    for (const PrintLine &l : m_lines) {
        // Flag and text are filled in by one call, so a "%1" inside the text is printed as it
        // stands.
        out += QStringLiteral("[%1%2] %3\n").arg(l.size).arg(l.bold ? QStringLiteral(" b") : QString(), l.text);
    }
    return out;
}

}  // namespace printing
