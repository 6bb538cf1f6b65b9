#!/usr/bin/env python3
"""Generates the word readings of PinyinOf: the words whose reading is not
what their characters read alone, and the reading a character takes where it
begins or ends a word when that differs clearly from its own.

Source: the pinyin dictionary of fcitx5 (Debian's libime-data,
/usr/share/libime/sc.dict, LGPL-2.1+), dumped to text by libime_pinyindict
(libime-bin): one "word py'py'py weight" a line. The characters' own readings
come from the generated table src/ui/IMCodeTable.cpp, so both agree.

    libime_pinyindict -d /usr/share/libime/sc.dict sc.txt
    tools/gen_pinyin_words.py sc.txt src/ui/IMCodeTable.cpp IMWordTable.cpp

Only words of 2 to 4 characters, every one of them in GBK, are kept, and of
those only the ones that matter: a word is kept when one of its characters
reads otherwise in the word than alone, at the start of a word or at its end.
"""
import collections
import re
import sys

MIN_WORD, MAX_WORD = 2, 4
# A position reading replaces the character's own reading only when the
# dictionary's words give it clearly: at least this many words, and this many
# times as many as the own reading.
POSITION_MIN_WORDS = 10
POSITION_FACTOR = 3


def load_table(path):
    text = open(path, encoding="utf-8").read()
    syl_block = re.search(r"kSyllables\[\] = \{(.*?)\};", text, re.S).group(1)
    syllables = re.findall(r'"([a-z]*)"', syl_block)
    code_block = re.search(r"kCodeTable\[\d+\] = \{(.*?)\};", text, re.S).group(1)
    code_block = re.sub(r"//[^\n]*", "", code_block)
    codes = [int(x) for x in re.findall(r"\d+", code_block)]
    assert len(codes) == 126 * 191, len(codes)
    own = {}
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            s = codes[(lead - 0x81) * 191 + (trail - 0x40)]
            if not s:
                continue
            try:
                ch = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1:
                own.setdefault(ch, syllables[s])
    return syllables, own


def plain(syllable):
    s = syllable.lower().replace("ü", "v")
    if s in ("lve", "nve"):
        return s[0] + "ue"
    return s


def load_words(path, syllables, own):
    known = set(syllables)
    best = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            word, reading = parts[0], [plain(p) for p in parts[1].split("'")]
            weight = float(parts[2]) if len(parts) > 2 else 0.0
            if not MIN_WORD <= len(word) <= MAX_WORD or len(reading) != len(word):
                continue
            if any(ch not in own or r not in known for ch, r in zip(word, reading)):
                continue
            try:
                if len(word.encode("gbk")) != 2 * len(word):
                    continue
            except UnicodeEncodeError:
                continue
            if word not in best or weight > best[word][1]:
                best[word] = (tuple(reading), weight)
    return {w: r for w, (r, _) in best.items()}


def position_readings(words, own, index):
    counts = collections.defaultdict(collections.Counter)
    for word, reading in words.items():
        i = 0 if index == 0 else len(word) - 1
        counts[word[i]][reading[i]] += 1
    chosen = {}
    for ch, c in counts.items():
        r, n = c.most_common(1)[0]
        if r != own[ch] and n >= POSITION_MIN_WORDS and n >= POSITION_FACTOR * c[own[ch]]:
            chosen[ch] = r
    return chosen


def c_bytes(text):
    return "".join("\\x%02X" % b for b in text.encode("gbk"))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    syllables, own = load_table(sys.argv[2])
    words = load_words(sys.argv[1], syllables, own)
    first = position_readings(words, own, 0)
    last = position_readings(words, own, -1)

    def matters(word, reading):
        for ch, r in zip(word, reading):
            if r != own[ch] or first.get(ch, r) != r or last.get(ch, r) != r:
                return True
        return False

    kept = sorted(((w.encode("gbk"), r) for w, r in words.items() if matters(w, r)), key=lambda e: e[0])
    index = {s: i for i, s in enumerate(syllables)}
    out = open(sys.argv[3], "w", encoding="utf-8") if len(sys.argv) == 4 else sys.stdout
    w = out.write
    w("// Generated at build time by tools/gen_pinyin_words.py from the pinyin\n")
    w("// dictionary of fcitx5 (libime-data, LGPL-2.1+). Do not edit.\n")
    w("// clang-format off\n#include <cstdint>\n\nnamespace imcode {\n\n")
    w("struct WordEntry { const char *gbk; std::uint16_t syllables[%d]; };\n" % MAX_WORD)
    w("struct PositionEntry { std::uint16_t code; std::uint16_t syllable; };\n")
    w("extern const WordEntry kWords[];\nextern const int kWordCount;\n")
    w("extern const PositionEntry kFirstReadings[];\nextern const int kFirstReadingCount;\n")
    w("extern const PositionEntry kLastReadings[];\nextern const int kLastReadingCount;\n\n")
    w("// Sorted by their GBK bytes.\nconst WordEntry kWords[] = {\n")
    for b, r in kept:
        ids = [index[s] for s in r] + [0] * (MAX_WORD - len(r))
        w('    {"%s", {%s}},\n' % ("".join("\\x%02X" % x for x in b), ",".join(map(str, ids))))
    w("};\nconst int kWordCount = %d;\n\n" % len(kept))
    for name, count, table in (("kFirstReadings", "kFirstReadingCount", first), ("kLastReadings", "kLastReadingCount", last)):
        entries = sorted((int.from_bytes(ch.encode("gbk"), "big"), index[r]) for ch, r in table.items())
        w("// By GBK code.\nconst PositionEntry %s[] = {\n" % name)
        for code, s in entries:
            w("    {0x%04X, %d},\n" % (code, s))
        if not entries:
            w("    {0, 0},\n")
        w("};\nconst int %s = %d;\n\n" % (count, len(entries)))
    w("}  // namespace imcode\n")
    if out is not sys.stdout:
        out.close()
    print("%d words of %d kept; %d first and %d last position readings" % (len(kept), len(words), len(first), len(last)),
          file=sys.stderr)


if __name__ == "__main__":
    main()
