#pragma once

#include "platform/Spooler.h"

#include <QByteArray>
#include <QString>

namespace vn {

// Sends a raw document to a device as a port monitor would:
//   socket://host[:port]  connect (port 9100 unless given), send everything, half-close, read
//                         until the device closes (at most 10 s), close;
//   file:/path            append to the file, creating it.
// An empty document still makes the connection (or creates the file). The waits here are I/O
// time-outs in real time (10 s to connect, 30 s without progress), not timing rules of the
// system, so they do not go through the Clock.
SpoolerStatus deliverToDevice(const QString &deviceUri, const QByteArray &data);

} // namespace vn
