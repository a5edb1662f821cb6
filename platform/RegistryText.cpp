// The text form of registry hives and exports: parser and writer. The format is described at the
// top of Registry.cpp.

#include "platform/Registry_p.h"

#include <QStringDecoder>

namespace vn::registry {
namespace {

// Length limits counted in UTF-16 code units (QString::size). keyNameProblem and validValueName
// check them.
constexpr qsizetype kMaxKeyNameLength = 255;
constexpr qsizetype kMaxValueNameLength = 16383;

// Starts a class line, whose quoted class string follows directly, as in @class="...". Like the
// other tags it is a static built once on first use.
const QString &classTag()
{
    static const QString tag = QStringLiteral("@class=");
    return tag;
}

// The markers of machine overlays (Registry_p.h, Node).
const QString &replacedTag()
{
    static const QString tag = QStringLiteral("@replaced");
    return tag;
}

// When parsed, this tag sets both the replaced and deleted flags. formatRegistryText writes it
// alone for a node that has both.
const QString &deletedTag()
{
    static const QString tag = QStringLiteral("@deleted");
    return tag;
}

// Only ASCII hex digits are accepted, in either case.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Expects a character that isHexDigit accepted, and every caller checks first. Any other character
// falls through to the uppercase branch.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return u - u'A' + 10;
}

void appendHex4(QString &out, char16_t unit)
{
    static const char digits[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(unit >> shift) & 0xf]);
}

// Parses a quoted string starting at `pos` (which holds '"'); leaves `pos` after the closing quote.
bool parseQuoted(const QString &line, qsizetype &pos, QString &out, QString &error)
{
    out.clear();
    if (pos >= line.size() || line.at(pos) != u'"') {
        error = QStringLiteral("expected '\"'");
        return false;
    }
    ++pos;
    // The loop only ends normally when the line runs out before a closing quote, and that is
    // reported as an unterminated string.
    while (pos < line.size()) {
        const QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c != u'\\') {
            // Copy the run of plain characters up to the next quote or escape at once.
            qsizetype end = pos + 1;
            while (end < line.size() && line.at(end) != u'"' && line.at(end) != u'\\')
                ++end;
            out += QStringView(line).mid(pos, end - pos);
            pos = end;
            continue;
        }
        // A backslash as the last character has nothing to escape. Breaking out reports the string
        // as unterminated.
        if (pos + 1 >= line.size())
            break;
        const QChar e = line.at(pos + 1);
        pos += 2;
        switch (e.unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            if (pos + 4 > line.size()) {
                error = QStringLiteral("incomplete \\u escape");
                return false;
            }
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const QChar h = line.at(pos + i);
                if (!isHexDigit(h)) {
                    error = QStringLiteral("bad \\u escape");
                    return false;
                }
                unit = static_cast<char16_t>((unit << 4) | hexValue(h));
            }
            // The unit is appended as it is, so a lone surrogate that quoteString escaped comes
            // back unchanged.
            out += QChar(unit);
            pos += 4;
            break;
        }
        default:
            error = QStringLiteral("unknown escape \\%1").arg(e);
            return false;
        }
    }
    error = QStringLiteral("unterminated string");
    return false;
}

