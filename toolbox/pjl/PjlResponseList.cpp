#include "toolbox/pjl/PjlResponseList.h"

namespace vn {

namespace {

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Case-insensitive equality as QString compares (simple case folding per UTF-16 unit, so texts
// of different lengths never match). Commands are ASCII and mostly differ within a few
// characters after "@PJL DINQUIRE ", so a plain ASCII walk decides almost every comparison;
// from the first non-ASCII unit on, Qt's folding decides.
bool sameCommand(QStringView a, QStringView b)
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = pa[i];
        const char16_t cb = pb[i];
        if (ca == cb)
            continue;
        if (ca >= 0x80 || cb >= 0x80)
            return a.sliced(i).compare(b.sliced(i), Qt::CaseInsensitive) == 0;
        if (asciiLower(ca) != asciiLower(cb))
            return false;
    }
    return true;
}

} // namespace

const PjlResponse *PjlResponseList::find(QStringView command) const
{
    for (const PjlResponse &pair : m_pairs) {
        if (sameCommand(pair.command, command))
            return &pair;
    }
    return nullptr;
}

bool ValidateResponses(const PjlResponseList &list, const PjlQueryTable &table)
{
    for (const PjlQueryEntry &row : table) {
        const PjlResponse *pair = list.find(QStringView(row.command));
        if (pair == nullptr)
            return false;
        if (!row.checksKeys())
            continue;
        for (std::u16string_view key : row.keyList()) {
            if (!pair->response.contains(QStringView(key), Qt::CaseSensitive))
                return false;
        }
    }
    return true;
}

} // namespace vn
