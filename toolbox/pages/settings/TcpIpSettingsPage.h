#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "TCP/IP Settings" (page 114): how the printer's network interface gets its IPv4 address, and
// the address, subnet mask and gateway when it is set by hand. A printer with a wireless
// interface ("WLAN") is configured through its wireless variables, any other through the wired
// ones; one set of controls and changed flags serves both. The printer takes the new values at
// its next restart.
class TcpIpSettingsPage : public SettingsPage
{
public:
    static constexpr int kPageId = 114;
    static constexpr int kMode = 2504;
    static constexpr int kAddress = 2505;
    static constexpr int kMask = 2506;
    static constexpr int kGateway = 2507;

    explicit TcpIpSettingsPage(PrinterContext &context, QWidget *parent = nullptr);
    ~TcpIpSettingsPage() override;

protected:
    void initialisePage() override;
    PageAnswer storeAnswer(const PjlResponse &pair, LParam marker) override;
    void showSpecial() override;
    QString buildSpecial(const SettingRow &row) override;
    bool beforeSend(QString &commands, int restartAfter) override;
    ExchangeOption applyOption(int restartAfter) const override;

private:
    void enableByMode();
    QString buildAll();

    bool m_refused = false; // the apply stopped at an address the user must correct
};

} // namespace vn
