/*
 * Tests the building of the supply reorder request: reorderOptions turns ReorderFacts into
 * options, which reorderCommandLine joins into one quoted line and reorderArguments turns into
 * unquoted program arguments. Further tests check the display language codes, cartridgeSizeFlags
 * read from an option configuration blob, storing the line under the service tag in the local
 * machine registry, and startReorderProgram handing the arguments to a ProcessLauncher.
 */
#include "statwin/SupplyOrdering.h"

#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "statwin/tests/ScopedRegistry.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

using namespace Qt::Literals::StringLiterals;

// Levels as "TonerRemain" holds them: Yellow, Magenta, Cyan, Black.
ReorderFacts facts(std::uint8_t black, std::uint8_t cyan, std::uint8_t magenta, std::uint8_t yellow,
                   std::uint32_t sizeFlags)
{
    ReorderFacts f;
    f.printerName = u"Office C210"_s;
    f.serviceTag = u"7KX2Q41"_s;
    f.displayLanguage = 1;
    f.levels = {yellow, magenta, cyan, black};
    f.cartridgeSizeFlags = sizeFlags;
    return f;
}

TEST(SupplyOrderingTest, CommandLineOfTheLevelsAndCartridgeSizes)
{
    struct Case
    {
        const char *name;
        ReorderFacts facts;
        QString colours; // the command line after the language option
    };
    // Each colour gives /KCMY (its index "00" to "30"), /KTS and /KTL. Traced from these cases: a
    // level above 100 (101, 255) leaves /KTS and /KTL empty; a flags byte of 1 gives a size of
    // 1000 and a zero byte 2500; black's size comes from the top byte, so 0x1000000 makes only
    // black 1000.
    const Case cases[] = {
        {"black 80 standard, cyan unknown, magenta 5, yellow empty",
         facts(80, 101, 5, 0, 0x1000000),
         uR"(/KCMY:"00" /KTS:1000 /KTL:80 /KCMY2:"10" /KTS2: /KTL2: )"
         uR"(/KCMY3:"20" /KTS3:2500 /KTL3:5 /KCMY4:"30" /KTS4:2500 /KTL4:0)"_s},
        {"all full, all standard", facts(100, 100, 100, 100, 0x1010101),
         uR"(/KCMY:"00" /KTS:1000 /KTL:100 /KCMY2:"10" /KTS2:1000 /KTL2:100 )"
         uR"(/KCMY3:"20" /KTS3:1000 /KTL3:100 /KCMY4:"30" /KTS4:1000 /KTL4:100)"_s},
        {"all unknown (0xFF)", facts(255, 255, 255, 255, 0),
         uR"(/KCMY:"00" /KTS: /KTL: /KCMY2:"10" /KTS2: /KTL2: )"
         uR"(/KCMY3:"20" /KTS3: /KTL3: /KCMY4:"30" /KTS4: /KTL4:)"_s},
    };
    for (const Case &c : cases) {
        const QString line = reorderCommandLine(reorderOptions(c.facts));
        EXPECT_EQ(line, uR"(/LP:"Office C210" /ST:"7KX2Q41" /DL:"0" )"_s + c.colours) << c.name;
    }
}

TEST(SupplyOrderingTest, ArgumentsAreTheOptionsAsTheProgramReceivesThem)
{
    ReorderFacts f = facts(80, 101, 5, 0, 0x1000000);
    // The name carries quotes and a shell command; as an argument it must arrive as one item,
    // unchanged and without added quotes.
    f.printerName = uR"(Office "C210"; rm -rf ~)"_s;
    const QStringList arguments = reorderArguments(reorderOptions(f));
    const QStringList expected = {
        uR"(/LP:Office "C210"; rm -rf ~)"_s,
        u"/ST:7KX2Q41"_s,
        u"/DL:0"_s,
        u"/KCMY:00"_s,
        u"/KTS:1000"_s,
        u"/KTL:80"_s,
        u"/KCMY2:10"_s,
        u"/KTS2:"_s,
        u"/KTL2:"_s,
        u"/KCMY3:20"_s,
        u"/KTS3:2500"_s,
        u"/KTL3:5"_s,
        u"/KCMY4:30"_s,
        u"/KTS4:2500"_s,
        u"/KTL4:0"_s,
    };
    EXPECT_EQ(arguments, expected);
}

TEST(SupplyOrderingTest, NoServiceTagNoTagOptionAndNoPrinterNoCommandLine)
{
    ReorderFacts f = facts(50, 50, 50, 50, 0);
    f.serviceTag.clear();
    // Without a service tag the /ST option is left out rather than sent empty; without a printer
    // name no options are made at all.
    EXPECT_TRUE(
        reorderCommandLine(reorderOptions(f)).startsWith(uR"(/LP:"Office C210" /DL:"0" /KCMY:)"_s));
    f.printerName.clear();
    EXPECT_TRUE(reorderOptions(f).empty());
}

