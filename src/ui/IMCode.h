#pragma once
// Quick codes of the catalogue: pinyin of GBK text, phone-keypad digits.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum : int {
    PY_FULL = 1,         // whole syllable of each Chinese character (else its initial)
    PY_MARK_UNKNOWN = 2, // "?" for a double-byte character without reading
    PY_KEEP_OTHER = 4,   // keep characters that are neither letters nor digits
};

// Pinyin of GBK text, at most maxLength bytes; a negative flags gives "".
QByteArray PinyinOfGbk(const QByteArray &gbkText, int flags, int maxLength);
// The same for program text (encoded as GBK first).
QString PinyinOf(const QString &text, int flags, int maxLength = 255);
// The pinyin of each character of `text` (one piece per character, read in
// its word as PinyinOf reads it; empty pieces included).
QStringList PinyinPieces(const QString &text, int flags);

// One keypad digit per letter or digit: ABC 2, DEF 3 ... WXYZ 9; the rest is dropped.
QString LettersToT9(const QString &text);
// True when every character is a digit 0-9 (also for the empty text).
bool IsAllDigits(const QString &text);
