#pragma once

#include "platform/Spooler.h"

#include <QLoggingCategory>

namespace vn {

Q_DECLARE_LOGGING_CATEGORY(lcSpooler)

// The folder of the spooler's own files when no path is configured: VN_REGISTRY_DIR (tests and
// the demo keep everything there), else $XDG_DATA_HOME/varnel, else ~/.local/share/varnel.
QString spoolerDataDirectory();

// The login name of the calling user; the owner of the jobs it submits.
QString currentUserName();

// Splits a device URI's authority: socket://host:port, socket://[v6]:port. `port` stays as it was
// when the URI names none. False when the URI has no host.
bool splitDeviceHost(const QString &deviceUri, QString &host, int &port);

// The checks of Spooler::addSocketQueue that every backend makes first: a valid queue name and
// host, a port from 1 to 65535, a driver name without control characters.
SpoolerStatus checkSocketQueue(const QString &name, const QString &host, int port,
                               const QString &driverName);

} // namespace vn
