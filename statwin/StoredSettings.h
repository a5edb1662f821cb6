#pragma once

#include <QPoint>
#include <QString>

namespace vn::statwin {

// Moves a printer's stored status-window settings to its new name after a rename: the old
// printer's "CraRemain" (0 when missing) and `position` are written under the new name, and the
// old printer's "PSW" key and then its printer key are deleted (a printer key that still holds
// other keys stays). False when the new values could not be written; the old ones then stay.
bool moveStoredSettings(const QString &oldName, const QString &newName, QPoint position);

} // namespace vn::statwin
