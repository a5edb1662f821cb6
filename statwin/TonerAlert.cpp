/*
 * Tracks toner reminders per colour in one 32-bit value, one byte per colour, stored as
 * "CraRemain" under the printer's PSW key. checkTonerClasses compares the current classes with
 * that value and returns the updated value with flags for a changed class or a due reminder.
 * choosePanelMode turns that outcome, the connection state and alertSeverity's result into a panel
 * mode, and modeShowsTonerAlert tells which modes carry the alert. dismissedReminder builds a
 * value with each reported colour marked kDoNotRemind.
 */
#include "statwin/TonerAlert.h"

#include "platform/Registry.h"
#include "statwin/StatusWindowSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTonerAlert, "vn.statwin.toner", QtWarningMsg)

namespace vn::statwin {

namespace {

const QString kReminderValue = QStringLiteral("CraRemain");
constexpr int kCodeColourTonerEmpty = 32;
constexpr int kCodeConsumableNearEnd = 31;

std::uint8_t byteOf(std::uint32_t value, int colour)
{
    // Colour n owns bits 8n to 8n + 7, so colour 1 of 0x11223344 is 0x33.
    return static_cast<std::uint8_t>(value >> (8 * colour));
}

std::uint32_t withByte(std::uint32_t value, int colour, std::uint8_t byte)
{
    const int shift = 8 * colour;
    // Replaces only that byte: withByte(0x11223344, 1, 0xAA) is 0x1122AA44.
    return (value & ~(0xFFu << shift)) | (std::uint32_t(byte) << shift);
}

// The class remembered in a byte, without the do-not-remind mark.
int rememberedClass(std::uint8_t stored)
{
    return (stored & kDoNotRemind) ? stored - kDoNotRemind : stored;
}

} // namespace

TonerCheckOutcome checkTonerClasses(TonerCheck type, const TonerClasses &classes,
                                    std::uint32_t remembered)
{
    TonerCheckOutcome outcome;
    std::uint32_t result = remembered;
    for (int colour = 0; colour < kTonerColours; ++colour) {
        // e is the current class and g the remembered byte, which may carry the kDoNotRemind mark.
        const int e = classes[colour];
        const std::uint8_t g = byteOf(remembered, colour);
        const bool fresh = (g & kDoNotRemind) == 0;
        // An unknown class leaves its byte as it was.
        if (e == kClassUnknown)
            continue;
        // While hidden, bytes are only cleared, never raised, and no flag is set.
        if (type == TonerCheck::WhileHidden) {
            if (e == kClassPlenty || e < rememberedClass(g))
                result = withByte(result, colour, 0);
            continue;
        }
        if (e == kClassPlenty) {
            result = withByte(result, colour, 0);
        } else if (e < rememberedClass(g)) {
            result = withByte(result, colour, static_cast<std::uint8_t>(e));
            outcome.changed = true;
        } else if (fresh) {
            // A reminder is due only when an unmarked byte already holds the empty class and the
            // printer still reports it.
            if (e == kClassEmpty && g == kClassEmpty) {
                outcome.due = true;
            } else if (e > g) {
                result = withByte(result, colour, static_cast<std::uint8_t>(e));
                outcome.changed = true;
            }
        } else {
            // A marked byte keeps its upper four bits and takes the class's lower four.
            result = withByte(result, colour, static_cast<std::uint8_t>((g & 0xF0) | (e & 0x0F)));
        }
    }
    outcome.remembered = result;
    return outcome;
}

std::uint32_t dismissedReminder(const TonerClasses &classes)
{
    std::uint32_t value = 0;
    for (int colour = 0; colour < kTonerColours; ++colour) {
        const std::uint8_t e = classes[colour];
        // Colours that are plenty or unknown get 0; every other colour keeps its class with the
        // mark set.
        if (e != kClassPlenty && e != kClassUnknown)
            value = withByte(value, colour, static_cast<std::uint8_t>(e | kDoNotRemind));
    }
    return value;
}

Severity alertSeverity(int code, std::uint32_t hwError)
{
    if (code == kCodeColourTonerEmpty)
        return Severity::Error;
    // Code 31 is raised to an error only for the three listed hardware error texts; otherwise it
    // falls through to the table like other codes.
    if (code == kCodeConsumableNearEnd) {
        const QString error = errorCodeText(hwError);
        for (const char *serious : {"010-421", "094-422", "091-402"})
            if (error == QLatin1String(serious))
                return Severity::Error;
    }
    // Codes outside the table count as normal.
    if (code < 0 || code >= kStatusCodeCount)
        return Severity::Normal;
    return static_cast<Severity>(statusCodeTable()[static_cast<std::size_t>(code)].severity);
}

int choosePanelMode(int connectionState, Severity severity, const TonerCheckOutcome &outcome,
                    bool alertShown)
{
    const bool error = severity == Severity::Error;
    // Checked in priority order: connection state 2, then a changed class, then an error, then a
    // due reminder.
    if (connectionState == 2)
        return error ? 6 : 5;
    if (outcome.changed)
        return error ? 4 : 1;
    if (error)
        return 3;
    if (outcome.due)
        return alertShown ? 0 : 2;
    return 0;
}

bool modeShowsTonerAlert(int panelMode)
{
    // These are exactly the two modes choosePanelMode returns when outcome.changed is set and the
    // connection state is not 2.
    return panelMode == 1 || panelMode == 4;
}

std::uint32_t readTonerReminder(const QString &printerName)
{
    RegistryKey key;
    std::uint32_t value = 0;
    // A missing key or value reads as 0.
    if (!RegistryKey::open(RegistryHive::CurrentUser, printerSettingsKey(printerName),
                           RegistryKey::Access::Read, key) ||
        !key.readDword(kReminderValue, value))
        return 0;
    return value;
}

bool writeTonerReminder(const QString &printerName, std::uint32_t value)
{
    RegistryKey key;
    const bool ok = RegistryKey::create(RegistryHive::CurrentUser, printerSettingsKey(printerName),
                                        QStringLiteral("REG_DWORD"), key)
                        .ok() &&
                    key.writeDword(kReminderValue, value).ok();
    if (!ok)
        qCWarning(lcTonerAlert) << "cannot store the toner reminder of" << printerName;
    return ok;
}

} // namespace vn::statwin
