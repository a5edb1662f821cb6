#pragma once

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vn {

using LanguageId = std::uint16_t;

inline constexpr LanguageId kEnglishLanguage = 1033;
// The supported languages, in this order.
inline constexpr std::array<LanguageId, 11> kSupportedLanguages = {
    1033, 1036, 1040, 1031, 3082, 1030, 1043, 1044, 1053, 1049, 1046};

// One control of a dialog template; geometry in dialog units.
struct DialogControl
{
    int id = -1;
    QString kind;      // the template keyword: LTEXT, PUSHBUTTON, CONTROL, ...
    QString className; // for CONTROL: the window class ("SysListView32", "Button", ...)
    QString text;
    QRect rect;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

// A dialog template as stored in the resources; geometry in dialog units.
struct DialogTemplate
{
    int id = -1;
    QRect rect;
    QString caption;
    QString fontName;
    int fontPointSize = 8;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::vector<DialogControl> controls;

    const DialogControl *control(int controlId) const;
};

// String table of one language: blocks of 16 length-prefixed UTF-16 entries, block number
// (id / 16 + 1) ascending, as the resource compiler lays them out.
struct StringBlock
{
    std::uint16_t number;
    const char16_t *data; // 16 entries, each a length unit followed by that many units
};

struct LanguageTable
{
    LanguageId language;
    const StringBlock *blocks;
    std::size_t blockCount;
    // Dialog templates of this language, as template source text, id ascending.
    const struct DialogSource *dialogs;
    std::size_t dialogCount;
};

struct DialogSource
{
    int id;
    const char16_t *text; // the template's source, checked at build time
};

// The compiled-in resources of one deliverable.
struct ResourceBundle
{
    const LanguageTable *languages;
    std::size_t languageCount;

    const LanguageTable *table(LanguageId language) const;
};

// The Tool Box's resources, generated from toolbox/resources/ at build time.
const ResourceBundle &toolBoxResources();

} // namespace vn