TEST(SupplyOrderingTest, DisplayLanguageCodes)
{
    // Display language values map to codes by this table, not in order; 0, 13, 17 and any larger
    // value fall back to "99".
    const std::pair<std::uint32_t, const char *> cases[] = {
        {1, "0"},   {2, "1"},  {3, "2"},   {4, "3"},   {5, "4"},           {6, "5"},   {7, "7"},
        {8, "9"},   {9, "6"},  {10, "20"}, {11, "21"}, {12, "8"},          {14, "11"}, {15, "21"},
        {16, "22"}, {0, "99"}, {13, "99"}, {17, "99"}, {0xFFFFFFFF, "99"},
    };
    for (const auto &[value, code] : cases)
        EXPECT_EQ(displayLanguageCode(value), QString::fromLatin1(code)) << value;
}

// Builds an option configuration blob: a 4-byte count in host byte order, then one 8-byte entry
// per id with the id in its first 2 bytes and zeros after.
std::vector<char> optConfig(std::uint32_t count, const std::vector<std::uint16_t> &ids)
{
    std::vector<char> bytes(4 + 8 * ids.size(), 0);
    std::memcpy(bytes.data(), &count, 4);
    for (std::size_t i = 0; i < ids.size(); ++i)
        std::memcpy(bytes.data() + 4 + 8 * i, &ids[i], 2);
    return bytes;
}

TEST(SupplyOrderingTest, CartridgeSizeFlagsFromTheOptionConfiguration)
{
    // From these cases, ids 8001 to 8004 set bytes 0 to 3 of the flags to 1, and other ids such as
    // 1 and 6001 set nothing.
    EXPECT_EQ(cartridgeSizeFlags(optConfig(2, {1, 8004})), 0x1000000u);
    EXPECT_EQ(cartridgeSizeFlags(optConfig(4, {8001, 8002, 8003, 6001})), 0x10101u);
    // A count beyond the entries there is believed only as far as they go.
    EXPECT_EQ(cartridgeSizeFlags(optConfig(1000, {8002})), 0x100u);
    // An empty blob, or one too short to hold the count, gives no flags.
    EXPECT_EQ(cartridgeSizeFlags({}), 0u);
    EXPECT_EQ(cartridgeSizeFlags(std::vector<char>{1, 0}), 0u);
}

TEST(SupplyOrderingTest, TheCommandLineIsKeptUnderTheServiceTag)
{
    test::ScopedRegistry registry;
    const QString line = reorderCommandLine(reorderOptions(facts(80, 101, 5, 0, 0)));
    // The stored value is named by the service tag, so an empty tag is refused and nothing is
    // written.
    EXPECT_FALSE(storeReorderCommandLine(nullptr, QString(), line));
    ASSERT_TRUE(storeReorderCommandLine(nullptr, u"7KX2Q41"_s, line));
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::LocalMachine,
                                  u"SOFTWARE\\Varnel\\Reorder\\ServiceTag"_s,
                                  RegistryKey::Access::Read, key));
    QString stored;
    ASSERT_TRUE(key.readString(u"7KX2Q41"_s, stored));
    // Whole, however long the printer's name makes it.
    EXPECT_EQ(stored, line);
    // The key is created with the class name "REG_SZ".
    QString className;
    ASSERT_TRUE(key.className(className));
    EXPECT_EQ(className, u"REG_SZ"_s);
}

// Records each program and argument list instead of starting anything and reports success; the
// process id and error outputs are left untouched.
class RecordingLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments, std::int64_t *,
                       QString *) override
    {
        programs.push_back(program);
        argumentLists.push_back(arguments);
        return true;
    }
    QStringList programs;
    std::vector<QStringList> argumentLists;
};

TEST(SupplyOrderingTest, TheReorderProgramGetsTheOptionsAsItsArguments)
{
    RecordingLauncher launcher;
    const auto options = reorderOptions(facts(80, 101, 5, 0, 0));
    // An empty program path or an empty option list is refused; only the third call must reach the
    // launcher, so exactly one program is recorded.
    EXPECT_FALSE(startReorderProgram(QString(), options, &launcher));
    EXPECT_FALSE(startReorderProgram(u"/opt/varnel/reorder"_s, {}, &launcher));
    EXPECT_TRUE(startReorderProgram(u"/opt/varnel/reorder"_s, options, &launcher));
    ASSERT_EQ(launcher.programs, QStringList{u"/opt/varnel/reorder"_s});
    EXPECT_EQ(launcher.argumentLists[0], reorderArguments(options));
}

} // namespace
} // namespace vn::statwin
