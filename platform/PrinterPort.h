#pragma once

#include "platform/Spooler.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace vn {

// The spooler document writer: sends a file's bytes to a printer queue as one print job. A plain
// object on the caller's stack, used by one thread; destroying it closes the queue.
class PrinterPort
{
public:
    // Printer names are held in 260 UTF-16 units with the terminator.
    static constexpr qsizetype kMaxPrinterName = 259;

    // Stores the name; nothing is opened yet. `spooler` must outlive the object.
    explicit PrinterPort(const QString &printerName, Spooler &spooler = Spooler::system());
    ~PrinterPort() = default;
    PrinterPort(const PrinterPort &) = delete;
    PrinterPort &operator=(const PrinterPort &) = delete;

    // Opens the queue with default access. False when it cannot be opened, and for a name longer
    // than kMaxPrinterName (it would not fit; cutting it could name another queue).
    bool Open();
    // Starts a document named `documentName` (text in the ANSI code page) in the queue's default
    // data type, writes all `length` bytes in one write and ends the document. False when the
    // document cannot be started (also when Open failed), else the result of the write and of
    // the end: a document the spooler could not deliver is not reported as printed.
    [[nodiscard]] bool PrintDocument(const QByteArray &documentName, const char *bytes,
                                     std::size_t length);

    // Why the last call failed, for logs; empty after a success.
    QString lastError() const { return m_lastError; }

private:
    QString m_printerName;
    Spooler &m_spooler;
    PrinterHandle m_handle;
    QString m_lastError;
};

// The address behind a spooler port. Returns
//   1  a standard TCP/IP port: `address` is its configured printer address ("IPAddress" of the
//      port's configuration; possibly empty), never the host the spooler sends to;
//   0  a port of another kind: `address` is the port name itself;
//  -1  the ports cannot be listed: `address` is emptied.
// The port name is matched exactly (letter case counts). A name that is no installed port
// returns 1 with an empty address, so that callers fail to resolve it.
[[nodiscard]] int LookupPortAddress(const QString &portName, QString &address,
                                    Spooler &spooler = Spooler::system());

} // namespace vn
