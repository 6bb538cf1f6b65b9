#pragma once
// Column layout of the text printouts: item lines, cooking-note lines, the
// kitchen item lines and the centred shop name. Widths count GBK bytes.
#include <QString>
#include <QStringList>
#include <QVector>

namespace layout {

// setall.xpmcms / xpzfq / xpzfh
struct ReceiptStyle {
    QString itemLayout;   // "一行显示" selects the one-line variant
    QString notePrefix;   // "小票做法备注前加空格" or "小票做法备注前加配字"
    QString noteArrange;  // "小票做法备注一行显示" or "小票做法备注分列显示"
    bool OneLine() const { return itemLayout == QStringLiteral("一行显示"); }
};

// A cooking note of an order line (cpzfsm row).
struct NoteRow {
    QString zf;         // note text
    double zfsl = 0;    // quantity per unit of the line
    double zfje = 0;    // surcharge per unit of the line
};

// Cuts at `width` bytes without splitting a double-byte character: when the
// byte at `width` starts a Chinese character, the head keeps width-1 bytes.
void ByteCut(const QString &text, int width, QString *head, QString *tail);

// An item (name, quantity text, amount text) on a 27-byte receipt line:
// quantity left-padded to 5, amount to 8; a long name wraps and the quantity
// and amount close its last part.
QStringList ItemLines(const QString &name, const QString &qty, const QString &amount, bool oneLine);

// The cooking-note lines of an item of quantity `qty`.
// shopMode is Tqt.ShopMode ("餐饮模式" labels the joined notes "做法：").
QStringList NoteLines(const QVector<NoteRow> &notes, double qty, const ReceiptStyle &style, const QString &shopMode);

// Kitchen ticket item: name padded to 12 bytes and the quantity text
// left-padded to 4; a longer name is cut at 12 onto two lines. Lines trimmed.
QStringList KitchenItemLines(const QString &name, const QString &qtyText);

// Spaces that centre a shop name on the receipt at size 18.
int ShopNameIndent(const QString &shopName);

// A total line: label padded to labelWidth, value left-padded to valueWidth.
QString LabelValue(const QString &label, int labelWidth, const QString &value, int valueWidth);

}  // namespace layout
