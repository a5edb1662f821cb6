#pragma once

#include "toolbox/pagekit/SettingsPage.h"

#include <functional>

namespace vn {

// "Network Settings" (page 116): switches the printer's built-in web server on or off (IWAHTTP,
// or IWAWIRELESSHTTP on a printer with a wireless interface) and opens its report-server page in
// the default browser, at the address configured for the printer's spooler port.
class NetworkSettingsPage : public SettingsPage
{
public:
    static constexpr int kPageId = 116;
    static constexpr int kWebServer = 2403;
    static constexpr int kDisplay = 2402;

    explicit NetworkSettingsPage(PrinterContext &context, QWidget *parent = nullptr);

    // The report-server page at a port address of `family` (6: IPv6, its prefix length and zone
    // cut and the address put in brackets; anything else: the address or host name as it is).
    static QString PrintServerUrl(int family, const QString &address);

    // How the page opens a URL: the browser launcher unless replaced (tests).
    using UrlOpener = std::function<void(const QString &url)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // "Display": the printer's port from the status monitor, its address, the URL, the browser.
    // Silent when the port cannot be read.
    void DisplayPrintServer();

protected:
    void initialisePage() override;
    void onQuery() override;
    bool answersComplete(const PjlResponseList &list) const override;
    PageAnswer storeAnswer(const PjlResponse &pair, LParam marker) override;
    void showSpecial() override;
    QString buildSpecial(const SettingRow &row) override;

private:
    void enableDisplay();
    void storeAddresses(const QString &answer);

    UrlOpener m_openUrl;
};

} // namespace vn
