#pragma once

#include "platform/Clock.h"
#include "printerwire/StatusItems.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace vn::printersim {

// What the printer is: identity, fitted options and the answers of INFO IWADEVICE.
struct DeviceInfo
{
    QString modelName = QStringLiteral("Varnel C2300 Color Laser");
    QString serviceTag = QStringLiteral("7XK2Q4J");
    QString serialNumber = QStringLiteral("VN2300A01234");
    QString printerType = QStringLiteral("COLOR");
    QString assetNumber;
    int memoryMB = 512;
    int processorMHz = 600;
    QString firmwareVersion = QStringLiteral("201.10");
    QString nicVersion = QStringLiteral("5.12");
    QString mcuVersion = QStringLiteral("1.04");
    QString colorSpeed = QStringLiteral("20");
    QString monoSpeed = QStringLiteral("24");
    QString ramDiskKind = QStringLiteral("300"); // "0" no RAM disk, "300", "500", other
    QString langList =
        QStringLiteral("ENGLISH,FRENCH,ITALIAN,GERMAN,SPANISH,DUTCH,DANISH,NORWEGIAN,SWEDISH");
    bool vendorStatusInquiry = true; // answers INFO IWASTATUS (a printer of the range)
    // A PJL printer of another maker: standard commands only (INFO ID, CONFIG, STATUS,
    // VARIABLES, USTATUS, MEMORY, PAGECOUNT; DINQUIRE of standard variables); the vendor
    // inquiries are answered "?", the vendor commands ignored. Implies no vendor inquiry.
    bool generic = false;

    // Turns the printer into one of another maker ("Generic PJL Laser Printer" unless `keepName`).
    void becomeGeneric(bool keepName)
    {
        generic = true;
        vendorStatusInquiry = false;
        if (!keepName)
            modelName = QStringLiteral("Generic PJL Laser Printer");
    }
};

enum class SourceLevel
{
    Ready,
    Low,
    Empty
};

enum class PaperProblem
{
    None,
    NoPaper, // the source needed by the job is empty
    SizeMismatch,
    NotLoaded, // the specified paper is not in the source
};

// Conditions raised by the scenario or the control channel: what is wrong with the printer,
// physically, and the modes it is in.
struct Conditions
{
    std::uint32_t coverOpen = 0; // status::cover bits
    std::uint32_t jam = 0;       // status::jam bits
    std::optional<std::uint32_t> jamCode;
    PaperProblem paperProblem = PaperProblem::None;
    std::uint16_t paperSource = 1; // the source of the paper problem
    QString paperSize;             // the paper the job asks for (PJL names); empty: the
    QString paperType;             // source's own settings
    bool trayOut = false;
    bool offline = false;
    bool warmingUp = false;
    bool initializing = false;
    bool outputBinFull = false;
    int powerSave = 0;     // 0 off, 1 power saver mode 1, 2 mode 2 (deep sleep)
    bool printing = false; // held printing, apart from timed print jobs
    // An error by its code ("016-316") and detail; raises the status bit of its family.
    std::optional<std::uint32_t> hwError;
    std::uint32_t hwErrorDetail = 0;
    status::StatusWords raised{}; // extra bits, or-ed into the status words
    std::optional<std::uint32_t> fwOverride;
};

struct Supplies
{
    std::array<std::uint8_t, 4> level{80, 70, 60, 90}; // Y, M, C, K; 0-100, 255 unknown
    std::array<std::optional<std::uint8_t>, 4> codeOverride{};
    std::array<std::uint8_t, 3> periodic{0, 0, 0}; // PHD, fuser, belt: supply codes
    std::array<bool, 4> standardCartridge{false, false, false, false}; // else high capacity
    int lowThreshold = 10;                                             // level at or below: "low"
};

struct Sources
{
    SourceLevel tray1 = SourceLevel::Ready;
    SourceLevel tray2 = SourceLevel::Ready;
    bool ssfLoaded = false;
    QString ssfSize = QStringLiteral("A4");
    std::uint16_t currentFeeder = 1;
};

struct Timing
{
    Milliseconds reboot{8000};      // unavailable after REBOOT / NVMINIT EEPROM
    Milliseconds warmup{3000};      // warming up after a restart
    Milliseconds printJob{3000};    // printing after a print job or report
    Milliseconds maintenance{5000}; // developer stir, toner and drum refresh, auto registration
    Milliseconds diagStep{1000};    // between engine-check reports
    Milliseconds answerDelay{0};    // before every answer
};

