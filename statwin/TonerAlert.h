#pragma once

#include "statwin/Consumables.h"
#include "statwin/StatusCodeTable.h"

#include <QString>

#include <cstdint>

namespace vn::statwin {

// Why the toner alert check runs.
enum class TonerCheck : int
{
    Normal = 1,     // the window is shown or a job decision asked for it
    Dismissed = 2,  // the user closed the toner alert
    WhileHidden = 4 // a toner value changed while the window is hidden
};

// The per-printer reminder memory "CraRemain": one byte per colour (the toner byte order), the
// last class seen in the low bits and kDoNotRemind when the user asked not to be reminded.
inline constexpr std::uint8_t kDoNotRemind = 0x80;

struct TonerCheckOutcome
{
    std::uint32_t remembered = 0; // the new "CraRemain"
    bool changed = false;         // a colour's class got worse (or better) than remembered
    bool due = false;             // a colour stays at its lowest class, not dismissed
};

// Compares the classes with what was remembered; the memory of colours that recovered is
// dropped.
TonerCheckOutcome checkTonerClasses(TonerCheck type, const TonerClasses &classes,
                                    std::uint32_t remembered);

// The memory written when the user ticks "do not remind me": each colour with a class other
// than plenty or unknown, marked; every other colour 0.
std::uint32_t dismissedReminder(const TonerClasses &classes);

// The severity the panel choice uses: errors also for an empty colour toner and for the
// near-end codes of the fuser and the PHD unit.
Severity alertSeverity(int code, std::uint32_t hwError);

// The panel mode: 0 guide, 1 guide with a fresh toner alert, 2 ordering, 3 error recovery,
// 4 error recovery with a fresh toner alert; 5 and 6 the same as 0 and 3 for a network printer.
int choosePanelMode(int connectionState, Severity severity, const TonerCheckOutcome &outcome,
                    bool alertShown);
// Whether a panel mode brings the toner alert up.
bool modeShowsTonerAlert(int panelMode);

// "CraRemain" of a printer; 0 when missing.
std::uint32_t readTonerReminder(const QString &printerName);
// Writes it; false when the key cannot be made or written.
bool writeTonerReminder(const QString &printerName, std::uint32_t value);

} // namespace vn::statwin
