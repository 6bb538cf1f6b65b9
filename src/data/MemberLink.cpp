#include "data/MemberLink.h"

#include <QDebug>

#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"

namespace memberlink {

int &ConnectSeconds() {
    static int seconds = kConnectSeconds;
    return seconds;
}

namespace {

// `text` with the link's short wait for the server (a text that names its own keeps it).
QString WithConnectTimeout(const QString &text) {
    if (text.isEmpty() || text.contains(QLatin1String("Connect Timeout="), Qt::CaseInsensitive)) return text;
    return text + QStringLiteral(";Connect Timeout=%1").arg(ConnectSeconds());
}

// Opens `c` with `text`; false (the link closed) when the server cannot be reached.
bool OpenWith(TADOConnection *c, const QString &text) {
    c->Close();
    c->ConnectionString = text;
    c->LoginPrompt = false;
    if (text.isEmpty()) return false;
    try {
        c->Open();
        memberdb::LimitWaits(c);
        return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << "member link: the brand's database cannot be reached:" << QString::fromUtf8(e.what());
        c->Close();
        return false;
    }
}

// Did the till's own member table give up the brand's cards this run?
bool g_setAside = false;

// The first time in a run that the link to the cards stands, the till's own
// member table gives up the rows it still holds of the brand's cards. A
// failure leaves it for the next time; no card operation waits on it.
void SetAsideBrandCardsOnce(TADOConnection *c) {
    if (g_setAside || !dm) return;
    try {
        const int n = memberdb::SetAsideBrandCards(dm->conn, c, Session().StoreId, Session().BrandId);
        if (n > 0)
            qInfo("member link: %d rows of the brand's cards set aside from this till's member table (hykpp)", n);
        g_setAside = true;
    } catch (const std::exception &e) {
        qWarning("member link: the brand's cards not yet set aside from this till's member table (%s)", e.what());
    }
}

}  // namespace

QString UnreachableText() {
    return QStringLiteral(
        "连接不上会员数据库（品牌的互联网数据库），现在不能查找会员卡，也不能用会员卡付款、充值或兑换积分。\r\n"
        "退单、反结账要退回会员卡的部分会先记下，连接恢复后自动补上。\r\n"
        "请检查网络；会员数据库恢复后即可使用，不需要重新启动本系统。");
}

QString UnreachableReason() { return QStringLiteral("连接不上会员数据库"); }

bool Open(const QString &text, bool cards) {
    TADOConnection *c = dmi->connOS;
    SetUnreachableText(*c, cards ? UnreachableText() : QString());
    // the screen waits on it only when the cards live there
    const bool opened = OpenWith(c, cards ? WithConnectTimeout(text) : text);
    if (opened && cards) SetAsideBrandCardsOnce(c);
    return opened;
}

State Ready() {
    if (!dm) return State::Local;
    TADOConnection *c = memberdb::Connection();
    if (!c || c == dm->conn) return State::Local;
    if (!PeerClosed(*c)) return State::Up;
    // a transaction there ends with the session: never opened again under it
    if (c->InTransaction()) return State::Down;
    QString text = c->ConnectionString;
    if (text.isEmpty()) {
        // provisioned since the start
        QString why;
        text = WithConnectTimeout(InternetLinkConnectionString(&why));
        if (text.isEmpty()) return State::Down;
    }
    if (!OpenWith(c, text)) return State::Down;
    qInfo("member link: the brand's database reached again");
    SetAsideBrandCardsOnce(c);
    return State::Up;
}

}  // namespace memberlink
