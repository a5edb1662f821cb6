#pragma once

#include <QString>
#include <QStringList>

namespace vn {
class ProcessLauncher;
}

namespace vn::monitor {

// Where vntoolbox is: beside this program, in VN_BIN_DIR, then on the PATH. Empty when nowhere.
QString findToolBox(const QString &programFolder);

// Starts the Tool Box for `printer` ("/P:<printer>", one argument, never through a shell),
// detached from the monitor. False with a message for the user when it cannot be found or started.
[[nodiscard]] bool startToolBox(const QString &printer, ProcessLauncher &launcher, QString *error);

} // namespace vn::monitor
