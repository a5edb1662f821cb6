#pragma once

// The printer status model shared by the simulated printer, the status monitor and the tests:
// item names, the bits of the six "CurrentStatus" words, firmware status codes, supply codes,
// cover and jam detail bits, bin and option ids, paper codes, and the vendor status inquiry.
// docs/status-items.md explains every value; keep the two in step.

#include <cstdint>

namespace vn::status {

// ---- Item names (as the status monitor publishes them) ------------------------------------

// Items the printer reports in its answer to the status inquiry.
inline constexpr char kCurrentStatus[] = "CurrentStatus";         // 24 bytes, six LE words
inline constexpr char kFWStatus[] = "FWStatus";                   // 4 bytes
inline constexpr char kErrSupplies[] = "ErrSupplies";             // 4 bytes: Y, M, C, K codes
inline constexpr char kTonerRemain[] = "TonerRemain";             // 4 bytes: Y, M, C, K levels
inline constexpr char kErrCoverOpen[] = "ErrCoverOpen";           // 4 bytes, cover bits
inline constexpr char kErrPaperJam[] = "ErrPaperJam";             // 4 bytes, jam bits
inline constexpr char kErrPeriodicChange[] = "ErrPeriodicChange"; // 4 bytes: PHD, fuser, belt
inline constexpr char kCurrentFeeder[] = "CurrentFeeder";         // 4 bytes, source id
inline constexpr char kErrNoPaper2[] = "ErrNoPaper2";             // 8 bytes
inline constexpr char kServiceTag[] = "ServiceTag";               // 64 bytes, UTF-16
inline constexpr char kDisplayLang[] = "DisplayLang";             // 4 bytes
inline constexpr char kErrHWError[] = "ErrHWError";               // 4 bytes
inline constexpr char kErrHWErrorDetail[] = "ErrHWErrorDetail";   // 4 bytes
inline constexpr char kPrinterBinConfig[] = "PrinterBinConfig";   // count + 12-byte entries
inline constexpr char kPrinterOptConfig[] = "PrinterOptConfig";   // count + 8-byte entries
inline constexpr char kPrinterDisplay[] = "PrinterDisplay";       // UTF-16 panel text
inline constexpr char kPrinterQueue[] = "PrinterQueue";           // count + 580-byte job records
// Items of a PJL printer of another maker, read with "@PJL INFO ID" and "@PJL INFO CONFIG".
inline constexpr char kPrinterModelName[] = "PrinterModelName"; // 128 bytes, UTF-16
inline constexpr char kPrinterMemory[] = "PrinterMemory";       // 4 bytes: megabytes, 0 unknown

// Items the status monitor builds itself (from its own state and the spooler).
inline constexpr char kPrinterExtStatus[] = "PrinterExtStatus";
inline constexpr char kPort[] = "Port";
inline constexpr char kPortEx[] = "PortEx";
inline constexpr char kPrinterName[] = "PrinterName";
inline constexpr char kSpoolerQueue[] = "SpoolerQueue";
inline constexpr char kSendingJobInfo[] = "SendingJobInfo";
inline constexpr char kPrintingJobInfo[] = "PrintingJobInfo";
inline constexpr char kUserAuthority[] = "UserAuthority";
inline constexpr char kCompulsivePolling[] = "CompulsivePolling";
inline constexpr char kLMStatus[] = "LMStatus";
inline constexpr char kDualLM[] = "DualLM";
inline constexpr char kSpoolerStatus[] = "SpoolerStatus";

// ---- The vendor status inquiry -------------------------------------------------------------

// "@PJL INFO IWASTATUS": the body holds one line "<ItemName>=<hex>" per printer item, the
// item's exact bytes in upper-case hexadecimal, led by the format version line.
inline constexpr char kStatusInquiryCommand[] = "@PJL INFO IWASTATUS\r\n";
inline constexpr char kStatusInquiryVersionKey[] = "IWASTATUSVERSION";
inline constexpr int kStatusInquiryVersion = 1;

// ---- Fixed item sizes ---------------------------------------------------------------------

inline constexpr int kCurrentStatusSize = 24;
inline constexpr int kWordItemSize = 4;
inline constexpr int kErrNoPaper2Size = 8;
inline constexpr int kServiceTagSize = 64;        // 32 UTF-16 units, zero-terminated
inline constexpr int kPrinterModelNameSize = 128; // 64 UTF-16 units, zero-terminated
inline constexpr int kPortSize = 516;             // 4-byte header + 256 UTF-16 units
inline constexpr int kPrinterNameSize = 520;      // 260 UTF-16 units
inline constexpr int kBinEntrySize = 12;
inline constexpr int kOptEntrySize = 8;
inline constexpr int kJobRecordSize = 580;
inline constexpr int kJobOwnerOffset = 512;
inline constexpr int kPrintingJobInfoSize = 584;

// ---- "CurrentStatus" bits, per word (status0 is the first word) ----------------------------

namespace status0 {
inline constexpr std::uint32_t kFeedError = 0x8;                // misfeed, job held (Error)
inline constexpr std::uint32_t kControllerError = 0x10;         // controller fault (Error)
inline constexpr std::uint32_t kCtdSensorError = 0x20;          // ADC/CTD sensor dirty (Error)
inline constexpr std::uint32_t kJobRefused = 0x40;              // access control refused a job
inline constexpr std::uint32_t kEngineFailure = 0x80;           // engine needs service (Error)
inline constexpr std::uint32_t kCtdSensorWarning = 0x100;       // ADC/CTD sensor dirty (warning)
inline constexpr std::uint32_t kOverTemperature = 0x200;        // internal temperature too high
inline constexpr std::uint32_t kDiskFull = 0x1000;              // RAM disk / disk full
inline constexpr std::uint32_t kPdlError = 0x2000;              // page description error
inline constexpr std::uint32_t kRibbonsLeft = 0x4000;           // packing ribbons on a unit
inline constexpr std::uint32_t kUnsupportedConsumable = 0x8000; // consumable not supported
} // namespace status0

namespace status1 {
inline constexpr std::uint32_t kNvramError = 0x4;             // settings memory fault (Error)
inline constexpr std::uint32_t kPaperTypeMismatch = 0x8;      // paper problem
inline constexpr std::uint32_t kDuplexError = 0x10;           // duplex unit fault (Error)
inline constexpr std::uint32_t kPrinterError = 0x80;          // printer error with a code
inline constexpr std::uint32_t kNotAnswering = 0x100;         // monitor: off or no answer
inline constexpr std::uint32_t kNotSupported = 0x200;         // monitor: not of the range
inline constexpr std::uint32_t kNoInformation = 0x400;        // monitor: information missing
inline constexpr std::uint32_t kAcquiring = 0x800;            // monitor: first poll running
inline constexpr std::uint32_t kNoInformation2 = 0x1000;      // monitor: inquiry refused
inline constexpr std::uint32_t kInterfaceError = 0x4000;      // network interface fault
inline constexpr std::uint32_t kFuserWarmingUp = 0x8000;      // warming up after sleep
inline constexpr std::uint32_t kStatusUnavailable = 0x10000;  // monitor: no status yet
inline constexpr std::uint32_t kReplaceNow = 0x200000;        // consumable needs replacing
inline constexpr std::uint32_t kWirelessError = 0x1000000;    // wireless adapter fault
inline constexpr std::uint32_t kOptionError = 0x40000000;     // optional feeder fault
inline constexpr std::uint32_t kEngineLinkError = 0x80000000; // controller-engine link fault
} // namespace status1

namespace status2 {
inline constexpr std::uint32_t kReady = 0x1;
inline constexpr std::uint32_t kTonerLow = 0x2; // a consumable is near its end
inline constexpr std::uint32_t kPaperLow = 0x4; // a source is nearly empty
inline constexpr std::uint32_t kPrinting = 0x8;
inline constexpr std::uint32_t kWarmingUp = 0x10;
inline constexpr std::uint32_t kInitializing = 0x20;
inline constexpr std::uint32_t kPowerSave = 0x40;
inline constexpr std::uint32_t kReceiving = 0x100;   // receiving job data
inline constexpr std::uint32_t kMaintenance = 0x200; // maintenance function running
inline constexpr std::uint32_t kTrayOut = 0x800;     // a paper tray is pulled out
inline constexpr std::uint32_t kOffline = 0x1000;
inline constexpr std::uint32_t kConsumableMissing = 0x2000;
inline constexpr std::uint32_t kTonerEmpty = 0x4000; // replace now; printing stopped
inline constexpr std::uint32_t kCoverOpen = 0x8000;
inline constexpr std::uint32_t kPaperJam = 0x10000;
inline constexpr std::uint32_t kColorTonerEmpty = 0x20000; // black-only printing goes on
inline constexpr std::uint32_t kPaperSizeMismatch = 0x40000;
inline constexpr std::uint32_t kOptionMisinstalled = 0x80000; // option missing or misfitted
inline constexpr std::uint32_t kPageOverrun = 0x100000;       // page too complex for memory
inline constexpr std::uint32_t kMemoryFull = 0x200000;
inline constexpr std::uint32_t kCollationFull = 0x400000; // collation memory full
inline constexpr std::uint32_t kNoPaper = 0x800000;
inline constexpr std::uint32_t kOutputBinFull = 0x1000000;
inline constexpr std::uint32_t kPaperNotLoaded = 0x4000000; // specified paper not in source
inline constexpr std::uint32_t kFirmwareDownloadError = 0x8000000;
inline constexpr std::uint32_t kProcessing = 0x10000000; // processing job data (busy)
inline constexpr std::uint32_t kAllSourcesEmpty = 0x40000000;
} // namespace status2

namespace status3 {
inline constexpr std::uint32_t kQueuePaused = 0x1; // monitor: spooler queue paused
inline constexpr std::uint32_t kSpooling = 0x2;    // monitor: preparing documents
inline constexpr std::uint32_t kPartnerLink = 0x8; // monitor: status via partner link
} // namespace status3

namespace status5 {
inline constexpr std::uint32_t kJobPaused = 0x2;    // monitor: a job is paused
inline constexpr std::uint32_t kDeletingJobs = 0x4; // monitor: jobs being deleted
} // namespace status5

// ---- Firmware status codes ("FWStatus") ----------------------------------------------------

namespace fw {
inline constexpr std::uint32_t kUnknown = 0;         // no status from the printer
inline constexpr std::uint32_t kInitializing = 4097; // starting up after power-on or restart
inline constexpr std::uint32_t kWarmingUp = 4098;    // fuser warming up; sensors not settled
inline constexpr std::uint32_t kReady = 4100;
inline constexpr std::uint32_t kReadyWarning = 4101; // ready with a minor warning
inline constexpr std::uint32_t kPrinting = 4102;
inline constexpr std::uint32_t kProcessing = 4103;  // receiving or processing job data
inline constexpr std::uint32_t kEngineCheck = 4352; // machine check running
inline constexpr std::uint32_t kDeveloperStir = 4353;
inline constexpr std::uint32_t kTonerRefresh = 4354;
inline constexpr std::uint32_t kDrumRefresh = 4355;
inline constexpr std::uint32_t kColorTonerEmptyY = 4608; // +0 Y, +1 M, +2 C, +3 K (reserved)
inline constexpr std::uint32_t kTonerLowY = 4612;        // +0 Y, +1 M, +2 C, +3 K
inline constexpr std::uint32_t kPhdNearLife = 4616;
inline constexpr std::uint32_t kFuserNearLife = 4617;
inline constexpr std::uint32_t kBeltNearLife = 4618;
inline constexpr std::uint32_t kTray1Empty = 4619;
inline constexpr std::uint32_t kTray2Empty = 4620;
inline constexpr std::uint32_t kPaperLow = 4621;
inline constexpr std::uint32_t kCtdSensorWarning = 4622;
inline constexpr std::uint32_t kPowerSave1 = 4864;
inline constexpr std::uint32_t kPowerSave2 = 4865;
inline constexpr std::uint32_t kErrorCoverOpen = 5120;
inline constexpr std::uint32_t kErrorPaperJam = 5121;
inline constexpr std::uint32_t kErrorPaper = 5122;      // no paper, wrong paper, tray out
inline constexpr std::uint32_t kErrorConsumable = 5123; // missing, unsupported, empty
inline constexpr std::uint32_t kErrorPrinter = 5124;    // any other error
inline constexpr std::uint32_t kOffline = 5125;
} // namespace fw

// ---- Supply codes ("ErrSupplies" bytes and "ErrPeriodicChange" bytes) ----------------------

namespace supply {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kMissing = 1; // missing or not fully inserted
inline constexpr std::uint8_t kEmpty = 2;   // replace now; printing stopped
inline constexpr std::uint8_t kLow = 3;     // replace soon
inline constexpr std::uint8_t kUnsupported = 7;
inline constexpr std::uint8_t kLifeEnd = 8;      // end of life; printing stopped
inline constexpr std::uint8_t kReplaceNow = 9;   // replace now (second stage)
inline constexpr std::uint8_t kColorEmpty = 10;  // colour toner empty, black printing goes on
inline constexpr std::uint8_t kLowNonBrand = 14; // low; level of a non-Varnel cartridge
} // namespace supply

// Byte order of "ErrSupplies" and "TonerRemain".
enum class Colour : int
{
    Yellow = 0,
    Magenta = 1,
    Cyan = 2,
    Black = 3
};
// Byte order of "ErrPeriodicChange" (the fourth byte is 0).
enum class PeriodicPart : int
{
    Phd = 0,
    Fuser = 1,
    Belt = 2
};

inline constexpr std::uint8_t kTonerLevelUnknown = 0xFF;

// ---- Cover and jam detail bits -------------------------------------------------------------

namespace cover {
inline constexpr std::uint32_t kFront = 0x1;
inline constexpr std::uint32_t kSide = 0x2;
inline constexpr std::uint32_t kUnknown = 0x80000000;
} // namespace cover

namespace jam {
inline constexpr std::uint32_t kBelt = 0x1;           // belt unit (077-901, 077-100, 077-101)
inline constexpr std::uint32_t kTray1 = 0x2;          // tray 1 feed (071-100)
inline constexpr std::uint32_t kTray2 = 0x4;          // tray 2 feed (072-100)
inline constexpr std::uint32_t kFuser = 0x8;          // fuser and output (077-900, 077-102..106)
inline constexpr std::uint32_t kSsf = 0x10;           // single-sheet feeder (075-101, 075-102)
inline constexpr std::uint32_t kDuplex = 0x100;       // duplexer (077-107, 077-108, 077-907)
inline constexpr std::uint32_t kTray12 = 0x8000;      // tray 1 or 2 (072-101, 072-908)
inline constexpr std::uint32_t kSsfHold = 0x40000000; // SSF not holding the paper (075-923)
inline constexpr std::uint32_t kUnknown = 0x80000000;
} // namespace jam

// ---- Paper sources, bins and options -------------------------------------------------------

namespace source {
inline constexpr std::uint16_t kTray1 = 1;
inline constexpr std::uint16_t kTray2 = 2;
inline constexpr std::uint16_t kTray3 = 3;
inline constexpr std::uint16_t kTray4 = 4;
inline constexpr std::uint16_t kManualFeeder = 1001;
inline constexpr std::uint16_t kSsf = 2001;
} // namespace source

// "PrinterBinConfig" entry state: what kind of source is fitted.
namespace binstate {
inline constexpr std::uint16_t kNotFitted = 0;
inline constexpr std::uint16_t kStandardTray = 1;
inline constexpr std::uint16_t kStandardTrayLarge = 2; // counts as a standard tray
inline constexpr std::uint16_t kOptionalFeeder = 3;
inline constexpr std::uint16_t kFeeder = 1; // for 1001 and 2001: fitted
} // namespace binstate

// "PrinterBinConfig" entry paper status byte.
namespace paperstatus {
inline constexpr std::uint8_t kNoPaper = 0x00;
inline constexpr std::uint8_t kLow = 0xFD;   // nearly empty, paper present
inline constexpr std::uint8_t kReady = 0xFE; // paper present
inline constexpr std::uint8_t kUnknown = 0xFF;
} // namespace paperstatus

// "PrinterOptConfig" entry ids.
namespace option {
inline constexpr std::uint16_t kDuplex = 1;          // value 1: duplex unit fitted
inline constexpr std::uint16_t kOutputOption = 6001; // not fitted on this range
inline constexpr std::uint16_t kCartridgeY = 8001;   // present: standard-capacity cartridge
inline constexpr std::uint16_t kCartridgeM = 8002;
inline constexpr std::uint16_t kCartridgeC = 8003;
inline constexpr std::uint16_t kCartridgeK = 8004;
} // namespace option

// Paper size codes of "PrinterBinConfig" and "ErrNoPaper2".
namespace papersize {
inline constexpr std::uint16_t kLetter = 1;
inline constexpr std::uint16_t kLegal = 5;
inline constexpr std::uint16_t kExecutive = 7;
inline constexpr std::uint16_t kA4 = 9;
inline constexpr std::uint16_t kA5 = 11;
inline constexpr std::uint16_t kB5 = 13;
inline constexpr std::uint16_t kCom10 = 20;
inline constexpr std::uint16_t kDl = 27;
inline constexpr std::uint16_t kC5 = 28;
inline constexpr std::uint16_t kMonarch = 37;
inline constexpr std::uint16_t kFolio = 41;
inline constexpr std::uint16_t kCustom = 256;
inline constexpr std::uint16_t kDriverSize = 1238;
} // namespace papersize

// Paper type codes of "ErrNoPaper2" (byte 4).
namespace papertype {
inline constexpr std::uint8_t kPlain = 0;
inline constexpr std::uint8_t kCovers = 1;
inline constexpr std::uint8_t kRecycled = 4;
inline constexpr std::uint8_t kLabel = 6;
inline constexpr std::uint8_t kEnvelope = 7;
inline constexpr std::uint8_t kCoated = 12;
inline constexpr std::uint8_t kCoversThick = 13;
inline constexpr std::uint8_t kPlainThick = 23;
inline constexpr std::uint8_t kCoatedThick = 24;
inline constexpr std::uint8_t kPlainSide2 = 29;
inline constexpr std::uint8_t kRecycledSide2 = 31;
inline constexpr std::uint8_t kPlainThickSide2 = 32;
inline constexpr std::uint8_t kCoversSide2 = 33;
inline constexpr std::uint8_t kCoversThickSide2 = 34;
inline constexpr std::uint8_t kCoatedSide2 = 36;
inline constexpr std::uint8_t kCoatedThickSide2 = 37;
} // namespace papertype

// "DisplayLang": the panel language.
namespace displaylang {
inline constexpr std::uint32_t kEnglish = 1;
inline constexpr std::uint32_t kFrench = 2;
inline constexpr std::uint32_t kItalian = 3;
inline constexpr std::uint32_t kGerman = 4;
inline constexpr std::uint32_t kSpanish = 5;
inline constexpr std::uint32_t kDutch = 6;
inline constexpr std::uint32_t kDanish = 7;
inline constexpr std::uint32_t kNorwegian = 8;
inline constexpr std::uint32_t kSwedish = 9;
inline constexpr std::uint32_t kRussian = 10;
inline constexpr std::uint32_t kBrazilian = 11;
} // namespace displaylang

// "PrinterExtStatus" bits set by the monitor once it holds each part of a printer's status.
namespace extstatus {
inline constexpr std::uint32_t kStatus = 0x1;   // status words and firmware status
inline constexpr std::uint32_t kConfig = 0x2;   // bins, options, supplies
inline constexpr std::uint32_t kIdentity = 0x4; // service tag, display language
inline constexpr std::uint32_t kComplete = 0x7;
// A PJL printer of another maker, read with the standard commands: it has no vendor commands.
inline constexpr std::uint32_t kStandardPjl = 0x100;
} // namespace extstatus

// "ErrHWError" is ((first three digits) << 16) | (last three digits): "077-300" is 0x004D012C.
constexpr std::uint32_t errorCode(std::uint32_t group, std::uint32_t number)
{
    return (group << 16) | (number & 0xFFFF);
}

} // namespace vn::status
