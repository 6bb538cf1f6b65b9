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

// Words whose reading differs from the default reading of their characters
// (polyphonic characters), as menus and shop catalogues use them. Checked
// before the per-character table; longer words first where they overlap.
struct WordReading {
    const char *word;       // UTF-8
    const char *syllables;  // one per character, space separated
};
const WordReading kWordReadings[] = {
    {"重庆", "chong qing"}, {"重阳", "chong yang"}, {"长沙", "chang sha"},   {"长寿", "chang shou"},
    {"长城", "chang cheng"}, {"长江", "chang jiang"}, {"长春", "chang chun"}, {"长条", "chang tiao"},
    {"音乐", "yin yue"},    {"快乐", "kuai le"},     {"可乐", "ke le"},      {"银行", "yin hang"},
    {"薄荷", "bo he"},      {"番茄", "fan qie"},     {"茄子", "qie zi"},     {"调料", "tiao liao"},
    {"调味", "tiao wei"},   {"空调", "kong tiao"},   {"地瓜", "di gua"},     {"鸭血", "ya xue"},
    {"猪血", "zhu xue"},    {"血旺", "xue wang"},    {"蛤蜊", "ge li"},      {"花蛤", "hua ge"},
    {"方便", "fang bian"},  {"粘米", "nian mi"},     {"西藏", "xi zang"},    {"宝藏", "bao zang"},
};

struct GbkWord {
    QByteArray bytes;
    QList<QByteArray> syllables;  // upper case
};

const QList<GbkWord> &GbkWords() {
    static const QList<GbkWord> words = [] {
        QList<GbkWord> list;
        for (const WordReading &w : kWordReadings) {
            GbkWord g;
            g.bytes = gbk::Encode(QString::fromUtf8(w.word));
            for (const QByteArray &syllable : QByteArray(w.syllables).split(' ')) g.syllables << UpperBytes(syllable);
            list << g;
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const GbkWord &a, const GbkWord &b) { return a.bytes.size() > b.bytes.size(); });
        return list;
    }();
    return words;
}

// The word of the table that starts at byte i of the text, or nullptr.
const GbkWord *WordAt(const QByteArray &text, int i) {
    for (const GbkWord &w : GbkWords())
        if (text.size() - i >= w.bytes.size() && std::memcmp(text.constData() + i, w.bytes.constData(), w.bytes.size()) == 0)
            return &w;
    return nullptr;
}

}  // namespace

QByteArray PinyinOfGbk(const QByteArray &text, int flags, int maxLength) {
    QByteArray out;
    if (flags < 0) return out;
    const bool full = flags & PY_FULL;
    const bool mark = flags & PY_MARK_UNKNOWN;
    const bool keep = flags & PY_KEEP_OTHER;
    const int n = text.size();
    for (int i = 0; i < n;) {
        const auto lead = static_cast<unsigned char>(text.at(i));
        const bool doubleByte = lead >= 0x81 && i + 1 < n && static_cast<unsigned char>(text.at(i + 1)) >= 0x40;
        if (!doubleByte) {
            if (keep || IsAsciiAlnum(lead)) out += Upper(lead);
            ++i;
            continue;
        }
        if (const GbkWord *word = WordAt(text, i)) {
            for (const QByteArray &syllable : word->syllables) out += full ? syllable : syllable.left(1);
            i += word->bytes.size();
            continue;
        }
        const auto trail = static_cast<unsigned char>(text.at(i + 1));
        i += 2;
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
        } else {
            // Lead or trail 0xFF lies outside the code table: no reading.
            const bool inTable = lead <= 0xFE && trail <= 0xFE;
            const int syllable = inTable ? imcode::kCodeTable[(lead - 0x81) * 191 + (trail - 0x40)] : 0;
            if (syllable <= 0 || syllable >= imcode::kSyllableCount) {
                noReading = true;
            } else {
                piece = UpperBytes(imcode::kSyllables[syllable]);
                if (!full) piece.truncate(1);
            }
        }
        if (noReading) piece = mark ? QByteArray("?") : QByteArray();
        out += piece;
    }
    if (maxLength >= 0 && out.size() > maxLength) out.truncate(maxLength);
    return out;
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
