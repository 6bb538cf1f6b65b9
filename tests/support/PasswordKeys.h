#pragma once
// The password keyboard of a window as a cashier meets it: the captions of its
// keys row by row as they stand on the screen, and taps on its keys.
#include <QString>
#include <QStringList>

class QWidget;

namespace passwordkeys {

// The captions of the password keyboard's keys on `window`, one string a row
// from the top, each row from the left ("清除" and "退格" as they are).
QStringList Rows(const QWidget *window);

// Taps (a mouse click in the middle of) the key of each character of `text`
// on the keyboard of `window`; '\b' taps 退格. False (with a test failure)
// when a key is missing or hidden.
bool Tap(QWidget *window, const QString &text);
// Taps 清除 on the keyboard of `window`. False (with a test failure) when it
// is missing or hidden.
bool TapClear(QWidget *window);

}  // namespace passwordkeys
