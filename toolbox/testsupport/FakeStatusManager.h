#pragma once

// A scripted status-manager library for the exchange engine's tests. It is built as a shared
// library exporting the vnsrm functions; the tests load it by its path and hand the same path to
// StatusManagerLink, which then gets this very instance, so that the script and the record below
// are shared with the engine under test.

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

// The printer: turns each job handed over with "ToolBoxUstatusRead" or "TBValue2" into the
// answers that later "GetResponse" requests collect into "TBValue" (one per request). Without
// one nothing ever comes back.
using Printer = std::function<std::vector<QByteArray>(const QString &job)>;

// The library's script and record, reached through VnFakeSrmControl.
class Control
{
public:
    virtual ~Control() = default;
    // Forgets the script and the record; codes default to 0, answers to "none yet".
    virtual void reset() = 0;
    // Where call times come from (the test's virtual clock).
    virtual void setClock(std::function<std::int64_t()> now) = 0;
    // Codes the next calls with `key` (SetPrinterStatusDirect* keys; "GetResponse" for that
    // request) answer, in order; afterwards `fallback`.
    virtual void scriptCodes(const std::string &key, std::vector<int> codes, int fallback) = 0;
    virtual void setPrinter(Printer printer) = 0;
    // When the printer's answers come: the i-th answer to a job can be collected `delays[i]` ms
    // after the job went out (answers past the list's end: with the last delay). By default at
    // once.
    virtual void setAnswerDelays(std::vector<std::int64_t> delays) = 0;
    virtual std::vector<Call> calls() = 0;
};

// The loaded library's control (the tests load it privately, by the path StatusManagerLink gets,
// so that its exports never stand in for another status-manager library's in this process).
Control &control();

inline void reset()
{
    control().reset();
}
inline void setClock(std::function<std::int64_t()> now)
{
    control().setClock(std::move(now));
}
inline void scriptCodes(const std::string &key, std::vector<int> codes, int fallback = 0)
{
    control().scriptCodes(key, std::move(codes), fallback);
}
inline void setPrinter(Printer printer)
{
    control().setPrinter(std::move(printer));
}
inline void setAnswerDelays(std::vector<std::int64_t> delays)
{
    control().setAnswerDelays(std::move(delays));
}
inline std::vector<Call> calls()
{
    return control().calls();
}
// Calls of one function with one key, in order.
inline std::vector<Call> calls(const std::string &function, const std::string &key)
{
    std::vector<Call> found;
    for (const Call &call : calls())
        if (call.function == function && call.key == key)
            found.push_back(call);
    return found;
}

} // namespace vn::fakesrm

extern "C" vn::fakesrm::Control *VnFakeSrmControl();
