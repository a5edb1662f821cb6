// The registry's key and value API and the hives' locations. The hive files themselves (format,
// locking, caching) are RegistryHiveFile.cpp's.

#include "platform/Registry.h"

#include "platform/Registry_p.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vn {

using registry::checkHiveWritable;
using registry::failure;
using registry::Node;
using registry::success;
using registry::Value;

namespace {

// ---- locations -------------------------------------------------------------------------------

std::mutex g_locationMutex;
// The files: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, the user's machine overlay.
constexpr int kOverlayIndex = 2;
// Per-index paths set through setHiveFile and setMachineOverlayFile: index 0 is the machine hive,
// 1 the user hive and kOverlayIndex the overlay. An empty entry means the path is resolved from
// the environment. Guarded by g_locationMutex.
QString g_hiveOverride[3];

// Maps LocalMachine to 0 and any other hive to 1. The overlay's index is never produced here; its
// callers pass kOverlayIndex directly.
int hiveIndex(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? 0 : 1;
}

// A relative path is taken against the current working directory, then "." and ".." segments and
// doubled slashes are collapsed. For example, "a/../b.reg" run from /tmp gives "/tmp/b.reg".
QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Falls back from HOME to the password entry of the real user id, then to "/", so the user-hive
// path built from it stays absolute.
QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QStringLiteral("/");
}

// An empty path names the hive root alone. LocalMachine with "SOFTWARE\\X" gives
// "HKEY_LOCAL_MACHINE\\SOFTWARE\\X".
QString keyDisplayName(RegistryHive hive, const QString &path)
{
    return path.isEmpty() ? registryHiveName(hive) : registryHiveName(hive) + u'\\' + path;
}

} // namespace

// ---- RegistryLocation ------------------------------------------------------------------------

namespace {

// Precedence is VN_REGISTRY_DIR first, where the overlay takes the ".user.reg" name beside the
// machine file. Next comes the index's own variable, then the fixed machine folder for index 0.
// Indexes 1 and 2 otherwise use the user's config folder, where the overlay is named
// HKEY_LOCAL_MACHINE.reg.
QString resolveFile(int index)
{
    const bool machine = index == 0;
    const QString fileName = index == 1 ? QStringLiteral("HKEY_CURRENT_USER.reg")
                                        : QStringLiteral("HKEY_LOCAL_MACHINE.reg");
    const QString folder = qEnvironmentVariable("VN_REGISTRY_DIR");
    if (!folder.isEmpty())
        return absolutePath(
            folder + u'/' +
            (index == kOverlayIndex ? QStringLiteral("HKEY_LOCAL_MACHINE.user.reg") : fileName));
    const char *variable = index == 0   ? "VN_REGISTRY_HKLM"
                           : index == 1 ? "VN_REGISTRY_HKCU"
                                        : "VN_REGISTRY_HKLM_OVERLAY";
    const QString file = qEnvironmentVariable(variable);
    if (!file.isEmpty())
        return absolutePath(file);
    if (machine)
        return QStringLiteral("/var/lib/varnel/registry/") + fileName;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, so "cfg" falls back to
    // $HOME/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = homeFolder() + QStringLiteral("/.config");
    return absolutePath(config + QStringLiteral("/varnel/") + fileName);
}

// The variables that decided a location, in the order they were consulted, with their values:
// every registry call asks for the location, and checking these is much cheaper than resolving
// it again (usually one variable: VN_REGISTRY_DIR).
struct ResolvedLocation
{
    // False until the first resolution, so the first call always resolves.
    bool valid = false;
    // Each consulted variable with its value at resolution time. std::nullopt records "unset",
    // which keeps it distinct from "set but empty".
    std::vector<std::pair<const char *, std::optional<std::string>>> inputs;
    QString file;
};
// One cache per index, read and written only under g_locationMutex.
ResolvedLocation g_resolved[3];

// Lists the same variables, in the same order, that resolveFile consults for the index. The
// machine hive needs no XDG_CONFIG_HOME or HOME because its default folder is fixed.
std::vector<const char *> locationVariables(int index)
{
    if (index == 0)
        return {"VN_REGISTRY_DIR", "VN_REGISTRY_HKLM"};
    if (index == 1)
        return {"VN_REGISTRY_DIR", "VN_REGISTRY_HKCU", "XDG_CONFIG_HOME", "HOME"};
    return {"VN_REGISTRY_DIR", "VN_REGISTRY_HKLM_OVERLAY", "XDG_CONFIG_HOME", "HOME"};
}

// Only the recorded prefix of variables is checked. Variables after the one that decided the
// location cannot change the result.
bool stillResolved(const ResolvedLocation &resolved)
{
    if (!resolved.valid)
        return false;
    for (const auto &[name, value] : resolved.inputs) {
        const char *now = std::getenv(name);
        // A variable that is set now is stale if it was unset before or its text differs. A
        // variable that is unset now is stale if it was set before.
        if (now ? !value || *value != now : value.has_value())
            return false;
    }
    return true;
}

} // namespace

