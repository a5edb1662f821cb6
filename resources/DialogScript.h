#pragma once

#include "resources/ResourceBundle.h"
#include "resources/ResourceScript.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace vn {

// Dialog templates in a subset of the resource-script DIALOGEX syntax:
//
//   101 DIALOGEX 0, 0, 290, 110
//   STYLE DS_SETFONT | WS_CHILD
//   CAPTION "Printer Status"
//   FONT 8, "MS Shell Dlg"
//   BEGIN
//       LTEXT "Printing Status:", 121, 10, 15, 125, 10
//       CONTROL "", 159, "SysTabControl32", WS_TABSTOP, 5, 5, 50, 50
//   END
//
// The same parser checks templates at build time and reads them at run time. Styles come out as
// the Windows numbers, with the implied bits of each statement (see docs/resources.md).
class DialogScript
{
public:
    // Where the parts of a template are in its source.
    struct Lines
    {
        int header = 0;            // the "<id> DIALOGEX" line
        std::vector<int> controls; // one per control statement
    };

    // Parses one template. On failure `error` holds the line and the reason.
    static bool parse(QStringView source, DialogTemplate &dialog, ScriptError &error,
                      Lines *lines = nullptr);

    // The value of a style, extended style or dialog id name (WS_CHILD, BS_FLAT, IDOK, ...).
    static std::optional<std::uint32_t> styleConstant(QStringView name);
    static std::optional<int> idConstant(QStringView name);
    // The canonical spelling of a supported window class ("systabcontrol32" gives
    // "SysTabControl32"); nothing for an unsupported class.
    static std::optional<QString> windowClass(QStringView name);
};

} // namespace vn
