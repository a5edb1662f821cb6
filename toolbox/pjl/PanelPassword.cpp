/*
 * Reads the panel key from the registry and uses the key in effect to encode panel-lock passwords.
 */
#include "toolbox/pjl/PanelPassword.h"

#include "platform/Registry.h"

namespace vn {

namespace {

// The encoder works in 260-byte buffers.
constexpr std::size_t kEncoderBufferBytes = 260;

// Three outcomes: an unopenable key or a missing value gives a default setting, any other read
// failure gives Unreadable with the registry message, and success gives Text.
PanelKeySetting readPanelKeySetting()
{
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::LocalMachine, QString::fromUtf16(kPanelKeyRegistryPath),
                           RegistryKey::Access::Read, key))
        return {};
    PanelKeySetting setting;
    const RegistryStatus status =
        key.readString(QString::fromUtf16(kPanelKeyValueName), setting.text, kEncoderBufferBytes);
    // A missing value is treated like a missing key. This test must come before the general
    // failure test, or NotFound would be reported as Unreadable.
    if (status.error == RegistryError::NotFound)
        return {};
    if (!status)
        return {PanelKeySetting::Found::Unreadable, {}, status.message};
    setting.found = PanelKeySetting::Found::Text;
    return setting;
}

} // namespace

PanelKey ReadPanelKey()
{
    return PanelKeyInEffect(readPanelKeySetting());
}

std::optional<QString> EncodePanelPassword(QStringView password)
{
    return EncodePanelPassword(password, ReadPanelKey());
}

} // namespace vn
