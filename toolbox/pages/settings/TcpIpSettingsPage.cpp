#include "toolbox/pages/settings/TcpIpSettingsPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingValueLists.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <array>

namespace vn {

namespace {

constexpr std::u16string_view kTcpIp = u"@PJL INFO IWATCPIP\r\n";
constexpr std::u16string_view kManual = u"MANUAL";
constexpr std::u16string_view kNoAddress = u"0.0.0.0";

constexpr LabelRow kLabels[] = {
    {2500, 5158, false}, // "IP Address &Mode"
    {2501, 5159, false}, // "&IP Address"
    {2502, 5160, false}, // "&Subnet Mask"
    {2503, 5161, false}, // "&Gateway Address"
    {2504, -1, false},   {2505, -1, false}, {2506, -1, false},
    {2507, -1, false},   {50, 5485, false}, // "&Apply New Settings"
    {52, 5486, false},                      // "&Restart printer to apply new settings"
};

constexpr ValueListFill kValueLists[] = {{TcpIpSettingsPage::kMode, kAddressModes, 5479}};

// The controls the mode "Manually Set" makes usable.
constexpr int kAddressControls[] = {2501,
                                    2502,
                                    2503,
                                    TcpIpSettingsPage::kAddress,
                                    TcpIpSettingsPage::kMask,
                                    TcpIpSettingsPage::kGateway};

constexpr SettingRow custom(int control, std::u16string_view variable, std::u16string_view key)
{
    // Shown, sent and read back by the page: the variable depends on the printer's interface.
    return {.kind = SettingKind::Custom,
            .control = control,
            .variable = variable,
            .answerCommand = kTcpIp,
            .answerKey = key,
            .needsRestart = true};
}

// The rows carry the wired names; their changed flags serve the wireless variables too.
constexpr SettingRow kRows[] = {
    custom(TcpIpSettingsPage::kMode, u"IPMODE", u"IPMODE="),
    custom(TcpIpSettingsPage::kAddress, u"IPADDRESS", u"IPADDRESS="),
    custom(TcpIpSettingsPage::kMask, u"SNMADDRESS", u"SNMADDRESS="),
    custom(TcpIpSettingsPage::kGateway, u"GTWADDRESS", u"GTWADDRESS="),
};

constexpr SettingsPageSpec kSpec{
    .pageId = TcpIpSettingsPage::kPageId,
    .query = &PageQueryTables::tcpIpSettings,
    .settings = kRows,
    .labels = kLabels,
    .valueLists = kValueLists,
};

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// One interface's variables: their slots, the keys of the answer and the command formats, in
// the order mode, address, mask, gateway.
struct InterfaceVariables
{
    std::array<std::u16string_view, 4> slots;
    std::array<std::u16string_view, 4> keys;
    std::array<std::u16string_view, 4> formats;
};

constexpr InterfaceVariables kWired{
    {u"IPMODE", u"IPADDRESS", u"SNMADDRESS", u"GTWADDRESS"},
    {u"IPMODE=", u"IPADDRESS=", u"SNMADDRESS=", u"GTWADDRESS="},
    {u"@PJL IWASETTCPIP IPMODE=%s\r\n", u"@PJL IWASETTCPIP IPADDRESS=%s\r\n",
     u"@PJL IWASETTCPIP SNMADDRESS=%s\r\n", u"@PJL IWASETTCPIP GTWADDRESS=%s\r\n"},
};

constexpr InterfaceVariables kWireless{
    {u"WLIPMODE", u"WLIPADDRESS", u"WLSNMADDRESS", u"WLGTWADDRESS"},
    {u"WLIPMODE=", u"WLIPADDRESS=", u"WLSNMADDRESS=", u"WLGTWADDRESS="},
    {u"@PJL IWASETTCPIP WLIPMODE=%s\r\n", u"@PJL IWASETTCPIP WLIPADDRESS=%s\r\n",
     u"@PJL IWASETTCPIP WLSNMADDRESS=%s\r\n", u"@PJL IWASETTCPIP WLGTWADDRESS=%s\r\n"},
};

} // namespace

TcpIpSettingsPage::TcpIpSettingsPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

// The focus must not stay in an address field that goes away with the page.
TcpIpSettingsPage::~TcpIpSettingsPage()
{
    QWidget *focus = QApplication::focusWidget();
    for (const int id : {kAddress, kMask, kGateway}) {
        QWidget *address = control(id);
        if (focus && address && (focus == address || address->isAncestorOf(focus))) {
            if (QWidget *mode = control(kMode))
                mode->setFocus();
            break;
        }
    }
}

void TcpIpSettingsPage::initialisePage()
{
    // A host or gateway address of class A to C only.
    for (const int id : {kAddress, kGateway}) {
        if (auto *address = control<IpAddressEdit>(id))
            address->setRange(0, 0, 223);
    }
    SettingsPage::initialisePage();
    if (auto *mode = control<QComboBox>(kMode))
        connect(mode, &QComboBox::activated, this, [this] { enableByMode(); });
    for (const int id : {kAddress, kMask, kGateway}) {
        if (auto *address = control<IpAddressEdit>(id))
            connect(address, &IpAddressEdit::changed, this, [this] {
                enableByMode();
                SetApplyButtons(true);
            });
    }
}

PageAnswer TcpIpSettingsPage::storeAnswer(const PjlResponse &pair, LParam marker)
{
    if (pair.command.compare(toQString(kTcpIp), Qt::CaseInsensitive) != 0)
        return SettingsPage::storeAnswer(pair, marker);
    // Files (or, in the read-back, checks) one interface's four values; true when all matched.
    const auto file = [&](const InterfaceVariables &set) {
        bool matched = true;
        for (std::size_t i = 0; i < set.slots.size(); ++i) {
            const QString value = ExtractValue(pair.response, set.keys[i], u"\r\n");
            const int flags = changedFlag(kRows[i].variable) | int(marker);
            if (StoreOrVerify(toQString(set.slots[i]), value, flags) != 0)
                matched = false;
        }
        return matched;
    };
    const bool wiredMatched = file(kWired);
    if (marker == 0) {
        file(kWireless);
        return PageAnswer::Accepted;
    }
    // Read back as sent on the wired interface, or else on the wireless one.
    if (wiredMatched || file(kWireless))
        return PageAnswer::Accepted;
    return PageAnswer::ReadBackFailed;
}

void TcpIpSettingsPage::showSpecial()
{
    const InterfaceVariables &set = hasOption(u"WLAN") ? kWireless : kWired;
    SelectComboValueById(kMode, slotValue(set.slots[0]), 5479, kMatchItemValue);
    SetIpAddressFromHex(kAddress, slotValue(set.slots[1]), kNoAddress);
    SetIpAddressFromHex(kMask, slotValue(set.slots[2]), kNoAddress);
    SetIpAddressFromHex(kGateway, slotValue(set.slots[3]), kNoAddress);
    enableByMode();
}

void TcpIpSettingsPage::enableByMode()
{
    const QString mode = selectedValue(kMode);
    if (!mode.isEmpty())
        setControlsEnabled(kAddressControls, mode.compare(kManual, Qt::CaseInsensitive) == 0);
}

QString TcpIpSettingsPage::buildSpecial(const SettingRow &row)
{
    // One interface, four values and their checks: built together, with the mode's row.
    return row.control == kMode ? buildAll() : QString();
}

// The addresses are checked before anything is built, so a refused one leaves every slot and
// flag as it was. With the mode "Manually Set" a refused address stops the apply with its
// message; with any other mode it is left out.
QString TcpIpSettingsPage::buildAll()
{
    m_refused = false;
    const InterfaceVariables &set = hasOption(u"WLAN") ? kWireless : kWired;
    const bool manual = selectedValue(kMode).compare(kManual, Qt::CaseInsensitive) == 0;
    struct Address
    {
        int control;
        unsigned message;
        bool mask;
    };
    static constexpr Address kAddresses[] = {
        {kAddress, 5659, false}, // "The set IP Address is illegal."
        {kMask, 5660, true},     // "The set Subnet Mask is illegal."
        {kGateway, 5661, false}, // "The set Gateway Address is illegal."
    };
    const auto build = [&](std::size_t i, int force, bool &invalid) {
        const Address &address = kAddresses[i];
        const QString slot = toQString(set.slots[i + 1]);
        const QString format = toQString(set.formats[i + 1]);
        int &changed = changedFlag(kRows[i + 1].variable);
        int refused = 0;
        const QString command =
            address.mask
                ? BuildMaskAddressCommand(address.control, slot, format, changed, refused, force)
                : BuildHostAddressCommand(address.control, slot, format, changed, refused, force);
        invalid = refused != 0;
        return command;
    };

    QString addresses[3];
    for (std::size_t i = 0; i < 3; ++i) {
        bool invalid = false;
        addresses[i] = build(i, 0, invalid);
        if (invalid && manual) {
            ShowMessageById(kAddresses[i].message, 5551, MessageIcon::Warning);
            if (auto *edit = control<IpAddressEdit>(kAddresses[i].control))
                edit->setFieldFocus(0);
            m_refused = true;
            return {};
        }
    }
    int &modeChanged = changedFlag(kRows[0].variable);
    const QString mode =
        BuildComboCommand(kMode, toQString(set.slots[0]), toQString(set.formats[0]), modeChanged);
    // A new manual mode takes all three addresses with it, changed or not.
    if (modeChanged != 0 && manual) {
        for (std::size_t i = 0; i < 3; ++i) {
            bool invalid = false;
            addresses[i] = build(i, 1, invalid);
        }
    }
    return mode + addresses[0] + addresses[1] + addresses[2];
}

bool TcpIpSettingsPage::beforeSend(QString &, int)
{
    if (!m_refused)
        return true;
    m_refused = false;
    exchange().restartPrompt = false;
    return false;
}

// Restarted through a network port the printer may come back under another address: the
// status is refreshed instead of waiting for it to become idle there.
ExchangeOption TcpIpSettingsPage::applyOption(int restartAfter) const
{
    return restartAfter != 0 && context().portKind == PortKind::TcpIp ? ExchangeOption::RefreshAfter
                                                                      : ExchangeOption::None;
}

} // namespace vn
