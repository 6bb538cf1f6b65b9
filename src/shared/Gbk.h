#pragma once
// GBK code page helpers: printer output, widths on paper and stored column
// limits count GBK bytes (a Chinese character takes two).
#include <QByteArray>
#include <QString>

namespace gbk {
QByteArray Encode(const QString &text);      // unknown characters become '?'
QString Decode(const QByteArray &bytes);
int Length(const QString &text);             // length in GBK bytes
// Cut to at most maxBytes GBK bytes, never splitting a double-byte character.
QString Cut(const QString &text, int maxBytes);
// Pad with blanks on the right (or left) to width GBK bytes.
QString PadRight(const QString &text, int width);
QString PadLeft(const QString &text, int width);
}  // namespace gbk
