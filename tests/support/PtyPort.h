#pragma once
// A pseudo-terminal standing in for a serial device: the program opens the
// slave side (through QUILLA_COMn), the test reads the master side.
#include <QByteArray>
#include <QString>
#include <functional>

#include "support/Wait.h"

class PtyPort {
public:
    // Creates the pair and points QUILLA_COM<port> at the slave.
    explicit PtyPort(int port);
    ~PtyPort();
    bool Ok() const { return m_master >= 0; }
    QString SlavePath() const { return m_slave; }
    // Every byte the program has written so far, without waiting: once its
    // write to the device has returned, the bytes are there to be read (a
    // read of the pair takes in what the kernel still had on its way).
    // Empty when nothing was written.
    QByteArray Drain();
    // The bytes that arrive until `done` holds for them all (a writer on
    // another thread, in its own time); a failure of the test when it does
    // not within `ms`.
    QByteArray ReadUntil(const std::function<bool(const QByteArray &)> &done, int ms = testwait::kPatienceMs);
    // Sends bytes to the program as the device would.
    bool Write(const QByteArray &bytes);

private:
    int m_port;
    int m_master = -1;
    int m_keep = -1;  // a slave descriptor kept open so the master never sees a hang-up
    QString m_slave;
};
