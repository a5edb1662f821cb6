#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace vn {

// A read-only "private profile" (INI) file: [sections] of key=value lines, read the way the
// system's profile functions read them. Section and key names compare without regard to case;
// the first section or key of a name wins; names and values are trimmed, a value in matching
// quotes loses them; a line without "=" is a key with an empty value; lines starting with ";"
// are comments. Texts are cut to 259 characters, as the callers' 260-unit buffers would cut
// them. Bytes are read in the ANSI code page unless the file starts with a UTF-8 or UTF-16 mark.
class ProfileFile
{
public:
    // Larger files are refused: a profile is a few kilobytes.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxTextUnits = 259;

    // Reads and parses a file. False (with a message) when it cannot be read or is too large;
    // the file then has no sections.
    [[nodiscard]] bool load(const QString &path, QString *error = nullptr);
    // Parses profile text; any bytes give some result.
    void parse(QByteArrayView bytes);

    bool hasSections() const { return !m_sections.empty(); }
    QStringList sectionNames() const;
    // Key names of a section in file order; empty for a missing section.
    QStringList keyNames(const QString &section) const;
    // Empty for a missing section or key.
    QString value(const QString &section, const QString &key) const;

private:
    struct Section
    {
        QString name;
        QStringList keys;
        QStringList values;
        QHash<QString, qsizetype> index; // folded key name -> position
    };
    const Section *find(const QString &section) const;

    std::vector<Section> m_sections;
    QHash<QString, std::size_t> m_index; // folded section name -> position
};

} // namespace vn
