/*
 * Table-driven tests pin down the PJL value helpers. They cover pulling a value out of an answer
 * body, mapping a PJL value to a label in a chosen language, and converting lengths between user
 * text and printer units. They also cover reading result codes, converting addresses between hex
 * and dotted form, and writing a clock line. Each suite runs one TEST_P over a list of cases, and
 * each case type has a PrintTo so a failing case is named in the output. The label mapping runs
 * against a hand-built two-language bundle, not the program's real resources.
 */
#include "toolbox/pjl/PjlValues.h"

#include "resources/LanguageResources.h"
#include "toolbox/pjl/tests/QStringPrinting.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

// --- ExtractValue ------------------------------------------------------------------------

struct ExtractCase
{
    QString text;
    QString key;
    QString terminator;
    QString value;
};

// Only the key is printed, so a failing ExtractValue case is identified by the key it searched
// for.
void PrintTo(const ExtractCase &c, std::ostream *out)
{
    *out << "key ";
    PrintTo(c.key, out);
}

class ExtractValueTest : public testing::TestWithParam<ExtractCase>
{};

TEST_P(ExtractValueTest, TakesTheTextAfterTheKey)
{
    const ExtractCase &c = GetParam();
    // QString equality treats a null and an empty string as equal, so the cases write QString()
    // for "nothing found" whether the helper returns null or empty.
    EXPECT_EQ(ExtractValue(c.text, c.key, c.terminator), c.value);
}

// The last line has no CR LF on purpose, so the SERIALNUM case checks the end-of-text fallback.
const QString kDeviceBody = u"SERVICETAG=AB12\r\nPRINTERTYPE=MONO\r\nSERIALNUM=9Z"_s;

// The cases expect nothing in several situations: a key absent from the body, a key present only
// in another case, a key whose value is empty (ASSETNUM= followed at once by CR LF), an empty
// terminator, or a null text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractValueTest,
    testing::Values(
        ExtractCase{kDeviceBody, u"SERVICETAG="_s, u"\r\n"_s, u"AB12"_s},
        // The body has lost its last line end: the last value runs to the end of the text.
        ExtractCase{kDeviceBody, u"SERIALNUM="_s, u"\r\n"_s, u"9Z"_s},
        ExtractCase{kDeviceBody, u"ASSETNUM="_s, u"\r\n"_s, QString()},
        ExtractCase{kDeviceBody, u"serialnum="_s, u"\r\n"_s, QString()},
        // A plain substring search: the first occurrence may sit inside a longer name.
        ExtractCase{kDeviceBody, u"TYPE="_s, u"\r\n"_s, u"MONO"_s},
        ExtractCase{u"ASSETNUM=\r\nX=1"_s, u"ASSETNUM="_s, u"\r\n"_s, QString()},
        // A key that holds the terminator itself still yields the text after the key.
        ExtractCase{u"MODE=A;B=2;C=3"_s, u"MODE=A;"_s, u";"_s, u"B=2"_s},
        ExtractCase{u"A=1"_s, u"A="_s, QString(), QString()},
        ExtractCase{QString(), u"A="_s, u"\r\n"_s, QString()}));

// --- MapValueToText ----------------------------------------------------------------------

// A hand-made bundle: English and French texts of a few string ids.
class ValueTextBundle
{
public:
    // Builds one block of 16 strings per language and links them. Each StringBlock points at its
    // language's string data, each LanguageTable points at one StringBlock, and the bundle points
    // at both tables. Because these are pointers into its own members, the object must stay where
    // it was built; a copy would still point into the source.
    ValueTextBundle()
    {
        // 300 characters; the row of id 5051 uses this to check a label too long for
        // MapValueToText's buffer.
        const std::u16string tooLong(300, u'x');
        m_english = block({{5044, u"Color Laser"},
                           {5045, u"Monochrome Laser"},
                           {5050, u"Auto"},
                           {5051, tooLong}});
        m_french = block({{5044, u"Laser couleur"},
                          {5045, u"Laser monochrome"},
                          {5050, u"Automatique"},
                          {5051, tooLong}});
        // The block number is 5044 / 16 + 1, that is 316, and block() fills ids 5040 to 5055 into
        // it, so all four ids land in this one block.
        m_blocks[0] = StringBlock{std::uint16_t(5044 / 16 + 1), m_english.data()};
        m_blocks[1] = StringBlock{std::uint16_t(5044 / 16 + 1), m_french.data()};
        m_tables[0] = LanguageTable{kEnglishLanguage, &m_blocks[0], 1, nullptr, 0};
        // The second table holds the French block under language id 1036, the id the test later
        // passes to LanguageResources.
        m_tables[1] = LanguageTable{1036, &m_blocks[1], 1, nullptr, 0};
        m_bundle = ResourceBundle{m_tables, 2};
    }

