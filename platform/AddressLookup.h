#pragma once

#include <QString>

#include <functional>

namespace vn {

// Addresses of printers behind standard TCP/IP ports.

// The spooler's port lookup, as LookupPortAddress gives it: 1 and the configured address for a
// standard TCP/IP port, 0 and the port name for a port of another kind, -1 on failure.
using PortAddressLookup = std::function<int(const QString &portName, QString &address)>;

// 4 for a numeric IPv4 address, 6 for a numeric IPv6 address, -1 for anything else: a host
// name, an empty text, or one that does not fit 255 bytes of the ANSI code page.
[[nodiscard]] int numericAddressFamily(const QString &address);

// The family of the address configured for a spooler port: 4 or 6, 0 when the port is not a
// standard TCP/IP port, -1 when its address is not numeric (an empty address included).
// `address` (optional) receives what the lookup gave: the configured address, or the port
// name for a port of another kind.
[[nodiscard]] int portAddressFamily(const QString &portName, const PortAddressLookup &lookup,
                                    QString *address = nullptr);

// Resolves a host name or a port name to its numeric address text (IPv4 dotted or IPv6 form).
// A text that does not resolve is taken as a port name and its configured address resolved
// instead; at most kMaxPortLookups such lookups are made. Returns 1 with `numeric` set, or 0
// (`numeric` emptied). The name service may be asked, so this can block.
inline constexpr int kMaxPortLookups = 6;
[[nodiscard]] int numericAddress(const QString &name, QString &numeric,
                                 const PortAddressLookup &lookup);

// The same two on the system's spooler (LookupPortAddress).
[[nodiscard]] int portAddressFamily(const QString &portName, QString *address = nullptr);
[[nodiscard]] int numericAddress(const QString &name, QString &numeric);

} // namespace vn
