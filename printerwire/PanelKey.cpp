#include "printerwire/PanelKey.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcPanelKey, "vn.printerwire", QtWarningMsg)

// The key the printers of the range are built with; the setting overrides it for both sides.
constexpr PanelKey kBuiltInPanelKey = {'V', 'r', 'n', 'K'};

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

PanelKey PanelKeyInEffect(const PanelKeySetting &setting)
{
    switch (setting.found) {
    case PanelKeySetting::Found::Nothing:
        return DefaultPanelKey();
    case PanelKeySetting::Found::Unreadable:
        qCWarning(lcPanelKey) << "The panel key setting cannot be read; using the built-in key:"
                              << setting.problem;
        return DefaultPanelKey();
    case PanelKeySetting::Found::Text:
        break;
    }
    if (const std::optional<PanelKey> parsed = ParsePanelKey(setting.text))
        return *parsed;
    // The value itself is a secret: never logged.
    qCWarning(lcPanelKey) << "The panel key setting is not four printable ASCII characters; using"
                             " the built-in key";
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
    // Times 100, six digits with leading zeros: "0042" becomes "004200". Digits are ASCII in
    // every ANSI code page, so these are the bytes the printer decodes.
    QByteArray combined = QByteArray::number(value * 100).rightJustified(6, '0');
    for (qsizetype i = 0; i < combined.size(); ++i)
        combined[i] = char(static_cast<std::uint8_t>(combined[i]) ^ key[std::size_t(i) % 4]);
    return QString::fromLatin1(combined.toBase64());
}

} // namespace vn
