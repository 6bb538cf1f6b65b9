#pragma once
#include <functional>
// The member pages of the back offices without windows: the member list and
// its total balance on the member database in use, the search, the new card's
// starting values, the levels offered, the deletion, the birthday list and
// the member import sheet. Values are bound; LIKE patterns escaped.
#include <QString>
#include <QStringList>
#include <QVector>

struct SheetRows;
class TADOConnection;
class TADOQuery;

namespace memberpage {

// The members live on the internet database ("使用互联网数据库").
bool InternetMembers();
// The shared member data set (dmsz->memberCards) and the connection it is bound to.
TADOQuery *Members();
TADOConnection *MemberConnection();

// The console's filter box entries.
inline const QString kLocalCards = QStringLiteral("本地会员");
inline const QString kChainCards = QStringLiteral("连锁会员");

// Reopens the list with the brand's cards by card number; with members on
// the internet database `choice` "本地会员" keeps the cards of this store's
// rows, "连锁会员" those of other stores, anything else all. Returns the
// total balance line "会员卡当前总余额：…元" over the same cards. On the
// brand's database as a store's login the list comes a page at a time
// through the brand's list (edits still go to hyk).
QString RefreshList(TADOQuery *ds, const QString &choice);
// The sum's text: "0" for none, else the number without trailing zeros.
QString TotalText(const QString &sumText);

// "%" and "_" (and the escape itself) taken literally, wrapped in "%...%".
QString ContainsPattern(const QString &text);
// The brand's cards whose number, name or phone (first or second) contains
// what is given; empty parts are left out (through the brand's list, as above).
void Search(TADOQuery *ds, const QString &card, const QString &name, const QString &phone);
// The brand's cards of `cards`, by card number (each number bound).
void ShowCards(TADOQuery *ds, const QStringList &cards);

// The current card of the list is a row of another store of the brand (the
// brand's list as a store's login), which this store reads but may neither
// change nor delete.
bool AnotherStoresCard(TADOQuery *ds);

// The levels of this brand on the member database in use, highest rate first.
QStringList Levels();
// Writes the starting values of a new card into the row `ds` holds in insert
// state: console: `card` trimmed, expiry "20990101", opening store fields;
// restaurant: no card number, expiry today + 365 days. `firstLevel` is the
// level list's first entry (empty when none).
void FillNewCard(TADOQuery *ds, const QString &card, bool console, const QString &firstLevel);

// Deletes the card, with ("hyk", "删除", card) queued in sync modes 1 and 3;
// the queue row is taken back when the deletion fails. Throws on failure.
void DeleteCard(const QString &card, unsigned syncMode);

// ---- member import sheet
struct ImportOutcome {
    QString message;   // the box to show ("导入成功。" after an import); empty: none
    QString caption;   // "信息" or "错误"
    int inserted = 0;
    bool refresh = false;  // the list is refreshed afterwards
};
// "您使用的是互联网数据库，无法导入到互联网的会员表格中。"
QString InternetRefusal();
// "提醒：被导入的EXCEL表格的格式必须严格按照要求，…"
QString ImportReminder();
// Checks every row of the sheet (first row: the column names) and, when all
// pass, inserts the cards into the local member table in one transaction
// with their ("hyk", "添加", card) queue rows in sync modes 1 and 3. A fault
// names the card and the rule, each followed by "\r\n导入失败。"; nothing is
// then written. A card with a balance or points brings money in: such a sheet
// is imported only when `mayAddMoney` (asked once, after every other check)
// answers true, and each balance writes its movement ("导入", counted in no
// recharge total) with ("hykjl", "添加", card, date) queued likewise.
ImportOutcome ImportSheet(const SheetRows &sheet, bool console, TADOConnection *local,
                          const std::function<bool()> &mayAddMoney);

}  // namespace memberpage
