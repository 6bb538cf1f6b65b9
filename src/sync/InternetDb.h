#pragma once
// The internet database: the replay tables of every store (the local
// schema's columns and types, the store id `fdid` in front of each primary
// key), the shared queue DataUpload (with `id` and `fdid`) and Xmsg. The till
// never creates them; the installer tool quilla-inetdb does, with this code.
#include <QString>
#include <QStringList>

#include "sync/OnlineDdl.h"

class TADOConnection;

namespace inetdb {

// What every session of a store's login starts with (set on the role by
// CreateStoreLogin): a lock waited for at most kLockTimeout, a statement
// cut off after kStatementTimeout, a transaction left idle after
// kIdleTimeout. A session may set its own; the card functions still cut off
// the session of a store of the card's brand whose transaction has held what
// they need longer than the brand's limit (quilla_card_limits.hold, 30
// seconds unless the owner sets another).
inline constexpr const char *kLockTimeout = "5s";
inline constexpr const char *kStatementTimeout = "2min";
inline constexpr const char *kIdleTimeout = "30s";

// Creates on the server of `admin` (a superuser connection) the login role
// and its database "db_" + login, when missing. Returns what it did.
QStringList CreateRoleAndDatabase(TADOConnection *admin, const QString &login, const QString &password);

// Keeps the advisory locks of one key form (a single bigint) on the
// internet database of `admin` (a superuser connection to it) to its owner
// `owner`: the card functions lock bills and cards with them, so no store's
// login may take or hold one. Returns what it did.
QStringList KeepCardLocksPrivate(TADOConnection *admin, const QString &owner);

// Sets on the role of each store's login of the internet database of
// `conn` (or of `login` alone) the sessions it may open, as the owner sets
// them (quilla_card_limits.store_sessions, 30 unless the owner sets
// another), so that no store's login takes the server's connections from
// its siblings. Needs a connection that may alter roles (a superuser's);
// on another it does nothing. Returns what it set.
QStringList LimitStoreSessions(TADOConnection *conn, const QString &login = QString());

// Creates what is missing on `conn` (the internet database): tables, columns,
// keys, indexes, the one Xmsg row. A second run changes nothing. Returns what
// it created; `notes` gets what it found and set right (cards held twice in
// a brand, the older kept; cards marked as copies). Throws EDatabaseError.
// The connected role becomes the owner that reaches every store; any other
// login reaches only the rows of its own store (`fdid`) in each table, and
// the member cards of its brand only through the card functions (quilla_card
// and quilla_level to read; quilla_card_pay, _earn, _refund, _points_back,
// _recharge, _exchange and _undo to change), which keep to the caller's
// brand, bound each change by the bill, recharge or exchange it names and
// write it into quilla_card_move, which no store reaches. A store's own card
// rows carry no money of its writing (a new card starts at 0, a balance or
// points never change by a direct write) unless they are copies of a
// store's own member table, which no card function changes; a card number
// is held once in a brand. On the card tables and the card journal (`hyk`,
// `hykdj`, `setall`, `hykls`) a store's login holds no right on the table as
// a whole, so it can lock none of them, and deletes its rows there through
// quilla_store_delete. A superuser run also keeps the card functions' locks
// to them (KeepCardLocksPrivate) and sets the store logins' connection
// limits (LimitStoreSessions).
// It runs beside the stores' work, changing only what is missing: where a
// session holds a table it must change, `say` is told who, the run waits
// for the holder outside the lock queue (so no store's statement waits
// behind it) and starts again once it has let go; a store's session that
// holds it past the brand's limit is ended (see onlineddl). Indexes are
// built beside the stores' writes.
QStringList CreateTables(TADOConnection *conn, QStringList *notes = nullptr, const onlineddl::Say &say = {});

// Creates the login role of one store on the server of `admin` (a superuser
// connection), or sets its password anew. It may log in and nothing more.
QStringList CreateStoreLogin(TADOConnection *admin, const QString &login, const QString &password);
// Makes `login` the login of store `store` of brand `brand` on the internet
// database of `conn` (its owner or a superuser): the rows of that store in
// the replayed tables and DataUpload, the brand's cards through the card
// functions, no right to create or drop anything. A login already given to
// another store is refused. Returns what it did.
QStringList AddStore(TADOConnection *conn, const QString &login, const QString &store, const QString &brand);
// A brand that holds no member level yet gets the levels a new store
// database holds (kDefaultLevels) as store `store`'s (which may edit them),
// so that its stores open cards from the first day; a brand with a level
// keeps what it has. What it did (quilla-inetdb store runs it). It waits
// for nothing a store's login may take or hold; what it waits for it waits
// as the other verbs do (`say` told; see onlineddl).
QStringList GiveBrandLevels(TADOConnection *conn, const QString &store, const QString &brand,
                            const onlineddl::Say &say = {});

// Makes the copies that store `store` keeps here of its own cards the
// cards of its brand (the store's login's brand), in one transaction, each
// with its movement ("并入") in quilla_card_move: for when the store moves
// its cards from its own database to the brand's. A copy whose number the
// brand already holds in another row, or whose figures no card of the brand
// could hold (no numbers, a balance outside 0 to 100000.00, points outside
// 0 to 10000000, a points rate beyond the brand's limit), stays a copy.
// Returns one line per card taken or left (and why), and what the store's
// settings here still say. Throws EDatabaseError (a store without a login).
// It locks no table, so no card change of any store waits for it; a
// store's open write of one of its copies it waits for as CreateTables
// waits for a table's holder, telling `say` (see onlineddl).
QStringList TakeCards(TADOConnection *conn, const QString &store, const onlineddl::Say &say = {});

// The differences between `conn`'s tables and the local schema; empty when
// they match.
QStringList Check(TADOConnection *conn);

}  // namespace inetdb
