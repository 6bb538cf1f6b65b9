#pragma once
// A pseudo-terminal standing in for a serial device: the program opens the
// slave side (through QUILLA_COMn), the test reads the master side.
#include <QByteArray>
#include <QString>

class PtyPort {
public:
    // Creates the pair and points QUILLA_COM<port> at the slave.
    explicit PtyPort(int port);
    ~PtyPort();
    bool Ok() const { return m_master >= 0; }
    QString SlavePath() const { return m_slave; }
    // The bytes that arrive: waits up to `waitMs` for the first, then reads
    // until the line stays quiet for 30 ms. Empty when nothing came.
    QByteArray ReadAll(int waitMs = 300);
    // Sends bytes to the program as the device would.
    bool Write(const QByteArray &bytes);

private:
    int m_port;
    int m_master = -1;
    int m_keep = -1;  // a slave descriptor kept open so the master never sees a hang-up
    QString m_slave;
};
