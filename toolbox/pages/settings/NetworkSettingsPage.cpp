/*
 * Runs the Network Settings page, whose one custom setting is the web server switch. That switch
 * is IWAHTTP, or IWAWIRELESSHTTP when the printer's option list contains WLAN, and both are kept
 * in the single IWAHTTP cache slot. storeAnswer routes the page query's answers: the TCP/IP info
 * fills per-interface stack and address slots, either web server answer fills the shared slot, and
 * everything else goes to SettingsPage. The Display button stays enabled only while that slot is
 * neither empty nor OFF. Pressing it reads the spooler port from the status link, resolves its
 * address, builds the report-server URL and passes it to the replaceable opener.
 */
#include "toolbox/pages/settings/NetworkSettingsPage.h"

#include "platform/AddressLookup.h"
#include "platform/BrowserLauncher.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"

#include <QAbstractButton>
#include <QLoggingCategory>

#include <array>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcNetwork, "vn.toolbox.pages.network", QtWarningMsg)

using Page = NetworkSettingsPage;

// One slot holds the web server state, whichever of the two variables the printer knows.
constexpr std::u16string_view kWebServerSlot = u"IWAHTTP";
// storeAnswer compares these commands case-insensitively with each answer's command text, and the
// formats' %s takes the new value when the change is built.
const QString kWiredQuery = QStringLiteral("@PJL DINQUIRE IWAHTTP\r\n");
const QString kWirelessQuery = QStringLiteral("@PJL DINQUIRE IWAWIRELESSHTTP\r\n");
const QString kTcpIpQuery = QStringLiteral("@PJL INFO IWATCPIP\r\n");
const QString kWiredFormat = QStringLiteral("@PJL DEFAULT IWAHTTP=%s\r\n");
const QString kWirelessFormat = QStringLiteral("@PJL DEFAULT IWAWIRELESSHTTP=%s\r\n");

// Custom kind: this page's buildSpecial, storeAnswer and showSpecial handle this row rather than
// the generic code.
constexpr SettingRow kRows[] = {
    // Shown, sent and read back by the page: the variable depends on the interface.
    {.kind = SettingKind::Custom,
     .control = Page::kWebServer,
     .variable = kWebServerSlot,
     .needsRestart = true},
};

constexpr LabelRow kLabels[] = {
    {2400, 5162, true},                 // "Print Server Settings"
    {Page::kWebServer, 5484, true},     // "&On"
    {2401, 5163, false},                // "Display of EWS"
    {Page::kDisplay, 5164, false},      // "&Display"
    {kApplyButton, 5485, false},        // "&Apply New Settings"
    {kRestartApplyButton, 5486, false}, // "&Restart printer to apply new settings"
};

constexpr SettingsPageSpec kSpec{
    .pageId = Page::kPageId,
    .query = &PageQueryTables::networkSettings,
    .settings = kRows,
    .labels = kLabels,
};

constexpr std::uint32_t kPortItemBytes = 516; // a 32-bit port kind, the name in 256 units
constexpr std::uint32_t kWindowSearchMs = 10;

// The cache is keyed by QString, so the shared slot name is converted on each use.
QString webServerSlot()
{
    return QString::fromUtf16(kWebServerSlot.data(), qsizetype(kWebServerSlot.size()));
}

// The port name in a "Port" status item; empty when the item is too short.
QString portNameOf(const std::array<char16_t, kPortItemBytes / 2> &item, std::uint32_t size)
{
    // The first 4 bytes hold the port kind, so an item of 4 bytes or fewer carries no name.
    if (size <= 4)
        return {};
    // The size is capped at the buffer, the 4-byte kind is dropped, and the rest is halved into
    // UTF-16 units. For example, size 20 gives (20 - 4) / 2 = 8 units, starting at element 2 (byte
    // 4).
    const qsizetype units = qsizetype(std::min(size, kPortItemBytes) - 4) / 2;
    QString name = QString::fromUtf16(item.data() + 2, units);
    // Cuts the name at the first NUL so the terminator and any padding after it are left out.
    if (const qsizetype end = name.indexOf(QChar(0)); end >= 0)
        name.truncate(end);
    return name;
}

} // namespace

NetworkSettingsPage::NetworkSettingsPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
    , m_openUrl([](const QString &url) {
        // Nothing is reported when no browser starts: the user sees none open.
        BrowserLauncher launcher(url, kWindowSearchMs, BrowserLauncher::kNoLimit);
        // A launch result of 0 counts as no browser started, and that is only logged.
        if (launcher.launch() == 0)
            qCInfo(lcNetwork) << "no browser started for" << url;
    })
{}

QString NetworkSettingsPage::PrintServerUrl(int family, const QString &address)
{
    // Only family 6 gets brackets; every other value uses the address or host name unchanged.
    if (family != 6)
        return QStringLiteral("http://%1/setting/rptsvr.htm").arg(address);
    QString bare = address;
    bare.truncate(bare.indexOf(u'/') >= 0 ? bare.indexOf(u'/') : bare.size());
    bare.truncate(bare.indexOf(u'%') >= 0 ? bare.indexOf(u'%') : bare.size());
    return QStringLiteral("http://[%1]/setting/rptsvr.htm").arg(bare);
}

