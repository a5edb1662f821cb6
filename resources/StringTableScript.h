#pragma once

#include "resources/ResourceScript.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vn {

// One language's string table as written in strings/<language>.txt:
//
//   # comment
//   LANGUAGE 1033
//   5561 "Supported printers are not installed in the system."
//
// UTF-8; ids decimal, unique and ascending; one blank between id and text.
struct StringTableEntry
{
    unsigned id = 0;
    QString text;
    int line = 0;
};

struct StringTableScript
{
    static constexpr unsigned kMaxId = 0xFFFF;
    static constexpr qsizetype kMaxLength = 0xFFFF; // one length unit per entry

    int language = -1; // from the LANGUAGE line
    int languageLine = 0;
    std::vector<StringTableEntry> entries; // id ascending

    // Parses a whole file; every fault found is appended to `errors` (parsing goes on after a
    // faulty line so that one run reports them all). True when there was none.
    bool parse(const QByteArray &utf8, std::vector<ScriptError> &errors);

    const StringTableEntry *find(unsigned id) const;
};

} // namespace vn
