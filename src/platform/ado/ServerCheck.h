#pragma once
// How a connection text has its server checked before anything is sent to
// it. A server on this computer may be reached as the text asks; one on
// another computer only over TLS with its certificate checked: by the
// server's own certificate ("Server Certificate=<file>", as its LiteSQL
// exports it: sslmode=verify-ca with it as the only root, verify-full when
// the certificate names the host) or by a chain's CA ("SSL CA=<file>":
// verify-full). A relative file name is read beside the data link file (or
// in the program folder).
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ado/Ado.h"

struct ServerCheck {
    QString host;
    int port = 0;
    bool encrypt = false;  // "Use Encryption for Data=True"
    QString caFile;        // "SSL CA="
    QString serverCert;    // "Server Certificate="
    // "host,port" as the till names the server in its messages.
    QString ServerName() const { return host + QLatin1Char(',') + QString::number(port); }
};

// The check of a connection text (or "FILE NAME=<data link file>"); false
// with *error when the text cannot be read.
bool ReadServerCheck(const QString &connectionText, ServerCheck *check, QString *error);

// The server could not be shown to be the one the connection text names, so
// no connection was made: the text names a server on another computer but
// no certificate to check it by, the certificate file cannot be read (or
// holds none), the file is damaged between its markers, or the server did
// not show that certificate (or no TLS at all).
class EServerNotVerified : public EDatabaseError {
public:
    enum Reason { NoCertificate, CertificateUnreadable, Refused, CertificateDamaged };
    EServerNotVerified(Reason r, const QString &msg, const QString &serverName, const QString &certificate)
        : EDatabaseError(msg), reason(r), server(serverName), certificateFile(certificate) {}
    Reason reason;
    QString server;           // "host,port"
    QString certificateFile;  // the certificate (or CA) file named, if any
};

// Is `host` this computer (localhost, a loopback address, a socket folder)?
// Only there may a connection go without the server's certificate checked.
bool IsThisComputer(const QString &host);
// Throws EServerNotVerified when the check cannot be made: another computer
// named without a certificate, a certificate file that holds no PEM
// certificate, or one whose certificate does not read. TADOConnection::Open runs it before it connects.
void CheckServerVerifiable(const ServerCheck &check);
// libpq's TLS settings (sslmode, empty for libpq's default; sslrootcert), as
// the connection and tools such as pg_dump use them.
struct LibpqTls {
    QString sslmode;
    QString rootCert;
};
LibpqTls LibpqTlsOf(const ServerCheck &check);
// The same for an open connection, read from its connection text.
LibpqTls LibpqTlsOf(const TADOConnection &conn);
// How long a link to a server may go silent (a cut route, a dead access
// point: packets held, no reset, no reject) before it is taken as gone.
// Data sent and not acknowledged for kLinkSilentMs ends it (TCP user
// time-out); so does a wait for an answer to a statement the server took,
// once the server's computer has answered no keepalive probe for as long
// (the first probe after kKeepaliveIdle seconds of silence, then one a
// second). A statement on a link that goes silent thus fails within about
// kLinkSilentMs, whatever it was doing; the server's own time-outs bound a
// server that answers the probes but not the statement.
inline constexpr int kLinkSilentMs = 5000;
inline constexpr int kKeepaliveIdle = 3;
inline constexpr int kKeepaliveInterval = 1;
inline constexpr int kKeepaliveCount = 2;
// libpq's options for the above ("keepalives=1", ...), one item each; libpq
// applies them to TCP links only.
QStringList LinkSilenceOptions();
// How a host name of a connection text becomes the address libpq connects
// to (the first the system's resolver ranks); empty with *error when it
// cannot. Opening waits for it no longer than the connect time-out. Tests
// may replace it.
std::function<QString(const QString &host, QString *error)> &HostLookup();
// The connect options of a QPSQL connection (time-out, 10 seconds unless
// `connectTimeout` says otherwise, as "Connect Timeout=<seconds>" in a
// connection text does, the link's silence options above, and TLS).
QString ConnectOptionsOf(const ServerCheck &check, int connectTimeout = 0);