// Parses one line of the form "name"=type:data. For example, "Size"=dword:1F gives type Dword
// holding 31. On failure, value may keep fields set before the error.
bool parseValueLine(const QString &line, Value &value, QString &error)
{
    qsizetype pos = 0;
    if (!parseQuoted(line, pos, value.name, error))
        return false;
    if (!validValueName(value.name, &error))
        return false;
    if (pos >= line.size() || line.at(pos) != u'=') {
        error = QStringLiteral("expected '=' after the value name");
        return false;
    }
    ++pos;
    // The first colon after '=' ends the type name. Colons inside string data come later and are
    // consumed by parseQuoted.
    const qsizetype colon = line.indexOf(u':', pos);
    if (colon < 0) {
        error = QStringLiteral("expected a type (sz:, dword: or binary:)");
        return false;
    }
    const QStringView type = QStringView(line).mid(pos, colon - pos);
    pos = colon + 1;
    const QStringView rest = QStringView(line).mid(pos);
    // A deleted marker carries no data and leaves the type at None.
    if (type == u"deleted") {
        value.deleted = true;
        if (!rest.isEmpty()) {
            error = QStringLiteral("unexpected text after \"deleted:\"");
            return false;
        }
        return true;
    }
    if (type == u"sz") {
        value.type = RegistryValueType::String;
        // pos is still just after the colon, so the quote must follow it directly and nothing may
        // follow the closing quote.
        if (!parseQuoted(line, pos, value.text, error))
            return false;
        if (pos != line.size()) {
            error = QStringLiteral("unexpected text after the string");
            return false;
        }
        return true;
    }
    if (type == u"dword") {
        value.type = RegistryValueType::Dword;
        // Eight digits at most keep the number within 32 bits, so the shifts cannot overflow.
        if (rest.isEmpty() || rest.size() > 8) {
            error = QStringLiteral("a dword takes 1 to 8 hexadecimal digits");
            return false;
        }
        std::uint32_t number = 0;
        for (const QChar c : rest) {
            if (!isHexDigit(c)) {
                error = QStringLiteral("a dword takes 1 to 8 hexadecimal digits");
                return false;
            }
            number = (number << 4) | static_cast<std::uint32_t>(hexValue(c));
        }
        value.dword = number;
        return true;
    }
    if (type == u"binary") {
        value.type = RegistryValueType::Binary;
        // An empty rest is allowed and gives zero bytes. An odd digit count is refused before the
        // resize. For example, "0aff" gives bytes 0x0a and 0xff.
        if (rest.size() % 2 != 0) {
            error = QStringLiteral("binary data takes pairs of hexadecimal digits");
            return false;
        }
        value.binary.resize(rest.size() / 2);
        for (qsizetype i = 0; i < rest.size(); i += 2) {
            if (!isHexDigit(rest.at(i)) || !isHexDigit(rest.at(i + 1))) {
                error = QStringLiteral("binary data takes pairs of hexadecimal digits");
                return false;
            }
            value.binary[i / 2] =
                static_cast<char>(hexValue(rest.at(i)) * 16 + hexValue(rest.at(i + 1)));
        }
        return true;
    }
    error = QStringLiteral("unknown type \"%1\" (sz, dword or binary)").arg(type);
    return false;
}

