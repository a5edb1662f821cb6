/*
 * Parses INI-style profile text into sections kept in file order. Each section holds parallel key
 * and value lists plus a hash from the case-folded name to the list position. load reads the file
 * under a size limit and hands the bytes to parse, which decodes them once and builds every list.
 * Lookups then go through the hashes, and each name a caller passes is folded the same way as at
 * parse time.
 */
#include "platform/ProfileFile.h"

#include "platform/AnsiText.h"

#include <QFile>
#include <QStringDecoder>

namespace vn {

namespace {

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

QString cut(QString text)
{
    // Example: a 300-character name keeps its first 259 UTF-16 units.
    text.truncate(ProfileFile::kMaxTextUnits);
    return text;
}

QString decode(QByteArrayView bytes)
{
    // A byte-order mark picks the decoder and is dropped. Without a mark, the bytes are read in
    // the system ANSI code page.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    return AnsiCodePage::system().toQString(std::string_view(bytes.data(), bytes.size()));
}

// A value in matching double or single quotes loses them.
QString unquoted(QString value)
{
    // Two characters are needed, so a lone quote stays. A pair of quotes alone becomes an empty
    // value, and mixed quotes such as "a' are kept.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

} // namespace

bool ProfileFile::load(const QString &path, QString *error)
{
    // Cleared first, so every failing return leaves the object with no sections.
    m_sections.clear();
    m_index.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return false;
    }
    // Read at most the limit even when the size was not known in advance.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return false;
    }
    parse(bytes);
    return true;
}

void ProfileFile::parse(QByteArrayView bytes)
{
    m_sections.clear();
    m_index.clear();
    const QString text = decode(bytes);
    Section *current = nullptr;
    qsizetype start = 0;
    // The <= allows one pass over the text after the last newline, so a final line without a
    // newline is still parsed. Trimming also drops the '\r' of CRLF line ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = QStringView(text).sliced(start, end - start).trimmed().toString();
        start = end + 1;
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // Both "[abc]" and an unclosed "[abc" give "abc". Any text after ']' is ignored.
            const QString name =
                cut(line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed());
            const QString key = folded(name);
            // A second section of the same name is never looked at.
            if (m_index.contains(key)) {
                // Clearing current makes the keys under the repeated header be skipped too,
                // instead of joining the first section.
                current = nullptr;
                continue;
            }
            m_index.insert(key, m_sections.size());
            m_sections.push_back({name, {}, {}, {}});
            current = &m_sections.back();
            continue;
        }
        // Keys that come before the first section header are dropped.
        if (!current)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString name = cut((equals < 0 ? line : line.first(equals)).trimmed());
        if (name.isEmpty())
            continue;
        const QString key = folded(name);
        if (current->index.contains(key))
            continue;
        // The value is trimmed, then unquoted, then cut. So k = " x " gives the value " x ", with
        // its inner spaces kept.
        const QString value =
            equals < 0 ? QString() : cut(unquoted(line.sliced(equals + 1).trimmed()));
        // The position is taken before the push, so index, keys and values stay in step.
        current->index.insert(key, current->keys.size());
        current->keys.push_back(name);
        current->values.push_back(value);
    }
}

const ProfileFile::Section *ProfileFile::find(const QString &section) const
{
    const auto found = m_index.constFind(folded(section));
    // The stored position indexes m_sections, which only load and parse change, so the pointer
    // stays valid until the next of those calls.
    return found == m_index.constEnd() ? nullptr : &m_sections[*found];
}

QStringList ProfileFile::sectionNames() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names.push_back(section.name);
    return names;
}

QStringList ProfileFile::keyNames(const QString &section) const
{
    const Section *found = find(section);
    return found ? found->keys : QStringList();
}

QString ProfileFile::value(const QString &section, const QString &key) const
{
    const Section *found = find(section);
    if (!found)
        return {};
    const auto entry = found->index.constFind(folded(key));
    return entry == found->index.constEnd() ? QString() : found->values[*entry];
}

} // namespace vn
