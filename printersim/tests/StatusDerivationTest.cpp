// The printer's status items as the monitor and the status window read them: each condition
// raises the bits, firmware status and detail items that docs/status-items.md gives it.

#include "printersim/core/PrinterModel.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <functional>
#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::status;

// One table row: a change to a default model and what that change must produce.
struct Case
{
    const char *name;
    // Applied to a default-constructed PrinterModel before the checks.
    std::function<void(PrinterModel &)> set;
    // Index of the status word that must carry bit; other bits of that word are not checked.
    int word;
    std::uint32_t bit;
    // Must equal fwStatus() exactly, unlike bit, which only has to be set.
    std::uint32_t fw;
    const char *error; // "ErrHWError" as text, "" for none
};

class StatusDerivation : public ::testing::TestWithParam<Case>
{};

// For each row, the bit must be set in its word, the firmware status must match, and the error
// text must match, with a zero from errorCode() compared as an empty string.
TEST_P(StatusDerivation, RaisesItsBitFirmwareStatusAndErrorCode)
{
    const Case &c = GetParam();
    PrinterModel model;
    c.set(model);
    const StatusWords words = model.statusWords();
    EXPECT_TRUE(words[std::size_t(c.word)] & c.bit)
        << "status" << c.word << " = " << std::hex << words[std::size_t(c.word)];
    EXPECT_EQ(model.fwStatus(), c.fw);
    EXPECT_EQ(model.errorCode() ? errorCodeText(model.errorCode()).toStdString() : std::string(),
              c.error);
}

// The rows fix the supply indices as 0 yellow, 1 magenta, 2 cyan and 3 black; the per-colour
// firmware statuses count up from yellow, so cyan is kColorTonerEmptyY + 2 and magenta is
// kTonerLowY + 1.
const Case kCases[] = {
    {"ready", [](PrinterModel &) {}, 2, status2::kReady, fw::kReady, ""},
    {"front cover", [](PrinterModel &m) { m.conditions.coverOpen = cover::kFront; }, 2,
     status2::kCoverOpen, fw::kErrorCoverOpen, "077-300"},
    {"side cover", [](PrinterModel &m) { m.conditions.coverOpen = cover::kSide; }, 2,
     status2::kCoverOpen, fw::kErrorCoverOpen, "077-301"},
    {"tray 2 jam", [](PrinterModel &m) { m.conditions.jam = jam::kTray2; }, 2, status2::kPaperJam,
     fw::kErrorPaperJam, "072-100"},
    {"jam with its own code",
     [](PrinterModel &m) {
         // A fuser jam given its own jamCode reports that code as its error text.
         m.conditions.jam = jam::kFuser;
         m.conditions.jamCode = errorCode(77, 104);
     },
     2, status2::kPaperJam, fw::kErrorPaperJam, "077-104"},
    {"black toner empty", [](PrinterModel &m) { m.supplies.level[3] = 0; }, 2, status2::kTonerEmpty,
     fw::kErrorConsumable, "093-933"},
    {"cyan toner empty", [](PrinterModel &m) { m.supplies.level[2] = 0; }, 2,
     status2::kColorTonerEmpty, fw::kColorTonerEmptyY + 2, "093-932"},
    {"magenta toner low", [](PrinterModel &m) { m.supplies.level[1] = 4; }, 2, status2::kTonerLow,
     fw::kTonerLowY + 1, "093-424"},
    {"yellow cartridge missing",
     [](PrinterModel &m) { m.supplies.codeOverride[0] = supply::kMissing; }, 2,
     status2::kConsumableMissing, fw::kErrorConsumable, "093-970"},
    {"unsupported black cartridge",
     [](PrinterModel &m) { m.supplies.codeOverride[3] = supply::kUnsupported; }, 0,
     status0::kUnsupportedConsumable, fw::kErrorConsumable, "093-963"},
    {"fuser near its end", [](PrinterModel &m) { m.supplies.periodic[1] = supply::kLow; }, 2,
     status2::kTonerLow, fw::kFuserNearLife, "010-421"},
    {"no paper in tray 2",
     [](PrinterModel &m) {
         // A paper problem needs its source too, and the source takes part in choosing the code:
         // the tray 2 and SSF rows give different codes.
         m.conditions.paperProblem = PaperProblem::NoPaper;
         m.conditions.paperSource = source::kTray2;
     },
     2, status2::kNoPaper, fw::kErrorPaper, "024-966"},
    {"paper size mismatch in the SSF",
     [](PrinterModel &m) {
         // A size mismatch raises its own word 2 bit but shares fw::kErrorPaper with the no-paper
         // row.
         m.conditions.paperProblem = PaperProblem::SizeMismatch;
         m.conditions.paperSource = source::kSsf;
     },
     2, status2::kPaperSizeMismatch, fw::kErrorPaper, "024-914"},
    {"offline", [](PrinterModel &m) { m.conditions.offline = true; }, 2, status2::kOffline,
     fw::kOffline, ""},
    {"power saver mode 2", [](PrinterModel &m) { m.conditions.powerSave = 2; }, 2,
     status2::kPowerSave, fw::kPowerSave2, ""},
    {"warming up", [](PrinterModel &m) { m.conditions.warmingUp = true; }, 2, status2::kWarmingUp,
     fw::kWarmingUp, ""},
    {"printing", [](PrinterModel &m) { m.activity.printJobs = 1; }, 2, status2::kPrinting,
     fw::kPrinting, ""},
    {"engine check", [](PrinterModel &m) { m.activity.engineCheck = true; }, 2,
     status2::kMaintenance, fw::kEngineCheck, ""},
    {"memory error by code", [](PrinterModel &m) { m.conditions.hwError = errorCode(16, 316); }, 1,
     status1::kPrinterError, fw::kErrorPrinter, "016-316"},
    {"unlisted code is a printer error",
     [](PrinterModel &m) { m.conditions.hwError = errorCode(42, 1); }, 1, status1::kPrinterError,
     fw::kErrorPrinter, "042-001"},
    {"over temperature by code", [](PrinterModel &m) { m.conditions.hwError = errorCode(42, 700); },
     0, status0::kOverTemperature, fw::kErrorPrinter, "042-700"},
    {"firmware status set by hand", [](PrinterModel &m) { m.conditions.fwOverride = 4098; }, 2,
     status2::kReady, 4098, ""},
};