namespace {

// An override wins outright. Otherwise the cached path is reused while the recorded environment
// still matches, and resolved afresh when it does not. The lock is held throughout, so no caller
// sees a half-filled cache.
QString locatedFile(int index)
{
    std::lock_guard lock(g_locationMutex);
    const QString &overridden = g_hiveOverride[index];
    if (!overridden.isEmpty())
        return overridden;
    ResolvedLocation &resolved = g_resolved[index];
    if (!stillResolved(resolved)) {
        // Record the variables up to the first one that is set and decides the location.
        resolved.inputs.clear();
        for (const char *name : locationVariables(index)) {
            const char *value = std::getenv(name);
            resolved.inputs.emplace_back(name,
                                         value ? std::optional<std::string>(value) : std::nullopt);
            // Empty values do not end the scan, because resolveFile treats them as unset.
            // XDG_CONFIG_HOME does not end it either, since a relative value falls through to
            // HOME. With only HOME set, index 1 records VN_REGISTRY_DIR, VN_REGISTRY_HKCU and
            // XDG_CONFIG_HOME as unset, then HOME.
            if (value && *value && std::strcmp(name, "XDG_CONFIG_HOME") != 0)
                break;
        }
        resolved.file = resolveFile(index);
        resolved.valid = true;
    }
    return resolved.file;
}

void overrideFile(int index, const QString &path)
{
    std::lock_guard lock(g_locationMutex);
    // Stored in absolute form, so a later change of working directory does not move the hive. The
    // resolution cache is left as it is and is used again once the override is cleared.
    g_hiveOverride[index] = path.isEmpty() ? QString() : absolutePath(path);
}

} // namespace

QString RegistryLocation::hiveFile(RegistryHive hive)
{
    return locatedFile(hiveIndex(hive));
}

void RegistryLocation::setHiveFile(RegistryHive hive, const QString &path)
{
    overrideFile(hiveIndex(hive), path);
}

QString RegistryLocation::machineOverlayFile()
{
    return locatedFile(kOverlayIndex);
}

void RegistryLocation::setMachineOverlayFile(const QString &path)
{
    overrideFile(kOverlayIndex, path);
}

// ---- RegistryKey -----------------------------------------------------------------------------

namespace {

RegistryStatus invalidName(const QString &message)
{
    return failure(RegistryError::InvalidName, message);
}

RegistryStatus keyNotFound(RegistryHive hive, const QString &path)
{
    return failure(RegistryError::NotFound,
                   QStringLiteral("registry key %1 not found").arg(keyDisplayName(hive, path)));
}

RegistryStatus valueNotFound(RegistryHive hive, const QString &path, const QString &name)
{
    return failure(RegistryError::NotFound, QStringLiteral("registry value \"%1\" not found in %2")
                                                .arg(name, keyDisplayName(hive, path)));
}

// Windows-style type names for WrongType messages. None and any value outside the enumerators give
// "REG_NONE".
const char *typeName(RegistryValueType type)
{
    switch (type) {
    case RegistryValueType::String:
        return "REG_SZ";
    case RegistryValueType::Dword:
        return "REG_DWORD";
    case RegistryValueType::Binary:
        return "REG_BINARY";
    case RegistryValueType::None:
        break;
    }
    return "REG_NONE";
}

} // namespace

