/*
 * Reads each printer's tray state through a status-manager link kept per printer in m_links.
 * read() opens the link on first use, reads the extended status word and the six current-status
 * words, and turns them into a state; keepOnly drops the links of printers no longer listed.
 */
#include "monitor/host/TrayStatusReader.h"

#include "monitor/libvnsrm/vnsrm.h"
#include "printerwire/StatusModel.h"
#include "srmlink/StatusManagerLink.h"
#include "status/StatusItem.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcTray, "vn.monitor.tray", QtWarningMsg)

namespace vn::monitor {

namespace {

constexpr std::uint32_t kCurrentStatusBytes = 24;

} // namespace

TrayStatusReader::TrayStatusReader() = default;
TrayStatusReader::~TrayStatusReader() = default;

TrayPrinterState TrayStatusReader::read(const QString &printer)
{
    // operator[] makes an empty slot for a new printer, which stays until keepOnly prunes it.
    std::unique_ptr<StatusManagerLink> &link = m_links[printer];
    if (!link)
        link = std::make_unique<StatusManagerLink>();
    if (!link->isOpen() && link->Open(printer, VNSRM_MODE_STATUS_WINDOW) != 0) {
        qCInfo(lcTray).noquote() << "no status of" << printer << ":" << link->lastError();
        // An empty TrayStatusWords is not readable and gives Unknown; the link is opened again on
        // the next read.
        return trayStateFromStatus({});
    }
    const StatusItem ext = ReadStatusItem(*link, QString::fromLatin1(status::kPrinterExtStatus), 4);
    const StatusItem current =
        ReadStatusItem(*link, QString::fromLatin1(status::kCurrentStatus), kCurrentStatusBytes);
    TrayStatusWords words;
    words.readable = ext.complete() && current.complete();
    if (!words.readable) {
        // The monitor may have gone or dropped the printer: open again next time.
        static_cast<void>(link->Close());
        return trayStateFromStatus(words);
    }
    words.extStatus = ext.word(0);
    for (int i = 0; i < 6; ++i)
        words.words[static_cast<std::size_t>(i)] = current.word(i);
    return trayStateFromStatus(words);
}

void TrayStatusReader::keepOnly(const QStringList &printers)
{
    for (auto it = m_links.begin(); it != m_links.end();) {
        if (printers.contains(it->first))
            ++it;
        else
            it = m_links.erase(it);
    }
}

} // namespace vn::monitor
