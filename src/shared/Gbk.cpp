/*
 * Converts text between QString and GBK bytes through iconv, with UTF-8 as the step between.
 * Encode and Decode share one loop that replaces bad input and carries on. The measuring, cutting
 * and padding helpers don't convert: they count one byte for ASCII and two for the rest.
 */
#include "shared/Gbk.h"

#include <iconv.h>

#include <mutex>

namespace gbk {
namespace {

QByteArray Convert(const char *to, const char *from, const QByteArray &in) {
    iconv_t cd = iconv_open(to, from);
    // A conversion iconv doesn't offer gives an empty result, the same as empty input does.
    if (cd == (iconv_t)-1) return QByteArray();
    QByteArray out;
    // Only a first guess: 20 bad GBK bytes become 60 bytes of U+FFFD, but 56 are reserved here.
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r == (size_t)-1) {
            if (errno == E2BIG) {
                // resize may move the buffer, so the write position is kept as an offset and dst
                // is rebuilt from it.
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            // Invalid or incomplete input: skip one byte of it and put '?'.
            if (dstLeft < 1) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
            }
            if (qstrcmp(from, "UTF-8") == 0) {
                // skip one whole UTF-8 sequence
                unsigned char c = static_cast<unsigned char>(*src);
                // The lead byte tells the length: 0xE4 shifted right by 4 is 14, so three bytes go
                // and the character leaves one '?' instead of three.
                size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
                n = std::min(n, srcLeft);
                src += n;
                srcLeft -= n;
                *dst++ = '?';
                dstLeft--;
            } else {
                ++src;
                --srcLeft;
                // U+FFFD in UTF-8
                const char rep[] = "\xEF\xBF\xBD";
                for (int i = 0; i < 3; ++i) {
                    if (dstLeft == 0) break;
                    *dst++ = rep[i];
                    --dstLeft;
                }
            }
        }
    }
    out.resize(dst - out.data());
    iconv_close(cd);
    return out;
}

}  // namespace

QByteArray Encode(const QString &text) { return Convert("GBK", "UTF-8", text.toUtf8()); }

QString Decode(const QByteArray &bytes) { return QString::fromUtf8(Convert("UTF-8", "GBK", bytes)); }

int Length(const QString &text) {
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) n += 1;
        else if (c.isHighSurrogate()) { n += 2; ++i; }  // not in GBK: encoded as '?', count 2 to be safe
        else n += 2;
    }
    return n;
}

QString Cut(const QString &text, int maxBytes) {
    if (maxBytes <= 0) return QString();
    int n = 0;
    int i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int w = c.unicode() < 0x80 ? 1 : 2;
        int step = c.isHighSurrogate() ? 2 : 1;
        // With "a中b" and maxBytes 2, "a" makes n 1 and "中" would make it 3, so the result is "a".
        if (n + w > maxBytes) break;
        n += w;
        i += step - 1;
    }
    return text.left(i);
}

QString PadRight(const QString &text, int width) {
    // Text already at or over the width comes back uncut; "中a" padded to 5 gets two blanks.
    const int n = Length(text);
    return n >= width ? text : text + QString(width - n, QLatin1Char(' '));
}

QString PadLeft(const QString &text, int width) {
    const int n = Length(text);
    return n >= width ? text : QString(width - n, QLatin1Char(' ')) + text;
}

}  // namespace gbk
