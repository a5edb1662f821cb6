/*
 * Turns printer address text into numeric addresses. resolve() encodes the text in the system ANSI
 * code page, rejects it past 255 bytes and calls getaddrinfo(). numericAddressFamily() passes
 * AI_NUMERICHOST, so only literal IPv4 or IPv6 text succeeds. numericAddress() also accepts host
 * names; when a text does not resolve, it asks the port lookup for the port's configured address
 * and retries, up to kMaxPortLookups times. The winning address is printed back with getnameinfo()
 * and converted back from the code page. The overloads without a lookup use the spooler's
 * LookupPortAddress.
 */
#include "platform/AddressLookup.h"

#include "platform/AnsiText.h"
#include "platform/PrinterPort.h"

#include <cstring>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace vn {
namespace {

// Address texts travel to the resolver in the ANSI code page, in a 255-byte buffer.
constexpr std::size_t kMaxAddressBytes = 255;
// Upper bound, in UTF-16 units, on the numeric text handed back.
constexpr qsizetype kMaxNumericUnits = 255;

struct AddrInfoDeleter
{
    void operator()(addrinfo *info) const { ::freeaddrinfo(info); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Returns null both when the encoded text exceeds kMaxAddressBytes and when getaddrinfo() fails.
// Without a socket-type hint, the list may hold several entries; callers read only the first.
AddrInfoList resolve(const QString &text, int flags)
{
    const std::optional<std::string> bytes =
        AnsiCodePage::system().fromUtf16Bounded(text.toStdU16String(), kMaxAddressBytes);
    if (!bytes)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = flags;
    addrinfo *result = nullptr;
    if (::getaddrinfo(bytes->c_str(), nullptr, &hints, &result) != 0)
        return nullptr;
    return AddrInfoList(result);
}

} // namespace

int numericAddressFamily(const QString &address)
{
    const AddrInfoList list = resolve(address, AI_NUMERICHOST);
    if (!list)
        return -1;
    switch (list->ai_family) {
    case AF_INET:
        return 4;
    case AF_INET6:
        return 6;
    default:
        return -1;
    }
}

int portAddressFamily(const QString &portName, const PortAddressLookup &lookup, QString *address)
{
    QString configured;
    // Without a lookup, kind is -1, so the result is 0. `address` is filled in every case, even
    // for a port that is not TCP/IP.
    const int kind = lookup ? lookup(portName, configured) : -1;
    if (address)
        *address = configured;
    if (kind != 1)
        return 0;
    return numericAddressFamily(configured);
}

int numericAddress(const QString &name, QString &numeric, const PortAddressLookup &lookup)
{
    numeric.clear();
    QString text = name;
    AddrInfoList list = resolve(text, 0);
    // Each round treats the last text as a port name. For example, if a name does not resolve but
    // the lookup maps it to a resolvable address, one lookup is enough. A chain of six lookups
    // that never resolves returns 0.
    for (int lookups = 0; !list; ++lookups) {
        if (lookups == kMaxPortLookups || !lookup)
            return 0;
        QString address;
        if (lookup(text, address) != 1)
            return 0;
        text = address;
        list = resolve(text, 0);
    }
    // Converts the first resolved address to numeric text. NI_MAXHOST bounds the buffer, and it is
    // zero-initialised so the text ends with a terminator.
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(list->ai_addr, list->ai_addrlen, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0) {
        return 0;
    }
    const QString converted = AnsiCodePage::system().toQString(host);
    if (converted.isEmpty() || converted.size() > kMaxNumericUnits)
        return 0;
    numeric = converted;
    return 1;
}

namespace {

// Adapts LookupPortAddress to PortAddressLookup: same return values, same output string.
int spoolerLookup(const QString &portName, QString &address)
{
    return LookupPortAddress(portName, address);
}

} // namespace

int portAddressFamily(const QString &portName, QString *address)
{
    return portAddressFamily(portName, spoolerLookup, address);
}

int numericAddress(const QString &name, QString &numeric)
{
    return numericAddress(name, numeric, spoolerLookup);
}

} // namespace vn