    const ResourceBundle &bundle() const { return m_bundle; }
    // Must stay equal to tooLong in the constructor: the LabelTooLongForItsBuffer case passes it
    // as the value to look up.
    static std::u16string longText() { return std::u16string(300, u'x'); }

private:
    struct Entry
    {
        unsigned id;
        std::u16string text;
    };

    // One block of 16 length-prefixed entries; all ids lie in the block of 5044.
    static std::u16string block(const std::vector<Entry> &entries)
    {
        std::u16string data;
        for (unsigned index = 0; index < 16; ++index) {
            // (5044 / 16) * 16 is 5040, so indexes 0 to 15 cover ids 5040 to 5055; 5044 sits at
            // index 4 and 5051 at index 11.
            const unsigned id = (5044 / 16) * 16 + index;
            std::u16string text;
            // If an id appears twice in entries, the later text wins; an id not listed gets an
            // empty text.
            for (const Entry &e : entries) {
                if (e.id == id)
                    text = e.text;
            }
            // Each entry is one length unit followed by that many characters, so an absent id is
            // written as a single zero; 300 still fits in the one-unit length.
            data.push_back(char16_t(text.size()));
            data += text;
        }
        return data;
    }

    std::u16string m_english;
    std::u16string m_french;
    StringBlock m_blocks[2]{};
    LanguageTable m_tables[2]{};
    ResourceBundle m_bundle{};
};

struct MapCase
{
    const char *name;
    QString value;
    QString text;
};

void PrintTo(const MapCase &c, std::ostream *out)
{
    *out << c.name;
}

class MapValueToTextTest : public testing::TestWithParam<MapCase>
{};

// Rows are searched in order, so MONO reaches 5045 before the duplicate 5044 row, and the expected
// label is "Laser monochrome". A row with an empty PJL value is matched against its English label,
// which is how AUTO finds 5050.
constexpr TextValueRow kPrinterTypes[] = {
    {5044, u"COLOR"}, {5045, u"MONO"}, {5050, u""}, // compared by its English label
    {5051, u""},                                    // label too long for the buffer: never matches
    {5044, u"MONO"},                                // a later duplicate never wins
};

TEST_P(MapValueToTextTest, GivesTheLabelInTheChosenLanguage)
{
    // Static, so the bundle and its self-pointers are built once and stay in place for every case;
    // 1036 selects the French table.
    static const ValueTextBundle fixture;
    const LanguageResources french(fixture.bundle(), 1036);
    EXPECT_EQ(MapValueToText(kPrinterTypes, GetParam().value, french), GetParam().text);
}

// Matching ignores case (color finds COLOR), and an English label matches while its French
// translation does not. An unknown or empty value gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapValueToTextTest,
    testing::Values(MapCase{"ByPjlValue", u"MONO"_s, u"Laser monochrome"_s},
                    MapCase{"CaseIgnored", u"color"_s, u"Laser couleur"_s},
                    MapCase{"ByEnglishLabel", u"AUTO"_s, u"Automatique"_s},
                    MapCase{"NotByTranslatedLabel", u"Automatique"_s, QString()},
                    MapCase{"NoRow", u"GRAY"_s, QString()},
                    MapCase{"EmptyValue", QString(), QString()},
                    MapCase{"LabelTooLongForItsBuffer",
                            QString::fromStdU16String(ValueTextBundle::longText()), QString()}),
    [](const testing::TestParamInfo<MapCase> &param) { return std::string(param.param.name); });

