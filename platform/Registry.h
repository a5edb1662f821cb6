#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace vn {

// The registry: two hives of keys with named values, shared by every process of the user (and,
// for HKEY_LOCAL_MACHINE, of the machine). Key paths use backslashes; key and value names
// compare without regard to case. Each hive is one text file, rewritten atomically under a file
// lock, so that concurrent writers in several processes lose nothing.
//
// Locations: VN_REGISTRY_DIR holds both hives when set (tests, the demo); otherwise
// HKEY_LOCAL_MACHINE is VN_REGISTRY_HKLM or /var/lib/varnel/registry/HKEY_LOCAL_MACHINE.reg and
// HKEY_CURRENT_USER is VN_REGISTRY_HKCU or $XDG_CONFIG_HOME/varnel/HKEY_CURRENT_USER.reg.
//
// Writes to HKEY_LOCAL_MACHINE by a user who cannot write the machine hive (a normal user of an
// installed system: the file belongs to root) go to that user's machine overlay instead:
// $XDG_CONFIG_HOME/varnel/HKEY_LOCAL_MACHINE.reg (VN_REGISTRY_HKLM_OVERLAY when set;
// HKEY_LOCAL_MACHINE.user.reg in VN_REGISTRY_DIR when that is set). Every read of
// HKEY_LOCAL_MACHINE sees the overlay over the machine hive: a value the user wrote wins over the
// machine's, a value or key the user deleted is gone for this user only, everything else is the
// machine's, including the machine's later changes. The overlay holds only the differences (and
// marks deletions: "@deleted", "@replaced", "=deleted:"); deleting the overlay file gives the
// user the machine's values back. Who can write the machine hive (root, the package's scripts)
// writes it directly, and never touches an overlay.
enum class RegistryHive
{
    LocalMachine,
    CurrentUser
};

enum class RegistryValueType : std::uint32_t
{
    None = 0,
    String = 1,
    Binary = 3,
    Dword = 4
};

enum class RegistryError
{
    None,
    NotFound,     // key or value missing
    MoreData,     // the value does not fit the caller's buffer
    WrongType,    // the value exists with another type
    AccessDenied, // a write through a key opened for reading, or the file is not writable
    InvalidName,  // empty or malformed key path or name
    Damaged,      // the hive file cannot be parsed; it was set aside, see the message
    Io,           // the hive file or its lock could not be read or written
};

struct RegistryStatus
{
    RegistryError error = RegistryError::None;
    QString message; // for logs and messages; empty on success

    bool ok() const { return error == RegistryError::None; }
    explicit operator bool() const { return ok(); }
};

// The largest hive file read (8 MiB): a bigger one is damaged, set aside like any other.
inline constexpr qint64 kMaxHiveFileBytes = 8 * 1024 * 1024;

// Where the hives live; resolved from the environment unless set.
class RegistryLocation
{
public:
    static QString hiveFile(RegistryHive hive);
    // Overrides the environment for this process (tests); an empty path restores it.
    static void setHiveFile(RegistryHive hive, const QString &path);
    // This user's overlay of the machine hive (above).
    static QString machineOverlayFile();
    static void setMachineOverlayFile(const QString &path);
};

// An open key. A default-constructed key is closed; every operation on it fails with NotFound.
class RegistryKey
{
public:
    enum class Access
    {
        Read,
        ReadWrite
    };
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    RegistryKey() = default;

    // Opens an existing key.
    static RegistryStatus open(RegistryHive hive, const QString &path, Access access,
                               RegistryKey &key);
    // Opens a key for writing, creating it and its parents when missing. `className` is stored
    // with a key it creates; `existed` tells whether it was there already.
    static RegistryStatus create(RegistryHive hive, const QString &path, const QString &className,
                                 RegistryKey &key, bool *existed = nullptr);
    // Deletes a key without subkeys (NotFound, or InvalidName when it has subkeys).
    [[nodiscard]] static RegistryStatus deleteKey(RegistryHive hive, const QString &path);
    // Deletes a key with everything below it.
    [[nodiscard]] static RegistryStatus deleteTree(RegistryHive hive, const QString &path);

    bool isOpen() const { return m_open; }
    RegistryHive hive() const { return m_hive; }
    QString path() const { return m_path; }
    void close() { m_open = false; }

    // REG_SZ into a buffer of `bufferBytes` bytes of UTF-16 with its terminator: a value of n
    // characters needs 2n + 2 bytes, else MoreData (a 260-byte buffer holds at most 129).
    [[nodiscard]] RegistryStatus readString(const QString &name, QString &value,
                                            std::size_t bufferBytes = kUnlimited) const;
    [[nodiscard]] RegistryStatus readDword(const QString &name, std::uint32_t &value) const;
    [[nodiscard]] RegistryStatus readBinary(const QString &name, QByteArray &value,
                                            std::size_t bufferBytes = kUnlimited) const;
    // Type of a value, or NotFound.
    [[nodiscard]] RegistryStatus valueType(const QString &name, RegistryValueType &type) const;

    RegistryStatus writeString(const QString &name, const QString &value);
    RegistryStatus writeDword(const QString &name, std::uint32_t value);
    [[nodiscard]] RegistryStatus writeBinary(const QString &name, const QByteArray &value);
    [[nodiscard]] RegistryStatus deleteValue(const QString &name);

    // Names of the direct subkeys, in the case they were created with, sorted.
    RegistryStatus subkeys(QStringList &names) const;
    [[nodiscard]] RegistryStatus valueNames(QStringList &names) const;
    // The class string the key was created with.
    [[nodiscard]] RegistryStatus className(QString &name) const;

private:
    RegistryKey(RegistryHive hive, QString path, Access access)
        : m_hive(hive)
        , m_path(std::move(path))
        , m_access(access)
        , m_open(true)
    {}

    RegistryHive m_hive = RegistryHive::LocalMachine;
    QString m_path;
    Access m_access = Access::Read;
    bool m_open = false;
};

// Parses "HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKEY_CURRENT_USER" (any case).
[[nodiscard]] std::optional<RegistryHive> parseRegistryHive(const QString &name);
QString registryHiveName(RegistryHive hive);

} // namespace vn
