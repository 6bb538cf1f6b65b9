#pragma once
// A till whose receipt printer was never set up, on a computer without any
// printer (no printer folder, no CUPS destination), for the life of the
// object; what it replaced is put back after.
#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/printing/Printers.h"

class NoPrinterHere {
public:
    NoPrinterHere();
    ~NoPrinterHere();
    NoPrinterHere(const NoPrinterHere &) = delete;
    NoPrinterHere &operator=(const NoPrinterHere &) = delete;

private:
    QByteArray m_printerDir;
    bool m_hadPrinterDir;
    std::function<printing::CupsDestinations()> m_destinations;
    QString m_printer, m_port;
};