// --- Length units ------------------------------------------------------------------------

struct ToUnitsCase
{
    QString text;
    int mode;
    QString units;
};

void PrintTo(const ToUnitsCase &c, std::ostream *out)
{
    PrintTo(c.text, out);
    *out << " mode " << c.mode;
}

class ConvertToPrinterUnitsTest : public testing::TestWithParam<ToUnitsCase>
{};

TEST_P(ConvertToPrinterUnitsTest, Converts)
{
    // The returned units are compared as text, so an empty QString stands for a refused input.
    EXPECT_EQ(ConvertToPrinterUnits(GetParam().text, GetParam().mode), GetParam().units);
}

// Mode 0 multiplies inches by 6000 (8.5 gives 51000) and mode 2 by 600 (11.7 gives 7020). Modes 1
// and 3 take millimetres, mode 1 giving about ten times mode 3 (297 gives 70157 and 7016). In mode
// 3, 210.9 gives the same 4961 as 210, so the fraction is dropped first. 71582 matches 71582 ×
// 60000 / 254 truncated: that product, 4 294 920 000, fits in 32 unsigned bits, while 71583 ×
// 60000 = 4 294 980 000 does not. Negative, huge or empty text and modes outside 0 to 3 give
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertToPrinterUnitsTest,
    testing::Values(ToUnitsCase{u"210"_s, 3, u"4961"_s}, ToUnitsCase{u"297"_s, 3, u"7016"_s},
                    ToUnitsCase{u"297"_s, 1, u"70157"_s}, ToUnitsCase{u"11.7"_s, 2, u"7020"_s},
                    ToUnitsCase{u"8.5"_s, 0, u"51000"_s},
                    // truncated toward zero: 3.99999 inches are 2399.994 units
                    ToUnitsCase{u"3.99999"_s, 2, u"2399"_s},
                    // the leading number counts, as the C library reads it
                    ToUnitsCase{u" 11.75 in"_s, 2, u"7050"_s}, ToUnitsCase{u"abc"_s, 2, u"0"_s},
                    ToUnitsCase{u"210.9"_s, 3, u"4961"_s},
                    // the largest millimetre value whose product fits 32 bits, and one more
                    ToUnitsCase{u"71582"_s, 1, u"16909133"_s},
                    ToUnitsCase{u"71583"_s, 1, QString()}, ToUnitsCase{u"-5"_s, 3, QString()},
                    ToUnitsCase{u"-0.5"_s, 2, QString()}, ToUnitsCase{u"1e300"_s, 0, QString()},
                    ToUnitsCase{QString(), 3, QString()}, ToUnitsCase{u"210"_s, 4, QString()},
                    ToUnitsCase{u"210"_s, -1, QString()}));

struct FromUnitsCase
{
    QString units;
    int mode;
    double minimum;
    double maximum;
    QString format;
    QString text;
};

void PrintTo(const FromUnitsCase &c, std::ostream *out)
{
    PrintTo(c.units, out);
    *out << " mode " << c.mode << " [" << c.minimum << ", " << c.maximum << "]";
}

class FormatFromPrinterUnitsTest : public testing::TestWithParam<FromUnitsCase>
{};

TEST_P(FormatFromPrinterUnitsTest, Formats)
{
    const FromUnitsCase &c = GetParam();
    // The expected text shows the converted length clamped into [minimum, maximum] before the
    // format is applied.
    EXPECT_EQ(FormatFromPrinterUnits(c.units, c.mode, c.minimum, c.maximum, c.format), c.text);
}