// Only spaces and tabs count, so an empty line is blank.
bool isBlank(const QString &line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

// Builds the case-folded form used as a map key. ASCII takes a fast path where A-Z gain 32. A
// valid surrogate pair is folded as one code point and written back as a pair. A lone surrogate is
// kept as it is. Any other unit is folded alone. Names of up to 128 units stay in the inline
// buffer.
FoldedName::FoldedName(QStringView name)
{
    m_buffer.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (u < 0x80) {
            m_buffer.append(u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
                   QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            const char32_t folded =
                QChar::toCaseFolded(QChar::surrogateToUcs4(u, name.at(i + 1).unicode()));
            m_buffer.append(QChar::highSurrogate(folded));
            m_buffer.append(QChar::lowSurrogate(folded));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            m_buffer.append(u);
        } else {
            m_buffer.append(static_cast<char16_t>(QChar::toCaseFolded(char32_t(u))));
        }
    }
}

// Returns an owned copy of the folded form, for keys that must outlive the FoldedName.
QString foldName(QStringView name)
{
    return FoldedName(name).view().toString();
}

const Node *Node::child(QStringView childName) const
{
    // FoldedLess is transparent, so find takes the folded view directly and a lookup builds no
    // QString key.
    const auto it = children.find(FoldedName(childName).view());
    return it == children.end() ? nullptr : it->second.get();
}

Node *Node::child(QStringView childName)
{
    const auto it = children.find(FoldedName(childName).view());
    return it == children.end() ? nullptr : it->second.get();
}

// The name is folded once and serves both the lookup and the stored key. A later name that differs
// only in case finds the same node, which keeps the spelling it was created with.
Node &Node::ensureChild(const QString &childName, bool *created)
{
    const FoldedName folded(childName);
    auto it = children.find(folded.view());
    if (created)
        *created = it == children.end();
    if (it == children.end()) {
        auto node = std::make_unique<Node>();
        node->name = childName;
        it = children.emplace(folded.view().toString(), std::move(node)).first;
    }
    return *it->second;
}

const Value *Node::value(QStringView valueName) const
{
    const auto it = values.find(FoldedName(valueName).view());
    return it == values.end() ? nullptr : &it->second;
}

// Works like ensureChild. A new slot gets the given spelling and a default Value of type None. An
// existing slot keeps its first spelling.
Value &Node::valueSlot(const QString &valueName)
{
    const FoldedName folded(valueName);
    auto it = values.find(folded.view());
    if (it == values.end()) {
        it = values.emplace(folded.view().toString(), Value()).first;
        it->second.name = valueName;
    }
    return it->second;
}

// Counts this node plus every node below it, recursively. A root with one child that has two
// children gives 4.
std::size_t Node::keyCount() const
{
    std::size_t count = 1;
    for (const auto &entry : children)
        count += entry.second->keyCount();
    return count;
}

namespace {

// Why `name` cannot be a key name, or nothing.
QString keyNameProblem(QStringView name)
{
    if (name.isEmpty())
        return QStringLiteral("empty key name");
    if (name.size() > kMaxKeyNameLength)
        return QStringLiteral("key name longer than %1 characters").arg(kMaxKeyNameLength);
    // Backslashes never arrive here because paths are split on them. The loop rejects C0 controls
    // and DEL and steps over valid surrogate pairs.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (u < 0x20 || u == 0x7f)
            return QStringLiteral("control character in a key name");
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            ++i;
        } else if (QChar::isSurrogate(u)) {
            return QStringLiteral("broken UTF-16 in a key name");
        }
    }
    return {};
}

} // namespace

// An empty path names the root. tokenize keeps empty parts, so a leading, trailing or doubled
// backslash yields an empty name and fails.
bool validKeyPath(QStringView path, QString *error)
{
    if (path.isEmpty())
        return true;
    for (const QStringView name : path.tokenize(u'\\')) {
        const QString problem = keyNameProblem(name);
        if (!problem.isEmpty()) {
            if (error)
                *error = QStringLiteral("invalid key path \"%1\": %2").arg(path, problem);
            return false;
        }
    }
    return true;
}

