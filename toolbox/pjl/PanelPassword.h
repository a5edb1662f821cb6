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
PanelKey DefaultPanelKey();
// A key from setting text: exactly four characters between U+0020 and U+007E, else nothing.
std::optional<PanelKey> ParsePanelKey(QStringView text);
// The key in effect: the setting when it is present and well-formed, else the built-in key.
PanelKey ReadPanelKey();

// The panel-lock password in the form the printer checks: the four-digit input's value times
// 100 as six decimal digits, in the ANSI code page, each byte combined by exclusive or with
// key byte (i mod 4), in Base64 (eight characters). Nothing when the input is not exactly four
// decimal digits.
std::optional<QString> EncodePanelPassword(QStringView password, const PanelKey &key);
// The same with ReadPanelKey().
std::optional<QString> EncodePanelPassword(QStringView password);

} // namespace vn
