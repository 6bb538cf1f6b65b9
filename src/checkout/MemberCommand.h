#pragma once
// The member command of the ordering screens ("会员", "会员卡", "刷会员卡",
// "取消会员") and the member card steps of the checkout confirmation.
#include <QString>

#include "order/SettleOrder.h"

class Tjz;

// Connects the member command to the order dispatcher (once, at start-up).
void ConnectMemberCommand();
// The command: the lookup (not for "取消会员"), then the product page, the
// figures and the member panel redrawn. Always true.
bool RunMemberCommand(const QString &caption);

// Before any money is taken: a card payment needs a card on the order (the
// lookup runs when there is none; a changed amount due stops), a balance that
// covers the card amount and, when the card has one, its password. False
// stops the confirmation (the message was shown, or the cashier left the
// password box with 取消).
bool AuthoriseCardPayment(Tjz *w, const SaleFacts &sale);
// The password box of a card with a password: the text typed, empty when
// left with 取消 or Esc (then *answered, when given, is false).
QString AskCardPassword(bool *answered = nullptr);