// Walks name by name without validating the path. An empty path returns the root.
const Node *findNode(const Node &root, QStringView path)
{
    if (path.isEmpty())
        return &root;
    const Node *node = &root;
    for (const QStringView name : path.tokenize(u'\\')) {
        node = node->child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

// Validation comes before the split, so names stays empty on failure. An empty path yields no
// names, which means the root.
bool splitKeyPath(const QString &path, QStringList &names, QString *error)
{
    names.clear();
    if (!validKeyPath(path, error))
        return false;
    if (!path.isEmpty())
        names = path.split(u'\\');
    return true;
}

const Node *findNode(const Node &root, const QStringList &names)
{
    const Node *node = &root;
    for (const QString &name : names) {
        node = node->child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

// Reuses the const walk. The cast only gives back the mutability the caller's root already has.
Node *findNode(Node &root, const QStringList &names)
{
    return const_cast<Node *>(findNode(static_cast<const Node &>(root), names));
}

// Only emptiness and length are checked. Control characters and lone surrogates pass here, and
// quoteString escapes them when writing.
bool validValueName(const QString &name, QString *error)
{
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty value name");
        return false;
    }
    if (name.size() > kMaxValueNameLength) {
        if (error)
            *error =
                QStringLiteral("value name longer than %1 characters").arg(kMaxValueNameLength);
        return false;
    }
    return true;
}

// parseRegistryText compares its first non-blank line, trimmed, with this text.
QByteArray registryTextMagic()
{
    return QByteArrayLiteral("VARNEL-REGISTRY 1");
}

QByteArray quoteString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        switch (u) {
        case u'\\':
            out += QLatin1String("\\\\");
            // continue skips the general handling below for characters already written.
            continue;
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        if (u < 0x20 || u == 0x7f) {
            appendHex4(out, u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(i + 1);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // UTF-8 cannot carry a lone surrogate; the escape keeps the string exact.
            appendHex4(out, u);
        } else {
            out += QChar(u);
        }
    }
    out += u'"';
    return out.toUtf8();
}

// Reads the text into sections and leaves every hive untouched; buildHive applies them later.
// sections is cleared first, so on failure it holds the sections read before the bad line.
bool parseRegistryText(const QByteArray &text, std::vector<TextSection> &sections, QString *error)
{
    sections.clear();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(text);
    // The whole text is decoded at once. Only on failure is it decoded again line by line, to name
    // the first bad line. Splitting on '\n' is sound because that byte never occurs inside a UTF-8
    // sequence.
    if (decoder.hasError()) {
        if (error) {
            int lineNumber = 1;
            for (const QByteArray &line : text.split('\n')) {
                QStringDecoder lineDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decodedLine = lineDecoder.decode(line);
                if (lineDecoder.hasError())
                    break;
                ++lineNumber;
            }
            *error = QStringLiteral("line %1: not valid UTF-8").arg(lineNumber);
        }
        return false;
    }
    // A leading byte order mark is dropped so the magic-line comparison still matches.
    if (decoded.startsWith(QChar(0xfeff)))
        decoded.remove(0, 1);

    const QList<QStringView> lines = QStringView(decoded).split(u'\n');
    bool sawMagic = false;
    const QString magic = QString::fromLatin1(registryTextMagic());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index + 1);
        // Chopping one trailing '\r' after the '\n' split accepts both LF and CRLF line ends.
        QString line = lines.at(index).toString();
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are skipped everywhere, including before the magic line.
        if (isBlank(line))
            continue;
        // Adds the line number to the message. It returns false so each check can return
        // fail(...).
        const auto fail = [&](const QString &what) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
            return false;
        };
        if (!sawMagic) {
            if (line.trimmed() != magic)
                return fail(QStringLiteral("expected \"%1\" as the first line").arg(magic));
            sawMagic = true;
            continue;
        }
        // Comments are recognised only after the magic line and only with ';' in the first column.
        if (line.startsWith(u';'))
            continue;
        // Spaces and tabs after ']' are allowed. The bracketed path is kept raw for buildHive to
        // validate, and "[]" names the root.
        if (line.startsWith(u'[')) {
            while (line.endsWith(u' ') || line.endsWith(u'\t'))
                line.chop(1);
            if (!line.endsWith(u']'))
                return fail(QStringLiteral("a key header ends with ']'"));
            TextSection section;
            section.line = lineNumber;
            section.path = line.mid(1, line.size() - 2);
            sections.push_back(std::move(section));
            continue;
        }
        if (sections.empty())
            return fail(QStringLiteral("a value before the first key header"));
        TextSection &section = sections.back();
        QString problem;
        // Class lines, markers and values attach to the latest header. A second class line in the
        // same section overwrites the first.
        if (line.startsWith(classTag())) {
            qsizetype pos = classTag().size();
            if (!parseQuoted(line, pos, section.className, problem))
                return fail(problem);
            if (pos != line.size())
                return fail(QStringLiteral("unexpected text after the class string"));
            section.hasClass = true;
            continue;
        }
        if (line.trimmed() == replacedTag() || line.trimmed() == deletedTag()) {
            section.replaced = true;
            section.deleted = section.deleted || line.trimmed() == deletedTag();
            continue;
        }
        // Value lines must start with the quote in the first column and are not trimmed, so
        // trailing spaces after the data fail.
        if (line.startsWith(u'"')) {
            Value value;
            if (!parseValueLine(line, value, problem))
                return fail(problem);
            section.values.push_back(std::move(value));
            continue;
        }
        return fail(QStringLiteral("expected a key header, a value or a comment"));
    }
    // Text made only of blank lines never shows the magic line, yet it succeeds with no sections.
    if (!sawMagic && !decoded.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("line 1: expected \"%1\"").arg(magic);
        return false;
    }
    return true;
}

