#include "ui/IMCode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QList>

#include "shared/Gbk.h"

namespace imcode {
extern const char *const kSyllables[];
extern const int kSyllableCount;
extern const std::uint16_t kCodeTable[];
// IMWordTable.cpp, generated at build time by tools/gen_pinyin_words.py
struct WordEntry {
    const char *gbk;
    std::uint16_t syllables[4];
};
struct PositionEntry {
    std::uint16_t code;
    std::uint16_t syllable;
};
extern const WordEntry kWords[];
extern const int kWordCount;
extern const PositionEntry kFirstReadings[];
extern const int kFirstReadingCount;
extern const PositionEntry kLastReadings[];
extern const int kLastReadingCount;
}  // namespace imcode

namespace {

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : char(c); }

QByteArray UpperBytes(const char *s) {
    QByteArray r(s);
    for (char &c : r) c = Upper(static_cast<unsigned char>(c));
    return r;
}

// Row 0xA2: the numbered symbols, by trail byte.
QByteArray NumberedSymbol(unsigned char trail) {
    struct Range { unsigned char first, last; };
    static const Range ranges[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Range &r : ranges)
        if (trail >= r.first && trail <= r.last) return QByteArray::number(trail - r.first + 1);
    return QByteArray();
}

// Row 0xA6: Latin names of the Greek letters, capitals and small letters alike.
const char *GreekName(unsigned char trail) {
    static const char *const names[24] = {"a", "b", "g", "d", "e",  "z",  "e", "th", "i", "k", "l",  "m",
                                          "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"};
    if (trail >= 0xA1 && trail <= 0xB8) return names[trail - 0xA1];
    if (trail >= 0xC1 && trail <= 0xD8) return names[trail - 0xC1];
    return nullptr;
}

// Word readings (generated from a pinyin dictionary at build time): the
// words whose reading is not what their characters read alone, and the
// reading some characters take where they begin or end a word.
const imcode::WordEntry *FindWord(const char *bytes, int size) {
    const imcode::WordEntry *begin = imcode::kWords, *end = imcode::kWords + imcode::kWordCount;
    const imcode::WordEntry *it = std::lower_bound(begin, end, size, [bytes, size](const imcode::WordEntry &e, int) {
        const int n = int(std::strlen(e.gbk));
        const int c = std::memcmp(e.gbk, bytes, std::min(n, size));
        return c < 0 || (c == 0 && n < size);
    });
    if (it != end && int(std::strlen(it->gbk)) == size && std::memcmp(it->gbk, bytes, size) == 0) return it;
    return nullptr;
}

int PositionReading(const imcode::PositionEntry *table, int count, std::uint16_t code) {
    const imcode::PositionEntry *end = table + count;
    const imcode::PositionEntry *it =
        std::lower_bound(table, end, code, [](const imcode::PositionEntry &e, std::uint16_t c) { return e.code < c; });
    return it != end && it->code == code ? it->syllable : 0;
}

// One character of the text: its bytes and, for a Chinese character, its
// syllable (index into kSyllables) as the word around it reads it.
struct Unit {
    int start = 0, size = 1;
    int own = 0;   // the character's own reading (0: none)
    int read = 0;  // the reading in its word
};

