#pragma once

// Internals of the registry, shared by Registry.cpp, the vnreg tool and the tests: the in-memory
// form of a hive, the text format of hive files and exports, and whole-hive transactions.

#include "platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vn::registry {

// Key and value names compare without regard to case: maps file them under their case-folded
// form (and keep the spelling a name was first given beside it). A lookup folds the name into a
// buffer on the stack, so finding a key allocates nothing.
class FoldedName
{
public:
    explicit FoldedName(QStringView name);
    QStringView view() const { return QStringView(m_buffer.constData(), m_buffer.size()); }

private:
    QVarLengthArray<char16_t, 128> m_buffer;
};

QString foldName(QStringView name);

struct FoldedLess
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a.compare(b) < 0; }
};

struct Value
{
    QString name; // as it was first written
    RegistryValueType type = RegistryValueType::None;
    QString text;            // String
    std::uint32_t dword = 0; // Dword
    QByteArray binary;       // Binary
    // Only in a machine overlay: the machine hive's value of this name is deleted for this user.
    bool deleted = false;
};

struct Node
{
    QString name; // as it was created; empty for the hive's root
    QString className;
    std::map<QString, std::unique_ptr<Node>, FoldedLess> children; // by folded name
    std::map<QString, Value, FoldedLess> values;                   // by folded name
    // Only in a machine overlay: `replaced` hides the machine hive's key at this path with
    // everything below it (this node alone says what is there); `deleted` also removes the key.
    bool replaced = false;
    bool deleted = false;

    const Node *child(QStringView name) const;
    Node *child(QStringView name);
    // The child `name`, created when missing (`created` tells).
    Node &ensureChild(const QString &name, bool *created = nullptr);
    const Value *value(QStringView name) const;
    // The value `name`, created empty (type None) when missing.
    Value &valueSlot(const QString &name);
    std::size_t keyCount() const; // this key and every key below it
};

// Splits a backslash path into its key names. An empty path is the hive's root. False with a
// message for an empty or over-long key name, control characters or a lone surrogate.
bool splitKeyPath(const QString &path, QStringList &names, QString *error = nullptr);
bool validKeyPath(QStringView path, QString *error = nullptr);
// The node at `names` (or at the valid path `path`) below `root`, or nullptr.
const Node *findNode(const Node &root, const QStringList &names);
Node *findNode(Node &root, const QStringList &names);
const Node *findNode(const Node &root, QStringView path);
bool validValueName(const QString &name, QString *error = nullptr);

// One "[...]" section of a registry text with the lines under it.
struct TextSection
{
    int line = 0; // of the header, for messages
    QString path; // the header's text between the brackets
    bool hasClass = false;
    QString className;
    bool replaced = false; // "@replaced" (machine overlays only)
    bool deleted = false;  // "@deleted" (machine overlays only)
    std::vector<Value> values;
};

// Parses the text form (see Registry.cpp). False with "line N: ..." in `error` when malformed.
bool parseRegistryText(const QByteArray &text, std::vector<TextSection> &sections, QString *error);
// Builds a hive from sections whose headers are paths inside the hive.
bool buildHive(const std::vector<TextSection> &sections, Node &root, QString *error);
// The text of the key `node` and everything below it. `headerPrefix` stands before every key
// path ("" in hive files, "HKEY_LOCAL_MACHINE" in exports); `path` is the path of `node`.
void formatRegistryText(const Node &node, const QString &headerPrefix, const QString &path,
                        QByteArray &out);
QByteArray hiveFileText(const Node &root, RegistryHive hive);
// The first line of every registry text.
QByteArray registryTextMagic();

// Quoted string syntax of the text form; exposed for the tests.
QByteArray quoteString(const QString &text);

// Results, for the registry's own code.
inline RegistryStatus success()
{
    return {};
}
inline RegistryStatus failure(RegistryError error, const QString &message)
{
    return {error, message};
}

// Is the hive file (or, when it does not exist yet, the folder that will hold it) writable?
RegistryStatus checkWritable(const QString &file);
// Can this process write the hive: for HKEY_LOCAL_MACHINE the machine hive, or else the user's
// machine overlay (see Registry.h).
RegistryStatus checkHiveWritable(RegistryHive hive);

// Machine overlays (see Registry.h). The machine hive as this user sees it: `overlay` applied
// over `machine`.
Node mergedHive(const Node &machine, const Node &overlay);
// Records in `overlay` what turned the merged hive `before` into `after`, so that merging the
// machine hive with `overlay` gives `after`.
void recordOverlayChanges(Node &overlay, const Node &before, const Node &after);
// A copy of a hive (a node and everything below it).
Node copyHive(const Node &node);

// Runs `reader` on the current contents of the hive (re-read when the file changed).
RegistryStatus readHive(RegistryHive hive,
                        const std::function<RegistryStatus(const Node &)> &reader);
// Runs `writer` on the hive under the hive's file lock, on the latest contents, and writes the
// file back when `writer` succeeded and set `changed`. All of it is one atomic change.
RegistryStatus modifyHive(RegistryHive hive,
                          const std::function<RegistryStatus(Node &, bool &changed)> &writer);

// Appends the text of a key and everything below it, with the hive's name in front of every
// path; an empty `out` first gets the format's first line.
RegistryStatus exportRegistryText(RegistryHive hive, const QString &path, QByteArray &out);
// Merges a text such as exportRegistryText() gives into the hives: keys are created, values
// written; one atomic change per hive. `source` names the text in messages. Nothing is changed
// when the text has an error.
RegistryStatus importRegistryText(const QByteArray &text, const QString &source);

// Readers notice changes made through this library at once (a change counter beside the hive
// file); a file replaced by other means is noticed within this interval (1 s; tests use 0).
void setFileRecheckInterval(std::chrono::milliseconds interval);

// Makes this process treat the machine hive as not writable, as it is for a normal user (tests,
// which may run as root); false restores the check of the file.
void setMachineHiveReadOnly(bool readOnly);

// Drops this process's cached hives (tests that change files behind the registry's back).
void clearHiveCache();

} // namespace vn::registry
