// The pop-up policy, job counts, toner classes and toner alert decisions, as tables.

#include "statwin/Consumables.h"
#include "statwin/JobCounts.h"
#include "statwin/PopupPolicy.h"
#include "statwin/TonerAlert.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

// A queue item: a count word, then one 580-byte record per owner.
std::vector<char> queueItem(const QStringList &owners, std::uint32_t claimed = ~0u)
{
    // ~0u stands for "use the real number of owners"; any other value goes into the count word as
    // given, so a case can claim more or fewer records than the item holds.
    const std::uint32_t count = claimed == ~0u ? std::uint32_t(owners.size()) : claimed;
    // The whole item is zero-filled, so the bytes after each copied name stay zero; two owners
    // give 4 + 2 × 580 = 1164 bytes.
    std::vector<char> item(4 + 580 * static_cast<std::size_t>(owners.size()), '\0');
    // The count word is copied in host byte order into the first four bytes.
    std::memcpy(item.data(), &count, 4);
    // Each name goes at offset 512 of its record as UTF-16 code units, with no terminator copied;
    // the second owner "bob" starts at 4 + 580 + 512 = 1096 and fills 6 bytes.
    for (qsizetype i = 0; i < owners.size(); ++i)
        std::memcpy(item.data() + 4 + 580 * i + 512, owners[i].utf16(),
                    static_cast<std::size_t>(owners[i].size()) * 2);
    return item;
}

// Owner names are compared with "alice" ignoring case but as whole names, so "ALICE" and "Alice"
// both count as own jobs while "alicia" counts only toward the total.
TEST(JobCountsTest, OwnJobsByOwnerIgnoringCase)
{
    // claimed is written as the count word (~0u means the real owner count); own and total are the
    // counts countQueueJobs is expected to return.
    struct Case
    {
        QStringList owners;
        std::uint32_t claimed;
        std::int32_t own;
        std::int32_t total;
    };
    // The last two rows show the count word bounding the walk in both directions: a claimed 1000
    // over one record yields 1 of 1, and a claimed 1 over two records reads only the first, so
    // "bob" is never seen.
    const Case cases[] = {
        {{}, ~0u, 0, 0},
        {{QStringLiteral("alice")}, ~0u, 1, 1},
        {{QStringLiteral("ALICE"), QStringLiteral("bob"), QStringLiteral("Alice")}, ~0u, 2, 3},
        {{QStringLiteral("alicia")}, ~0u, 0, 1},
        // A count word larger than the records present counts only what is there.
        {{QStringLiteral("alice")}, 1000, 1, 1},
        {{QStringLiteral("alice"), QStringLiteral("bob")}, 1, 1, 1},
    };
    // Each case is rebuilt as a raw item and counted against the user "alice"; the failure message
    // names the owners of the failing row.
    for (const Case &c : cases) {
        const QueueJobs jobs =
            countQueueJobs(queueItem(c.owners, c.claimed), QStringLiteral("alice"));
        EXPECT_EQ(jobs.own, c.own) << c.owners.join(u',').toStdString();
        EXPECT_EQ(jobs.total, c.total) << c.owners.join(u',').toStdString();
    }
    // An empty buffer, and a 3-byte buffer too short for the count word, both count no jobs rather
    // than reading past the end.
    EXPECT_EQ(countQueueJobs({}, QStringLiteral("alice")).total, 0);
    EXPECT_EQ(countQueueJobs(std::vector<char>(3, '\x7f'), QStringLiteral("alice")).total, 0);
}

// Each updateJobCounts call stores one queue's own and total counts, recomputes the derived
// counts, and moves the previous snapshot into state.before.
TEST(JobCountsTest, DerivedCountsAndThePreviousValues)
{
    JobCountState state;
    // The pair is own then total: {1, 3} leaves othersQueue at 3 − 1 = 2.
    updateJobCounts(state, JobQueue::Printer, {1, 3});
    updateJobCounts(state, JobQueue::Spooler, {2, 2});
    // After the spooler update, before holds the snapshot taken after the printer update (ownQueue
    // 1, ownSpooler still 0), not the empty initial state.
    EXPECT_EQ(state.before.ownQueue, 1);
    EXPECT_EQ(state.before.ownSpooler, 0);
    EXPECT_EQ(state.now.othersQueue, 2);
    EXPECT_EQ(state.now.othersSpooler, 0);
    // ownTotal is 1 queue + 2 spooler = 3, and total is 3 + 2 = 5, summed across both queues.
    EXPECT_EQ(state.now.ownTotal, 3);
    EXPECT_EQ(state.now.total, 5);
}