const QString kOneDecimal = u"%.1f"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFromPrinterUnitsTest,
    testing::Values(FromUnitsCase{u"4961"_s, 3, 0, 1000, kOneDecimal, u"210"_s},
                    FromUnitsCase{u"2480"_s, 3, 77, 215, kOneDecimal, u"105"_s},
                    FromUnitsCase{u"7016"_s, 3, 127, 355, kOneDecimal, u"297"_s},
                    FromUnitsCase{u"70157"_s, 1, 127, 355, kOneDecimal, u"297"_s},
                    FromUnitsCase{u"6600"_s, 2, 5.0, 14.0, kOneDecimal, u"11.0"_s},
                    FromUnitsCase{u"6000"_s, 0, 0, 100, u"%.2f"_s, u"1.00"_s},
                    FromUnitsCase{u"6000"_s, 0, 0, 100, u"%5.1f in, 100%%"_s, u"  1.0 in, 100%"_s},
                    // clamps to the list's ends
                    FromUnitsCase{u"100"_s, 2, 5.0, 14.0, kOneDecimal, u"5.0"_s},
                    FromUnitsCase{u"60000"_s, 2, 5.0, 14.0, kOneDecimal, u"14.0"_s},
                    FromUnitsCase{u"100"_s, 3, 127.9, 355.9, kOneDecimal, u"127"_s},
                    FromUnitsCase{u"900000"_s, 3, 127, 355.9, kOneDecimal, u"355"_s},
                    // read as unsigned: a negative report is a huge length
                    FromUnitsCase{u"-1"_s, 2, 5.0, 14.0, kOneDecimal, u"14.0"_s},
                    // a product beyond 32 bits clamps instead of wrapping to a small length
                    FromUnitsCase{u"16909321"_s, 3, 127, 355, kOneDecimal, u"355"_s},
                    FromUnitsCase{u"-5"_s, 3, -10, 10, kOneDecimal, u"10"_s},
                    FromUnitsCase{QString(), 3, 127, 355, kOneDecimal, QString()},
                    FromUnitsCase{u"4961"_s, 5, 0, 1000, kOneDecimal, QString()},
                    // the format must take exactly one double
                    FromUnitsCase{u"6600"_s, 2, 5, 14, u"%s"_s, QString()},
                    FromUnitsCase{u"6600"_s, 2, 5, 14, u"%d"_s, QString()},
                    FromUnitsCase{u"6600"_s, 2, 5, 14, u"%.1f %.1f"_s, QString()},
                    FromUnitsCase{u"6600"_s, 2, 5, 14, u"no conversion"_s, QString()},
                    FromUnitsCase{u"6600"_s, 2, 5, 14, u"%999f"_s, QString()}));

// --- Result codes ------------------------------------------------------------------------

struct ResultCodeCase
{
    QString number;
    QString displayBefore;
    int code;
    QString displayAfter;
};

void PrintTo(const ResultCodeCase &c, std::ostream *out)
{
    PrintTo(c.number, out);
}

class FormatResultCodeTest : public testing::TestWithParam<ResultCodeCase>
{};

// FormatResultCode rewrites display in place, so the returned code and the new text are both
// checked.
TEST_P(FormatResultCodeTest, ReadsTheCode)
{
    const ResultCodeCase &c = GetParam();
    QString display = c.displayBefore;
    EXPECT_EQ(FormatResultCode(c.number, display), c.code);
    EXPECT_EQ(display, c.displayAfter);
}

// Codes 1, 3 and 7 replace the display with NG(code), while 0 and 8 keep it but lose every CR LF
// pair. An empty number gives -1 and still strips line ends. The "x" display stays as it was for
// -2, for non-numeric "OK" (read as 0) and for a number past the int range (clamped to
// 2147483647).
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatResultCodeTest,
    testing::Values(ResultCodeCase{u"0"_s, u"Check\r\ning\r\n"_s, 0, u"Checking"_s},
                    ResultCodeCase{u"8"_s, u"A\r\nB"_s, 8, u"AB"_s},
                    ResultCodeCase{u"1"_s, u"x"_s, 1, u"NG(1)"_s},
                    ResultCodeCase{u"3"_s, u"x\r\n"_s, 3, u"NG(3)"_s},
                    ResultCodeCase{u"7"_s, QString(), 7, u"NG(7)"_s},
                    ResultCodeCase{QString(), u"x\r\n"_s, -1, u"x"_s},
                    ResultCodeCase{u"-2"_s, u"x"_s, -2, u"x"_s},
                    ResultCodeCase{u"OK"_s, u"x"_s, 0, u"x"_s},
                    ResultCodeCase{u"99999999999"_s, u"x"_s, 2147483647, u"x"_s}));

