// vnreg: the registry from the command line. See usage() below.

#include "platform/Registry.h"
#include "platform/Registry_p.h"

#include <QFile>

#include <cctype>
#include <cstdio>
#include <optional>

namespace {

using vn::RegistryError;
using vn::RegistryHive;
using vn::RegistryKey;
using vn::RegistryStatus;
using vn::RegistryValueType;

// Exit status for a command that was understood but whose registry or file operation failed; the
// message is already on standard error when this is returned.
constexpr int kFailed = 1;
// Exit status for bad arguments, kept apart from kFailed so a script can tell a mistyped call from
// a registry failure, as the usage text promises.
constexpr int kUsage = 2;

// Printed unchanged by --help, so the option forms and exit codes described here must stay in step
// with run(), parseDword and parseHex.
const char kUsageText[] =
    "Usage:\n"
    "  vnreg query KEY [VALUE]       list a key's values and subkeys, or print one value's data\n"
    "                                (strings as they are, DWORDs in decimal, binary in hex)\n"
    "  vnreg set KEY NAME --sz TEXT | --dword N | --binary HEX\n"
    "                                write a value, creating the key when missing\n"
    "                                (N decimal or 0x-hexadecimal; HEX like 0a0b or 0a,0b)\n"
    "  vnreg create KEY [--class TEXT]   create a key and its parents\n"
    "  vnreg delete KEY [VALUE]      delete a value, or a key that has no subkeys\n"
    "  vnreg delete-tree KEY         delete a key with everything below it\n"
    "  vnreg export [KEY]            print keys as text (both hives without KEY)\n"
    "  vnreg import FILE             merge such a text into the registry ('-': standard input)\n"
    "  vnreg --help                  show this text\n"
    "\n"
    "KEY is HIVE or HIVE\\path, HIVE one of HKLM, HKEY_LOCAL_MACHINE, HKCU, HKEY_CURRENT_USER.\n"
    "The hives are the files named by VN_REGISTRY_DIR (both), else VN_REGISTRY_HKLM and\n"
    "VN_REGISTRY_HKCU, else /var/lib/varnel/registry/ and $XDG_CONFIG_HOME/varnel/.\n"
    "A user who cannot write the machine hive changes HKLM in an overlay of their own\n"
    "($XDG_CONFIG_HOME/varnel/HKEY_LOCAL_MACHINE.reg, or VN_REGISTRY_HKLM_OVERLAY), which\n"
    "every read of HKLM by that user sees over the machine hive.\n"
    "Exit status: 0 done, 1 failed (message on standard error), 2 wrong usage.\n";

// Writes the UTF-8 bytes with fwrite and adds no newline, so callers decide the line breaks and
// text goes out exactly as built.
void writeOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// Prefixes "vnreg: " and appends one newline, so each error becomes a single line on standard
// error.
void writeError(const QString &text)
{
    const QByteArray bytes = (QStringLiteral("vnreg: ") + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Returns kUsage so a caller can write return usageError(...) in one step.
int usageError(const QString &text)
{
    writeError(text + QStringLiteral(" (see vnreg --help)"));
    return kUsage;
}

int failed(const RegistryStatus &status)
{
    writeError(status.message);
    return kFailed;
}

// A key split into its hive and the path below it; an empty path stands for the hive's root key.
struct KeyName
{
    RegistryHive hive;
    QString path;
};

// Trailing backslashes are dropped first, so "HKLM\Software\" and "HKLM\Software" name the same
// key and "HKLM\" is the root. The hive is the text before the first backslash: "HKCU\A\B" gives
// CurrentUser with path "A\B". The result is nullopt only when parseRegistryHive rejects that hive
// text; the path is not checked here.
std::optional<KeyName> parseKey(const QString &text)
{
    QString name = text;
    while (name.endsWith(u'\\'))
        name.chop(1);
    const qsizetype slash = name.indexOf(u'\\');
    const std::optional<RegistryHive> hive =
        vn::parseRegistryHive(slash < 0 ? name : name.left(slash));
    if (!hive)
        return std::nullopt;
    return KeyName{*hive, slash < 0 ? QString() : name.mid(slash + 1)};
}

// Accepts decimal text starting with a digit, or hexadecimal after a 0x or 0X prefix. Empty text
// or a leading sign leaves ok false. Values above 0xffffffff are refused rather than truncated, so
// "4294967296" fails while "0xffffffff" gives 4294967295.
std::optional<std::uint32_t> parseDword(const QString &text)
{
    bool ok = false;
    qulonglong number = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toULongLong(&ok, 16);
    else if (!text.isEmpty() && text.at(0).isDigit())
        number = text.toULongLong(&ok, 10);
    if (!ok || number > 0xffffffffULL)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// Commas, spaces and colons are skipped as separators, so "0a,0b", "0a 0b" and "0a:0b" all give
// the two bytes 0x0a 0x0b. Empty text gives an empty array.
std::optional<QByteArray> parseHex(const QString &text)
{
    QByteArray digits;
    for (const QChar c : text) {
        if (c == u',' || c == u' ' || c == u':')
            continue;
        // Characters outside ASCII are mapped to 0 before isxdigit, so they fail the check instead
        // of reaching it out of range.
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 0))
            return std::nullopt;
        digits += static_cast<char>(c.unicode());
    }
    // An odd digit count such as "abc" is refused here rather than passed to fromHex.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

// True for C0 control characters and DEL. query uses it to decide whether a listed string must be
// quoted, so that one value always stays on one output line.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Reads one value with the reader that matches type and passes the read result back through
// status; callers must check status before using the text. forListing selects the query listing
// form: strings with control characters are quoted with quoteString, and DWORDs show hex and
// decimal, so 255 becomes "0x000000ff (255)". Otherwise the raw string or plain decimal "255" is
// returned. Binary and None values always print as lowercase hex without separators.
QString displayData(const RegistryKey &key, const QString &name, RegistryValueType type,
                    bool forListing, RegistryStatus &status)
{
    switch (type) {
    case RegistryValueType::String: {
        QString text;
        status = key.readString(name, text);
        if (forListing && hasControlCharacters(text))
            return QString::fromUtf8(vn::registry::quoteString(text));
        return text;
    }
    case RegistryValueType::Dword: {
        std::uint32_t number = 0;
        status = key.readDword(name, number);
        if (forListing)
            return QStringLiteral("0x%1 (%2)").arg(number, 8, 16, QLatin1Char('0')).arg(number);
        return QString::number(number);
    }
    case RegistryValueType::Binary:
    case RegistryValueType::None: {
        QByteArray data;
        status = key.readBinary(name, data);
        return QString::fromLatin1(data.toHex());
    }
    }
    // Reached only for a type value outside the enum; status is then left as the caller passed it.
    return {};
}

// Uses the REG_* spellings; any type without its own case falls back to REG_NONE.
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

// With a value name, prints only that value's data in plain form followed by a newline. Without
// one, prints the full key name, then one indented line per value with its name, type and data,
// then a blank line and each subkey's full name, but only when subkeys exist. The whole listing is
// built in one string and written at the end, so a read failure midway prints nothing to standard
// output.
int query(const KeyName &keyName, const std::optional<QString> &valueName)
{
    RegistryKey key;
    if (RegistryStatus status =
            RegistryKey::open(keyName.hive, keyName.path, RegistryKey::Access::Read, key);
        !status)
        return failed(status);
    RegistryStatus status;
    if (valueName) {
        RegistryValueType type = RegistryValueType::None;
        // valueType runs first so that displayData knows which reader to call; a missing value
        // fails at this step.
        if (status = key.valueType(*valueName, type); !status)
            return failed(status);
        const QString data = displayData(key, *valueName, type, false, status);
        if (!status)
            return failed(status);
        writeOut(data + u'\n');
        return 0;
    }
    // The hive is printed in the form registryHiveName returns, not as the user typed it, with the
    // path appended after a backslash unless the key is the root.
    const QString fullName = keyName.path.isEmpty()
                                 ? vn::registryHiveName(keyName.hive)
                                 : vn::registryHiveName(keyName.hive) + u'\\' + keyName.path;
    QStringList values;
    QStringList subkeys;
    if (status = key.valueNames(values); !status)
        return failed(status);
    if (status = key.subkeys(subkeys); !status)
        return failed(status);
    QString out = fullName + u'\n';
    for (const QString &name : std::as_const(values)) {
        RegistryValueType type = RegistryValueType::None;
        if (status = key.valueType(name, type); !status)
            return failed(status);
        const QString data = displayData(key, name, type, true, status);
        if (!status)
            return failed(status);
        out +=
            QStringLiteral("    %1    %2    %3\n").arg(name, QLatin1String(typeName(type)), data);
    }
    if (!subkeys.isEmpty())
        out += u'\n';
    for (const QString &name : std::as_const(subkeys))
        out += fullName + u'\\' + name + u'\n';
    writeOut(out);
    return 0;
}

// The key is created when missing before the option and data are checked, so a bad option or bad
// data can still leave a new empty key behind. Bad data ends with kUsage, while a failed write
// ends with kFailed.
int set(const KeyName &keyName, const QString &name, const QString &option, const QString &data)
{
    // run() refuses an empty value name before calling, so this only guards other callers.
    Q_ASSERT(!name.isEmpty());
    RegistryKey key;
    if (RegistryStatus status = RegistryKey::create(keyName.hive, keyName.path, QString(), key);
        !status)
        return failed(status);
    RegistryStatus status;
    if (option == u"--sz") {
        status = key.writeString(name, data);
    } else if (option == u"--dword") {
        const std::optional<std::uint32_t> number = parseDword(data);
        if (!number)
            return usageError(QStringLiteral("\"%1\" is not a DWORD (0 to 4294967295 or 0x0 to "
                                             "0xffffffff)")
                                  .arg(data));
        status = key.writeDword(name, *number);
    } else if (option == u"--binary") {
        const std::optional<QByteArray> bytes = parseHex(data);
        if (!bytes)
            return usageError(QStringLiteral("\"%1\" is not hexadecimal bytes").arg(data));
        status = key.writeBinary(name, *bytes);
    } else {
        return usageError(
            QStringLiteral("set takes --sz, --dword or --binary, not \"%1\"").arg(option));
    }
    return status ? 0 : failed(status);
}

// Without a key, both hives are appended to one buffer, machine hive first. If the first export
// fails, the second is skipped and nothing is printed.
int exportKeys(const std::optional<KeyName> &keyName)
{
    QByteArray out;
    RegistryStatus status;
    if (keyName) {
        status = vn::registry::exportRegistryText(keyName->hive, keyName->path, out);
    } else {
        status = vn::registry::exportRegistryText(RegistryHive::LocalMachine, QString(), out);
        if (status)
            status = vn::registry::exportRegistryText(RegistryHive::CurrentUser, QString(), out);
    }
    if (!status)
        return failed(status);
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    // The flush result decides the exit status, so a failed write to standard output ends with
    // kFailed but no message.
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

// "-" reads standard input, which is then called "standard input" in messages. The whole text is
// read before anything is imported, so a read error leaves the registry untouched.
int importFile(const QString &fileName)
{
    QFile file;
    bool opened = false;
    if (fileName == u"-")
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(fileName);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        writeError(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return kFailed;
    }
    const QByteArray text = file.readAll();
    // readAll gives no error of its own, so the file's error state is checked after reading.
    if (file.error() != QFileDevice::NoError) {
        writeError(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return kFailed;
    }
    const RegistryStatus status = vn::registry::importRegistryText(
        text, fileName == u"-" ? QStringLiteral("standard input") : fileName);
    return status ? 0 : failed(status);
}

// Commands are matched in order. help, export and import check their own arguments, and every
// other known command needs a key with a known hive as the second argument. Every usage error
// returns kUsage before any registry call is made.
int run(const QStringList &args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString &command = args.at(0);
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    // Parses args[1] into key; false when that argument is missing or its hive is unknown, leaving
    // the choice of message to the caller.
    const auto keyArgument = [&](std::optional<KeyName> &key) {
        if (args.size() < 2)
            return false;
        key = parseKey(args.at(1));
        return key.has_value();
    };
    std::optional<KeyName> key;
    const bool keyGiven = args.size() >= 2;
    if (command == u"export") {
        if (args.size() > 2)
            return usageError(QStringLiteral("export takes at most one key"));
        if (keyGiven && !keyArgument(key))
            return usageError(
                QStringLiteral("\"%1\" does not start with a hive name").arg(args.at(1)));
        return exportKeys(key);
    }
    if (command == u"import") {
        if (args.size() != 2)
            return usageError(QStringLiteral("import takes one file"));
        return importFile(args.at(1));
    }
    if (command != u"query" && command != u"set" && command != u"create" && command != u"delete" &&
        command != u"delete-tree")
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    if (!keyGiven)
        return usageError(QStringLiteral("%1 needs a key").arg(command));
    if (!keyArgument(key))
        return usageError(QStringLiteral("\"%1\" does not start with a hive name (HKLM, "
                                         "HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER)")
                              .arg(args.at(1)));
    if (command == u"query") {
        if (args.size() > 3)
            return usageError(QStringLiteral("query takes a key and at most one value name"));
        // A third argument, even an empty one, selects single-value output.
        return query(*key, args.size() == 3 ? std::optional<QString>(args.at(2)) : std::nullopt);
    }
    if (command == u"set") {
        if (args.size() != 5)
            return usageError(QStringLiteral("set takes a key, a value name, a type option and "
                                             "the data"));
        if (args.at(2).isEmpty())
            return usageError(QStringLiteral("the value name is empty"));
        return set(*key, args.at(2), args.at(3), args.at(4));
    }
    if (command == u"create") {
        QString className;
        // --class is recognised only as the two arguments after the key; any other form with more
        // than the key is a usage error.
        if (args.size() == 4 && args.at(2) == u"--class")
            className = args.at(3);
        else if (args.size() != 2)
            return usageError(QStringLiteral("create takes a key and optionally --class TEXT"));
        RegistryKey created;
        bool existed = false;
        const RegistryStatus status =
            RegistryKey::create(key->hive, key->path, className, created, &existed);
        return status ? 0 : failed(status);
    }
    if (command == u"delete") {
        if (args.size() > 3)
            return usageError(QStringLiteral("delete takes a key and at most one value name"));
        // A value name deletes only that value and needs the key opened for writing; the key
        // itself stays.
        if (args.size() == 3) {
            RegistryKey opened;
            RegistryStatus status =
                RegistryKey::open(key->hive, key->path, RegistryKey::Access::ReadWrite, opened);
            if (status)
                status = opened.deleteValue(args.at(2));
            return status ? 0 : failed(status);
        }
        const RegistryStatus status = RegistryKey::deleteKey(key->hive, key->path);
        // When deleteKey fails with InvalidName on a non-root key, the key is reopened to see
        // whether it has subkeys. Only then is a hint to use delete-tree added; any other case
        // shows the plain message.
        if (!status && status.error == RegistryError::InvalidName && !key->path.isEmpty()) {
            QStringList subkeys;
            RegistryKey opened;
            if (RegistryKey::open(key->hive, key->path, RegistryKey::Access::Read, opened) &&
                opened.subkeys(subkeys) && !subkeys.isEmpty()) {
                writeError(status.message + QStringLiteral("; use delete-tree to delete it with "
                                                           "everything below it"));
                return kFailed;
            }
        }
        return status ? 0 : failed(status);
    }
    // delete-tree
    if (args.size() != 2)
        return usageError(QStringLiteral("delete-tree takes one key"));
    // Unlike delete, this removes the key together with every subkey and value below it.
    const RegistryStatus status = RegistryKey::deleteTree(key->hive, key->path);
    return status ? 0 : failed(status);
}

} // namespace

// Arguments are decoded from the local 8-bit encoding, so names typed in the locale's encoding
// reach the registry as Unicode text. The status from run() becomes the process exit code
// unchanged.
int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return run(args);
}
