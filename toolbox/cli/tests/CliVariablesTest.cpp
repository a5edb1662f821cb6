/*
 * Tests the table of variables the command line can read and set. Values are normalized or refused
 * before sending. Lookups ignore letter case, and each variable builds one CRLF-terminated PJL
 * query or DEFAULT command. Values are picked out of the printer's answer by their own key, and
 * network addresses are shown dotted. sameValue decides whether a read-back matches what was set.
 */
#include "toolbox/cli/CliVariables.h"

#include <gtest/gtest.h>

namespace vn::cli {
namespace {

struct ValueCase
{
    const char *variable;
    const char *value;
    // A null pointer means canonicalValue must refuse the value; otherwise this is the exact text
    // it must return.
    const char *sent; // nullptr: refused
};

class CliValueTable : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(CliValueTable, ChecksTheValueBeforeItIsSent)
{
    const ValueCase &c = GetParam();
    const CliVariable *variable = findVariable(QString::fromUtf8(c.variable));
    ASSERT_NE(variable, nullptr) << c.variable;
    // canonicalValue returns the text that would be sent, or nothing when the value is refused.
    const std::optional<QString> sent = canonicalValue(*variable, QString::fromUtf8(c.value));
    if (c.sent) {
        ASSERT_TRUE(sent) << c.value;
        EXPECT_EQ(*sent, QString::fromUtf8(c.sent));
    } else {
        EXPECT_FALSE(sent) << sent.value_or(QString()).toStdString();
    }
}

// The cases show that TIMEOUT accepts "0" while POWERSAVETIME refuses it, and that leading zeros
// are dropped ("007" gives "7"). Signs, decimals and empty text are refused. Any CR, LF or escape
// in a value is refused outright, so no value can end a command or start another.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliValueTable,
    ::testing::Values(
        // Choices in any letter case go out in capitals; names in any case.
        ValueCase{"lang", "german", "GERMAN"}, ValueCase{"BEEP_READY", "On", "ON"},
        ValueCase{"LANG", "KLINGON", nullptr},
        // Numbers: the range, its steps, the extra "0", plain decimal.
        ValueCase{"POWERSAVETIME", "30", "30"}, ValueCase{"POWERSAVETIME", "31", nullptr},
        ValueCase{"POWERSAVETIME", "0", nullptr}, ValueCase{"POWERSAVETIME", "007", "7"},
        ValueCase{"TIMEOUT", "0", "0"}, ValueCase{"TIMEOUT", "4", nullptr},
        ValueCase{"IWAMEMFS_SIZE", "150", "150"}, ValueCase{"IWAMEMFS_SIZE", "120", nullptr},
        ValueCase{"POWERSAVETIME", "-5", nullptr}, ValueCase{"POWERSAVETIME", "5.0", nullptr},
        ValueCase{"POWERSAVETIME", "", nullptr},
        // Nothing that could end the command line or start another PJL command gets through.
        ValueCase{"TIMEOUT", "30\r\n@PJL NVMINIT EEPROM", nullptr},
        ValueCase{"LANG", "ENGLISH\n@PJL REBOOT", nullptr},
        ValueCase{"LANG", "\x1b%-12345X", nullptr},
        // Identity values are read only.
        ValueCase{"SERVICETAG", "ABC1234", nullptr}));

TEST(CliVariables, UnknownNamesAreNotFound)
{
    // An empty name is not found. Names are matched without regard to letter case, as
    // "iwaaltitude" shows.
    EXPECT_EQ(findVariable(QStringLiteral("NOSUCHVARIABLE")), nullptr);
    EXPECT_EQ(findVariable(QString()), nullptr);
    EXPECT_NE(findVariable(QStringLiteral("iwaaltitude")), nullptr);
}

TEST(CliVariables, QueriesAndCommandsAreOneLineEach)
{
    const CliVariable *timeout = findVariable(QStringLiteral("TIMEOUT"));
    ASSERT_NE(timeout, nullptr);
    // A settable variable reads through DINQUIRE and writes through DEFAULT, each as a single
    // CRLF-terminated line.
    EXPECT_EQ(timeout->queryCommand(), u"@PJL DINQUIRE TIMEOUT\r\n");
    EXPECT_EQ(timeout->setCommand(QStringLiteral("30")), u"@PJL DEFAULT TIMEOUT=30\r\n");
    const CliVariable *tag = findVariable(QStringLiteral("SERVICETAG"));
    ASSERT_NE(tag, nullptr);
    // Identity values share one INFO IWADEVICE query and are then picked out of its answer.
    EXPECT_EQ(tag->queryCommand(), u"@PJL INFO IWADEVICE\r\n");
}

TEST(CliVariables, IdentityValuesComeFromTheirOwnLineOfTheDeviceAnswer)
{
    // The last line has no CRLF, so the final key must be found without a line terminator.
    const QString body = QStringLiteral("SERVICETAG=VN4711\r\nSERIALNUM=S1\r\nASSETNUM=A9\r\n"
                                        "MODELNAME=C210");
    struct
    {
        const char *name;
        const char *value;
    } rows[] = {{"SERVICETAG", "VN4711"},
                {"SERIALNUM", "S1"},
                {"ASSETNUM", "A9"},
                {"MODELNAME", "C210"},
                {"FWVER", ""}};
    for (const auto &row : rows) {
        const CliVariable *variable = findVariable(QString::fromLatin1(row.name));
        ASSERT_NE(variable, nullptr) << row.name;
        EXPECT_EQ(variable->valueFromAnswer(body), QString::fromLatin1(row.value)) << row.name;
    }
    // A DINQUIRE body is the value itself.
    EXPECT_EQ(findVariable(QStringLiteral("LANG"))->valueFromAnswer(QStringLiteral("GERMAN")),
              u"GERMAN");
}

TEST(CliVariables, NetworkValuesAreReadFromTheirOwnInterfaceAndShownDotted)
{
    // Each address is eight hex digits. For example, c0a8000a splits into c0 a8 00 0a, which is
    // 192.168.0.10.
    const QString body = QStringLiteral(
        "IPMODE=MANUAL\r\nIPADDRESS=c0a8000a\r\nSNMADDRESS=ffffff00\r\nGTWADDRESS=\r\n"
        "WLIPMODE=DHCP\r\nWLIPADDRESS=0a000002\r\nVSSTACKMODE=DUAL\r\n"
        "VSIPADDRESS=fe80::2a0:b0ff:fe12:3456");
    struct
    {
        const char *name;
        const char *value;
    } rows[] = {{"IPMODE", "MANUAL"},
                {"IPADDRESS", "192.168.0.10"},
                {"SNMADDRESS", "255.255.255.0"},
                {"GTWADDRESS", ""},
                {"WLIPMODE", "DHCP"},
                {"WLIPADDRESS", "10.0.0.2"},
                {"WLSNMADDRESS", ""},
                {"VSIPADDRESS", "fe80::2a0:b0ff:fe12:3456"}};
    for (const auto &row : rows) {
        const CliVariable *variable = findVariable(QString::fromLatin1(row.name));
        ASSERT_NE(variable, nullptr) << row.name;
        // Network values can be read only, and all of them come from the same INFO IWATCPIP
        // answer.
        EXPECT_FALSE(variable->settable()) << row.name;
        EXPECT_EQ(variable->queryCommand(), u"@PJL INFO IWATCPIP\r\n") << row.name;
        EXPECT_EQ(variable->valueFromAnswer(body), QString::fromLatin1(row.value)) << row.name;
    }
}

TEST(CliVariables, ReadBackComparesWhatThePrinterKept)
{
    const CliVariable *lang = findVariable(QStringLiteral("LANG"));
    const CliVariable *timeout = findVariable(QStringLiteral("TIMEOUT"));
    // A choice matches regardless of letter case, so "german" read back equals "GERMAN" as set.
    EXPECT_TRUE(sameValue(*lang, QStringLiteral("GERMAN"), QStringLiteral("german")));
    EXPECT_FALSE(sameValue(*lang, QStringLiteral("GERMAN"), QStringLiteral("ENGLISH")));
    EXPECT_TRUE(sameValue(*timeout, QStringLiteral("30"), QStringLiteral("30")));
    // An empty read-back never matches a set value.
    EXPECT_FALSE(sameValue(*timeout, QStringLiteral("30"), QString()));
}

} // namespace
} // namespace vn::cli
