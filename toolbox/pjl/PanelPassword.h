#pragma once

// The Tool Box's side of the panel-lock password: the key comes from the registry setting that
// the printer reads too; the encoding itself is the printer link's (printerwire/PanelKey.h).

#include "printerwire/PanelKey.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vn {

// The key in effect: the setting when it is present and well-formed, else the built-in key.
[[nodiscard]] PanelKey ReadPanelKey();

// EncodePanelPassword with ReadPanelKey().
[[nodiscard]] std::optional<QString> EncodePanelPassword(QStringView password);

} // namespace vn
