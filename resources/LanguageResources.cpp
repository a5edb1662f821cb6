/*
 * Serves a bundle's strings and dialog templates in one language per object, fixed at
 * construction. The process-wide choice lives in a Choice built on first use: chosenLanguage reads
 * the cached id without locking and, when it is -1, takes the mutex and calls chooseLanguage,
 * which reads the registry. setDriverName and resetChoice put the cache back to -1, so only
 * objects constructed afterwards see a new choice. LoadText finds a string by binary search over
 * the table's blocks, and LoadDialogTemplate parses the template source anew on every call.
 */
#include "resources/LanguageResources.h"

#include "platform/Registry.h"
#include "resources/DialogScript.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// With warning as the default level, the debug messages about falling back to English stay hidden
// unless the category is enabled.
Q_LOGGING_CATEGORY(lcResources, "vn.resources", QtWarningMsg)

const QString kStatusMonitorKey = u"SOFTWARE\\Varnel\\Status Monitor"_s;
const QString kLanguageValue = u"LangID"_s;

// The process's language choice, made once for the driver name and kept.
struct Choice
{
    std::mutex mutex;
    QString driverName = u"Varnel C210 Color Laser PCL6"_s;
    // Atomic so that chosenLanguage can read a finished choice without the mutex; every store is
    // made while the mutex is held.
    std::atomic<int> language{-1}; // -1: not chosen yet
};

Choice &choice()
{
    static Choice c;
    return c;
}

bool isSupported(std::uint32_t language)
{
    return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), language) !=
           kSupportedLanguages.end();
}

LanguageId chosenLanguage()
{
    Choice &c = choice();
    // The acquire load pairs with the release stores, so any value other than -1 is a completed
    // choice.
    const int cached = c.language.load(std::memory_order_acquire);
    if (cached >= 0)
        return LanguageId(cached);
    std::lock_guard lock(c.mutex);
    // Checked again under the lock: another thread may have chosen while this one waited.
    if (c.language.load(std::memory_order_relaxed) < 0)
        c.language.store(LanguageResources::chooseLanguage(c.driverName),
                         std::memory_order_release);
    return LanguageId(c.language.load(std::memory_order_relaxed));
}

} // namespace

// The choice is copied into m_language and does not follow later calls to setDriverName or
// resetChoice.
LanguageResources::LanguageResources(const ResourceBundle &bundle)
    : m_bundle(&bundle)
    , m_language(chosenLanguage())
{}

LanguageResources::LanguageResources(const ResourceBundle &bundle, LanguageId language)
    : m_bundle(&bundle)
    , m_language(language)
{}

void LanguageResources::setDriverName(const QString &driverName)
{
    Choice &c = choice();
    std::lock_guard lock(c.mutex);
    if (c.driverName == driverName)
        return;
    c.driverName = driverName;
    // The choice depends on the driver's key: choose again for the new name.
    c.language.store(-1, std::memory_order_release);
}

QString LanguageResources::driverName()
{
    Choice &c = choice();
    std::lock_guard lock(c.mutex);
    return c.driverName;
}

void LanguageResources::resetChoice()
{
    Choice &c = choice();
    std::lock_guard lock(c.mutex);
    c.language.store(-1, std::memory_order_release);
}

LanguageId LanguageResources::chooseLanguage(const QString &driverName)
{
    // The driver's status-monitor key decides; without that key English is used, whatever the
    // global value says. The global value stands in only for a missing value in the driver's key.
    RegistryKey printerKey;
    const QString printerPath = kStatusMonitorKey + u"\\Printers\\"_s + driverName;
    RegistryStatus status = RegistryKey::open(RegistryHive::LocalMachine, printerPath,
                                              RegistryKey::Access::Read, printerKey);
    if (!status) {
        qCDebug(lcResources) << "no status-monitor key for" << driverName << "-" << status.message
                             << "- using English";
        return kEnglishLanguage;
    }
    std::uint32_t value = 0;
    status = printerKey.readDword(kLanguageValue, value);
    printerKey.close();
    if (!status) {
        RegistryKey globalKey;
        status = RegistryKey::open(RegistryHive::LocalMachine, kStatusMonitorKey,
                                   RegistryKey::Access::Read, globalKey);
        if (status)
            status = globalKey.readDword(kLanguageValue, value);
        if (!status) {
            qCDebug(lcResources) << "no LangID for" << driverName << "- using English";
            return kEnglishLanguage;
        }
    }
    // Only the low 16 bits count: a value of 0x00010409 gives 0x0409, which is 1033,
    // kEnglishLanguage. Zero or anything not in kSupportedLanguages falls back to English.
    const std::uint32_t language = value & 0xFFFFu;
    if (language == 0 || !isSupported(language)) {
        qCDebug(lcResources) << "LangID" << value << "is not supported - using English";
        return kEnglishLanguage;
    }
    return LanguageId(language);
}

