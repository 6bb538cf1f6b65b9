#pragma once
// What the brand's internet database offers a store's login to read of the
// brand's member cards. A store's login sees only its own rows of `hyk`,
// `hykdj`, `hykjl` and `jfdhjl` (row rules on the store id); these functions
// run with the owner's rights and answer only the calling login, with the
// cards of its own store's brand (taken from the login, never from an
// argument) that are the brand's: a card of another brand, or a store's copy
// of its own member table (`quilla_copy`), is never in an answer. Every
// argument is bound; every answer is bounded.
//
// - quilla_card_matches(input): the cards whose number, first or second
//   phone is `input`, one per store (kh, zt, drqs, name, cw, je, fdid, fd the
//   store's name, own: the caller's store's): in each store the card of that
//   number when there is one, else the lowest number of those with that
//   phone; the caller's store first, then by store id; at most 20; none for
//   an empty input. More than one is the cashier's choice.
// - quilla_card_find(input): of those (kh, zt, drqs), the caller's store's,
//   or the only one; none when only several other stores hold one (what a
//   till of the version before asks, which takes the card it is given).
// - quilla_card_list(scope, kh, name, phone, after, limit): the cards in
//   number order after card `after` (null: from the first), at most `limit`
//   of them (1 to 1000), whose number, name and phone (first or second)
//   hold what is given (an empty text: any): a text of 3 characters or more
//   anywhere in them, one of 1 or 2 characters at their start. `scope` 'own'
//   keeps the cards whose row is the caller's store's, 'others' those of the
//   other stores, anything else all. The rows of `hyk` with the password
//   shown only as whether there is one ('*' or empty), no address or note,
//   and the opening store (`kkfdid`, `kkfd`) named: the card's own record of
//   it, else the store whose card it is. Each call reads about the rows it
//   gives, whatever the size of the brand: its pages go along the brand's key
//   or the store's, its search through an index of the texts' parts.
// - quilla_card_total(scope): the balances of those cards summed (null for
//   none), from the balances kept per store as the cards change
//   (`quilla_card_sum`), so it reads a few rows a store, never the cards.
// - quilla_card_levels(): the brand's levels (hykdj, zk), one per name as
//   quilla_level gives it (the caller's store's own, else the one of the
//   brand that gives the least discount), the highest rate first.
// - quilla_card_moves(kh, from, to), quilla_card_exchanges(kh, from, to): the
//   card's `hykjl` and `jfdhjl` rows of the brand's stores with a business
//   date from `from` to `to` ("yyyymmdd", both included), in time order.
// - quilla_card_history(kh, from, to): every change of the card's balance and
//   points at the brand's stores (quilla_card_move) made from day `from` to
//   day `to` ("yyyymmdd", both included), at most the last 1000, in the order
//   they were made: (id, fdid, fd the store's name, xz what it was, lx what
//   dh numbers, dh, pcname, qe / je / ye the balance before, its change and
//   after, qjf / jf / jfye the same of the points, sj). xz is "消费",
//   "积分", "退款", "退积分", "反结账", "反结账退积分", "充值", "兑换",
//   "撤销", "并入" or "密码错误" (a wrong answer to the card's password, lx
//   "密码", nothing changed).
#include <QString>
#include <functional>

#include "sync/OnlineDdl.h"

class TADOConnection;

namespace brandcards {

// Makes one function of the internet database from its head and body, with
// the owner's rights and the schema's search path (InternetDb's maker).
using MakeFunction = std::function<void(const QString &head, const QString &body)>;

// Creates (or replaces) the read functions with `make`, the indexes they use
// (built beside the stores' writes, `say` told) and every login's right to
// call them, on `conn` (the internet database, as its owner). A second run
// changes nothing.
void CreateReads(TADOConnection *conn, const MakeFunction &make, const onlineddl::Say &say = {});

}  // namespace brandcards
