// Export and import of registry texts (vnreg export / vnreg import).

#include "platform/Registry_p.h"

#include <algorithm>

namespace vn::registry {

// Appends to `out`. The magic header is written only when `out` is empty, so several exports into
// one buffer share a single header.
RegistryStatus exportRegistryText(RegistryHive hive, const QString &path, QByteArray &out)
{
    QStringList names;
    QString problem;
    if (!splitKeyPath(path, names, &problem))
        return {RegistryError::InvalidName, problem};
    return readHive(hive, [&](const Node &root) -> RegistryStatus {
        // Paths are written in the case the keys were created with.
        const Node *node = &root;
        QString storedPath;
        // Walking one level at a time rebuilds the stored-case path. A request for
        // "software\\varnel" is written as "SOFTWARE\\Varnel" if the keys were created that way.
        for (const QString &name : std::as_const(names)) {
            node = node->child(name);
            if (!node) {
                return {RegistryError::NotFound, QStringLiteral("registry key %1\\%2 not found")
                                                     .arg(registryHiveName(hive), path)};
            }
            if (!storedPath.isEmpty())
                storedPath += u'\\';
            storedPath += node->name;
        }
        if (out.isEmpty()) {
            out += registryTextMagic();
            out += "\n\n";
        }
        formatRegistryText(*node, registryHiveName(hive), storedPath, out);
        // Only a root export of a hive with no values, class or subkeys gets this note, so its
        // text is more than a bare header.
        if (names.isEmpty() && node->values.empty() && node->className.isEmpty() &&
            node->children.empty()) {
            out += "; " + registryHiveName(hive).toLatin1() + " is empty\n\n";
        }
        return {};
    });
}

// Every section is checked before any hive is touched: hive prefix, no deletion marks, valid path.
// A bad section therefore leaves both hives as they were.
RegistryStatus importRegistryText(const QByteArray &text, const QString &source)
{
    std::vector<TextSection> sections;
    QString problem;
    if (!parseRegistryText(text, sections, &problem))
        return {RegistryError::InvalidName, QStringLiteral("%1: %2").arg(source, problem)};

    // Split every header into its hive and the path inside it, and check them all first.
    std::vector<TextSection> perHive[2];
    for (TextSection &section : sections) {
        const qsizetype slash = section.path.indexOf(u'\\');
        const QString hiveName = slash < 0 ? section.path : section.path.left(slash);
        const std::optional<RegistryHive> hive = parseRegistryHive(hiveName);
        if (!hive) {
            return {RegistryError::InvalidName,
                    QStringLiteral("%1: line %2: \"%3\" does not start with HKEY_LOCAL_MACHINE or "
                                   "HKEY_CURRENT_USER")
                        .arg(source)
                        .arg(section.line)
                        .arg(section.path)};
        }
        const bool marksDeletion = section.replaced || section.deleted ||
                                   std::any_of(section.values.begin(), section.values.end(),
                                               [](const Value &value) { return value.deleted; });
        if (marksDeletion) {
            return {RegistryError::InvalidName,
                    QStringLiteral("%1: line %2: deletion marks belong to a user's machine "
                                   "overlay, not to an imported text")
                        .arg(source)
                        .arg(section.line)};
        }
        // Rewritten to the path below the hive. A header of just "HKEY_CURRENT_USER" gives an
        // empty path, meaning the hive's root.
        section.path = slash < 0 ? QString() : section.path.mid(slash + 1);
        QStringList names;
        if (!splitKeyPath(section.path, names, &problem)) {
            return {RegistryError::InvalidName,
                    QStringLiteral("%1: line %2: %3").arg(source).arg(section.line).arg(problem)};
        }
        // Sections are grouped by hive, keeping their order in the text.
        perHive[*hive == RegistryHive::LocalMachine ? 0 : 1].push_back(std::move(section));
    }

    for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
        const std::vector<TextSection> &mine = perHive[hive == RegistryHive::LocalMachine ? 0 : 1];
        if (mine.empty())
            continue;
        RegistryStatus status = modifyHive(hive, [&](Node &root, bool &changed) -> RegistryStatus {
            QString error;
            // Marked changed before buildHive runs, whether or not the sections differ from what
            // the hive holds.
            changed = true;
            if (!buildHive(mine, root, &error))
                return {RegistryError::InvalidName, QStringLiteral("%1: %2").arg(source, error)};
            return {};
        });
        if (!status)
            return status;
    }
    return {};
}

} // namespace vn::registry
