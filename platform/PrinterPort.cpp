/*
 * Sends one buffer to a printer queue as a single spooler document, and maps spooler port names to
 * addresses. PrinterPort keeps only the name until Open gets the PrinterHandle. PrintDocument
 * needs that open handle and runs start, write and end in that order. Each of the two calls first
 * clears m_lastError, so the message describes that call alone.
 */
#include "platform/PrinterPort.h"

#include "platform/AnsiText.h"
#include "platform/Spooler_p.h"

#include <algorithm>
#include <cstring>

namespace vn {

PrinterPort::PrinterPort(const QString &printerName, Spooler &spooler)
    : m_printerName(printerName)
    , m_spooler(spooler)
{}

bool PrinterPort::Open()
{
    m_lastError.clear();
    if (m_printerName.size() > kMaxPrinterName) {
        m_lastError =
            QStringLiteral("The printer name is longer than %1 characters.").arg(kMaxPrinterName);
        return false;
    }
    const SpoolerStatus status =
        m_handle.open(m_printerName, PrinterHandle::Access::Use, m_spooler);
    if (!status)
        m_lastError = status.message;
    return status.ok();
}

bool PrinterPort::PrintDocument(const QByteArray &documentName, const char *bytes,
                                std::size_t length)
{
    m_lastError.clear();
    // A null pointer is accepted only with a zero length, and such an empty document is still
    // started and ended as a job.
    if (!bytes && length > 0) {
        m_lastError = QStringLiteral("No document bytes were given.");
        return false;
    }
    if (!m_handle.isOpen()) {
        m_lastError = QStringLiteral("Printer \"%1\" is not open.").arg(m_printerName);
        return false;
    }
    // The name is a C string in the ANSI code page: it ends at the first NUL.
    const std::string_view ansiName(
        documentName.constData(),
        ::strnlen(documentName.constData(), static_cast<std::size_t>(documentName.size())));
    const QString name = AnsiCodePage::system().toQString(ansiName);
    if (SpoolerStatus status = m_handle.startDocument(name); !status) {
        m_lastError = status.message;
        return false;
    }
    const SpoolerStatus written = m_handle.writeDocument(bytes, length);
    // The document is ended even after a failed write, so a started job is not left open. When
    // both steps fail, the write's message is the one kept.
    const SpoolerStatus ended = m_handle.endDocument();
    if (!written)
        m_lastError = written.message;
    else if (!ended)
        m_lastError = ended.message;
    return written.ok() && ended.ok();
}

int LookupPortAddress(const QString &portName, QString &address, Spooler &spooler)
{
    QList<PortInfo> ports;
    // A listing failure is the only case that returns -1. It is logged as a warning, while the
    // misses below are logged only at info level.
    if (SpoolerStatus status = spooler.enumPorts(ports); !status) {
        qCWarning(lcSpooler).noquote() << "cannot list the ports:" << status.message;
        address.clear();
        return -1;
    }
    // std::find_if takes the first port whose name is equal, so letter case must match.
    const auto port = std::find_if(ports.cbegin(), ports.cend(), [&](const PortInfo &candidate) {
        return candidate.portName == portName;
    });
    if (port == ports.cend()) {
        qCInfo(lcSpooler) << "no port named" << portName;
        address.clear();
        return 1;
    }
    if (!port->isStandardTcpIp()) {
        address = port->portName;
        return 0;
    }
    // Only the configured printer address counts; where the spooler sends ("HostAddress") may
    // be another name for it, or a relay.
    QString configured;
    // A standard TCP/IP port whose configuration cannot be read still returns 1, with an empty
    // address, just as an unknown port does.
    if (SpoolerStatus status =
            spooler.portConfiguration(port->portName, QStringLiteral("IPAddress"), configured);
        !status) {
        qCInfo(lcSpooler).noquote() << "no address for port" << portName << ":" << status.message;
        configured.clear();
    }
    address = configured;
    return 1;
}

} // namespace vn