// Row names become test names, and gtest allows only letters, digits and underscores in them, so
// "tray 2 jam" becomes tray_2_jam. The unsigned char cast keeps isalnum defined for bytes above
// 127.
INSTANTIATE_TEST_SUITE_P(Conditions, StatusDerivation, ::testing::ValuesIn(kCases),
                         [](const auto &testInfo) {
                             std::string name = testInfo.param.name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A supply level of 3 still leaves kReady set, while an open cover clears it.
TEST(StatusDerivationRules, ErrorsClearTheReadyBitWarningsDoNot)
{
    PrinterModel model;
    model.supplies.level[0] = 3;
    EXPECT_TRUE(model.statusWords()[2] & status2::kReady);
    model.conditions.coverOpen = cover::kFront;
    EXPECT_FALSE(model.statusWords()[2] & status2::kReady);
}

// With several errors, the code is the first one in status code order and the firmware status
// follows that code, but every condition still raises its own bit.
TEST(StatusDerivationRules, TheFirstErrorInStatusCodeOrderNamesTheCode)
{
    PrinterModel model;
    model.conditions.jam = jam::kTray1;        // code 14
    model.conditions.coverOpen = cover::kSide; // code 8 comes first
    model.supplies.level[3] = 5;               // a warning, later still
    EXPECT_EQ(errorCodeText(model.errorCode()), QStringLiteral("077-301"));
    EXPECT_EQ(model.fwStatus(), fw::kErrorCoverOpen);
    const StatusWords words = model.statusWords();
    EXPECT_TRUE(words[2] & status2::kPaperJam);
    EXPECT_TRUE(words[2] & status2::kTonerLow);
}

// The status line shows "Toner Low" rather than "Error" only when an ErrSupplies byte is 2, 3,
// 10 or 14 whenever one of the toner bits 0x24000 or 0x2 is up.
TEST(StatusDerivationRules, TonerBitsComeWithASupplyByteTheStatusLineAccepts)
{
    // Every colour at levels 0, 1 and 10 must raise one of the toner bits and must leave at least
    // one supply byte that the status line accepts.
    for (int colour = 0; colour < 4; ++colour) {
        for (int level : {0, 1, 10}) {
            PrinterModel model;
            model.supplies.level[std::size_t(colour)] = static_cast<std::uint8_t>(level);
            const std::uint32_t word2 = model.statusWords()[2];
            ASSERT_TRUE(word2 & (0x24000u | 0x2u)) << colour << " " << level;
            bool accepted = false;
            for (std::uint8_t code : model.supplyCodes())
                accepted = accepted || code == 2 || code == 3 || code == 10 || code == 14;
            EXPECT_TRUE(accepted) << colour << " " << level;
        }
    }
}

// Bin and option lists follow options, settings and source state: without TRAY2 there are only
// tray 1 and the SSF, and INTRAY1SIZE gives tray 1 its size while an empty tray gets the no-paper
// status.
TEST(StatusDerivationRules, ConfigurationItemsFollowOptionsSettingsAndPaper)
{
    PrinterModel model;
    model.options = {QStringLiteral("DUPLEX")};
    model.settings.insert(QStringLiteral("INTRAY1SIZE"), QStringLiteral("LETTER"));
    model.sources.tray1 = SourceLevel::Empty;
    model.sources.ssfLoaded = true;
    // A standard black cartridge shows up as option kCartridgeK with value 1000.
    model.supplies.standardCartridge[3] = true;
    const auto bins = model.binConfig();
    ASSERT_EQ(bins.size(), 2); // no tray 2 without the option
    EXPECT_EQ(bins[0], (BinEntry{source::kTray1, binstate::kStandardTray, papersize::kLetter,
                                 paperstatus::kNoPaper}));
    EXPECT_EQ(bins[1].source, source::kSsf);
    EXPECT_EQ(bins[1].paperStatus, paperstatus::kReady);
    const auto options = model.optConfig();
    EXPECT_TRUE(options.contains(OptEntry{option::kDuplex, 1}));
    EXPECT_TRUE(options.contains(OptEntry{option::kCartridgeK, 1000}));
    // An empty tray 1 sets the firmware status to kTray1Empty.
    EXPECT_EQ(model.fwStatus(), fw::kTray1Empty);

    // Adding TRAY2 puts tray 2 second, ahead of the SSF, with A4 size and ready status when
    // nothing sets them otherwise.
    model.options.insert(QStringLiteral("TRAY2"));
    EXPECT_EQ(model.binConfig()[1], (BinEntry{source::kTray2, binstate::kOptionalFeeder,
                                              papersize::kA4, paperstatus::kReady}));
    model.settings.insert(QStringLiteral("LANG"), QStringLiteral("GERMAN"));
    EXPECT_EQ(model.displayLanguage(), displaylang::kGerman);
}

TEST(StatusDerivationRules, NoPaperNamesTheSourceSizeAndType)
{
    PrinterModel model;
    // Without paperSize or paperType in the conditions, the size falls back to A4 for tray 1 and
    // the type comes from the IWAINTRAY1MEDIA setting; once set in the conditions, those values
    // win.
    model.conditions.paperProblem = PaperProblem::NotLoaded;
    model.conditions.paperSource = source::kTray1;
    model.settings.insert(QStringLiteral("IWAINTRAY1MEDIA"), QStringLiteral("RECYCLED"));
    EXPECT_EQ(model.noPaper(), (NoPaper{source::kTray1, papersize::kA4, papertype::kRecycled}));
    model.conditions.paperSize = QStringLiteral("LETTER");
    model.conditions.paperType = QStringLiteral("LABEL");
    EXPECT_EQ(model.noPaper(), (NoPaper{source::kTray1, papersize::kLetter, papertype::kLabel}));
    // NotLoaded raises kPaperNotLoaded in word 2.
    EXPECT_TRUE(model.statusWords()[2] & status2::kPaperNotLoaded);
}

// A default model's inquiry must hold every fixed item at its byte size, and each list item at
// least by name.
TEST(StatusDerivationRules, InquiryCarriesEveryPrinterItemAtItsSize)
{
    PrinterModel model;
    const auto items = model.inquiryItems();
    const std::pair<const char *, int> fixed[] = {
        {kCurrentStatus, 24},    {kFWStatus, 4},     {kErrSupplies, 4},      {kTonerRemain, 4},
        {kErrPeriodicChange, 4}, {kErrCoverOpen, 4}, {kErrPaperJam, 4},      {kCurrentFeeder, 4},
        {kErrNoPaper2, 8},       {kErrHWError, 4},   {kErrHWErrorDetail, 4}, {kServiceTag, 64},
        {kDisplayLang, 4},
    };
    for (const auto &[name, size] : fixed) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const InquiryItem &i) {
            return i.name == QLatin1String(name);
        });
        ASSERT_NE(found, items.end()) << name;
        // For example, kCurrentStatus must be 24 bytes, which is six 4-byte status words.
        EXPECT_EQ(found->bytes.size(), size) << name;
    }
    for (const char *name :
         {kPrinterBinConfig, kPrinterOptConfig, kPrinterQueue, kPrinterDisplay}) {
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const InquiryItem &i) {
            return i.name == QLatin1String(name);
        })) << name;
    }
}

} // namespace
} // namespace vn::printersim