int LanguageResources::LoadText(unsigned stringId, char16_t *buffer, std::size_t bufferBytes,
                                int language) const
{
    if (!buffer)
        return 0;
    std::memset(buffer, 0, bufferBytes);

    // 0xFFFF is read as the chosen language too, so no language can be asked for by that number.
    if (language == kChosenLanguage || language == 0xFFFF)
        language = m_language;
    // Other negative languages and ids above 0xFFFF give 0, with the buffer already zeroed.
    if (language < 0 || language > 0xFFFF || stringId > 0xFFFF || !m_bundle)
        return 0;
    const LanguageTable *table = m_bundle->table(LanguageId(language));
    if (!table || !table->blocks)
        return 0;

    // Blocks are numbered id / 16 + 1 and sorted by number.
    const std::uint16_t number = std::uint16_t(stringId / 16 + 1);
    const StringBlock *end = table->blocks + table->blockCount;
    const StringBlock *block =
        std::lower_bound(table->blocks, end, number,
                         [](const StringBlock &b, std::uint16_t n) { return b.number < n; });
    if (block == end || block->number != number)
        return 0;

    const char16_t *entry = block->data;
    // Each entry is one length unit followed by that many units, so a step moves 1 + length.
    for (unsigned i = 0; i < stringId % 16; ++i)
        entry += 1 + *entry;
    const std::size_t length = *entry;
    // An empty string reads as missing. The terminator must fit too: 520 bytes (260 characters)
    // take at most 259 units, and the unit after them is still zero from the memset.
    if (length == 0 || (length + 1) * sizeof(char16_t) > bufferBytes)
        return 0;
    std::memcpy(buffer, entry + 1, length * sizeof(char16_t));
    return int(length);
}

QString LanguageResources::Text(unsigned stringId, int language, std::size_t bufferChars) const
{
    if (bufferChars == 0)
        return QString();
    // Left uninitialized because LoadText zero-fills it; truncating to the returned length turns a
    // missing or too long string into an empty QString.
    QString text(qsizetype(bufferChars), Qt::Uninitialized);
    const int length = LoadText(stringId, reinterpret_cast<char16_t *>(text.data()),
                                bufferChars * sizeof(char16_t), language);
    text.truncate(length);
    return text;
}

std::optional<DialogTemplate> LanguageResources::LoadDialogTemplate(int dialogId) const
{
    // Only m_language is searched; there is no fallback to another language's templates.
    const LanguageTable *table = m_bundle ? m_bundle->table(m_language) : nullptr;
    if (!table || !table->dialogs)
        return std::nullopt;
    const DialogSource *end = table->dialogs + table->dialogCount;
    const DialogSource *source = std::lower_bound(
        table->dialogs, end, dialogId, [](const DialogSource &d, int id) { return d.id < id; });
    if (source == end || source->id != dialogId)
        return std::nullopt;

    DialogTemplate dialog;
    ScriptError error;
    if (!DialogScript::parse(QStringView(source->text), dialog, error)) {
        // Templates are checked when they are compiled in; this is a bundle built by other means.
        qCWarning(lcResources).noquote() << u"dialog %1 of language %2, line %3: %4"_s.arg(dialogId)
                                                .arg(m_language)
                                                .arg(error.line)
                                                .arg(error.message);
        return std::nullopt;
    }
    return dialog;
}

} // namespace vn
