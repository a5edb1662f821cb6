#pragma once

// A scripted status-manager library for the exchange engine's tests. It is built as a shared
// library exporting the vnsrm functions; the tests link it and hand its path to
// StatusManagerLink, which then loads this very instance, so that the script and the record
// below are shared with the engine under test.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vn::fakesrm {

struct Call
{
    std::string function; // "SetPrinterStatusDirectW", "GetPrinterStatusA", ...
    std::string key;      // the key or item
    QString text;         // UTF-16 data of a W call (a job, "GetResponse"); empty for Start/End
    std::int64_t at;      // the test clock's time, in ms
};

// Forgets the script and the record; codes default to 0, answers to "none yet".
void reset();
// Where call times come from (the test's virtual clock).
void setClock(std::function<std::int64_t()> now);

// Codes the next calls with `key` (SetPrinterStatusDirect* keys; "GetResponse" for that request)
// answer, in order; afterwards `fallback`.
void scriptCodes(const std::string &key, std::vector<int> codes, int fallback = 0);

// The printer: turns each job handed over with "ToolBoxUstatusRead" or "TBValue2" into the
// answers that later "GetResponse" requests collect into "TBValue" (one per request). Without
// one nothing ever comes back.
using Printer = std::function<std::vector<QByteArray>(const QString &job)>;
void setPrinter(Printer printer);

std::vector<Call> calls();
// Calls of one function with one key, in order.
std::vector<Call> calls(const std::string &function, const std::string &key);

} // namespace vn::fakesrm
