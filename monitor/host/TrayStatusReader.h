#pragma once

#include "monitor/host/PrinterTrayState.h"

#include <QString>

#include <map>
#include <memory>

namespace vn {
class StatusManagerLink;
}

namespace vn::monitor {

// Reads the monitored printers' states from the status monitor through the status-manager
// library, as any other client does: one manager per printer, opened when first asked for and
// opened again after a failure.
class TrayStatusReader
{
public:
    TrayStatusReader();
    ~TrayStatusReader();
    TrayStatusReader(const TrayStatusReader &) = delete;
    TrayStatusReader &operator=(const TrayStatusReader &) = delete;

    TrayPrinterState read(const QString &printer);
    // Closes the managers of printers not in `printers`.
    void keepOnly(const QStringList &printers);

private:
    std::map<QString, std::unique_ptr<StatusManagerLink>> m_links;
};

} // namespace vn::monitor
