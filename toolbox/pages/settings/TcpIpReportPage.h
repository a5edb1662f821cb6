#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "TCP/IP Settings" of the report tab (page 106): read-only, how the printer's network interface
// got its IPv4 address, and the address, subnet mask and gateway it uses. A printer with a
// wireless interface shows its wireless values. It files the same cache slots as the maintenance
// page of the same name.
class TcpIpReportPage : public SettingsPage
{
public:
    static constexpr int kPageId = 106;
    static constexpr int kModeText = 1604;
    static constexpr int kAddressText = 1605;
    static constexpr int kMaskText = 1606;
    static constexpr int kGatewayText = 1607;

    explicit TcpIpReportPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void initialisePage() override;
    void showSpecial() override;
};

} // namespace vn
