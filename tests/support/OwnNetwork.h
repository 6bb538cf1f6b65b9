#pragma once
// A network of the test's own, in which the route to a server can go silent
// as a cut route or a dead access point makes it: every packet to or from
// the server's port dropped on the way, no reset, no reject, so that only
// the two ends' own waits tell that the other is gone. A proxy cannot do
// this: it keeps the TCP link alive and answers for the server.
//
// The calling thread enters a network namespace of its own (its loopback
// up), and so do the programs and threads it starts from then on (a server
// started there listens there); connections made before stay in the
// network they were made in. Needs root (CAP_NET_ADMIN) and tc's classic
// BPF filter; the end of the object takes the thread back.
#include <QString>

class OwnNetwork {
public:
    OwnNetwork();
    ~OwnNetwork();
    OwnNetwork(const OwnNetwork &) = delete;
    OwnNetwork &operator=(const OwnNetwork &) = delete;

    // Entered; else Error() says why not.
    bool Ok() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }

    // Holds every TCP and UDP packet to or from `port` on this network's
    // loopback (the link stays up, nothing answers) / lets them through
    // again (what was held is sent again by the two ends). False with
    // Error() when tc refused.
    bool Silence(int port);
    bool Mend();

private:
    bool Tc(const QStringList &args);
    int m_home = -1;  // the network the thread came from
    bool m_qdisc = false;
    QString m_error;
};
