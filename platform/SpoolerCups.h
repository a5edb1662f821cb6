#pragma once

#include "platform/Spooler.h"

#include <QString>

#include <memory>

namespace vn {

// The CUPS backend. Queues come from the CUPS server; the driver name is the queue's
// printer-make-and-model (see cupsDriverName) and the port is derived from its device-uri:
//   socket://host[:port]  a standard TCP/IP port (monitor TCPMON.DLL) named "IP_<host>", or
//                         "IP_<host>_<port>" for a port other than 9100; its address is the host;
//   usb://...             a port named "USB:" followed by the rest of the URI (monitor
//                         "USBMON.DLL");
//   anything else         a port named after the whole URI, its monitor the URI's scheme.
// Attributes: Shared is the queue's printer-is-shared, WorkOffline a paused queue (setting it
// pauses, clearing it resumes); every other bit, the bidirectional one among them, has no place
// in CUPS and is kept in a small state file of ours. Documents are raw CUPS jobs. Every request
// but a document's goes over one kept connection. Changes come from a CUPS subscription
// (changeToken); where the server gives none, callers poll the queues.
struct CupsSpoolerOptions
{
    // "host", "host:port", "[v6]:port" or a domain socket path; empty: CUPS_SERVER, else the
    // client's configured server.
    QString server;
    // Where the attributes CUPS has no place for are kept; empty: VN_SPOOLER_CUPS_STATE, else
    // spooler-cups.json in the spooler's data folder.
    QString stateFile;
};

std::unique_ptr<Spooler> createCupsSpooler(const CupsSpoolerOptions &options = {});

// True when a CUPS server answers an IPP request within `timeout` (real time; a probe, not a
// timing rule). `why` tells what failed.
[[nodiscard]] bool cupsServerAnswers(const QString &server = {},
                                     Milliseconds timeout = Milliseconds(1000),
                                     QString *why = nullptr);

// True for the make-and-model of a queue without a driver of its own: none, or CUPS's
// "Local Raw Printer" (lpadmin -m raw).
[[nodiscard]] bool cupsQueueIsRaw(const QString &makeAndModel);
// The driver name of a CUPS queue: its printer-make-and-model (for a queue made with one of our
// PPD files, the PPD's *NickName: the driver name itself), except for a raw queue whose device
// is socket://, whose driver is `registeredDriver` (the queue's Queues entry,
// QueueRegistration.h) when there is one.
[[nodiscard]] QString cupsDriverName(const QString &makeAndModel, const QString &deviceUri,
                                     const QString &registeredDriver);

// The port a CUPS device URI stands for (name, monitor, description, address, URI).
PortInfo cupsPortForDeviceUri(const QString &deviceUri);
// The queue status bits for a CUPS printer-state (3 idle, 4 processing, 5 stopped) and its
// printer-state-reasons keywords.
[[nodiscard]] std::uint32_t cupsPrinterStatus(int printerState, const QStringList &stateReasons);

// The lpadmin command that makes the queue addSocketQueue makes (enabled, accepting, raw or with
// the PPD), for an administrator to run when CUPS refused this user: the arguments, and one line
// for a terminal with each argument quoted where a shell would read it otherwise.
QStringList cupsAddQueueArguments(const QString &name, const QString &host, int port,
                                  const QString &ppdFile = {});
QString cupsAddQueueCommand(const QString &name, const QString &host, int port,
                            const QString &ppdFile = {});

} // namespace vn
