/*
 * Converts between UTF-16 and a single-byte ANSI code page. Bytes below 0x80 map to themselves,
 * and a 128-entry table maps the upper half. The page comes from VN_ANSI_CODEPAGE when it names a
 * supported page (read once). Otherwise system() uses the language last passed to
 * selectForLanguage(), and forLanguage() uses the language given: kRussian chooses 1251, anything
 * else 1252. Encoding searches the table linearly and writes '?' for units it lacks; decoding
 * never fails.
 */
#include "platform/AnsiText.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>

namespace vn {
namespace {

// Bytes the code page leaves undefined map to the C1 control of the same value, as Windows does,
// so that every byte survives a round trip.
constexpr char16_t kWindows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr char16_t kWindows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Byte written for a unit the page cannot hold; the caller learns of it through usedDefault.
constexpr char kDefaultChar = '?';

} // namespace

std::optional<AnsiCodePage> AnsiCodePage::forNumber(int codePage)
{
    switch (codePage) {
    case 1252:
        return AnsiCodePage(1252, kWindows1252);
    case 1251:
        return AnsiCodePage(1251, kWindows1251);
    default:
        return std::nullopt;
    }
}

std::optional<AnsiCodePage> AnsiCodePage::forName(std::string_view name)
{
    // Strips one prefix. "windows-1251" and "cp1252" both become bare numbers, and a bare "1252"
    // also works. A lone "cp" keeps its text and then fails to parse.
    for (std::string_view prefix : {"windows-", "cp"}) {
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    int number = 0;
    // The whole rest must be digits: "1252x" is rejected. A number that parses but is unsupported,
    // such as 437, yields nullopt through forNumber().
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return forNumber(number);
}

namespace {

constexpr std::uint16_t kRussian = 1049;

// VN_ANSI_CODEPAGE when it names a supported code page.
const std::optional<AnsiCodePage> &configuredPage()
{
    // The environment is read once, at first use, and later changes are ignored. An unsupported
    // name gives nullopt, so the language rule applies.
    static const std::optional<AnsiCodePage> configured = []() -> std::optional<AnsiCodePage> {
        if (const char *name = std::getenv("VN_ANSI_CODEPAGE"))
            return AnsiCodePage::forName(name);
        return std::nullopt;
    }();
    return configured;
}

const AnsiCodePage &languagePage(bool russian)
{
    // Dereferencing is valid because forNumber() always returns a page for 1252 and 1251.
    static const AnsiCodePage western = *AnsiCodePage::forNumber(1252);
    static const AnsiCodePage cyrillic = *AnsiCodePage::forNumber(1251);
    return russian ? cyrillic : western;
}

// Atomic, so a language chosen on one thread is seen by system() calls on another.
std::atomic<bool> g_russianSelected{false};

} // namespace

const AnsiCodePage &AnsiCodePage::system()
{
    if (configuredPage())
        return *configuredPage();
    return languagePage(g_russianSelected.load());
}

const AnsiCodePage &AnsiCodePage::forLanguage(std::uint16_t language)
{
    if (configuredPage())
        return *configuredPage();
    return languagePage(language == kRussian);
}

void AnsiCodePage::selectForLanguage(std::uint16_t language)
{
    g_russianSelected.store(language == kRussian);
}

char AnsiCodePage::encodeUnit(char16_t unit, bool &usedDefault) const
{
    if (unit < 0x80)
        return static_cast<char>(unit);
    // A unit found at table index k becomes byte 0x80 + k; for example, index 5 gives 0x85.
    // usedDefault is only ever set to true, so it gathers the result across a whole text.
    const char16_t *end = m_upperHalf + 128;
    const char16_t *found = std::find(m_upperHalf, end, unit);
    if (found == end) {
        usedDefault = true;
        return kDefaultChar;
    }
    return static_cast<char>(0x80 + (found - m_upperHalf));
}

std::string AnsiCodePage::fromUtf16(std::u16string_view text, bool *usedDefault) const
{
    std::string bytes;
    bytes.reserve(text.size());
    bool defaulted = false;
    // Each unit, or each valid surrogate pair, yields exactly one byte. The output length
    // therefore equals the number of characters. A lone surrogate is encoded on its own.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A surrogate pair is one character and becomes one default character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        bytes.push_back(encodeUnit(unit, defaulted));
    }
    if (usedDefault)
        *usedDefault = defaulted;
    return bytes;
}

std::optional<std::string> AnsiCodePage::fromUtf16Bounded(std::u16string_view text,
                                                          std::size_t maxBytes,
                                                          bool *usedDefault) const
{
    // The whole text is converted before the size check, so an oversized text still sets
    // usedDefault.
    std::string bytes = fromUtf16(text, usedDefault);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

std::u16string AnsiCodePage::toUtf16(std::string_view bytes) const
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Every byte value has an entry, so decoding never fails and never substitutes.
        text.push_back(value < 0x80 ? char16_t(value) : m_upperHalf[value - 0x80]);
    }
    return text;
}

std::string AnsiCodePage::fromQString(const QString &text, bool *usedDefault) const
{
    // A QString's storage is UTF-16 units, so it is viewed as char16_t without copying; size()
    // counts units, not characters.
    return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                         static_cast<std::size_t>(text.size())),
                     usedDefault);
}

QString AnsiCodePage::toQString(std::string_view bytes) const
{
    const std::u16string text = toUtf16(bytes);
    return QString(reinterpret_cast<const QChar *>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

} // namespace vn
