#pragma once

#include <cstdint>
#include <string_view>

namespace vn {

// A label/keyword pair of a value list: the string resource of the label shown to the user and
// the text the printer uses for the value ("OFF", "MILLIMETER", ...). An empty pjlValue means
// the English label itself is the printer's text.
struct TextValueRow
{
    std::uint32_t stringId = 0;
    std::u16string_view pjlValue;
};

} // namespace vn
