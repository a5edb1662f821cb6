#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vn {

// The "ANSI code page": the single-byte code page in which text travels to and from printers.
// Conversions never use best-fit mapping: a character the code page lacks becomes '?', and the
// caller learns that it happened.
class AnsiCodePage
{
public:
    // The configured code page: VN_ANSI_CODEPAGE ("1252", "windows-1251", "cp1251"), else the
    // one chosen by selectForLanguage(), else 1252.
    static const AnsiCodePage &system();
    // The code page of a system set up in `language` (a Windows language id): windows-1251 for
    // Russian (1049), windows-1252 for the others. VN_ANSI_CODEPAGE, when set, is the machine's
    // own choice and wins.
    static const AnsiCodePage &forLanguage(std::uint16_t language);
    // Makes system() answer forLanguage(language) from now on; a program calls it once it knows
    // the language its texts are in, before it converts any of them.
    static void selectForLanguage(std::uint16_t language);
    // A supported code page by number (1252, 1251); nothing for any other number.
    [[nodiscard]] static std::optional<AnsiCodePage> forNumber(int codePage);
    // Parses "1251", "cp1251" or "windows-1251"; nothing when unsupported.
    [[nodiscard]] static std::optional<AnsiCodePage> forName(std::string_view name);

    int number() const { return m_number; }

    // UTF-16 to ANSI. usedDefault (optional) tells whether a character had to become '?'.
    std::string fromUtf16(std::u16string_view text, bool *usedDefault = nullptr) const;
    // As above, bounded: nothing when the result would need more than maxBytes bytes (a caller's
    // fixed buffer, "at most 255 bytes"); a result never holds a cut character.
    [[nodiscard]] std::optional<std::string> fromUtf16Bounded(std::u16string_view text,
                                                              std::size_t maxBytes,
                                                              bool *usedDefault = nullptr) const;
    // ANSI to UTF-16; every byte has a mapping.
    std::u16string toUtf16(std::string_view bytes) const;

    // Qt conveniences over the same conversions.
    std::string fromQString(const QString &text, bool *usedDefault = nullptr) const;
    QString toQString(std::string_view bytes) const;

private:
    AnsiCodePage(int number, const char16_t *upperHalf)
        : m_number(number)
        , m_upperHalf(upperHalf)
    {}

    char encodeUnit(char16_t unit, bool &usedDefault) const;

    int m_number;
    const char16_t *m_upperHalf; // the 128 characters of bytes 0x80..0xFF
};

} // namespace vn
