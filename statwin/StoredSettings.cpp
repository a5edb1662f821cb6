/*
 * Carries a printer's per-user settings from its old name to its new one. The toner reminder value
 * "CraRemain" and the window position are written under the new name's key, and only then are the
 * old keys removed. It builds on printerSettingsKey and writeWindowPosition from the status window
 * settings.
 */
#include "statwin/StoredSettings.h"

#include "platform/Registry.h"
#include "statwin/StatusWindowSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStoredSettings, "vn.statwin.stored", QtWarningMsg)

namespace vn::statwin {

namespace {

const QString kTonerMemory = QStringLiteral("CraRemain");

// The printer's key: the "PSW" key's parent.
QString printerKeyOf(const QString &printerName)
{
    const QString psw = printerSettingsKey(printerName);
    // Cuts at the last backslash, dropping the "\PSW" that printerSettingsKey appends.
    return psw.left(psw.lastIndexOf(u'\\'));
}

} // namespace

bool moveStoredSettings(const QString &oldName, const QString &newName, QPoint position)
{
    if (oldName.isEmpty() || newName.isEmpty())
        return false;
    // Names that map to the same key, such as ones differing only in case or in backslash against
    // comma, just get the position rewritten.
    if (printerSettingsKey(oldName).compare(printerSettingsKey(newName), Qt::CaseInsensitive) == 0)
        return writeWindowPosition(newName, position);

    std::uint32_t tonerMemory = 0;
    RegistryKey oldKey;
    // If the old key does not open, or lacks the value, 0 is written.
    if (RegistryKey::open(RegistryHive::CurrentUser, printerSettingsKey(oldName),
                          RegistryKey::Access::Read, oldKey) &&
        !oldKey.readDword(kTonerMemory, tonerMemory))
        tonerMemory = 0;
    oldKey.close();

    // Written first, so that a refused write loses nothing.
    RegistryKey newKey;
    RegistryStatus status =
        RegistryKey::create(RegistryHive::CurrentUser, printerSettingsKey(newName),
                            QStringLiteral("REG_DWORD"), newKey);
    if (status)
        status = newKey.writeDword(kTonerMemory, tonerMemory);
    // A failed position write is also logged by writeWindowPosition itself.
    if (!status || !writeWindowPosition(newName, position)) {
        qCWarning(lcStoredSettings)
            << "cannot move the settings of" << oldName << "to" << newName << status.message;
        return false;
    }
    // The PSW key goes before its parent so the printer key may be empty when its turn comes.
    // Failures other than a missing key are only logged, and the move still returns true.
    for (const QString &key : {printerSettingsKey(oldName), printerKeyOf(oldName)}) {
        const RegistryStatus deleted = RegistryKey::deleteKey(RegistryHive::CurrentUser, key);
        if (!deleted && deleted.error != RegistryError::NotFound)
            qCInfo(lcStoredSettings) << "kept" << key << deleted.message;
    }
    return true;
}

} // namespace vn::statwin
