// The status read: from the monitor's status words to the status line's text, what is kept of
// the words, the link's subscription and the printer-name change.

#include "toolbox/app/StatusReader.h"

#include "platform/Spooler.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/StatusTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vn::test::status {
namespace {

using namespace std::chrono_literals;
namespace text = statustext;

// The extended status value SetUp installs, which the reader accepts as complete. The test on
// incomplete data shows that 0, 0x1, 0x3, 0x6 and 0x5 are rejected, while extra bits such as 0x10
// beside these three are ignored.
constexpr std::uint32_t kComplete = 0x7;

class StatusReaderTest : public ::testing::Test
{
protected:
    // Every test starts from a link opened on the test spooler's printer, with complete data, word
    // 2 set to 0x1, firmware status 4100 and zero supply codes. Read as is, that gives Ready.
    void SetUp() override
    {
        ASSERT_TRUE(srm.open(spooler.printer()));
        srm.setExtStatus(kComplete);
        srm.setWords({0, 0, 0x1, 0, 0, 0});
        srm.setFwStatus(4100);
        srm.setSupplies({0, 0, 0, 0});
    }

    // Returns the text id. fwStatus and words are written only when the monitor's data is complete
    // and readable, as the tests below check.
    int read()
    {
        return ReadPrinterStatus(srm.link(), spooler.printer(), fwStatus, words, spooler.spooler());
    }
    // Copies the six kept words into an array, so a whole set can be compared in one EXPECT_EQ.
    std::array<std::uint32_t, 6> kept() const
    {
        std::array<std::uint32_t, 6> values{};
        for (int i = 0; i < 6; ++i)
            values[i] = words[i];
        return values;
    }

