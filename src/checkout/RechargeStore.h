#pragma once
// The member card recharge without its window: the bonus of the rules, the
// choice of one or two payment methods, the checks before the question, and
// the booking (balance, movement row and change-queue rows in one
// transaction, the receipt printed after).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TADOConnection;

namespace recharge {

// The largest credited total of one recharge, in yuan.
inline constexpr double kCap = 10000;

// The bonus of the rule with the highest threshold not above `amount` (0
// when none). The rules live on the local database.
double BonusFor(double amount);

// The chosen methods: `second` empty when one is chosen.
struct Methods {
    QString first, second;
    bool operator==(const Methods &o) const { return first == o.first && second == o.second; }
};
// A click on the method button `clicked`. A new method is added; with two
// chosen, the one standing later in `tableOrder` (the methods in the order
// of the method table) makes room. Clicking one of two chosen methods drops
// it; a lone method stays.
Methods Choose(const Methods &current, const QString &clicked, const QStringList &tableOrder);
// The methods in table order ("select zffs from zffs where xz in
// ('现金支付','支付平台') order by id").
QStringList MethodOrder();

// What the confirm refuses before its question, in its order; empty when the
// recharge may go on. `total` is the credited amount (paid plus bonus) as
// shown, `bonus` the bonus as shown; `bonusAllowed` asks for the bonus right
// only when there is a bonus.
QString CheckBeforeQuestion(const QString &card, const QString &total, const QString &bonus,
                            const std::function<bool()> &bonusAllowed);
// "确认为卡号：…的会员卡充值（含赠送）…元吗？…"
QString Question(const QString &card, const QString &total);

// One recharge as the window confirms it.
struct Request {
    QString card, name, cw;
    QString method1;
    double amount1 = 0;
    QString method2;  // empty with one method
    double amount2 = 0;
    double bonus = 0;
    double total = 0;  // amounts plus bonus
};
struct Booked {
    double before = 0, after = 0;
    QDateTime sj;  // time of the movement row, whole seconds
};
// Raises the balance by `total` (a relative update that must find the card of
// this brand on the member database), writes the "充值" movement row on the
// local database and, in sync modes 1 to 3, its queue rows, all in one
// transaction. With the cards on another database their balance is changed
// there first under a card journal key that the local transaction keeps, and
// taken back when the local part fails (after a crash, by the journal's
// settlement at the next start or card change). Throws on failure
// (memberdb::CardNotChanged, EDatabaseError); nothing is then written.
Booked Book(const Request &r);

// "充值时发生错误！请尝试重新操作...\r\n错误原因:<" + reason + ">\r\n如问题…"
QString ErrorText(const QString &reason);
// "成功为卡号为：…的会员卡充值（含赠送）…元！"
QString SuccessText(const QString &card, const QString &total);

}  // namespace recharge
