/*
 * Turns a laid-out document into the bytes of one print job and supplies the drawer and cutter
 * commands as separate byte strings. Render walks the lines once and remembers the alignment, size
 * and bold last sent, so a command goes out where a line differs from the one before it. Nothing
 * is sent to a printer here and no state is kept between calls.
 */
#include "platform/printing/EscPos.h"

#include "shared/Gbk.h"

namespace escpos {
namespace {
// Appends byte by byte, so the zero bytes inside commands are kept; a C string would end at the
// first one.
QByteArray Bytes(std::initializer_list<unsigned char> b) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(b.size()));
    for (unsigned char c : b) out.append(static_cast<char>(c));
    return out;
}
constexpr unsigned char ESC = 0x1B, GS = 0x1D, FS = 0x1C, LF = 0x0A;
}  // namespace

QByteArray PrinterDrawerKick() { return Bytes({ESC, 'p', 0x00, 0x11, 0x08}); }
QByteArray LptDrawerKick() { return Bytes({ESC, 'p', 0x00, 0x19, 0xFF}); }
QByteArray PrinterCut() { return Bytes({GS, 'V', 0x42, 0x00}); }
QByteArray LptCut() { return Bytes({0x0B, GS, 'V', '1', 0x0D, 0x0A}); }

unsigned char SizeMode(int points) {
    if (points <= 12) return 0x00;
    if (points < 16) return 0x01;
    return 0x11;
}

QString PrintableText(const QString &text) {
    QString out;
    out.reserve(text.size());
    // Tab and line feed go too, so one PrintLine stays one printed line.
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f) out += c;
    return out;
}

QByteArray Render(const printing::PrintDoc &doc, int feedLines) {
    // ESC @ resets the printer, which makes the zero start values below true whatever the job
    // before left set.
    QByteArray out = Bytes({ESC, '@', FS, '&'});
    int align = 0;
    unsigned char size = 0;
    bool bold = false;
    for (const printing::PrintLine &line : doc.Lines()) {
        const int a = line.align == printing::Align::Center ? 1 : line.align == printing::Align::Right ? 2 : 0;
        if (a != align) {
            out += Bytes({ESC, 'a', static_cast<unsigned char>(a)});
            align = a;
        }
        const unsigned char s = SizeMode(line.size);
        if (s != size) {
            out += Bytes({GS, '!', s});
            size = s;
        }
        if (line.bold != bold) {
            out += Bytes({ESC, 'E', static_cast<unsigned char>(line.bold ? 1 : 0)});
            bold = line.bold;
        }
        out += gbk::Encode(PrintableText(line.text));
        out.append(static_cast<char>(LF));
    }
    // Puts back what the last line changed, so a following cut or job starts from plain
    // left-aligned text.
    if (bold) out += Bytes({ESC, 'E', 0});
    if (size) out += Bytes({GS, '!', 0});
    if (align) out += Bytes({ESC, 'a', 0});
    // The count travels in one byte, so it must stay within 255; zero or less sends no feed.
    if (feedLines > 0) out += Bytes({ESC, 'd', static_cast<unsigned char>(feedLines)});
    return out;
}

}  // namespace escpos
