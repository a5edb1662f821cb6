#include "toolbox/pjl/PanelPassword.h"

#include "platform/AnsiText.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcPjl, "vn.pjl", QtWarningMsg)

// The key the printers of the range are built with; the setting overrides it for both sides.
constexpr PanelKey kBuiltInPanelKey = {'V', 'r', 'n', 'K'};

// The encoder works in 260-byte buffers.
constexpr std::size_t kEncoderBufferBytes = 260;

} // namespace

PanelKey DefaultPanelKey()
{
    return kBuiltInPanelKey;
}

std::optional<PanelKey> ParsePanelKey(QStringView text)
{
    if (text.size() != 4)
        return std::nullopt;
    PanelKey key{};
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        key[std::size_t(i)] = static_cast<std::uint8_t>(c);
    }
    return key;
}

PanelKey ReadPanelKey()
{
    RegistryKey key;
    const QString path = QString::fromUtf16(kPanelKeyRegistryPath);
    const QString name = QString::fromUtf16(kPanelKeyValueName);
    if (!RegistryKey::open(RegistryHive::LocalMachine, path, RegistryKey::Access::Read, key))
        return DefaultPanelKey();
    QString text;
    const RegistryStatus status = key.readString(name, text, kEncoderBufferBytes);
    if (status.error == RegistryError::NotFound)
        return DefaultPanelKey();
    if (!status) {
        qCWarning(lcPjl) << "The panel key setting cannot be read; using the built-in key:"
                         << status.message;
        return DefaultPanelKey();
    }
    if (const std::optional<PanelKey> parsed = ParsePanelKey(text))
        return *parsed;
    // The value itself is a secret: never logged.
    qCWarning(lcPjl) << "The panel key setting is not four printable ASCII characters; using the"
                        " built-in key";
    return DefaultPanelKey();
}

std::optional<QString> EncodePanelPassword(QStringView password, const PanelKey &key)
{
    // Exactly four decimal digits: a text-to-number conversion would read other input as a
    // different password (letters as 0, "12ab" as 12).
    if (password.size() != 4)
        return std::nullopt;
    int value = 0;
    for (const QChar c : password) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    // Times 100, six digits with leading zeros: "0042" becomes "004200".
    const QString digits = QStringLiteral("%1").arg(value * 100, 6, 10, QLatin1Char('0'));

    const std::optional<std::string> ansi = AnsiCodePage::system().fromUtf16Bounded(
        std::u16string_view(reinterpret_cast<const char16_t *>(digits.utf16()),
                            std::size_t(digits.size())),
        kEncoderBufferBytes - 1);
    if (!ansi || ansi->empty())
        return std::nullopt;

    QByteArray combined(qsizetype(ansi->size()), '\0');
    for (std::size_t i = 0; i < ansi->size(); ++i)
        combined[qsizetype(i)] = char(static_cast<std::uint8_t>((*ansi)[i]) ^ key[i % 4]);
    return QString::fromLatin1(combined.toBase64());
}

std::optional<QString> EncodePanelPassword(QStringView password)
{
    return EncodePanelPassword(password, ReadPanelKey());
}

} // namespace vn
