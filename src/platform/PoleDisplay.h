#pragma once
// The customer pole display on a serial port (2400 baud).
//
// COM n is /dev/ttyS(n-1) unless the environment variable QUILLA_COMn names
// another device. The three calls never report failures to the till: a
// missing or broken display must not stop a sale.
#include <QByteArray>
#include <QString>

// Opens serial port `port` (1..16) at `baud`; an open port is closed first.
// Returns 0 when the port is open, -1 otherwise.
int com_init(int port, int baud);
// Writes `count` bytes unchanged. Returns the number written, -1 when no
// port is open or the write fails.
int com_send(const char *bytes, int count);
// Releases the port (no-op when none is open). Returns 0.
int com_rest();

// The device path of COM `port` (environment override applied).
QString PoleDevicePath(int port);

// The display commands; each is one com_send of its bytes.
void PoleClear();                            // 0C
void PoleShowZero();                         // ESC "QA0.00" CR
void PoleShowAmount(const QString &amount);  // ESC "QA" amount CR (text sent as ASCII)
void PoleLampTotal();                        // ESC "s2"
void PoleLampPaid();                         // ESC "s3"
void PoleLampChange();                       // ESC "s4"

// The bytes of the commands above (for the senders and the tests).
namespace pole {
QByteArray ClearBytes();
QByteArray ShowAmountBytes(const QString &amount);
QByteArray LampBytes(char lamp);  // '2' total, '3' paid, '4' change
}  // namespace pole
