/*
 * Saves the printer settings in the initialisers, before the constructor's body blanks them, and
 * writes them back on destruction.
 */
#include "support/NoPrinter.h"

#include "data/TillSession.h"

NoPrinterHere::NoPrinterHere()
    : m_printerDir(qgetenv("QUILLA_PRINTER_DIR")),
      m_hadPrinterDir(qEnvironmentVariableIsSet("QUILLA_PRINTER_DIR")),
      m_destinations(printing::CupsDestinationsSource()),
      m_printer(Session().ReceiptPrinter),
      m_port(Session().ReceiptPort) {
    qputenv("QUILLA_PRINTER_DIR", "");
    printing::CupsDestinationsSource() = [] { return printing::CupsDestinations{}; };
    Session().ReceiptPrinter.clear();
    Session().ReceiptPort.clear();
}

NoPrinterHere::~NoPrinterHere() {
    printing::CupsDestinationsSource() = m_destinations;
    // An unset variable and an empty one both read back as empty bytes, so the flag decides
    // between restoring and unsetting.
    if (m_hadPrinterDir) qputenv("QUILLA_PRINTER_DIR", m_printerDir);
    else qunsetenv("QUILLA_PRINTER_DIR");
    Session().ReceiptPrinter = m_printer;
    Session().ReceiptPort = m_port;
}