void NetworkSettingsPage::initialisePage()
{
    // Without a Display control on the page, no click handler is connected.
    if (auto *display = control<QAbstractButton>(kDisplay))
        connect(display, &QAbstractButton::clicked, this, [this] { DisplayPrintServer(); });
    SettingsPage::initialisePage();
}

void NetworkSettingsPage::onQuery()
{
    SettingsPage::onQuery();
    // Re-evaluates Display from the cache after the base query has run.
    enableDisplay();
}

bool NetworkSettingsPage::answersComplete(const PjlResponseList &list) const
{
    // A printer answers only the web server query of its own interface.
    return ValidateResponses(list, PageQueryTables::networkSettingsWiredCheck()) ||
           ValidateResponses(list, PageQueryTables::networkSettingsWirelessCheck());
}

void NetworkSettingsPage::storeAddresses(const QString &answer)
{
    // Each value runs from its key to the next CRLF in the TCP/IP answer.
    const auto value = [&](QStringView key) { return ExtractValue(answer, key, u"\r\n"); };
    const struct
    {
        const char16_t *stackKey, *stackSlot, *ipv6Key, *ipv4Key, *addressSlot;
    } interfaces[] = {
        {u"VSSTACKMODE=", u"VSSTACKMODE", u"VSIPADDRESS=", u"IPADDRESS=", u"IPADDRESS"},
        {u"WLVSSTACKMODE=", u"WLVSSTACKMODE", u"WLVSIPADDRESS=", u"WLIPADDRESS=", u"WLIPADDRESS"},
    };
    for (const auto &interface : interfaces) {
        const QString stack = value(QStringView(interface.stackKey));
        cache().setValue(QString::fromUtf16(interface.stackSlot), stack);
        // The stack mode is cached first, and it picks which key fills the address slot: the IPv6
        // key for "IPV6" (any case), otherwise the IPv4 key.
        const bool ipv6 = stack.compare(u"IPV6", Qt::CaseInsensitive) == 0;
        cache().setValue(QString::fromUtf16(interface.addressSlot),
                         value(QStringView(ipv6 ? interface.ipv6Key : interface.ipv4Key)));
    }
}

PageAnswer NetworkSettingsPage::storeAnswer(const PjlResponse &pair, LParam marker)
{
    if (pair.command.compare(kTcpIpQuery, Qt::CaseInsensitive) == 0) {
        storeAddresses(pair.response);
        return PageAnswer::Accepted;
    }
    if (pair.command.compare(kWiredQuery, Qt::CaseInsensitive) == 0 ||
        pair.command.compare(kWirelessQuery, Qt::CaseInsensitive) == 0) {
        // The marker bits are combined with the slot's changed flag. A zero result from
        // StoreOrVerify counts as accepted, and anything else as a failed read-back.
        const int flags = changedFlag(kWebServerSlot) | int(marker);
        return StoreOrVerify(webServerSlot(), pair.response.trimmed(), flags) == 0
                   ? PageAnswer::Accepted
                   : PageAnswer::ReadBackFailed;
    }
    return SettingsPage::storeAnswer(pair, marker);
}

void NetworkSettingsPage::showSpecial()
{
    // Ticks the check box from whichever web server answer was stored, then brings Display into
    // line with it.
    SetCheckFromValue(kWebServer, cache().value(webServerSlot()), 1);
    enableDisplay();
}

void NetworkSettingsPage::enableDisplay()
{
    // The page can be shown only while the printer says its web server runs.
    const QString state = cache().value(webServerSlot());
    // For example, "ON" enables the button, while "" or " off " disables it.
    if (QWidget *display = control(kDisplay))
        display->setEnabled(!state.isEmpty() &&
                            state.trimmed().compare(u"OFF", Qt::CaseInsensitive) != 0);
}

QString NetworkSettingsPage::buildSpecial(const SettingRow &row)
{
    // Only the web server row is built here; any other row yields an empty command.
    if (row.control != kWebServer)
        return {};
    // A WLAN entry in the cached option list selects the wireless variable; otherwise the wired
    // one is set.
    const bool wireless = cache().value(slot::OptionList).contains(u"WLAN");
    return BuildCheckCommand(kWebServer, webServerSlot(), wireless ? kWirelessFormat : kWiredFormat,
                             changedFlag(kWebServerSlot));
}

void NetworkSettingsPage::DisplayPrintServer()
{
    StatusManagerLink *link = context().statusLink;
    if (!link)
        return;
    std::array<char16_t, kPortItemBytes / 2> item{};
    std::uint32_t size = 0;
    // A nonzero return counts as failure, and the size is reset to 0 so portNameOf yields an empty
    // name.
    if (link->GetPrinterStatusW(QStringLiteral("Port"), item.data(), kPortItemBytes, &size) != 0)
        size = 0;
    const QString portName = portNameOf(item, size);
    if (portName.isEmpty()) {
        qCInfo(lcNetwork) << "the printer's port cannot be read";
        return;
    }
    QString address;
    // portAddressFamily fills in the address and returns the family that PrintServerUrl uses to
    // decide on brackets.
    const int family = portAddressFamily(portName, &address);
    m_openUrl(PrintServerUrl(family, address));
}

} // namespace vn