// The key is reset first, so any failure leaves the caller with a closed key. Existence is checked
// before writability, so a missing key reports NotFound even in a hive that cannot be written.
// ReadWrite access is refused here, at open time, rather than at the first write.
RegistryStatus RegistryKey::open(RegistryHive hive, const QString &path, Access access,
                                 RegistryKey &key)
{
    key = RegistryKey();
    QString problem;
    if (!registry::validKeyPath(path, &problem))
        return invalidName(problem);
    RegistryStatus status = registry::readHive(hive, [&](const Node &root) {
        return registry::findNode(root, QStringView(path)) ? success() : keyNotFound(hive, path);
    });
    if (!status)
        return status;
    if (access == Access::ReadWrite) {
        if (status = checkHiveWritable(hive); !status)
            return status;
    }
    key = RegistryKey(hive, path, access);
    return success();
}

// splitKeyPath is used because the names are needed to walk and create each level. Writability is
// checked before modifyHive runs. An empty path, if splitKeyPath accepts it, opens the root with
// `existed` true.
RegistryStatus RegistryKey::create(RegistryHive hive, const QString &path, const QString &className,
                                   RegistryKey &key, bool *existed)
{
    key = RegistryKey();
    QStringList names;
    QString problem;
    if (!registry::splitKeyPath(path, names, &problem))
        return invalidName(problem);
    if (RegistryStatus status = checkHiveWritable(hive); !status)
        return status;
    bool keyExisted = true;
    RegistryStatus status = registry::modifyHive(hive, [&](Node &root, bool &changed) {
        Node *node = &root;
        bool created = false;
        // `created` ends up describing only the leaf, so className goes on the leaf alone.
        // `changed` becomes true if any level was made. For "A\\B" with A present and B missing,
        // only B is created and only B gets the class.
        for (const QString &name : std::as_const(names)) {
            node = &node->ensureChild(name, &created);
            changed = changed || created;
        }
        if (created)
            node->className = className;
        keyExisted = !created;
        return success();
    });
    if (!status)
        return status;
    if (existed)
        *existed = keyExisted;
    key = RegistryKey(hive, path, Access::ReadWrite);
    return success();
}

namespace {

// Refuses the hive root. Only a key's subkeys block deleteKey; its values do not.
RegistryStatus removeKey(RegistryHive hive, const QString &path, bool withSubkeys)
{
    QStringList names;
    QString problem;
    if (!registry::splitKeyPath(path, names, &problem))
        return invalidName(problem);
    if (names.isEmpty())
        return invalidName(
            QStringLiteral("the root of %1 cannot be deleted").arg(registryHiveName(hive)));
    // Fail early for a missing key, without taking the lock.
    RegistryStatus status = registry::readHive(hive, [&](const Node &root) {
        return registry::findNode(root, names) ? success() : keyNotFound(hive, path);
    });
    if (!status)
        return status;
    // After takeLast, `names` is the parent's path, and the leaf is looked up among the parent's
    // children.
    const QString leaf = names.takeLast();
    return registry::modifyHive(hive, [&](Node &root, bool &changed) {
        // Looked up again under the lock, because another process may have deleted the key after
        // the unlocked check.
        Node *parent = registry::findNode(root, names);
        if (!parent)
            return keyNotFound(hive, path);
        // Children are keyed by the case-folded name, so "software" finds a key created as
        // "SOFTWARE".
        const auto it = parent->children.find(registry::FoldedName(leaf).view());
        if (it == parent->children.end())
            return keyNotFound(hive, path);
        if (!withSubkeys && !it->second->children.empty())
            return invalidName(
                QStringLiteral("registry key %1 has subkeys").arg(keyDisplayName(hive, path)));
        parent->children.erase(it);
        changed = true;
        return success();
    });
}

} // namespace

RegistryStatus RegistryKey::deleteKey(RegistryHive hive, const QString &path)
{
    return removeKey(hive, path, false);
}

RegistryStatus RegistryKey::deleteTree(RegistryHive hive, const QString &path)
{
    return removeKey(hive, path, true);
}

