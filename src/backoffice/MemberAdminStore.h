#pragma once
// Member administration without windows: the card editor's checks and save,
// member levels (rate, duplicates, in-use test, rename of the cards), the
// recharge bonus rules, the points exchange and the full-reduction tiers.
// Every write that must stand with its change-queue rows runs in one
// transaction with them; values are bound.
#include <QDateTime>
#include <QString>
#include <stdexcept>

class TADOConnection;
class TADOQuery;

namespace memberadmin {

// Sync modes 1 and 3 queue the settings-side member changes.
bool QueuesSettings(unsigned syncMode);
// One DataUpload row on `conn`; throws EDatabaseError when it cannot be
// written, so the caller's transaction rolls back.
void Queue(TADOConnection *conn, const QString &table, const QString &cz, const QString &bh,
           const QString &mc = QString());

// A refusal: the message and the name of the control to focus.
struct Refusal {
    QString message, focus;
    explicit operator bool() const { return !message.isEmpty(); }
};

// ---- card editor
struct CardForm {
    QString kh, name, level, password, confirmation;
    bool levelsOffered = true;  // the member database offered a level at all
};
// The checks of 保存 before the duplicate test, in order; `oldPassword` is
// the card's password when editing began. With no level to choose from, the
// refusal says where one comes from (NoLevelText).
Refusal CheckCard(const CardForm &f, const QString &oldPassword);
// "必须选择会员等级。" and, as the member database holds no level, where one
// comes from: the 等级 button, or (cards on the brand's database) the head
// office.
QString NoLevelText();
// The points rate (points per yuan) within 0 and the highest the member
// database allows (the brand's limit on the internet database), else
// "积分方案必须在0到N分之间。".
Refusal CheckPointsRate(int rate);
// A card numbered `kh` on the member database (of this brand in the
// internet form).
bool CardExists(const QString &kh);
// Saves the row `ds` holds in insert or edit state, with, in one local
// transaction, the order lines and bills of a renumbered card (cp.hyk, yy.hyk
// follow it; movement rows keep the old number) and the queue rows of sync
// modes 1 and 3: "添加" for a new card; "修改" for an edited one, after
// "删除" of the old number when it was renumbered. Throws when anything
// fails; nothing is then written and the row stays in its state.
void SaveCard(TADOQuery *ds, const QString &oldCardNo);

// ---- levels
// "10" passes, above 10 is refused.
Refusal CheckLevel(const QString &name, const QString &rate);
// A level of this name on the level data set's database (of this brand in
// the internet form).
bool LevelExists(TADOConnection *conn, const QString &name);
// Cards carrying the level: the local cards, and the member database's cards
// of this brand when the cards live elsewhere.
bool LevelInUse(const QString &name);
// The cards of the old level take the new name: every local card, and the
// member database's cards of this brand when the cards live elsewhere; in sync
// modes 1 and 3 also the internet copies (through the sync service). Runs
// inside the caller's transaction when it has one on the local database.
void RenameLevelCards(const QString &newName, const QString &oldName);
// "hykdj" queue rows of a saved level: "添加" or "修改" under the new name.
void QueueLevelSave(TADOConnection *conn, const QString &oldName, const QString &newName);

// ---- bonus rules
Refusal CheckRule(const QString &threshold, const QString &bonus);
// A rule with this threshold (compared as a number).
bool RuleExists(const QString &threshold);
// Sync modes 1 and 3: "添加" of the threshold as typed; a changed threshold
// first "删除" of the old one.
void QueueRuleSave(TADOConnection *conn, const QString &oldThreshold, const QString &threshold);

// ---- points exchange
class NotEnoughPoints : public std::runtime_error {
public:
    explicit NotEnoughPoints(double points) : std::runtime_error("not enough points"), points(points) {}
    double points;  // what the card holds now
};
struct Exchange {
    QString card, note;
    double points = 0;  // to take
};
struct Exchanged {
    double before = 0, after = 0;
};
// Takes the points off the card of this brand only when it still holds them
// (an empty value counts as 0), writes the "自由兑换" row from the card as
// updated and, in sync modes 1 to 3, its queue rows, in one transaction.
// Throws NotEnoughPoints with the fresh figure, memberdb::CardNotChanged when
// the card is gone, EDatabaseError otherwise; nothing is then written.
Exchanged ExchangePoints(const Exchange &x);
// "顾客积分只有" + points + "分，不够兑换。"
QString NotEnoughText(const QString &points);
// "积分兑换成功！\r\n已经在卡号：…扣取：…分，请发放礼品。"
QString ExchangeDoneText(const QString &card, const QString &points);
// "积分兑换时发生错误！请尝试重新操作...\r\n错误原因:<…>…"
QString ExchangeErrorText(const QString &reason);

// ---- full-reduction tiers
inline constexpr int kMaxTiers = 99;
int TierCount(TADOConnection *conn);
// The id of a new tier, drawn under a lock of the tier table inside the
// caller's transaction: "01" with no tiers, else the highest plus one; at
// "99" the tiers are first renumbered 01, 02, ... in id order.
QString DrawTierId(TADOConnection *conn);
bool TierExists(TADOConnection *conn, const QString &threshold);
// Switches tier `id` on or off; false when there is no such tier.
bool SwitchTier(TADOConnection *conn, const QString &id);
// "此账单逢满" + threshold + "元减收的优惠方案已经存在；不能重复。"
QString TierDuplicateText(const QString &threshold);

}  // namespace memberadmin