// Applies the sections in order onto root, which is not cleared. Each path is validated and
// missing keys are created. A bad path returns false with its header's line number, and earlier
// sections stay applied.
bool buildHive(const std::vector<TextSection> &sections, Node &root, QString *error)
{
    for (const TextSection &section : sections) {
        QStringList names;
        QString problem;
        if (!splitKeyPath(section.path, names, &problem)) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(section.line).arg(problem);
            return false;
        }
        Node *node = &root;
        for (const QString &name : std::as_const(names))
            node = &node->ensureChild(name);
        // Only a section with a class line sets className. A repeated header without one keeps the
        // earlier class.
        if (section.hasClass)
            node->className = section.className;
        // The flags are OR-ed, so repeating a header never clears a marker set earlier.
        node->replaced = node->replaced || section.replaced;
        node->deleted = node->deleted || section.deleted;
        for (const Value &value : section.values) {
            Value &slot = node->valueSlot(value.name);
            // The whole Value is replaced, type and data included, but the slot keeps its first
            // spelling. "Foo" and then "FOO" leaves one value named Foo holding the second line's
            // data.
            const QString keptName = slot.name;
            slot = value;
            slot.name = keptName;
        }
    }
    return true;
}

// Writes node as one section, then recurses into its children in folded-name order, using their
// original spelling. The root gets a header only when it has values, a class or a marker. Every
// other key gets one even when empty, so empty keys survive a round trip. Prefix
// HKEY_LOCAL_MACHINE with path Software\A gives [HKEY_LOCAL_MACHINE\Software\A], and a hive file's
// root gives [].
void formatRegistryText(const Node &node, const QString &headerPrefix, const QString &path,
                        QByteArray &out)
{
    const bool isRoot = path.isEmpty();
    if (!isRoot || !node.values.empty() || !node.className.isEmpty() || node.replaced) {
        QString header = headerPrefix;
        if (!header.isEmpty() && !path.isEmpty())
            header += u'\\';
        header += path;
        out += '[';
        out += header.toUtf8();
        out += "]\n";
        if (!node.className.isEmpty()) {
            out += classTag().toLatin1();
            out += quoteString(node.className);
            out += '\n';
        }
        if (node.replaced) {
            // A node with both flags writes only @deleted, which parses back to both.
            out += (node.deleted ? deletedTag() : replacedTag()).toLatin1();
            out += '\n';
        }
        for (const auto &entry : node.values) {
            const Value &value = entry.second;
            out += quoteString(value.name);
            if (value.deleted) {
                out += "=deleted:\n";
                continue;
            }
            switch (value.type) {
            case RegistryValueType::String:
                out += "=sz:";
                out += quoteString(value.text);
                break;
            case RegistryValueType::Dword:
                out += "=dword:";
                // The lowercase hex is left-padded to eight digits, so 26 becomes 0000001a.
                // parseValueLine accepts up to eight.
                out += QByteArray::number(value.dword, 16).rightJustified(8, '0');
                break;
            case RegistryValueType::Binary:
            // A value of type None is written as binary, so it reads back as Binary.
            case RegistryValueType::None:
                out += "=binary:";
                out += value.binary.toHex();
                break;
            }
            out += '\n';
        }
        // A blank line ends each section.
        out += '\n';
    }
    for (const auto &entry : node.children) {
        const Node &child = *entry.second;
        // At the root the child's path is just its name. Below it, the path joins original
        // spellings with backslashes.
        formatRegistryText(child, headerPrefix, isRoot ? child.name : path + u'\\' + child.name,
                           out);
    }
}

// A hive file holds the magic line, a comment naming the hive, a blank line, and then the sections
// with no header prefix. Its headers are therefore paths inside the hive, which is what buildHive
// expects.
QByteArray hiveFileText(const Node &root, RegistryHive hive)
{
    QByteArray out = registryTextMagic();
    out += "\n; Registry hive ";
    out += registryHiveName(hive).toLatin1();
    out += ". Change it with vnreg while programs use it; edits by hand may be overwritten.\n\n";
    formatRegistryText(root, QString(), QString(), out);
    return out;
}

} // namespace vn::registry
