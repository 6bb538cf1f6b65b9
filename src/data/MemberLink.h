#pragma once
// The member link: the connection to the brand's database (Tdmi.connOS) that
// holds the member cards when the store keeps them there (its setting
// `setall.hyksjk` = "使用互联网数据库"). The setting says where the cards
// live and stays so for the whole run; the link's state says whether they can
// be reached now. A link is a thing that breaks (the brand's server restarts,
// the network goes): every card operation asks Ready() first, which reopens
// it when it is gone, waiting at most ConnectSeconds(). A link also goes
// silent (a cut route holds the packets): its socket's waits (kLinkSilentMs,
// platform/ado/ServerCheck.h) then end it within seconds, and it is gone as
// if its server had stopped. While the brand's database cannot be reached
// nothing of a brand card is written anywhere else: payments, recharges and
// exchanges are refused, give-backs stay owed. The first time in a run that
// the link to the cards stands, the till's own member table gives up the
// rows it still holds of the brand's cards (memberdb::SetAsideBrandCards).
#include <QString>

namespace memberlink {

// How long reopening the link may keep the screen waiting, in seconds:
// kConnectSeconds unless set (tests, whose brand server on a busy machine
// may take longer to let a login in).
inline constexpr int kConnectSeconds = 3;
int &ConnectSeconds();

enum class State {
    Local,  // the member statements go to this till's own database: no link
    Up,     // the link stands
    Down,   // the brand's database cannot be reached now
};

// Opens the link with connection text `text` (empty: no link is provisioned)
// at start-up; member statements of a store whose cards live on the brand's
// database (`cards`) go to it whether or not it opened. True when it opened.
bool Open(const QString &text, bool cards);
// Makes the link usable when it is gone (never opened, cut, its server
// restarted) by opening it again; no statement is sent while it stands.
State Ready();
// What the cashier reads while the brand's database cannot be reached.
QString UnreachableText();
// The reason a warning names ("错误原因:<...>") for a link that is gone.
QString UnreachableReason();

}  // namespace memberlink