// The counts of both queues, with the derived ones.
JobCounts jobs(int ownQueue, int ownSpooler, int totalQueue, int totalSpooler)
{
    // Builds the counts directly, without updateJobCounts, so a case can pair any before with any
    // now.
    JobCounts c;
    c.ownQueue = ownQueue;
    c.ownSpooler = ownSpooler;
    c.totalQueue = totalQueue;
    c.totalSpooler = totalSpooler;
    // The derived fields follow the rules the update test checks; for example jobs(1, 0, 2, 0)
    // gives othersQueue 1, othersSpooler 0, ownTotal 1 and total 2.
    c.othersQueue = totalQueue - ownQueue;
    c.othersSpooler = totalSpooler - ownSpooler;
    c.ownTotal = ownQueue + ownSpooler;
    c.total = totalQueue + totalSpooler;
    return c;
}

// The defaults are no suppression, polling bit clear and printerWide true; the case names treat
// printerWide false as the job-level code that own spooler jobs need.
JobFacts facts(const JobCounts &before, const JobCounts &now, bool error, int suppression = 0,
               bool pollingBit = false, bool printerWide = true)
{
    JobFacts f;
    // The pair is stored as now then before, the reverse of this function's parameter order.
    f.jobs = {now, before};
    f.error = error;
    f.suppression = suppression;
    f.pollingBit = pollingBit;
    f.printerWide = printerWide;
    return f;
}

// Each row gives the two settings values, the job facts and the expected show, minimized and
// tonerCheck flags; "what" names the row when it fails.
TEST(PopupPolicyTest, PopUpDecision)
{
    struct Case
    {
        const char *what;
        PopupSettings settings;
        JobFacts facts;
        bool show;
        bool minimized;
        bool tonerCheck;
    };
    const JobCounts none = jobs(0, 0, 0, 0);
    // Under default settings, an error with own printer jobs shows and own jobs without error only
    // ask for a toner check, while others' jobs alone never show. Suppression hides a new-job
    // pop-up only in the non-default rows.
    const Case cases[] = {
        {"defaults: error with own printer jobs",
         {},
         facts(none, jobs(1, 0, 1, 0), true),
         true,
         false,
         false},
        {"defaults: own jobs without error",
         {},
         facts(none, jobs(1, 0, 1, 0), false),
         false,
         false,
         true},
        {"defaults: only others' jobs in error",
         {},
         facts(none, jobs(0, 0, 2, 1), true),
         false,
         false,
         false},
        {"defaults: own spooler jobs need a job-level code",
         {},
         facts(none, jobs(0, 1, 0, 1), true),
         false,
         false,
         false},
        {"defaults: own spooler jobs with a job-level code",
         {},
         facts(none, jobs(0, 1, 0, 1), true, 0, false, false),
         true,
         false,
         false},
        {"defaults: suppression does not matter",
         {},
         facts(none, jobs(1, 0, 1, 0), true, 3),
         true,
         false,
         false},
        {"PC 1: new own job", {1, 8}, facts(none, jobs(1, 0, 1, 0), false), true, false, false},
        {"PC 1: new own job, suppressed",
         {1, 8},
         facts(none, jobs(1, 0, 1, 0), false, 1),
         false,
         false,
         true},
        {"PC 1: own job not new",
         {1, 8},
         facts(jobs(1, 0, 1, 0), jobs(2, 0, 2, 0), false),
         false,
         false,
         true},
        {"PC 2+16: own queue job without error: minimized",
         {0x10002, 8},
         facts(jobs(1, 0, 1, 0), jobs(1, 0, 1, 0), false),
         true,
         true,
         false},
        {"PC 2+16: own queue job in error: normal",
         {0x10002, 8},
         facts(jobs(1, 0, 1, 0), jobs(1, 0, 1, 0), true, 3),
         true,
         false,
         false},
        {"PC 2: new own job: minimized",
         {2, 8},
         facts(none, jobs(1, 0, 1, 0), false),
         true,
         true,
         false},
        {"PC 2: new own job, suppressed",
         {2, 8},
         facts(none, jobs(1, 0, 1, 0), false, 1),
         false,
         false,
         true},
        {"PCX 1: new others' job",
         {4, 1},
         facts(none, jobs(0, 0, 1, 0), false),
         true,
         false,
         false},
        {"PCX 1: new others' job, suppressed",
         {4, 1},
         facts(none, jobs(0, 0, 1, 0), false, 2),
         false,
         false,
         false},
        {"PCX 2: new others' job: minimized",
         {4, 2},
         facts(none, jobs(0, 0, 1, 0), false),
         true,
         true,
         false},
        {"PCX 2+16: others' queue job in error",
         {4, 0x10002},
         facts(jobs(0, 0, 1, 0), jobs(0, 0, 1, 0), true),
         true,
         false,
         false},
        {"PCX 4: anyone's job in error, user has none",
         {4, 4},
         facts(none, jobs(0, 0, 1, 0), true),
         true,
         false,
         false},
        {"PCX 4: not while the user has jobs of their own",
         {1, 4},
         facts(jobs(0, 1, 1, 1), jobs(0, 1, 1, 1), true),
         false,
         false,
         false},
        {"PCX 4: polling bit and error without jobs",
         {4, 4},
         facts(none, none, true, 0, true),
         true,
         false,
         false},
        // The others' part shows normal even when the own part would show minimized.
        {"PC 2 and PCX 1: the others' part first",
         {2, 1},
         facts(none, jobs(1, 0, 2, 0), false),
         true,
         false,
         false},
    };
    // All three flags are checked for every row, so a row that hides the window also pins
    // minimized and tonerCheck.
    for (const Case &c : cases) {
        const PopupDecision decision = decidePopup(c.settings, c.facts);
        EXPECT_EQ(decision.show, c.show) << c.what;
        EXPECT_EQ(decision.minimized, c.minimized) << c.what;
        EXPECT_EQ(decision.tonerCheck, c.tonerCheck) << c.what;
    }
}

