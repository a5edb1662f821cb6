/*
 * Defines the constant PJL query of each Tool Box page and hands each one out as a PjlQueryTable
 * view. Each table is a static array of PjlQueryEntry rows closed by the empty kEnd row; the
 * PjlQueryTable constructor stops at that row. Every table except kPrinterInformation includes the
 * shared kDevice row, so its answer must report the service tag. Several accessors return the same
 * array. all() pairs each accessor with its page name, so a caller can walk every table without
 * naming each one.
 */
#include "toolbox/pjl/PageQueryTables.h"

namespace vn::PageQueryTables {

namespace {

// The two rows almost every table ends with, so that every page learns the printer's service
// tag and option list.
constexpr PjlQueryEntry kDevice{u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG="}};
// A self-keyed row: its only key equals its command, so checksKeys() is false and validation only
// needs the command answered.
constexpr PjlQueryEntry kOptions = selfKeyed(u"@PJL INFO IWAOPTIONS\r\n");
// Validates the same way as kOptions, because an empty first key also makes checksKeys() false;
// only its key array differs.
constexpr PjlQueryEntry kOptionsAnswered = answerOnly(u"@PJL INFO IWAOPTIONS\r\n");
// The empty command ends a table: terminatedLength stops at the first row whose command is empty,
// so any row placed after kEnd would be neither sent nor checked.
constexpr PjlQueryEntry kEnd{};

// The only table without kDevice: its own IWADEVICE row asks for eleven keys. The answer's
// response must contain each key exactly as written, because ValidateResponses compares keys
// case-sensitively.
constexpr PjlQueryEntry kPrinterInformation[] = {
    {u"@PJL INFO IWADEVICE\r\n",
     {u"SERVICETAG=", u"SERIALNUM=", u"PRINTERTYPE=", u"ASSETNUM=", u"TOTALMEMORY=", u"PROCESSER=",
      u"FWVER=", u"NICVER=", u"MCUVER=", u"COLORSPEED=", u"MONOSPEED="}},
    kOptionsAnswered,
    kEnd,
};

// These 24 self-keyed DINQUIRE rows, plus kDevice and kOptions, make 26 command lines that
// joinedCommands() sends as one text.
constexpr PjlQueryEntry kSystemSettings[] = {
    selfKeyed(u"@PJL DINQUIRE IWADEEPSLEEPTIME\r\n"),
    selfKeyed(u"@PJL DINQUIRE POWERSAVETIME\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_NORMALLYOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_ABNORMALLYOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_READY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_NORMALLYJOBEND\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_ABNORMALLYJOBEND\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_WARNING\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_PAPEREMPTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_TONEREMPTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_BASEPOINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAERRTIMEOUT\r\n"),
    selfKeyed(u"@PJL DINQUIRE TIMEOUT\r\n"),
    selfKeyed(u"@PJL DINQUIRE LANG\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAAUTOLOG\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAIDPRINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWATEXTPRINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWACBANNER\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWABANNERTRAY\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAMEMFS_SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWASPSE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWALENGTHUNIT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAODDPAGE2SIDED\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAMEMFSSW\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

// The four IWATCPIP keys must all appear in the printer's answer to that command.
constexpr PjlQueryEntry kTcpIpSettings[] = {
    {u"@PJL INFO IWATCPIP\r\n", {u"IPMODE=", u"IPADDRESS=", u"SNMADDRESS=", u"GTWADDRESS="}},
    kDevice,
    kOptions,
    kEnd,
};

constexpr PjlQueryEntry kTraySettings[] = {
    selfKeyed(u"@PJL DINQUIRE IWAMODETRAYPOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1MEDIA\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1DIRECTION\r\n"),
    selfKeyed(u"@PJL DINQUIRE INTRAY1SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1SIZE_HEIGHT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1SIZE_WIDTH\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY2MEDIA\r\n"),
    selfKeyed(u"@PJL DINQUIRE INTRAY2SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWALENGTHUNIT\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

// Has no kOptions row, so this page neither sends nor requires IWAOPTIONS.
constexpr PjlQueryEntry kRegistrationAdjustment[] = {
    selfKeyed(u"@PJL DINQUIRE IWAAUTOREG\r\n"),
    kDevice,
    kEnd,
};

// Holds the rows of the System Settings, Tray Settings, Paper Density, Adjust Altitude, Non-Varnel
// Toner and Registration Adjustment tables. IWALENGTHUNIT, which both System and Tray list,
// appears here only once, giving 37 DINQUIRE rows before kDevice and kOptions.
constexpr PjlQueryEntry kMenuSettings[] = {
    selfKeyed(u"@PJL DINQUIRE IWADEEPSLEEPTIME\r\n"),
    selfKeyed(u"@PJL DINQUIRE POWERSAVETIME\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_NORMALLYOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_ABNORMALLYOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_READY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_NORMALLYJOBEND\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_ABNORMALLYJOBEND\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_WARNING\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_PAPEREMPTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_TONEREMPTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE BEEP_BASEPOINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAERRTIMEOUT\r\n"),
    selfKeyed(u"@PJL DINQUIRE TIMEOUT\r\n"),
    selfKeyed(u"@PJL DINQUIRE LANG\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAAUTOLOG\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAIDPRINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWATEXTPRINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWACBANNER\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWABANNERTRAY\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAMEMFS_SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWASPSE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWALENGTHUNIT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAODDPAGE2SIDED\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWANMPAPER_DSTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWALBPAPER_DSTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAAUTOREG\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAALTITUDE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWACUSTOMTONER\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAMODETRAYPOP\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1MEDIA\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1DIRECTION\r\n"),
    selfKeyed(u"@PJL DINQUIRE INTRAY1SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1SIZE_HEIGHT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY1SIZE_WIDTH\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAINTRAY2MEDIA\r\n"),
    selfKeyed(u"@PJL DINQUIRE INTRAY2SIZE\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAMEMFSSW\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

// One array shared by reports(), resetDefaults() and initializePrintMeter().
constexpr PjlQueryEntry kDeviceAndOptions[] = {kDevice, kOptions, kEnd};

constexpr PjlQueryEntry kPaperDensity[] = {
    selfKeyed(u"@PJL DINQUIRE IWANMPAPER_DSTY\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWALBPAPER_DSTY\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

constexpr PjlQueryEntry kAdjustAltitude[] = {
    selfKeyed(u"@PJL DINQUIRE IWAALTITUDE\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

constexpr PjlQueryEntry kNonVarnelToner[] = {
    selfKeyed(u"@PJL DINQUIRE IWACUSTOMTONER\r\n"),
    kDevice,
    kOptions,
    kEnd,
};

// Uses the same command as the first row of kTcpIpSettings but asks for a different key set; the
// three network tables share this row.
constexpr PjlQueryEntry kTcpIpRow{u"@PJL INFO IWATCPIP\r\n",
                                  {u"IPADDRESS=", u"VSSTACKMODE=", u"VSIPADDRESS="}};
constexpr PjlQueryEntry kHttpRow = selfKeyed(u"@PJL DINQUIRE IWAHTTP\r\n");
constexpr PjlQueryEntry kWirelessHttpRow = selfKeyed(u"@PJL DINQUIRE IWAWIRELESSHTTP\r\n");

// What the Network Settings page sends. ValidateResponses needs every row's command answered, so
// an answer missing either HTTP block fails against this table; the two check tables below each
// leave one of those rows out.
constexpr PjlQueryEntry kNetworkSettings[] = {
    kTcpIpRow, kHttpRow, kWirelessHttpRow, kDevice, kOptions, kEnd,
};
// Accepts an answer that has IWAHTTP but no IWAWIRELESSHTTP block.
constexpr PjlQueryEntry kNetworkSettingsWiredCheck[] = {
    kTcpIpRow, kHttpRow, kDevice, kOptions, kEnd,
};
// Accepts an answer that has IWAWIRELESSHTTP but no IWAHTTP block.
constexpr PjlQueryEntry kNetworkSettingsWirelessCheck[] = {
    kTcpIpRow, kWirelessHttpRow, kDevice, kOptions, kEnd,
};

// Shared by machineCheck(), paperWrinkleCheck(), developerStir() and refreshMode().
constexpr PjlQueryEntry kDeviceOnly[] = {kDevice, kEnd};
// Like kDeviceAndOptions when validating, because both options rows only need an answer. Used by
// chartPrint() and environmentSensor().
constexpr PjlQueryEntry kDeviceAndOptionsAnswered[] = {kDevice, kOptionsAnswered, kEnd};

// Holds accessor function pointers rather than tables, so each table is built only when a caller
// invokes the pointer. The 21 entries follow the declaration order of the header.
constexpr NamedTable kAll[] = {
    {u"Printer Information", printerInformation},
    {u"System Settings", systemSettings},
    {u"TCP/IP Settings", tcpIpSettings},
    {u"Tray Settings", traySettings},
    {u"Registration Adjustment", registrationAdjustment},
    {u"Menu Settings", menuSettings},
    {u"Reports", reports},
    {u"Paper Density", paperDensity},
    {u"Adjust Altitude", adjustAltitude},
    {u"Non-Varnel Toner", nonVarnelToner},
    {u"Reset Defaults", resetDefaults},
    {u"Initialize PrintMeter", initializePrintMeter},
    {u"Network Settings", networkSettings},
    {u"Network Settings (wired check)", networkSettingsWiredCheck},
    {u"Network Settings (wireless check)", networkSettingsWirelessCheck},
    {u"Machine Check", machineCheck},
    {u"Chart Print", chartPrint},
    {u"Paper Wrinkle Check Mode", paperWrinkleCheck},
    {u"Developer Stir Mode", developerStir},
    {u"Refresh Mode", refreshMode},
    {u"Environment Sensor Info", environmentSensor},
};

} // namespace

// Each accessor converts its array through PjlQueryTable's array constructor, which trims the view
// at kEnd. The view points into static storage, so it stays valid for the whole run.
PjlQueryTable printerInformation()
{
    return kPrinterInformation;
}
PjlQueryTable systemSettings()
{
    return kSystemSettings;
}
PjlQueryTable tcpIpSettings()
{
    return kTcpIpSettings;
}
PjlQueryTable traySettings()
{
    return kTraySettings;
}
PjlQueryTable registrationAdjustment()
{
    return kRegistrationAdjustment;
}
PjlQueryTable menuSettings()
{
    return kMenuSettings;
}
PjlQueryTable reports()
{
    // Reports, Reset Defaults and Initialize PrintMeter query the printer identically.
    return kDeviceAndOptions;
}
PjlQueryTable paperDensity()
{
    return kPaperDensity;
}
PjlQueryTable adjustAltitude()
{
    return kAdjustAltitude;
}
PjlQueryTable nonVarnelToner()
{
    return kNonVarnelToner;
}
PjlQueryTable resetDefaults()
{
    return kDeviceAndOptions;
}
PjlQueryTable initializePrintMeter()
{
    return kDeviceAndOptions;
}
PjlQueryTable networkSettings()
{
    return kNetworkSettings;
}
PjlQueryTable networkSettingsWiredCheck()
{
    return kNetworkSettingsWiredCheck;
}
PjlQueryTable networkSettingsWirelessCheck()
{
    return kNetworkSettingsWirelessCheck;
}
PjlQueryTable machineCheck()
{
    // Only the device row: this page reads and checks the service tag alone.
    return kDeviceOnly;
}
PjlQueryTable chartPrint()
{
    return kDeviceAndOptionsAnswered;
}
PjlQueryTable paperWrinkleCheck()
{
    return kDeviceOnly;
}
PjlQueryTable developerStir()
{
    return kDeviceOnly;
}
PjlQueryTable refreshMode()
{
    return kDeviceOnly;
}
PjlQueryTable environmentSensor()
{
    return kDeviceAndOptionsAnswered;
}

// A span over all 21 entries of kAll.
std::span<const NamedTable> all()
{
    return kAll;
}

} // namespace vn::PageQueryTables
