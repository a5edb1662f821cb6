/*
 * Runs one fuzz input through the profile parser and composeTelephoneList, then checks properties
 * that must hold for any file. The first three bytes configure the run, and the rest is parsed as
 * the file. While checking the parser's name and value lengths, the loop counts every key. That
 * count later bounds the number of list lines, and the selection must be -1 exactly when the list
 * is empty.
 */
#include "statwin/fuzz/TelephoneFuzzEntry.h"

#include "platform/ProfileFile.h"
#include "statwin/TelephoneList.h"

namespace vn::statwin {

bool runTelephoneFuzzInput(const std::uint8_t *data, std::size_t size)
{
    // Without the three header bytes there is nothing to test, so the input counts as passing.
    if (size < 3)
        return true;
    ProfileFile file;
    file.parse(
        QByteArrayView(reinterpret_cast<const char *>(data + 3), static_cast<qsizetype>(size - 3)));

    // Every name and value the reader gives is cut to the callers' buffers.
    qsizetype keys = 0;
    for (const QString &section : file.sectionNames()) {
        if (section.size() > ProfileFile::kMaxTextUnits)
            return false;
        for (const QString &key : file.keyNames(section)) {
            if (key.isEmpty() || key.size() > ProfileFile::kMaxTextUnits ||
                file.value(section, key).size() > ProfileFile::kMaxTextUnits)
                return false;
            ++keys;
        }
    }

    TelephoneListSource source;
    // When bit 1 is set, the model is left at its default.
    if ((data[0] & 2) == 0)
        source.model = (data[0] & 1) != 0 || !file.hasSections() ? QStringLiteral("C210")
                                                                 : file.sectionNames().constLast();
    // Little-endian: bytes 0x09 and 0x04 give locale id 0x0409.
    source.userLocaleId = static_cast<std::uint32_t>(data[1] | (data[2] << 8));
    // Texts are "T" followed by the id, so a line built from a text is never empty.
    source.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
    const TelephoneList list = composeTelephoneList(file, source);

    // A line per listed code at most, a selection inside the list, no empty line.
    if (list.lines.size() > keys)
        return false;
    if (list.lines.isEmpty() != (list.selected == -1))
        return false;
    if (list.selected >= list.lines.size())
        return false;
    for (const QString &line : list.lines)
        if (line.isEmpty() || line.size() > 2 * ProfileFile::kMaxTextUnits)
            return false;
    return true;
}

} // namespace vn::statwin