struct DiagConfig
{
    int refuse = 0;      // 1..7: every engine check is refused with this code
    int steps = 3;       // ID/STATUS reports of a check
    int finalStatus = 0; // DIAGSTATUS of a check that ran to its end
};

// Misbehaviour on demand. Patterns match command lines (upper-case, without "@PJL ").
struct Faults
{
    QStringList refuse;           // answer "?" to matching queries
    QStringList withhold;         // answer matching queries without a value (an empty body)
    int dropNextAnswerAfter = -1; // cut the connection after this many bytes of the next answer
    QByteArray garbageNext;       // sent before the next answer
    // A new connection first gets the last answer an earlier connection was sent, as a
    // printer that still held it would send it.
    bool staleReplies = false;
    // Before every answer, a USTATUS DEVICE report (when the connection turned them on).
    bool interleaveDeviceStatus = false;
    QByteArray lastAnswer; // the last answer sent (not an echo); what staleReplies repeats
};

struct PanelLock
{
    bool enabled = false;
    QByteArray salt; // PBKDF2 salt and digest of the password's encoded digits
    QByteArray digest;
};

struct Counters
{
    std::uint32_t colorPages = 0;
    std::uint32_t monoPages = 0;
    std::uint32_t meterResets = 0;
};

struct Registration
{
    std::array<int, 3> lateral{0, 0, 0}; // Y, M, C: sum of manual corrections
    std::array<int, 3> process{0, 0, 0};
    int autoRuns = 0;
};

// What the printer is busy with, kept by Printer.
struct Activity
{
    bool engineCheck = false;
    std::uint32_t maintenanceFw = 0; // firmware status of a running maintenance function
    int printJobs = 0;               // jobs or reports being printed
    bool receiving = false;          // a job with print data is coming in
};

// The whole state of the simulated printer and everything derived from it for the answers and
// the status items. Plain data; Printer drives it.
class PrinterModel
{
public:
    PrinterModel();

    DeviceInfo device;
    QSet<QString> options{QStringLiteral("TRAY2"), QStringLiteral("DUPLEX")};
    QMap<QString, QString> settings;     // DEFAULT variables
    QMap<QString, QString> tcpip;        // active IWATCPIP values
    QMap<QString, QString> tcpipPending; // IWASETTCPIP values waiting for a restart
    QMap<QString, QString> factorySettings;
    QMap<QString, QString> factoryTcpip;
    PanelLock panelLock;
    QString temperature = QStringLiteral("25");
    QString humidity = QStringLiteral("40");
    Counters counters;
    Registration registration;
    Conditions conditions;
    Supplies supplies;
    Sources sources;
    Timing timing;
    DiagConfig diag;
    Faults faults;
    Activity activity;
    QList<status::JobRecord> heldJobs; // jobs put into the printer's queue by the control channel
    QList<status::JobRecord> printingJobs;

    bool hasOption(const QString &name) const { return options.contains(name); }
    QString setting(const QString &name) const { return settings.value(name); }
    void restoreFactorySettings();

    // The answer body lines of INFO IWATCPIP, in report order.
    QList<std::pair<QString, QString>> tcpipReport() const;
    QList<std::pair<QString, QString>> deviceReport() const;
    QStringList optionReport() const;

    // Status derived from the state.
    std::array<std::uint8_t, 4> supplyCodes() const;
    status::StatusWords statusWords() const;
    [[nodiscard]] std::uint32_t fwStatus() const;
    [[nodiscard]] std::uint32_t errorCode() const; // "ErrHWError" of the first active error, else 0
    [[nodiscard]] std::uint32_t errorDetail() const;
    QList<status::BinEntry> binConfig() const;
    QList<status::OptEntry> optConfig() const;
    status::NoPaper noPaper() const;
    [[nodiscard]] std::uint32_t displayLanguage() const;
    QString panelDisplay() const;
    QList<status::InquiryItem> inquiryItems() const;
    // The standard INFO STATUS code and whether the printer is on line.
    [[nodiscard]] int pjlStatusCode() const;
    [[nodiscard]] bool online() const;

    // Paper size and type codes of the printer's PJL names ("A4" 9, "NORMAL" 0).
    static std::uint16_t paperSizeCode(const QString &pjlName);
    static std::uint8_t paperTypeCode(const QString &pjlName);

    // One active condition that raises status bits.
    struct Raised
    {
        int order; // the status window's code for the condition (lower decides first)
        int word;  // 0..5
        std::uint32_t mask;
        std::uint32_t error; // "ErrHWError", 0 when the condition has no error code
        std::uint32_t detail;
        bool isError; // an error that stops printing
    };
    QList<Raised> raisedConditions() const;
};

} // namespace vn::printersim