QList<Unit> Units(const QByteArray &text) {
    QList<Unit> units;
    const int n = text.size();
    for (int i = 0; i < n;) {
        Unit u;
        u.start = i;
        const auto lead = static_cast<unsigned char>(text.at(i));
        if (lead >= 0x81 && i + 1 < n && static_cast<unsigned char>(text.at(i + 1)) >= 0x40) {
            u.size = 2;
            const auto trail = static_cast<unsigned char>(text.at(i + 1));
            const bool symbols = lead >= 0xA1 && lead <= 0xA9;
            if (!symbols && lead <= 0xFE && trail <= 0xFE) {
                const int s = imcode::kCodeTable[(lead - 0x81) * 191 + (trail - 0x40)];
                if (s > 0 && s < imcode::kSyllableCount) u.own = s;
            }
        }
        u.read = u.own;
        i += u.size;
        units << u;
    }
    // Words from the end backwards, longest first (backward maximum matching
    // splits names like 重重庆 as 重|重庆).
    for (int j = int(units.size()) - 1; j >= 0;) {
        int matched = 0;
        for (int len = 4; len >= 2 && !matched; --len) {
            const int from = j - len + 1;
            if (from < 0) continue;
            bool chinese = true;
            for (int k = from; k <= j; ++k) chinese = chinese && units[k].own > 0;
            if (!chinese) continue;
            if (const imcode::WordEntry *w = FindWord(text.constData() + units[from].start, 2 * len)) {
                for (int k = 0; k < len; ++k) units[from + k].read = w->syllables[k];
                matched = len;
            }
        }
        if (matched) {
            for (int k = j - matched + 1; k <= j; ++k) units[k].own = -units[k].own;  // mark as read in a word
            j -= matched;
        } else {
            --j;
        }
    }
    // A character outside the words: where it begins (or ends) a run of
    // Chinese characters it reads as it mostly does at the start (end) of a word.
    for (int k = 0; k < units.size(); ++k) {
        Unit &u = units[k];
        if (u.own < 0) {
            u.own = -u.own;
            continue;
        }
        if (u.own == 0) continue;
        const bool before = k + 1 < units.size() && units[k + 1].own != 0;
        const bool after = k > 0 && units[k - 1].own != 0;
        const auto code = std::uint16_t((static_cast<unsigned char>(text.at(u.start)) << 8) |
                                        static_cast<unsigned char>(text.at(u.start + 1)));
        int r = 0;
        if (before) r = PositionReading(imcode::kFirstReadings, imcode::kFirstReadingCount, code);
        else if (after) r = PositionReading(imcode::kLastReadings, imcode::kLastReadingCount, code);
        if (r > 0) u.read = r;
    }
    return units;
}

QByteArray Piece(const QByteArray &text, const Unit &u, int flags) {
    const bool full = flags & PY_FULL;
    const bool mark = flags & PY_MARK_UNKNOWN;
    const bool keep = flags & PY_KEEP_OTHER;
    const auto lead = static_cast<unsigned char>(text.at(u.start));
    if (u.size == 1) return keep || IsAsciiAlnum(lead) ? QByteArray(1, Upper(lead)) : QByteArray();
    const auto trail = static_cast<unsigned char>(text.at(u.start + 1));
    bool noReading = false;
    QByteArray piece;
    if (lead == 0xA2) {
        if (trail >= 0xA1) piece = NumberedSymbol(trail);
        else noReading = true;
    } else if (lead == 0xA3) {
        const auto c = static_cast<unsigned char>(trail - 0x80);
        if (keep || IsAsciiAlnum(c)) piece = QByteArray(1, char(c));
    } else if (lead == 0xA6) {
        if (const char *g = GreekName(trail)) piece = UpperBytes(g);
        else noReading = true;
    } else if (u.read <= 0 || u.read >= imcode::kSyllableCount) {
        // Lead or trail 0xFF lies outside the code table: no reading.
        noReading = true;
    } else {
        piece = UpperBytes(imcode::kSyllables[u.read]);
        if (!full) piece.truncate(1);
    }
    if (noReading) piece = mark ? QByteArray("?") : QByteArray();
    return piece;
}

}  // namespace

QByteArray PinyinOfGbk(const QByteArray &text, int flags, int maxLength) {
    QByteArray out;
    if (flags < 0) return out;
    for (const Unit &u : Units(text)) out += Piece(text, u, flags);
    if (maxLength >= 0 && out.size() > maxLength) out.truncate(maxLength);
    return out;
}

QStringList PinyinPieces(const QString &text, int flags) {
    QStringList pieces;
    if (flags < 0) return pieces;
    const QByteArray bytes = gbk::Encode(text);
    for (const Unit &u : Units(bytes)) pieces << gbk::Decode(Piece(bytes, u, flags));
    return pieces;
}

QString PinyinOf(const QString &text, int flags, int maxLength) {
    return gbk::Decode(PinyinOfGbk(gbk::Encode(text), flags, maxLength));
}

QString LettersToT9(const QString &text) {
    static const char keys[] = "22233344455566677778889999";
    QString out;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c >= '0' && c <= '9') out += ch;
        else if (c >= 'A' && c <= 'Z') out += QLatin1Char(keys[c - 'A']);
        else if (c >= 'a' && c <= 'z') out += QLatin1Char(keys[c - 'a']);
    }
    return out;
}

bool IsAllDigits(const QString &text) {
    for (const QChar ch : text)
        if (ch.unicode() < '0' || ch.unicode() > '9') return false;
    return true;
}
