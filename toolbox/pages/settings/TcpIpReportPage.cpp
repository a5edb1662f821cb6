#include "toolbox/pages/settings/TcpIpReportPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingValueLists.h"

#include <QLabel>

namespace vn {

namespace {

constexpr std::u16string_view kTcpIp = u"@PJL INFO IWATCPIP\r\n";

// A TCP/IP value kept in its slot as the printer reported it; the page shows one set of them.
constexpr SettingRow stored(std::u16string_view slot, std::u16string_view key)
{
    return {
        .kind = SettingKind::Stored, .variable = slot, .answerCommand = kTcpIp, .answerKey = key};
}

constexpr SettingRow kRows[] = {
    stored(u"IPMODE", u"IPMODE="),
    stored(u"IPADDRESS", u"IPADDRESS="),
    stored(u"SNMADDRESS", u"SNMADDRESS="),
    stored(u"GTWADDRESS", u"GTWADDRESS="),
    stored(u"WLIPMODE", u"WLIPMODE="),
    stored(u"WLIPADDRESS", u"WLIPADDRESS="),
    stored(u"WLSNMADDRESS", u"WLSNMADDRESS="),
    stored(u"WLGTWADDRESS", u"WLGTWADDRESS="),
};

constexpr LabelRow kLabels[] = {
    {1600, 5100, false}, // "IP Address Mode"
    {1601, 5101, false}, // "IP Address"
    {1602, 5102, false}, // "Subnet Mask"
    {1603, 5103, false}, // "Gateway Address"
};

constexpr SettingsPageSpec kSpec{
    .pageId = TcpIpReportPage::kPageId,
    .query = &PageQueryTables::tcpIpSettings,
    .settings = kRows,
    .labels = kLabels,
};

constexpr std::u16string_view kNoValue = u"--";

} // namespace

TcpIpReportPage::TcpIpReportPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

void TcpIpReportPage::initialisePage()
{
    // The values are the page: the keyboard (and a screen reader) can reach and copy them.
    for (const int id : {kModeText, kAddressText, kMaskText, kGatewayText}) {
        if (auto *value = control<QLabel>(id)) {
            value->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
            value->setFocusPolicy(Qt::StrongFocus);
        }
    }
    SettingsPage::initialisePage();
}

void TcpIpReportPage::showSpecial()
{
    // A wireless printer is reached through its wireless interface: those are its values.
    const bool wireless = cache().value(slot::OptionList).contains(u"WLAN");
    const QString prefix = wireless ? QStringLiteral("WL") : QString();
    const auto value = [&](const char16_t *name) {
        return cache().value(prefix + QString::fromUtf16(name));
    };
    SetValueText(
        kModeText,
        MapValueToText(std::data(kAddressModes), value(u"IPMODE"), std::size(kAddressModes)),
        kNoValue);
    SetValueText(kAddressText, HexToDottedIp(value(u"IPADDRESS")), kNoValue);
    SetValueText(kMaskText, HexToDottedIp(value(u"SNMADDRESS")), kNoValue);
    SetValueText(kGatewayText, HexToDottedIp(value(u"GTWADDRESS")), kNoValue);
}

} // namespace vn
