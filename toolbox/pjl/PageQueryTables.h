#pragma once

#include "toolbox/pjl/PjlQueryTable.h"

#include <span>
#include <string_view>

namespace vn {

// The query of every page: the commands a page reads the printer with and the keys its answer
// must hold. Constant data; every table ends with an empty terminator row.
namespace PageQueryTables {

PjlQueryTable printerInformation();     // Printer Information
PjlQueryTable systemSettings();         // System Settings
PjlQueryTable tcpIpSettings();          // TCP/IP Settings (maintenance and report pages)
PjlQueryTable traySettings();           // Tray Settings
PjlQueryTable registrationAdjustment(); // Registration Adjustment
PjlQueryTable menuSettings();           // Menu Settings, the largest (39 rows)
PjlQueryTable reports();                // Reports
PjlQueryTable paperDensity();           // Paper Density
PjlQueryTable adjustAltitude();         // Adjust Altitude
PjlQueryTable nonVarnelToner();         // Non-Varnel Toner
PjlQueryTable resetDefaults();          // Reset Defaults
PjlQueryTable initializePrintMeter();   // Initialize PrintMeter
PjlQueryTable networkSettings();        // Network Settings: what the page sends
// The Network Settings page accepts an answer that passes one of these: a printer answers only
// one of its two web server queries.
PjlQueryTable networkSettingsWiredCheck();    // without the IWAWIRELESSHTTP row
PjlQueryTable networkSettingsWirelessCheck(); // without the IWAHTTP row
PjlQueryTable machineCheck();                 // Machine Check
PjlQueryTable chartPrint();                   // Chart Print
PjlQueryTable paperWrinkleCheck();            // Paper Wrinkle Check Mode
PjlQueryTable developerStir();                // Developer Stir Mode
PjlQueryTable refreshMode();                  // Refresh Mode
PjlQueryTable environmentSensor();            // Environment Sensor Info

struct NamedTable
{
    std::u16string_view name;
    PjlQueryTable (*table)();
};

// Every table above, under its page's English name (the simulated printer answers them all).
std::span<const NamedTable> all();

} // namespace PageQueryTables

} // namespace vn
