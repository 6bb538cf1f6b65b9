/*
 * Runs the member command of the ordering screens and decides whether a payment by member card may
 * go ahead. RunMemberCommand lets the cashier look up a card and then redraws what depends on it.
 * AuthoriseCardPayment works on the card in Session().MemberCardNo: with none set it starts the
 * command through ExecOrderFunction, then checks the amount due, the balance and the password in
 * that order. The first check that fails ends it with false.
 */
#include "checkout/MemberCommand.h"

#include <QLabel>

#include "access/Password.h"
#include "checkout/MemberStore.h"
#include "checkout/CheckoutWindow.h"
#include "checkout/MemberLookup.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/TouchBoxes.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
void Info(Tjz *w, const QString &text) { MessageBox(w, text, S("信息"), MB_OK | MB_ICONINFORMATION); }
}  // namespace

void ConnectMemberCommand() { ordercmd::ConnectCommand(ordercmd::kMember, RunMemberCommand); }

bool RunMemberCommand(const QString &caption) {
    if (caption != S("取消会员")) ShowMemberLookup();
    if (Session().ShopMode.trimmed() == S("餐饮模式") && MemberWindows().reloadProductPage)
        MemberWindows().reloadProductPage();
    WriteOrderFigures();
    ShowMemberInfo();
    return true;
}

QString AskCardPassword(bool *answered) {
    return ShowInputBox(S("该会员卡设置了需要密码支付\n请输入会员卡密码："), QString(), QString(), S("字母数字"), -1,
                        QChar(u'*'), answered);
}

bool AuthoriseCardPayment(Tjz *w, const SaleFacts &sale) {
    if (!members::CardPaymentApplies(sale)) return true;
    // no card pays while the brand's database cannot be reached
    if (!BrandCardsReachable(w)) return false;
    if (Session().MemberCardNo.trimmed().isEmpty()) {
        ExecOrderFunction(S("会员"));
        // A card just attached may have changed the prices, so the reduction is worked out anew
        // before comparing. With a total of 100 and a reduction of 10, due is 90; if the window
        // still says 95, it is set to 90 and the confirmation stops.
        w->ReductionAmount = CalcFullReduction();
        const double due = StrToFloatDef(w->OrderTotalText(), 0) - w->ReductionAmount;
        if (!fen::Equal(due, StrToFloatDef(w->dueAmount->text(), 0))) {
            Info(w, S("刷会员卡后，结账金额发生变化，请重新输入金额结账。"));
            w->dueAmount->setText(FloatToStr(fen::Round(due)));
            return false;
        }
    }
    // Read again, because the command above may have attached a card.
    const QString card = Session().MemberCardNo.trimmed();
    if (card.isEmpty()) {
        Info(w, S("您选择了使用会员卡支付，但刷会员卡失败，请重新刷卡。"));
        return false;
    }
    const double amount = members::CardAmount(sale);
    const memberdb::Card c = memberdb::ReadCard(card, true);
    const QString balance = members::BalanceProblem(c, amount);
    if (!balance.isEmpty()) {
        Info(w, balance);
        return false;
    }
    if (c.password.isEmpty()) return true;
    // repeated wrong answers for this card cost a growing pause at this till
    const QString key = QStringLiteral("card:") + card;
    bool answered = false;
    const QString typed = AskCardPassword(&answered);
    // left with 取消: nothing is paid, and no wrong answer is counted
    if (!answered) return false;
    members::PasswordCheck checked;
    try {
        checked = members::CheckCardPassword(c, typed);
    } catch (const std::exception &e) {
        // The check gave no verdict, so this does not count as a wrong password.
        Info(w, memberdb::RefusalText(e, card));
        return false;
    }
    if (checked.opens) {
        password::NoteSuccess(key);
        return true;
    }
    // refused there for a while after too many wrong answers: no answer was given
    if (!checked.refusal.isEmpty()) {
        Info(w, checked.refusal);
        return false;
    }
    password::NoteFailure(key);
    password::PauseAfterFailure(w, key);
    Info(w, S("密码错误！请重新输入！"));
    return false;
}