    ScriptedStatusManager srm;
    TestSpooler spooler;
    std::atomic<int> fwStatus{0};
    // Starts zeroed. Reads that end in Unknown leave it untouched, so it always holds the last
    // complete read.
    StatusWords words{};
};

// One row of the mapping: the six words, the four supply codes, the queue's work-offline flag and
// the expected text id.
struct WordsCase
{
    const char *name;
    std::array<std::uint32_t, 6> words;
    std::array<std::uint8_t, 4> supplies;
    bool workOffline;
    int expected;
};

// Rows run in order against the same reader, and many come in pairs that show which of two
// conditions wins. For example, 0x18000 sets both the cover bit 0x8000 and the jam bit 0x10000 and
// gives Cover Open. Likewise 0x3 with supply code 3 gives Toner Low, while with code 1 it gives
// User Intervention.
const WordsCase kCases[] = {
    {"ready", {0, 0, 0x1, 0, 0, 0}, {}, false, text::kReady},
    {"nothing set at all", {0, 0, 0, 0, 0, 0}, {}, false, text::kReady},
    {"power saving is ready", {0, 0, 0x41, 0, 0, 0}, {}, false, text::kReady},
    {"paper low is ready", {0, 0, 0x5, 0, 0, 0}, {}, false, text::kReady},
    {"receiving is ready", {0, 0, 0x101, 0, 0, 0}, {}, false, text::kReady},
    {"job refused has no text", {0x40, 0, 0x1, 0, 0, 0}, {}, false, text::kReady},
    {"power off", {0, 0x100, 0, 0, 0, 0}, {}, false, text::kPowerOff},
    {"power off beats a paused queue", {0, 0x100, 0, 0x1, 0, 0x2}, {}, true, text::kPowerOff},
    {"not answering with a status2 bit",
     {0, 0x100, 0x1, 0, 0, 0},
     {},
     false,
     text::kUserIntervention},
    {"not answering with a status0 bit",
     {0x80, 0x100, 0, 0, 0, 0},
     {},
     false,
     text::kUserIntervention},
    {"not supported", {0, 0x200, 0x1, 0, 0, 0}, {}, false, text::kNotSupported},
    {"printer error code", {0, 0x80, 0, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"initializing", {0, 0, 0x20, 0, 0, 0}, {}, false, text::kInitializing},
    {"initializing before cover open", {0, 0, 0x8020, 0, 0, 0}, {}, false, text::kInitializing},
    {"engine failure", {0x80, 0, 0, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"cover open", {0, 0, 0x8000, 0, 0, 0}, {}, false, text::kCoverOpen},
    {"cover open before a jam", {0, 0, 0x18000, 0, 0, 0}, {}, false, text::kCoverOpen},
    {"over temperature", {0x200, 0, 0, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"consumable missing", {0, 0, 0x2000, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"paper jam", {0, 0, 0x10000, 0, 0, 0}, {}, false, text::kPaperJam},
    {"jam before an empty tray", {0, 0, 0x810000, 0, 0, 0}, {}, false, text::kPaperJam},
    {"output bin full", {0, 0, 0x1000000, 0, 0, 0}, {}, false, text::kOutputBinFull},
    {"paper type mismatch", {0, 0x8, 0, 0, 0, 0}, {}, false, text::kPaperProblem},
    {"toner empty with a supply code",
     {0, 0, 0x4000, 0, 0, 0},
     {0, 0, 0, 2},
     false,
     text::kOutOfToner},
    {"toner empty without a supply code",
     {0, 0, 0x4000, 0, 0, 0},
     {},
     false,
     text::kUserIntervention},
    {"colour toner empty with code 10",
     {0, 0, 0x20001, 0, 0, 0},
     {0, 0, 10, 0},
     false,
     text::kOutOfToner},
    {"colour toner empty with code 14",
     {0, 0, 0x20001, 0, 0, 0},
     {14, 0, 0, 0},
     false,
     text::kOutOfToner},
    {"paper size mismatch", {0, 0, 0x40000, 0, 0, 0}, {}, false, text::kPaperProblem},
    {"page overrun", {0, 0, 0x100000, 0, 0, 0}, {}, false, text::kOutOfMemory},
    {"memory full", {0, 0, 0x200000, 0, 0, 0}, {}, false, text::kOutOfMemory},
    {"collation full", {0, 0, 0x400000, 0, 0, 0}, {}, false, text::kOutOfMemory},
    {"disk full", {0x1000, 0, 0, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"all sources empty", {0, 0, 0x40000000, 0, 0, 0}, {}, false, text::kOutOfPaper},
    {"no paper", {0, 0, 0x800000, 0, 0, 0}, {}, false, text::kOutOfPaper},
    {"paper not loaded", {0, 0, 0x4000000, 0, 0, 0}, {}, false, text::kPaperProblem},
    {"firmware download error, not busy",
     {0, 0, 0x8000000, 0, 0, 0},
     {},
     false,
     text::kUserIntervention},
    {"replace now", {0, 0x200000, 0x1, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"offline", {0, 0, 0x1000, 0, 0, 0}, {}, false, text::kOffline},
    {"offline before processing", {0, 0, 0x10001000, 0, 0, 0}, {}, false, text::kOffline},
    {"processing", {0, 0, 0x10000000, 0, 0, 0}, {}, false, text::kBusy},
    {"maintenance", {0, 0, 0x200, 0, 0, 0}, {}, false, text::kBusy},
    {"warming up", {0, 0, 0x10, 0, 0, 0}, {}, false, text::kWarmingUp},
    {"fuser warming up", {0, 0x8000, 0x1, 0, 0, 0}, {}, false, text::kWarmingUp},
    {"printing", {0, 0, 0x9, 0, 0, 0}, {}, false, text::kPrinting},
    {"interface error", {0, 0x4000, 0x1, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"toner low with code 3", {0, 0, 0x3, 0, 0, 0}, {0, 3, 0, 0}, false, text::kTonerLow},
    {"toner low with code 2", {0, 0, 0x3, 0, 0, 0}, {0, 0, 0, 2}, false, text::kTonerLow},
    {"toner low without a supply code",
     {0, 0, 0x3, 0, 0, 0},
     {0, 1, 0, 0},
     false,
     text::kUserIntervention},
    {"toner low while printing", {0, 0, 0xB, 0, 0, 0}, {0, 3, 0, 0}, false, text::kPrinting},
    {"toner low without code overrides a cover",
     {0, 0, 0x8002, 0, 0, 0},
     {},
     false,
     text::kUserIntervention},
    {"tray out", {0, 0, 0x800, 0, 0, 0}, {}, false, text::kUserIntervention},
    {"no status yet", {0, 0x10000, 0, 0, 0, 0}, {}, false, text::kUnknown},
    {"no status yet but a ready word", {0, 0x10000, 0x1, 0, 0, 0}, {}, false, text::kReady},
    {"paused job", {0, 0, 0x1, 0, 0, 0x2}, {}, false, text::kPause},
    {"paused job while warming up", {0, 0, 0x10, 0, 0, 0x2}, {}, false, text::kPause},
    {"paused job while printing", {0, 0, 0x8, 0, 0, 0x2}, {}, false, text::kPrinting},
    {"paused queue", {0, 0, 0x1, 0x1, 0, 0}, {}, false, text::kPause},
    {"paused queue while warming up", {0, 0, 0x10, 0x1, 0, 0}, {}, false, text::kWarmingUp},
    {"queue set to work offline", {0, 0, 0x1, 0, 0, 0}, {}, true, text::kOffline},
    {"work offline while printing", {0, 0, 0x9, 0, 0, 0}, {}, true, text::kPrinting},
    {"paused queue before work offline", {0, 0, 0x1, 0x1, 0, 0}, {}, true, text::kPause},
};

TEST_F(StatusReaderTest, StatusWordsGiveTheStatusLineText)
{
    for (const WordsCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Words, supply codes and the work-offline flag are set on every row. A flag left true by
        // an earlier row would turn a later Ready into Offline.
        srm.setWords(c.words);
        srm.setSupplies(c.supplies);
        ASSERT_TRUE(spooler.setWorkOffline(c.workOffline));
        EXPECT_EQ(read(), c.expected);
    }
}

TEST_F(StatusReaderTest, EveryCategoryOfTheTableHasItsText)
{
    namespace ps = PrinterStatus;
    const struct
    {
        std::uint32_t category;
        int text;
    } expected[] = {
        {ps::UserIntervention, 5516}, {ps::NotAvailable, 5491}, {ps::DoorOpen, 5511},
        {ps::PaperJam, 5494},         {ps::PaperProblem, 5496}, {ps::NoToner, 5508},
        {ps::OutputBinFull, 5501},    {ps::Offline, 5497},      {ps::OutOfMemory, 5512},
        {ps::PaperOut, 5495},         {ps::Busy, 5499},         {ps::Printing, 5500},
        {ps::TonerLow, 5507},         {ps::Error, 5493},        {ps::PendingDeletion, 5513},
        {ps::PagePunt, 5509},         {ps::WarmingUp, 5506},    {ps::Paused, 5492},
        {ps::Processing, 5504},       {ps::PowerSave, 5510},    {ps::ManualFeed, 5515},
        {ps::IoActive, 5498},         {ps::Waiting, 5503},      {ps::Initializing, 5505},
        {ps::ServerUnknown, 5514},
    };
    // Each category maps to its own fixed resource id, and category 0 has no text.
    for (const auto &entry : expected)
        EXPECT_EQ(statusCategoryText(entry.category), entry.text) << entry.category;
    EXPECT_EQ(statusCategoryText(0), 0);

    // Every bit a row tests decides alone with its own category's text, unless an earlier row
    // tests the same bit.
    const auto &table = statusBitTable();
    // The table must have 51 rows. A changed size fails here, before the row-by-row checks run.
    ASSERT_EQ(table.size(), 51u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // w holds three words, so every row's word index must be 0, 1 or 2. Only that row's bit is
        // set, so the row decides alone.
        std::uint32_t w[3] = {};
        w[table[i].word] = table[i].bit;
        bool shadowed = false;
        // shadowed becomes true as soon as any earlier row tests the same word and bit. If two
        // rows tested one bit, only the first would be checked.
        for (std::size_t j = 0; j < i; ++j)
            shadowed = shadowed || (table[j].word == table[i].word && table[j].bit == table[i].bit);
        if (!shadowed) {
            EXPECT_EQ(statusTextFromTable(w[0], w[1], w[2]), statusCategoryText(table[i].category))
                << "row " << i + 1;
        }
    }
}

TEST_F(StatusReaderTest, IncompleteMonitorDataIsUnknownAndKeepsTheLastWords)
{
    srm.setWords({0x80, 0x4, 0x8000, 0x1, 0x55, 0x2});
    srm.setFwStatus(5120);
    // The first read has complete data. It sets the reference that every incomplete read below
    // must leave in words and fwStatus.
    ASSERT_EQ(read(), text::kUserIntervention);
    const auto before = kept();
    EXPECT_EQ(before, (std::array<std::uint32_t, 6>{0x80, 0x4, 0x8000, 0x1, 0, 0x2}))
        << "status4 is not kept";
    EXPECT_EQ(fwStatus, 5120);

    // For each rejected extended value, ready words and firmware 4100 are offered. Neither may
    // reach words or fwStatus, and CurrentStatus is not even read, so the reader stops at the
    // extended status.
    for (std::uint32_t ext : {0u, 0x1u, 0x3u, 0x6u, 0x5u}) {
        SCOPED_TRACE(ext);
        srm.setExtStatus(ext);
        srm.setWords({0, 0, 0x1, 0, 0, 0});
        srm.setFwStatus(4100);
        const int currentReads = srm.readCount(QStringLiteral("CurrentStatus"));
        EXPECT_EQ(read(), text::kUnknown);
        EXPECT_EQ(kept(), before);
        EXPECT_EQ(fwStatus, 5120);
        EXPECT_EQ(srm.readCount(QStringLiteral("CurrentStatus")), currentReads)
            << "nothing else is read";
    }
    // A missing extended status item counts as incomplete too.
    srm.removeItem(QStringLiteral("PrinterExtStatus"));
    EXPECT_EQ(read(), text::kUnknown);
    srm.setItem(QStringLiteral("PrinterExtStatus"), QByteArray("\x07\x00", 2));
    EXPECT_EQ(read(), text::kUnknown) << "fewer than four bytes";
    EXPECT_EQ(kept(), before);

    // 0x17 still contains all of kComplete's bits, so the read goes through, and the new firmware
    // status 4100 is stored.
    srm.setExtStatus(kComplete | 0x10);
    EXPECT_EQ(read(), text::kReady) << "other bits do not matter";
    EXPECT_EQ(fwStatus, 4100);
}

TEST_F(StatusReaderTest, ShortOrMissingStatusWordsAreUnknownNotReady)
{
    srm.setWords({0, 0, 0x8000, 0, 0, 0});
    ASSERT_EQ(read(), text::kCoverOpen);
    // A 12-byte record is too short. Like a missing item or a 28-byte record that does not fit, it
    // gives Unknown and keeps the cover bit from the last good read.
    srm.setItem(QStringLiteral("CurrentStatus"), QByteArray(12, '\0'));
    EXPECT_EQ(read(), text::kUnknown);
    EXPECT_EQ(words[2], 0x8000u);
    srm.removeItem(QStringLiteral("CurrentStatus"));
    EXPECT_EQ(read(), text::kUnknown);
    srm.setItem(QStringLiteral("CurrentStatus"), QByteArray(28, '\0'));
    EXPECT_EQ(read(), text::kUnknown) << "a record that does not fit was not read";
    EXPECT_EQ(words[2], 0x8000u);
}

TEST_F(StatusReaderTest, ClosedLinkIsUnknownAndStoresNothing)
{
    srm.setWords({0, 0, 0x10000, 0, 0, 0});
    ASSERT_EQ(read(), text::kPaperJam);
    // Once the link is closed, the read gives Unknown and stores neither the ready words offered
    // next nor a new firmware status.
    ASSERT_EQ(srm.link().Close(), 0);
    srm.setWords({0, 0, 0x1, 0, 0, 0});
    EXPECT_EQ(read(), text::kUnknown);
    EXPECT_EQ(words[2], 0x10000u);
    EXPECT_EQ(fwStatus, 4100);
}

TEST_F(StatusReaderTest, SupplyCodesAreReadOnlyForTonerConditions)
{
    srm.setWords({0, 0, 0x8000, 0, 0, 0});
    // Supply codes are read only when word 2 carries one of the toner bits 0x2, 0x4000 or 0x20000.
    // The cover-only read does not read them, and the three toner reads give a count of 3.
    read();
    EXPECT_EQ(srm.readCount(QStringLiteral("ErrSupplies")), 0);
    for (std::uint32_t bits : {0x2u, 0x4000u, 0x20000u}) {
        srm.setWords({0, 0, bits, 0, 0, 0});
        read();
    }
    EXPECT_EQ(srm.readCount(QStringLiteral("ErrSupplies")), 3);
    srm.removeItem(QStringLiteral("ErrSupplies"));
    // Without the supply item, toner low 0x3 has no code and falls back to User Intervention.
    srm.setWords({0, 0, 0x3, 0, 0, 0});
    EXPECT_EQ(read(), text::kUserIntervention) << "no supply codes at all";
}

TEST_F(StatusReaderTest, QueueThatCannotBeReadIsUnknown)
{
    // With the queue gone and ready words, the status cannot be decided, so it is Unknown. A jam
    // is decided by the words alone.
    ASSERT_TRUE(spooler.removePrinter());
    EXPECT_EQ(read(), text::kUnknown);
    srm.setWords({0, 0, 0x10000, 0, 0, 0});
    EXPECT_EQ(read(), text::kPaperJam) << "the queue is asked only for a printer without state";
}

TEST_F(StatusReaderTest, StatusReadKeepsTheTextAndRedrawsTheStatusLine)
{
    MessageRecorder pageList;
    PrinterContext context;
    context.printerName = spooler.printer();
    // With no status link yet, the result is Unknown, but a status-line message is still posted.
    // That is why two messages are expected after both calls.
    EXPECT_EQ(
        UpdatePrinterStatus(context, context.printerName, pageList.handle(), spooler.spooler()),
        text::kUnknown)
        << "no link yet";
    context.statusLink = &srm.link();
    srm.setWords({0, 0, 0x8000, 0, 0, 0});
    srm.setFwStatus(5120);
    // With the link set, the text id, word 2 and the firmware status all land in the context.
    EXPECT_EQ(
        UpdatePrinterStatus(context, context.printerName, pageList.handle(), spooler.spooler()),
        text::kCoverOpen);
    EXPECT_EQ(context.statusTextId, text::kCoverOpen);
    EXPECT_EQ(context.status[2], 0x8000u);
    EXPECT_EQ(context.fwStatus, 5120);
    ASSERT_TRUE(waitUntil([&] { return pageList.count(WM_TB_STATUS_LINE) == 2; }, 5s));

    const LanguageResources english(toolBoxResources(), 1033);
    // The status line is "Printer Status: " followed by the text for statusTextId. Id 0 shows as
    // Unknown.
    EXPECT_EQ(statusLineText(context, english), QStringLiteral("Printer Status: Cover is Open"));
    context.statusTextId = 0;
    EXPECT_EQ(statusLineText(context, english), QStringLiteral("Printer Status: Unknown"));
}

TEST_F(StatusReaderTest, OpeningTheLinkReadsAndSubscribes)
{
    // The link is closed first, so OpenStatusLink has to open it itself.
    ASSERT_EQ(srm.link().Close(), 0);
    MessageRecorder mainWindow;
    PrinterContext context;
    context.printerName = spooler.printer();
    srm.setWords({0, 0, 0x800000, 0, 0, 0});
    std::uint32_t notification = 0;
    // One call opens the link for the printer name with mode 8, reads the status once (0x800000
    // gives Out of Paper), writes 41 into notification and subscribes this process's window to
    // three items with messages 1224 to 1226.
    ASSERT_EQ(
        OpenStatusLink(context, srm.link(), mainWindow.handle(), &notification, spooler.spooler()),
        0);
    EXPECT_EQ(context.statusLink, &srm.link());
    EXPECT_EQ(context.statusTextId, text::kOutOfPaper);
    EXPECT_EQ(context.status[2], 0x800000u);
    EXPECT_EQ(notification, 41u);
    const auto opened = srm.opened();
    EXPECT_EQ(opened.name, spooler.printer());
    EXPECT_EQ(opened.mode, 8u);
    const auto subscribed = srm.notifications();
    EXPECT_EQ(subscribed.items, QStringLiteral("CurrentStatus;PrinterName;PortEx"));
    EXPECT_EQ(subscribed.itemCount, 3u);
    EXPECT_EQ(subscribed.messages, (std::vector<std::uint32_t>{1224, 1225, 1226}));
    EXPECT_EQ(subscribed.window.processId, ::getpid());
}

TEST_F(StatusReaderTest, LinkThatCannotOpenOrSubscribeFails)
{
    ASSERT_EQ(srm.link().Close(), 0);
    MessageRecorder mainWindow;
    PrinterContext context;
    context.printerName = spooler.printer();
    // A failed open leaves statusLink null, and so does a failed subscription, which also closes
    // the link again. A library path that does not exist fails as well. A null notification
    // pointer is accepted.
    srm.setOpenResult(-1);
    EXPECT_NE(OpenStatusLink(context, srm.link(), mainWindow.handle(), nullptr, spooler.spooler()),
              0);
    EXPECT_EQ(context.statusLink, nullptr);
    EXPECT_FALSE(srm.link().isOpen());

    srm.setOpenResult(0);
    srm.setNotifyResult(-1);
    EXPECT_NE(OpenStatusLink(context, srm.link(), mainWindow.handle(), nullptr, spooler.spooler()),
              0);
    EXPECT_EQ(context.statusLink, nullptr);
    EXPECT_FALSE(srm.link().isOpen()) << "closed again";

    StatusManagerLink missing(QStringLiteral("/nonexistent/libvnsrm.so"));
    EXPECT_NE(OpenStatusLink(context, missing, mainWindow.handle(), nullptr, spooler.spooler()), 0);
}

TEST_F(StatusReaderTest, PrinterNameChangeAsksTheSingleInstanceCheck)
{
    PrinterContext context;
    context.printerName = spooler.printer();
    context.statusLink = &srm.link();
    QStringList asked;
    // Each check records the name it was asked about and returns the fixed answer, so the test can
    // see both the names asked and the result chosen.
    const auto check = [&asked](bool answer) {
        return [&asked, answer](const QString &name) {
            asked << name;
            return answer;
        };
    };

    srm.setPrinterName(QStringLiteral("Varnel CL500 (Upstairs)"));
    // When the check agrees, the new name is stored and the result is Kept.
    EXPECT_EQ(HandlePrinterRenamed(context, check(true)), PrinterRenameResult::Kept);
    EXPECT_EQ(context.printerName, QStringLiteral("Varnel CL500 (Upstairs)"));

    srm.setPrinterName(QStringLiteral("Served Elsewhere"));
    // A refused name gives Close. The name is still stored in the context, as the later check of
    // printerName shows.
    EXPECT_EQ(HandlePrinterRenamed(context, check(false)), PrinterRenameResult::Close);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Varnel CL500 (Upstairs)"),
                                  QStringLiteral("Served Elsewhere")}));

    // A missing record and a record of zero bytes only are both Unreadable. The check is not asked
    // and the stored name stays as it was.
    srm.removeItem(QStringLiteral("PrinterName"));
    EXPECT_EQ(HandlePrinterRenamed(context, check(true)), PrinterRenameResult::Unreadable);
    srm.setItem(QStringLiteral("PrinterName"), QByteArray(520, '\0'));
    EXPECT_EQ(HandlePrinterRenamed(context, check(true)), PrinterRenameResult::Unreadable);
    EXPECT_EQ(context.printerName, QStringLiteral("Served Elsewhere"));
    EXPECT_EQ(asked.size(), 2);

    // A name that fills the whole record keeps its terminator.
    srm.setItem(QStringLiteral("PrinterName"), QByteArray(520, 'A'));
    EXPECT_EQ(HandlePrinterRenamed(context, check(true)), PrinterRenameResult::Kept);
    EXPECT_EQ(context.printerName.size(), 259);
}

} // namespace
} // namespace vn::test::status
