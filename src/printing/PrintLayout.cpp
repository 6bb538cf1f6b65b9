/*
 * Arranges names, quantities, amounts and cooking notes into fixed columns of text, with widths
 * counted in GBK bytes so that a Chinese character takes two columns. Long names are cut by
 * ByteCut and wrapped, and NoteLines lays its notes out through ItemLines when they are listed
 * separately. The functions keep no state and return plain strings; fonts and sizes are the
 * caller's business.
 */
#include "printing/PrintLayout.h"

#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace layout {

// The tail starts at the head's length in characters, not bytes, so head and tail together are the
// whole text again.
void ByteCut(const QString &text, int width, QString *head, QString *tail) {
    *head = gbk::Cut(text, width);
    *tail = text.mid(head->size());
}

// Gives one to three lines, the last closing with 5 bytes of quantity and 8 of amount. In the
// normal layout a 20-byte name gives a line of 14 bytes, then 6 padded to 14 followed by both
// columns, 27 in all.
QStringList ItemLines(const QString &name, const QString &qty, const QString &amount, bool oneLine) {
    const QString q = gbk::PadLeft(qty, 5);
    const QString a = gbk::PadLeft(amount, 8);
    const QString blank14(14, QLatin1Char(' '));
    QString p1, p2, p3;
    const int len = gbk::Length(name);
    if (!oneLine) {
        if (len > 14) {
            ByteCut(name, 14, &p1, &p2);
            p1 = gbk::PadRight(p1, 14);
            p2 = gbk::PadRight(p2, 14);
        } else {
            p1 = gbk::PadRight(name, 14);
        }
        const QString rest = p2.trimmed();
        if (gbk::Length(rest) > 14) {
            ByteCut(rest, 14, &p2, &p3);
            p2 = gbk::PadRight(p2, 14);
            p3 = gbk::PadRight(p3, 14);
        }
    } else {
        if (len > 26) {
            QString r;
            ByteCut(name, 26, &p1, &r);
            // A rest of 15 to 26 bytes fills the name line but leaves no room for the columns, so
            // they go on a blank third line. A 46-byte name gives 26 bytes, 20 bytes, then
            // quantity and amount.
            if (gbk::Length(r) > 14 && gbk::Length(r.trimmed()) <= 26) {
                p2 = r;
                p3 = blank14;
            } else {
                p2 = gbk::PadRight(r, 14);
            }
        } else {
            p1 = gbk::PadRight(name, 14);
            // A name of 15 to 26 bytes keeps its line to itself, and the numbers follow below it.
            if (len > 14) p2 = blank14;
        }
        const QString rest = p2.trimmed();
        if (gbk::Length(rest) > 26) {
            ByteCut(rest, 26, &p2, &p3);
            p2 = gbk::PadRight(p2, 14);
            p3 = gbk::PadRight(p3, 14);
        }
    }
    if (p2.isEmpty() && p3.isEmpty()) return {p1 + q + a};
    if (!p3.isEmpty()) return {p1, p2, p3 + q + a};
    return {p1, p2 + q + a};
}

// Any other arrangement setting gives no note lines. Quantity and surcharge are per unit, so a
// surcharge of 1.5 on 2 portions reads "3元".
QStringList NoteLines(const QVector<NoteRow> &notes, double qty, const ReceiptStyle &style, const QString &shopMode) {
    QStringList out;
    if (style.noteArrange == QStringLiteral("小票做法备注一行显示")) {
        QStringList parts;
        for (const NoteRow &n : notes) {
            QString part = n.zf;
            if (FloatToStr(n.zfje) != QLatin1String("0")) part += QLatin1Char(' ') + FloatToStr(n.zfje * qty) + QStringLiteral("元");
            parts << part;
        }
        const QString text = parts.join(QLatin1Char(';'));
        if (!text.isEmpty()) out << (shopMode == QStringLiteral("餐饮模式") ? QStringLiteral("做法：") : QStringLiteral("备注：")) + text;
    } else if (style.noteArrange == QStringLiteral("小票做法备注分列显示")) {
        const QString prefix = style.notePrefix == QStringLiteral("小票做法备注前加空格") ? QStringLiteral("  ") : QStringLiteral("配");
        for (const NoteRow &n : notes) out += ItemLines(prefix + n.zf, FloatToStr(n.zfsl * qty), Money2(n.zfje * qty), style.OneLine());
    }
    return out;
}

// A 16-byte name gives 12 bytes on the first line, then 4 padded to 12 with the quantity.
QStringList KitchenItemLines(const QString &name, const QString &qtyText) {
    const QString q = gbk::PadLeft(qtyText, 4);
    if (gbk::Length(name) <= 12) return {(gbk::PadRight(name, 12) + q).trimmed()};
    QString head, tail;
    ByteCut(name, 12, &head, &tail);
    return {head.trimmed(), (gbk::PadRight(tail, 12) + q).trimmed()};
}

// The indent is half of what the name leaves of 14 columns: 6 bytes give (14 - 6) / 2 = 4. Odd or
// longer lengths start at the left edge.
int ShopNameIndent(const QString &shopName) {
    switch (gbk::Length(shopName)) {
    case 2: return 6;
    case 4: return 5;
    case 6: return 4;
    case 8: return 3;
    case 10: return 2;
    case 12: return 1;
    default: return 0;
    }
}

QString LabelValue(const QString &label, int labelWidth, const QString &value, int valueWidth) {
    return gbk::PadRight(label, labelWidth) + gbk::PadLeft(value, valueWidth);
}

}  // namespace layout
