#pragma once
// Links that break. A connection to a server on another computer (the
// brand's database) may find its session gone at any moment: the server
// restarted, the network went. These tell it without asking the server, and
// say it in the words of the connection's owner.
#include <QHash>
#include <QString>

#include "platform/ado/Ado.h"

// A statement or transaction on a connection that is gone, when the
// connection has a text for that (SetUnreachableText): that text is the
// message, the whole of what the user reads (it says what cannot be done now
// and asks no one to try again); the driver's own words are in detail, for the log.
class EUnreachable : public EDatabaseError {
public:
    EUnreachable(const QString &msg, const QString &detail) : EDatabaseError(msg, detail) {
        sqlState = QStringLiteral("08006");  // connection_failure
    }
};

// What a statement or transaction on a connection without such a text says
// when its session has ended (the server ended it or restarted, the link
// went): the database's own words are the error's detail, for the log. A
// commit whose link went is not known to have been taken or not, and says so.
QString SessionEndedText();  // "与数据库的连接已断开，请重新操作。"
QString CommitUnknownText();

// When `text` is not empty, a statement or transaction on `conn` that finds
// it not open, or leaves it not open, throws EUnreachable with `text` instead
// of the driver's error; empty: an EDatabaseError saying SessionEndedText()
// when the session ended, the driver's error otherwise, as for any connection.
void SetUnreachableText(const TADOConnection &conn, const QString &text);
QString UnreachableText(const TADOConnection &conn);

// A connection that reopens by itself: when its session has ended (the
// server restarted, the link went silent and its waits ran out) and it
// holds no transaction, its next statement or transaction first opens it
// again with its text. One its owner closed stays closed. Off unless set.
void SetReopensWhenGone(const TADOConnection &conn, bool on);

// Has the session of `conn` ended, as far as this computer can tell without
// asking the server: not open, or the server closed its end of the link (it
// restarted, ended the session, the link was reset). No statement is sent.
bool PeerClosed(const TADOConnection &conn);

// The silence a link's socket waits out before it is taken as gone, as the
// socket carries it (see kLinkSilentMs); all zero for a connection that is
// not open over TCP.
struct SocketSilence {
    bool keepalive = false;
    int keepaliveIdle = 0, keepaliveInterval = 0, keepaliveCount = 0;  // seconds, probes
    int userTimeoutMs = 0;
};
SocketSilence SocketSilenceOf(const TADOConnection &conn);

// What the statements of this thread sent so far, by connection
// (TADOConnection::Name()), as DbCountsNow() counts them all.
QHash<QString, DbCounts> DbCountsByConnection();
