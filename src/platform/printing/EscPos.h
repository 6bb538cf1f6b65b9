#pragma once
// ESC/POS: the command set of common receipt and kitchen printers. Text goes
// out in GBK; jobs are built whole as QByteArray (commands contain zero bytes).
#include <QByteArray>

#include "platform/printing/PrintDoc.h"

namespace escpos {

// Drawer kick through the printer: ESC p 0 17 8 (pin 2, on 34 ms, off 16 ms).
QByteArray PrinterDrawerKick();
// Drawer kick written to the parallel port: ESC p 0 25 255.
QByteArray LptDrawerKick();
// Cut through the printer: GS V 66 0 (feed to the cutter, partial cut).
QByteArray PrinterCut();
// Cut written to the parallel port: VT, GS V '1', CR LF.
QByteArray LptCut();

// GS ! n for a font size in points: up to 12 normal, 13 to 15 double height,
// 16 and more double width and height.
unsigned char SizeMode(int points);

// The text with C0 control characters and DEL removed: printer commands come
// from this layer only, never from a product name or a note (a drawer kick
// typed into a name prints as nothing).
QString PrintableText(const QString &text);

// The document as one print job: initialise, Chinese mode, then each line
// with its alignment, size and bold, GBK text and LF; a feed of `feedLines`
// at the end so the last line passes the cutter.
QByteArray Render(const printing::PrintDoc &doc, int feedLines = 4);

}  // namespace escpos