// Default settings close the window when the error or the jobs go away. In the other rows, queue
// jobs keep it open without an error, but spooler jobs keep it open only while in error.
TEST(PopupPolicyTest, AutoCloseDecision)
{
    struct Case
    {
        const char *what;
        PopupSettings settings;
        JobFacts facts;
        CloseDecision expected;
    };
    const JobCounts none = jobs(0, 0, 0, 0);
    const Case cases[] = {
        {"defaults: error gone",
         {},
         facts(jobs(1, 0, 1, 0), jobs(1, 0, 1, 0), false),
         CloseDecision::Close},
        {"defaults: jobs gone", {}, facts(jobs(1, 0, 1, 0), none, true), CloseDecision::Close},
        {"defaults: error with own jobs stays",
         {},
         facts(jobs(1, 0, 1, 0), jobs(1, 0, 1, 0), true),
         CloseDecision::Keep},
        {"PC 1: own queue jobs keep it",
         {1, 8},
         facts(none, jobs(1, 0, 1, 0), false),
         CloseDecision::Keep},
        {"PC 1: own spooler jobs keep it only in error",
         {1, 8},
         facts(none, jobs(0, 1, 0, 1), false),
         CloseDecision::Close},
        {"PCX 1: others' queue jobs keep it",
         {1, 1},
         facts(none, jobs(0, 0, 1, 0), false),
         CloseDecision::Keep},
        {"PCX 1: others' spooler jobs keep it in error",
         {1, 1},
         facts(none, jobs(0, 0, 0, 1), true),
         CloseDecision::Keep},
        {"PCX 4: error with others' queue jobs",
         {4, 4},
         facts(none, jobs(0, 0, 1, 0), true),
         CloseDecision::Keep},
        {"PCX 4: no error", {4, 4}, facts(none, jobs(0, 0, 1, 0), false), CloseDecision::Close},
    };
    // Each row is checked on its own, with no state carried between rows.
    for (const Case &c : cases)
        EXPECT_EQ(decideAutoClose(c.settings, c.facts), c.expected) << c.what;
}