// --- Addresses ---------------------------------------------------------------------------

struct AddressCase
{
    QString hex;
    QString dotted;
};

void PrintTo(const AddressCase &c, std::ostream *out)
{
    PrintTo(c.hex, out);
}

class HexToDottedIpTest : public testing::TestWithParam<AddressCase>
{};

TEST_P(HexToDottedIpTest, Converts)
{
    EXPECT_EQ(HexToDottedIp(GetParam().hex), GetParam().dotted);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexToDottedIpTest,
                         testing::Values(AddressCase{u"C0A80001"_s, u"192.168.0.1"_s},
                                         AddressCase{u"c0a80a17"_s, u"192.168.10.23"_s},
                                         AddressCase{u"0A000001"_s, u"10.0.0.1"_s},
                                         AddressCase{u"0x0A000001"_s, u"10.0.0.1"_s},
                                         AddressCase{QString(), u"0.0.0.0"_s},
                                         AddressCase{u"ffffffff"_s, u"255.255.255.255"_s},
                                         AddressCase{u"1ffffffff"_s, u"255.255.255.255"_s},
                                         AddressCase{u"zz"_s, u"0.0.0.0"_s}));

class DottedIpToHexTest : public testing::TestWithParam<AddressCase>
{};

TEST_P(DottedIpToHexTest, Converts)
{
    EXPECT_EQ(DottedIpToHex(GetParam().dotted), GetParam().hex);
}

// Output is eight lowercase digits, and an empty group counts as 0 ("1..0.4" gives 01000004). Each
// of these gives nothing: a group above 255 or with four digits, other than four groups, a
// trailing dot, a leading space, or empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DottedIpToHexTest,
    testing::Values(AddressCase{u"c0a80001"_s, u"192.168.0.1"_s},
                    AddressCase{u"0a000001"_s, u"10.0.0.1"_s},
                    AddressCase{u"00000000"_s, u"0.0.0.0"_s},
                    AddressCase{u"ffffff00"_s, u"255.255.255.0"_s},
                    AddressCase{u"01000004"_s, u"1..0.4"_s}, AddressCase{QString(), u"256.0.0.1"_s},
                    AddressCase{QString(), u"1.2.3"_s}, AddressCase{QString(), u"1.2.3.4.5"_s},
                    AddressCase{QString(), u"1.2.3.4."_s}, AddressCase{QString(), u"1.2.3.0004"_s},
                    AddressCase{QString(), u" 1.2.3.4"_s}, AddressCase{QString(), QString()}));

TEST(Addresses, RoundTrip)
{
    // All five inputs are canonical dotted forms, so converting there and back must give the same
    // text.
    for (const QString &dotted : {u"192.168.0.1"_s, u"0.0.0.0"_s, u"255.255.254.0"_s,
                                  u"10.20.30.40"_s, u"223.255.255.255"_s}) {
        EXPECT_EQ(HexToDottedIp(DottedIpToHex(dotted)), dotted);
    }
}

// --- Time stamps -------------------------------------------------------------------------

TEST(TimeStampLine, HoursAndMinutesWithTwoDigits)
{
    EXPECT_EQ(TimeStampLine(QTime(9, 5)), u"[09:05]\r\n"_s);
    EXPECT_EQ(TimeStampLine(QTime(0, 0)), u"[00:00]\r\n"_s);
    // Seconds are dropped, not rounded: 23:59:59 stays 23:59.
    EXPECT_EQ(TimeStampLine(QTime(23, 59, 59)), u"[23:59]\r\n"_s);
    // The form without an argument is checked only for its shape: hours 00 to 23, minutes 00 to
    // 59, then CR LF.
    const QRegularExpression form(u"^\\[([01][0-9]|2[0-3]):[0-5][0-9]\\]\r\n$"_s);
    EXPECT_TRUE(form.match(TimeStampLine()).hasMatch());
}

} // namespace
} // namespace vn
