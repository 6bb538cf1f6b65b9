#include "support/OwnNetwork.h"

#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// What `program args` printed when it failed; empty when it succeeded.
QString Run(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) return program + QStringLiteral(" did not finish: ") + p.errorString();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
    return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromLocal8Bit(p.readAll()).trimmed();
}

// A classic BPF program for tc's direct action: drop (2) an IPv4 TCP or UDP
// packet whose source or destination port is `port`, let the rest pass (0).
// The loopback's frames start with an Ethernet header (tc gives an ingress
// classifier the frame from its link header on). The packets are dropped as
// they arrive, not as they leave: the sender's system sees them go, as over
// a route that holds them (one dropped on its way out counts there as local
// congestion, and a keepalive probe so lost is tried again for ever).
QString DropPort(int port) {
    const QStringList code{
        QStringLiteral("40 0 0 12"),    // ethertype
        QStringLiteral("21 0 8 2048"),  // IPv4, else pass
        QStringLiteral("48 0 0 23"),    // protocol
        QStringLiteral("21 1 0 6"),     // TCP
        QStringLiteral("21 0 5 17"),    // or UDP, else pass
        QStringLiteral("177 0 0 14"),   // x = IP header length
        QStringLiteral("72 0 0 14"),    // source port
        QStringLiteral("21 3 0 %1").arg(port),
        QStringLiteral("72 0 0 16"),  // destination port
        QStringLiteral("21 1 0 %1").arg(port),
        QStringLiteral("6 0 0 0"),  // pass
        QStringLiteral("6 0 0 2"),  // drop
    };
    return QString::number(code.size()) + QLatin1Char(',') + code.join(QLatin1Char(','));
}

}  // namespace

OwnNetwork::OwnNetwork() {
    if (geteuid() != 0) {
        m_error = QStringLiteral("a network of its own needs root");
        return;
    }
    m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0) {
        m_error = QStringLiteral("the thread's network cannot be kept");
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        m_error = QStringLiteral("unshare(CLONE_NEWNET) failed");
        close(m_home);
        m_home = -1;
        return;
    }
    m_error = Run(QStringLiteral("ip"),
                  {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

OwnNetwork::~OwnNetwork() {
    if (m_home < 0) return;
    setns(m_home, CLONE_NEWNET);
    close(m_home);
}

bool OwnNetwork::Tc(const QStringList &args) {
    const QString why = Run(QStringLiteral("tc"), args);
    if (!why.isEmpty()) m_error = why;
    return why.isEmpty();
}

bool OwnNetwork::Silence(int port) {
    if (m_home < 0) return false;
    if (!m_qdisc) {
        if (!Tc({QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), QStringLiteral("lo"),
                 QStringLiteral("clsact")}))
            return false;
        m_qdisc = true;
    }
    return Tc({QStringLiteral("filter"), QStringLiteral("add"), QStringLiteral("dev"), QStringLiteral("lo"),
               QStringLiteral("ingress"), QStringLiteral("bpf"), QStringLiteral("da"), QStringLiteral("bytecode"),
               DropPort(port)});
}

bool OwnNetwork::Mend() {
    if (!m_qdisc) return true;
    return Tc({QStringLiteral("filter"), QStringLiteral("del"), QStringLiteral("dev"), QStringLiteral("lo"),
               QStringLiteral("ingress")});
}