// suppressionAfterQueueChange takes the current suppression and the new counts; popupSettingsDue
// looks at how the totals moved in the last update.
TEST(PopupPolicyTest, SuppressionAfterQueueChangesAndSettingsReread)
{
    // From 3, the rows expect 0 once no job is left, 2 when only others' queue jobs remain, and 3
    // unchanged while the user still has a queue job.
    EXPECT_EQ(suppressionAfterQueueChange(3, jobs(0, 0, 0, 0)), 0);
    EXPECT_EQ(suppressionAfterQueueChange(3, jobs(0, 0, 1, 0)), 2);
    EXPECT_EQ(suppressionAfterQueueChange(3, jobs(1, 0, 1, 0)), 3);

    // The sequence relies on the before snapshot: totals 0→1 is due, 1→2 is not unless in error,
    // and ownTotal 0→1 is due again.
    JobCountState state;
    updateJobCounts(state, JobQueue::Printer, {0, 1});
    EXPECT_TRUE(popupSettingsDue(state, false)) << "the total became non-zero";
    updateJobCounts(state, JobQueue::Printer, {0, 2});
    EXPECT_FALSE(popupSettingsDue(state, false));
    EXPECT_TRUE(popupSettingsDue(state, true)) << "every time in error";
    updateJobCounts(state, JobQueue::Printer, {1, 2});
    EXPECT_TRUE(popupSettingsDue(state, false)) << "the own total became non-zero";
}

// Levels fall into classes 0, 1, 2 and 4 at the edges 25, 15 and 5, for example 26→0, 25→1, 15→2,
// 5→4, 0→4; anything above 100 gives 255.
TEST(TonerClassesTest, LevelsToClasses)
{
    const std::pair<int, int> cases[] = {{100, 0}, {26, 0}, {25, 1}, {16, 1},    {15, 2},   {6, 2},
                                         {5, 4},   {4, 4},  {0, 4},  {101, 255}, {255, 255}};
    for (const auto &[level, expected] : cases)
        EXPECT_EQ(tonerClassOf(static_cast<std::uint8_t>(level)), expected) << level;
}

// The colour flag is set in the rows where a colour is out, by level 0 or supply code 10, while
// black is not. With black also out, by level 0 or supply code 2, the flag is clear and the
// expected text id matches the black-only rows.
TEST(TonerClassesTest, ColourTonerFlagAndConsumablesText)
{
    struct Case
    {
        TonerBytes levels; // Y M C K
        TonerBytes supplies;
        bool colourToner;
        unsigned text;
    };
    const Case cases[] = {
        {{80, 80, 80, 80}, {0, 0, 0, 0}, false, 0},
        {{80, 80, 80, 4}, {0, 0, 0, 3}, false, 1211},
        {{80, 0, 80, 80}, {0, 10, 0, 0}, true, 1212},
        {{80, 80, 30, 80}, {0, 0, 10, 0}, true, 1212},  // cyan empty by its supply code
        {{80, 0, 80, 0}, {0, 10, 0, 2}, false, 1211},   // black out too
        {{80, 0, 80, 50}, {0, 10, 0, 2}, false, 1211},  // black out by its supply code
        {{80, 80, 80, 60}, {0, 0, 0, 3}, false, 1211},  // plenty but flagged low
        {{255, 80, 80, 80}, {2, 0, 0, 0}, false, 1211}, // unknown level, flagged empty
        {{255, 80, 80, 80}, {7, 0, 0, 0}, false, 0},
    };
    for (const Case &c : cases) {
        // Only the magenta level is printed on failure; it is enough to tell most rows apart.
        EXPECT_EQ(colourTonerOut(c.levels, c.supplies), c.colourToner) << int(c.levels[1]);
        EXPECT_EQ(consumablesTextId(tonerClassesOf(c.levels), c.supplies, c.colourToner), c.text)
            << int(c.levels[0]) << " " << int(c.levels[3]);
    }
}

// Only the fourth class, black, is set; the three colours stay at class 0.
TonerClasses black(std::uint8_t tonerClass)
{
    return {0, 0, 0, tonerClass};
}

// Black's byte is the top byte of the reminder word, matching its last place in the classes;
// blackByte(0x84) is 0x84000000.
std::uint32_t blackByte(std::uint8_t byte)
{
    return std::uint32_t(byte) << 24;
}

