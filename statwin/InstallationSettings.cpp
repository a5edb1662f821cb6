/*
 * Reads the status monitor's installation texts from HKEY_LOCAL_MACHINE. Each getter builds a key
 * path and a value name and goes through readText, which turns every failure into an empty text.
 */
#include "statwin/InstallationSettings.h"

#include "platform/Registry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInstallation, "vn.statwin.installation", QtWarningMsg)

namespace vn::statwin {

namespace {

const QString kMonitorKey = QStringLiteral("Software\\Varnel\\Status Monitor");

// A key that fails to open and a value that is not found both return empty silently. Other read
// errors are logged. Callers cannot tell a missing value from an empty one.
QString readText(const QString &keyPath, const QString &valueName)
{
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::LocalMachine, keyPath, RegistryKey::Access::Read, key))
        return {};
    QString value;
    const RegistryStatus read = key.readString(valueName, value);
    if (!read) {
        if (read.error != RegistryError::NotFound)
            qCWarning(lcInstallation) << "cannot read" << keyPath << valueName << read.message;
        return {};
    }
    return value;
}

} // namespace

QString monitorSetting(const QString &valueName)
{
    return readText(kMonitorKey, valueName);
}

QString driverSetting(const QString &driverName, const QString &valueName)
{
    // Without this guard the path would end in "Printers\" and read that key itself.
    if (driverName.isEmpty())
        return {};
    return readText(kMonitorKey + QStringLiteral("\\Printers\\") + driverName, valueName);
}

QString guidePathOfModel(const QString &model)
{
    if (model.isEmpty())
        return {};
    return readText(QStringLiteral("Software\\Varnel\\Users Guide\\") + model,
                    QStringLiteral("GUIDEPATH"));
}

QString reorderProgramPath()
{
    return readText(QStringLiteral("SOFTWARE\\Varnel\\Reorder"), QStringLiteral("EXE"));
}

} // namespace vn::statwin
