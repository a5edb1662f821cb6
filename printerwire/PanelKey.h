#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace vn {

// The 4-byte key with which the panel-lock password is combined before it travels to the
// printer. The printer must use the same key, so the Tool Box and the simulated printer both
// take it from one setting: HKEY_LOCAL_MACHINE "SOFTWARE\Varnel\Status Monitor", REG_SZ value
// "PanelKey", exactly four printable ASCII characters. Anything else means the built-in key.
using PanelKey = std::array<std::uint8_t, 4>;

inline constexpr char16_t kPanelKeyRegistryPath[] = u"SOFTWARE\\Varnel\\Status Monitor";
inline constexpr char16_t kPanelKeyValueName[] = u"PanelKey";

// The built-in key.
[[nodiscard]] PanelKey DefaultPanelKey();
// A key from setting text: exactly four characters between U+0020 and U+007E, else nothing.
[[nodiscard]] std::optional<PanelKey> ParsePanelKey(QStringView text);

// What reading the key setting found. Each end reads the setting through its own registry
// access and lets PanelKeyInEffect decide, so that both ends agree on every case.
struct PanelKeySetting
{
    enum class Found
    {
        Nothing,
        Text,
        Unreadable
    };
    Found found = Found::Nothing;
    QString text;    // the value, when Found::Text
    QString problem; // why it could not be read, when Found::Unreadable
};

// The key in effect: the setting when it is present and well-formed, else the built-in key.
// An unreadable or malformed setting is logged as a warning (never its value: it is a secret).
[[nodiscard]] PanelKey PanelKeyInEffect(const PanelKeySetting &setting);

// The panel-lock password in the form the printer checks: the four-digit input's value times
// 100 as six decimal digits (the same bytes in every ANSI code page), each byte combined by
// exclusive or with key byte (i mod 4), in Base64 (eight characters). Nothing when the input is
// not exactly four decimal digits.
[[nodiscard]] std::optional<QString> EncodePanelPassword(QStringView password, const PanelKey &key);

} // namespace vn
