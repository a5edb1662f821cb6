#pragma once

#include "resources/ResourceBundle.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vn {

// The Tool Box's texts and dialog templates in the language the status monitor was installed
// with. The language is chosen once per process from the registry (the printer driver's
// status-monitor key, then the global one) and kept; constructing this object is cheap.
class LanguageResources
{
public:
    // Language argument of LoadText meaning "the chosen language".
    static constexpr int kChosenLanguage = -1;
    // Size in characters of the buffers callers use unless they say otherwise.
    static constexpr std::size_t kDefaultBufferChars = 260;

    // The Tool Box's own compiled-in resources, language chosen for the process's driver name.
    LanguageResources();
    // Other resources (the status window's, a test's); language chosen for the driver name.
    explicit LanguageResources(const ResourceBundle &bundle);
    // A fixed language, no registry involved (tests, tools).
    LanguageResources(const ResourceBundle &bundle, LanguageId language);

    // The driver name whose status-monitor key decides the language; set once at start-up.
    static void setDriverName(const QString &driverName);
    static QString driverName();
    // Forgets the cached choice so that the next object chooses again (tests).
    static void resetChoice();
    // Chooses the language for `driverName` from the registry, uncached.
    static LanguageId chooseLanguage(const QString &driverName);

    LanguageId Language() const { return m_language; }

    // Copies string `stringId` into `buffer` (UTF-16, zero-filled first) and returns its length
    // in characters. 0 and an empty buffer when the string is missing in that language or its
    // length plus the terminator exceeds `bufferBytes`. `language` -1 (or 0xFFFF) means the
    // chosen language.
    int LoadText(unsigned stringId, char16_t *buffer, std::size_t bufferBytes,
                 int language = kChosenLanguage) const;
    // LoadText into a buffer of `bufferChars` characters, as a QString.
    QString Text(unsigned stringId, int language = kChosenLanguage,
                 std::size_t bufferChars = kDefaultBufferChars) const;
    // The dialog template in the chosen language exactly; nothing when it is missing.
    std::optional<DialogTemplate> LoadDialogTemplate(int dialogId) const;

private:
    const ResourceBundle *m_bundle;
    LanguageId m_language;
};

} // namespace vn