namespace {

// Runs `reader` on the node of an open key.
template<typename Reader>
RegistryStatus readKey(bool open, RegistryHive hive, const QString &path, Reader reader)
{
    // A key that is still open may have been deleted since it was opened, by this process or
    // another, so the node lookup below can still report NotFound.
    if (!open)
        return failure(RegistryError::NotFound, QStringLiteral("the registry key is not open"));
    // An open key's path was checked when it was opened.
    return registry::readHive(hive, [&](const Node &root) {
        const Node *node = registry::findNode(root, QStringView(path));
        return node ? reader(*node) : keyNotFound(hive, path);
    });
}

// The stored type must match exactly. Reading a REG_DWORD with readString gives WrongType "is
// REG_DWORD, not REG_SZ".
template<typename Reader>
RegistryStatus readValue(bool open, RegistryHive hive, const QString &path, const QString &name,
                         RegistryValueType type, Reader reader)
{
    QString problem;
    if (!registry::validValueName(name, &problem))
        return invalidName(problem);
    return readKey(open, hive, path, [&](const Node &node) {
        const Value *value = node.value(name);
        if (!value)
            return valueNotFound(hive, path, name);
        if (value->type != type)
            return failure(RegistryError::WrongType,
                           QStringLiteral("registry value \"%1\" in %2 is %3, not %4")
                               .arg(name, keyDisplayName(hive, path),
                                    QLatin1String(typeName(value->type)),
                                    QLatin1String(typeName(type))));
        return reader(*value);
    });
}

RegistryStatus moreData(RegistryHive hive, const QString &path, const QString &name,
                        std::size_t needed, std::size_t given)
{
    // Reports the size needed, so the caller can retry with a buffer at least that large.
    return failure(RegistryError::MoreData,
                   QStringLiteral("registry value \"%1\" in %2 needs %3 bytes, the buffer has %4")
                       .arg(name, keyDisplayName(hive, path))
                       .arg(needed)
                       .arg(given));
}

} // namespace

RegistryStatus RegistryKey::readString(const QString &name, QString &value,
                                       std::size_t bufferBytes) const
{
    return readValue(m_open, m_hive, m_path, name, RegistryValueType::String, [&](const Value &v) {
        // QString::size counts UTF-16 code units, so a surrogate pair counts twice. "C210" needs
        // 2·4 + 2 = 10 bytes. On MoreData, `value` is left untouched.
        const std::size_t needed = 2 * static_cast<std::size_t>(v.text.size()) + 2;
        if (needed > bufferBytes)
            return moreData(m_hive, m_path, name, needed, bufferBytes);
        value = v.text;
        return success();
    });
}

RegistryStatus RegistryKey::readDword(const QString &name, std::uint32_t &value) const
{
    return readValue(m_open, m_hive, m_path, name, RegistryValueType::Dword, [&](const Value &v) {
        value = v.dword;
        return success();
    });
}

RegistryStatus RegistryKey::readBinary(const QString &name, QByteArray &value,
                                       std::size_t bufferBytes) const
{
    return readValue(m_open, m_hive, m_path, name, RegistryValueType::Binary, [&](const Value &v) {
        // Binary data has no terminator: a bufferBytes of 0 accepts only an empty value.
        const auto needed = static_cast<std::size_t>(v.binary.size());
        if (needed > bufferBytes)
            return moreData(m_hive, m_path, name, needed, bufferBytes);
        value = v.binary;
        return success();
    });
}

RegistryStatus RegistryKey::valueType(const QString &name, RegistryValueType &type) const
{
    QString problem;
    if (!registry::validValueName(name, &problem))
        return invalidName(problem);
    return readKey(m_open, m_hive, m_path, [&](const Node &node) {
        const Value *value = node.value(name);
        if (!value)
            return valueNotFound(m_hive, m_path, name);
        type = value->type;
        return success();
    });
}

namespace {

// The checks run in order: open, access, names. Only then is the hive modified under its lock. The
// stored path is split again because modifyHive walks a list of names.
RegistryStatus writeValue(bool open, RegistryKey::Access access, RegistryHive hive,
                          const QString &path, const Value &value)
{
    if (!open)
        return failure(RegistryError::NotFound, QStringLiteral("the registry key is not open"));
    if (access != RegistryKey::Access::ReadWrite)
        return failure(RegistryError::AccessDenied,
                       QStringLiteral("registry key %1 was opened for reading")
                           .arg(keyDisplayName(hive, path)));
    QString problem;
    QStringList names;
    if (!registry::validValueName(value.name, &problem) ||
        !registry::splitKeyPath(path, names, &problem))
        return invalidName(problem);
    return registry::modifyHive(hive, [&](Node &root, bool &changed) {
        Node *node = registry::findNode(root, names);
        if (!node)
            return keyNotFound(hive, path);
        Value &slot = node->valueSlot(value.name);
        // An identical value leaves `changed` false.
        if (slot.type == value.type && slot.text == value.text && slot.dword == value.dword &&
            slot.binary == value.binary) {
            return success(); // nothing to write
        }
        // All four fields are copied, whatever the type. A value that turns from REG_SZ into
        // REG_DWORD therefore loses its old text, since the new Value's text is left at its
        // default.
        slot.type = value.type;
        slot.text = value.text;
        slot.dword = value.dword;
        slot.binary = value.binary;
        changed = true;
        return success();
    });
}

} // namespace

