#pragma once
// On-screen keypad keys: a keypad button turns its caption into keyboard
// input for the focused control, so the control's own key filters and Enter
// handling run as for a real keyboard or a barcode scanner.
#include <QString>

enum : int { VK_CAPITAL = 0x14 };

// Posts the key(s) of a keypad caption to whatever has the focus when they are
// delivered (after this returns, through the event loop):
//   "退格" Backspace, "空格" Space, "回车"/"确定" Enter, "." "\" "-" those keys;
//   otherwise per character: digits type themselves; a letter first brings
//   Caps Lock into its case and is typed only when it is the whole caption.
void PressKeypadKey(const QString &caption);

// The program's own lock-key state (Caps Lock), which the keypad sets.
void SetLockKeyState(int key, bool on);
bool LockKeyState(int key);