// Each byte of the stored word remembers one colour's class, and 0x80 marks a dismissed reminder.
// The outcome reports the new word, whether it changed, and whether a reminder is due.
TEST(TonerAlertTest, ReminderMemory)
{
    struct Case
    {
        const char *what;
        TonerCheck type;
        TonerClasses classes;
        std::uint32_t stored;
        std::uint32_t expected;
        bool changed;
        bool due;
    };
    // The rows trace the byte's life cycle. A new or worse class is stored and changed, and the
    // same class again after Dismissed is due. A dismissed byte keeps its mark while the class
    // moves within it, and is replaced when the class improves. Class 0 clears the byte, and 255
    // keeps it. While hidden, a worse class is not stored, and an improved or replaced one clears
    // the byte.
    const Case cases[] = {
        {"black at 4 % for the first time", TonerCheck::Normal, black(4), 0, blackByte(4), true,
         false},
        {"the same class again: due", TonerCheck::Dismissed, black(4), blackByte(4), blackByte(4),
         false, true},
        {"worse than remembered", TonerCheck::Normal, black(2), blackByte(1), blackByte(2), true,
         false},
        {"same middle class: nothing", TonerCheck::Normal, black(2), blackByte(2), blackByte(2),
         false, false},
        {"do not remind: stays quiet", TonerCheck::Normal, black(4), blackByte(0x84),
         blackByte(0x84), false, false},
        {"do not remind, class moved within: low bits follow", TonerCheck::Normal, black(4),
         blackByte(0x82), blackByte(0x84), false, false},
        {"do not remind, class improved: remembered again", TonerCheck::Normal, black(2),
         blackByte(0x84), blackByte(2), true, false},
        {"toner replaced: forgotten", TonerCheck::Normal, black(0), blackByte(0x84), 0, false,
         false},
        {"unknown level keeps the byte", TonerCheck::Normal, black(255), blackByte(0x84),
         blackByte(0x84), false, false},
        {"hidden: worse is left for later", TonerCheck::WhileHidden, black(4), blackByte(2),
         blackByte(2), false, false},
        {"hidden: improved is forgotten", TonerCheck::WhileHidden, black(1), blackByte(0x84), 0,
         false, false},
        {"hidden: replaced is forgotten", TonerCheck::WhileHidden, black(0), blackByte(4), 0, false,
         false},
    };
    for (const Case &c : cases) {
        // The stored word goes in by value, and the result carries the updated word.
        const TonerCheckOutcome outcome = checkTonerClasses(c.type, c.classes, c.stored);
        EXPECT_EQ(outcome.remembered, c.expected) << c.what;
        EXPECT_EQ(outcome.changed, c.changed) << c.what;
        EXPECT_EQ(outcome.due, c.due) << c.what;
    }
    // Other colours keep their own bytes.
    const TonerClasses mixed{1, 0, 255, 4};
    // Yellow class 1 fills the empty low byte, magenta stays 0, cyan at 255 keeps its 0xAA, and
    // black 4 takes the top byte: 0x04AA0001.
    EXPECT_EQ(checkTonerClasses(TonerCheck::Normal, mixed, 0x00AA0000).remembered, 0x04AA0001u);
}

TEST(TonerAlertTest, DoNotRemindMarksTheLowColoursOnly)
{
    // Magenta at 2 and black at 4 become 0x82 and 0x84 in their bytes, while class 0 and unknown
    // 255 give zero bytes.
    EXPECT_EQ(dismissedReminder({0, 2, 255, 4}), 0x84008200u);
    EXPECT_EQ(dismissedReminder(black(4)), 0x84000000u);
    EXPECT_EQ(dismissedReminder({0, 0, 0, 0}), 0u);
}

// With connection state 1 and Normal severity, a changed class gives mode 1, and a due reminder
// gives mode 2 unless an alert is already shown. Error gives 3, or 4 when changed. State 2 gives 5
// for Warning and 6 for Error.
TEST(TonerAlertTest, PanelModes)
{
    struct Case
    {
        int connectionState;
        Severity severity;
        bool changed;
        bool due;
        bool alertShown;
        int mode;
    };
    const Case cases[] = {
        {1, Severity::Normal, false, false, false, 0}, {1, Severity::Normal, true, false, false, 1},
        {1, Severity::Normal, false, true, false, 2},  {1, Severity::Normal, false, true, true, 0},
        {1, Severity::Error, false, false, false, 3},  {1, Severity::Error, true, false, false, 4},
        {1, Severity::Error, false, true, false, 3},   {2, Severity::Warning, true, true, false, 5},
        {2, Severity::Error, true, false, false, 6},
    };
    for (const Case &c : cases) {
        // Only changed and due are set; the remembered word is left as the default.
        TonerCheckOutcome outcome;
        outcome.changed = c.changed;
        outcome.due = c.due;
        EXPECT_EQ(choosePanelMode(c.connectionState, c.severity, outcome, c.alertShown), c.mode)
            << c.connectionState << " " << int(c.severity) << " " << c.changed << c.due;
    }
    // Only modes 1 and 4, the two reached through a changed class, show the toner alert among
    // those listed.
    EXPECT_TRUE(modeShowsTonerAlert(1));
    EXPECT_TRUE(modeShowsTonerAlert(4));
    for (int mode : {0, 2, 3, 5, 6})
        EXPECT_FALSE(modeShowsTonerAlert(mode)) << mode;
}