RegistryStatus RegistryKey::writeString(const QString &name, const QString &value)
{
    // Only the fields of the value's type are filled; the rest keep their defaults, which
    // writeValue then stores.
    Value v;
    v.name = name;
    v.type = RegistryValueType::String;
    v.text = value;
    return writeValue(m_open, m_access, m_hive, m_path, v);
}

RegistryStatus RegistryKey::writeDword(const QString &name, std::uint32_t value)
{
    Value v;
    v.name = name;
    v.type = RegistryValueType::Dword;
    v.dword = value;
    return writeValue(m_open, m_access, m_hive, m_path, v);
}

RegistryStatus RegistryKey::writeBinary(const QString &name, const QByteArray &value)
{
    Value v;
    v.name = name;
    v.type = RegistryValueType::Binary;
    v.binary = value;
    return writeValue(m_open, m_access, m_hive, m_path, v);
}

RegistryStatus RegistryKey::deleteValue(const QString &name)
{
    // Gated like writeValue: the key must be open and writable, and both names must be valid.
    if (!m_open)
        return failure(RegistryError::NotFound, QStringLiteral("the registry key is not open"));
    if (m_access != Access::ReadWrite)
        return failure(RegistryError::AccessDenied,
                       QStringLiteral("registry key %1 was opened for reading")
                           .arg(keyDisplayName(m_hive, m_path)));
    QString problem;
    QStringList names;
    if (!registry::validValueName(name, &problem) ||
        !registry::splitKeyPath(m_path, names, &problem))
        return invalidName(problem);
    return registry::modifyHive(m_hive, [&](Node &root, bool &changed) {
        Node *node = registry::findNode(root, names);
        if (!node)
            return keyNotFound(m_hive, m_path);
        // Values are keyed by the case-folded name. A missing value is NotFound rather than a
        // silent success.
        const auto it = node->values.find(registry::FoldedName(name).view());
        if (it == node->values.end())
            return valueNotFound(m_hive, m_path, name);
        node->values.erase(it);
        changed = true;
        return success();
    });
}

RegistryStatus RegistryKey::subkeys(QStringList &names) const
{
    return readKey(m_open, m_hive, m_path, [&](const Node &node) {
        // Cleared only once the key is found, so on failure the caller's list is left as it was.
        names.clear();
        // The children map is keyed by folded names, so the order follows the folded names, while
        // each entry keeps the case it was created with.
        for (const auto &entry : node.children)
            names.append(entry.second->name);
        return success();
    });
}

RegistryStatus RegistryKey::valueNames(QStringList &names) const
{
    return readKey(m_open, m_hive, m_path, [&](const Node &node) {
        names.clear();
        for (const auto &entry : node.values)
            names.append(entry.second.name);
        return success();
    });
}

RegistryStatus RegistryKey::className(QString &name) const
{
    return readKey(m_open, m_hive, m_path, [&](const Node &node) {
        name = node.className;
        return success();
    });
}

std::optional<RegistryHive> parseRegistryHive(const QString &name)
{
    // The whole string is compared, so "HKLM\\SOFTWARE" gives nullopt; callers must split off the
    // hive name first.
    if (name.compare(u"HKLM", Qt::CaseInsensitive) == 0 ||
        name.compare(u"HKEY_LOCAL_MACHINE", Qt::CaseInsensitive) == 0)
        return RegistryHive::LocalMachine;
    if (name.compare(u"HKCU", Qt::CaseInsensitive) == 0 ||
        name.compare(u"HKEY_CURRENT_USER", Qt::CaseInsensitive) == 0)
        return RegistryHive::CurrentUser;
    return std::nullopt;
}

QString registryHiveName(RegistryHive hive)
{
    // Any hive other than LocalMachine is named HKEY_CURRENT_USER.
    return hive == RegistryHive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                              : QStringLiteral("HKEY_CURRENT_USER");
}

} // namespace vn