// The second argument is built with one value in the high 16 bits and another in the low 16. With
// a first argument of 31 it decides between Error and Warning; 32 and 8 give Error without it, and
// 35 gives Normal.
TEST(TonerAlertTest, SeverityOfTheNearEndCodes)
{
    EXPECT_EQ(alertSeverity(32, 0), Severity::Error);
    EXPECT_EQ(alertSeverity(31, (10u << 16) | 421u), Severity::Error);
    EXPECT_EQ(alertSeverity(31, (94u << 16) | 422u), Severity::Error);
    EXPECT_EQ(alertSeverity(31, (91u << 16) | 402u), Severity::Error);
    EXPECT_EQ(alertSeverity(31, (93u << 16) | 423u), Severity::Warning);
    EXPECT_EQ(alertSeverity(8, 0), Severity::Error);
    EXPECT_EQ(alertSeverity(35, 0), Severity::Normal);
}

// A count word, then 12-byte entries: bytes 0–1 hold the source number, byte 2 is set to 1, byte 6
// holds the paper status, and the rest stay zero; two entries make 28 bytes.
std::vector<char> binConfig(const std::vector<std::pair<std::uint16_t, std::uint8_t>> &entries)
{
    std::vector<char> item(4 + 12 * entries.size(), '\0');
    const auto count = static_cast<std::uint32_t>(entries.size());
    std::memcpy(item.data(), &count, 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(item.data() + 4 + 12 * i, &entries[i].first, 2);
        // Byte 2 is 1 in every entry this helper builds.
        item[4 + 12 * i + 2] = 1;
        item[4 + 12 * i + 6] = static_cast<char>(entries[i].second);
    }
    return item;
}

// The loader returns an empty string for any id it does not list, so an unexpected id in the
// output shows up as a missing name or status.
TEST(PaperSourcesTest, LinesBySourceAndPaperStatus)
{
    const TextLoader text = [](unsigned id) {
        switch (id) {
        case 1501:
            return QStringLiteral("Tray 1");
        case 1502:
            return QStringLiteral("Tray 2");
        case 1503:
            return QStringLiteral("SSF");
        case 1204:
            return QStringLiteral("NA");
        case 1205:
            return QStringLiteral("--");
        case 1221:
            return QStringLiteral("No Paper");
        case 1222:
            return QStringLiteral("No Paper!");
        case 1223:
            return QStringLiteral("Ready");
        default:
            return QString();
        }
    };
    // Lines come out in a fixed order whatever the entry order: source 2001 as SSF on control 253,
    // Tray 1 on 251 and Tray 2 on 252. The source-3 entry has no line among these, and a missing
    // source reads "NA".
    const auto lines = paperSourceLines(binConfig({{1, 254}, {2001, 253}, {3, 0}}), text);
    EXPECT_EQ(lines[0].control, 253);
    EXPECT_EQ(lines[0].text, QStringLiteral("SSF: No Paper!"));
    EXPECT_EQ(lines[1].control, 251);
    EXPECT_EQ(lines[1].text, QStringLiteral("Tray 1: Ready"));
    EXPECT_EQ(lines[2].control, 252);
    EXPECT_EQ(lines[2].text, QStringLiteral("Tray 2: NA"));
    // Status 0 reads "No Paper", while 253 reads "No Paper!" and 254 reads "Ready".
    EXPECT_EQ(paperSourceLines(binConfig({{2, 0}, {1, 0xFF}}), text)[2].text,
              QStringLiteral("Tray 2: No Paper"));
    // Status 0xFF reads "--".
    EXPECT_EQ(paperSourceLines(binConfig({{1, 0xFF}}), text)[1].text, QStringLiteral("Tray 1: --"));
    // No item, or a count larger than its entries: only what is there.
    EXPECT_EQ(paperSourceLines({}, text)[1].text, QStringLiteral("Tray 1: NA"));
    std::vector<char> truncated = binConfig({{1, 254}});
    // The count word now claims 50 entries over one, and that one entry is still read.
    truncated[0] = 50;
    EXPECT_EQ(paperSourceLines(truncated, text)[1].text, QStringLiteral("Tray 1: Ready"));
}

} // namespace
} // namespace vn::statwin
