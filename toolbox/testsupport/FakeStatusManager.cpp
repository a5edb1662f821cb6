// The scripted status-manager library (see FakeStatusManager.h).

#include "toolbox/testsupport/FakeStatusManager.h"

#include "monitor/libvnsrm/vnsrm.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace vn::fakesrm {

namespace {

// Scripted result codes for one key, used front first by nextCode; once the deque is empty, every
// later call with that key gets `fallback`, which stays 0 unless scriptCodes set another.
struct Script
{
    std::deque<int> codes;
    int fallback = 0;
};

// Everything the fake shares between the engine and the test. Each function here that reads or
// changes it holds `mutex` for its whole body, so calls from either side are recorded and answered
// in one order.
struct State
{
    std::mutex mutex;
    std::function<std::int64_t()> now;
    std::map<std::string, Script> scripts;
    Printer printer;
    // Indexed by an answer's position within one job; the last entry also covers every answer past
    // the end of the list.
    std::vector<std::int64_t> answerDelays;
    struct Pending
    {
        QByteArray answer;
        std::int64_t at; // when it can be collected
    };
    // Collected strictly first in, first out, and only the front is checked for being due. With
    // delays {100, 0}, the second answer is due at once but still waits behind the first until 100
    // ms have passed.
    std::deque<Pending> pending; // answers the printer has sent, not collected yet
    // Tells "nothing collected" apart from a collected answer whose text is empty.
    bool haveAnswer = false;
    QByteArray answer; // "TBValue"
    std::vector<Call> calls;
};

State &state()
{
    // A function-local static, so there is one State for each loaded copy of this library, created
    // on first use.
    static State s;
    return s;
}

int nextCode(State &s, const std::string &key)
{
    // operator[] creates an empty Script for a key never scripted, so such keys answer with
    // fallback 0.
    Script &script = s.scripts[key];
    if (script.codes.empty())
        return script.fallback;
    const int code = script.codes.front();
    script.codes.pop_front();
    return code;
}

// Callers already hold the mutex. Without a clock the time recorded is 0.
void record(State &s, const char *function, const std::string &key, const QString &text = {})
{
    s.calls.push_back({function, key, text, s.now ? s.now() : 0});
}

// Reads the bytes as UTF-16, and `size` counts bytes. A null pointer, the pointer value 1, or
// fewer than 2 bytes give empty text; an odd last byte is dropped by size / 2. For example, 12
// bytes give 6 code units, and a trailing NUL is then chopped to leave 5.
QString wideText(const void *data, std::uint32_t size)
{
    if (!data || reinterpret_cast<std::uintptr_t>(data) == 1 || size < 2)
        return {};
    QString text(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// Supports asking for the size first: *outSize is set to the needed size even when the buffer is
// missing or too small. The call is recorded even when nothing has been collected, and in that
// case *outSize is left untouched.
int32_t readAnswer(const char *function, const char *item, void *buffer, uint32_t size,
                   uint32_t *outSize)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, function, item ? item : "");
    if (!s.haveAnswer)
        return VNSRM_NO_ANSWER;
    const auto needed = uint32_t(s.answer.size());
    if (outSize)
        *outSize = needed;
    if (!buffer || size < needed)
        return VNSRM_BUFFER_TOO_SMALL;
    std::memcpy(buffer, s.answer.constData(), needed);
    return VNSRM_OK;
}

// "GetResponse": the next answer that is due moves into "TBValue".
int32_t takeResponse(State &s)
{
    // A non-OK scripted code returns before anything is cleared, so the previously collected
    // answer stays readable.
    const int code = nextCode(s, "GetResponse");
    if (code != VNSRM_OK)
        return code;
    // As the monitor: what was collected before is gone; only new text counts.
    s.haveAnswer = false;
    s.answer.clear();
    // The old answer is already gone at this point, so "not due yet" leaves nothing to read. For
    // example, a job sent at 1000 with delays {50} gives VNSRM_NO_ANSWER at 1049 and the answer at
    // 1050.
    if (s.pending.empty() || s.pending.front().at > (s.now ? s.now() : 0))
        return VNSRM_NO_ANSWER;
    s.answer = s.pending.front().answer;
    s.pending.pop_front();
    s.haveAnswer = true;
    return VNSRM_OK;
}

int32_t setDirect(const char *function, const std::string &key, const QString &text,
                  const void *data, uint32_t size)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, function, key, text);
    // A "GetResponse" written to the read key is a collect request, not a job: it is answered by
    // the "GetResponse" script and never by the read key's own script.
    if (key == VNSRM_KEY_READ && text == QLatin1String("GetResponse"))
        return takeResponse(s);
    // A scripted failure drops the job, so nothing is queued for the printer.
    const int code = nextCode(s, key);
    if (code != VNSRM_OK)
        return code;
    // Start and end discard answers that are pending or already collected, so leftovers from one
    // exchange cannot be collected in the next.
    if (key == VNSRM_KEY_START_MC || key == VNSRM_KEY_START_SEND || key == VNSRM_KEY_END) {
        s.pending.clear();
        s.haveAnswer = false;
    } else if ((key == VNSRM_KEY_READ || key == VNSRM_KEY_JOB) && s.printer) {
        // W calls bring UTF-16 text. When that text came out empty but raw data exists, the bytes
        // are read as Latin-1 instead. A calls pass null data, so their Latin-1 text is always
        // used.
        const QString job = text.isEmpty() && data
                                ? QString::fromLatin1(static_cast<const char *>(data), size)
                                : text;
        // Every answer of a job is timed from this one send time, not chained: delays {100, 200}
        // make answers due at +100 and +200, not at +300.
        const std::int64_t sentAt = s.now ? s.now() : 0;
        std::size_t index = 0;
        // Without a printer this branch is skipped, so nothing is ever queued.
        for (QByteArray &answer : s.printer(job)) {
            const std::int64_t delay =
                s.answerDelays.empty() ? 0
                                       : s.answerDelays[std::min(index, s.answerDelays.size() - 1)];
            s.pending.push_back({std::move(answer), sentAt + delay});
            ++index;
        }
    }
    return VNSRM_OK;
}

class StateControl final : public Control
{
public:
    // Leaves the clock set by setClock in place; everything else returns to its starting state.
    void reset() override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.scripts.clear();
        s.printer = nullptr;
        s.answerDelays.clear();
        s.pending.clear();
        s.haveAnswer = false;
        s.answer.clear();
        s.calls.clear();
    }
    void setClock(std::function<std::int64_t()> now) override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.now = std::move(now);
    }
    void scriptCodes(const std::string &key, std::vector<int> codes, int fallback) override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // Replaces any earlier script for the key, including codes not yet used.
        s.scripts[key] = Script{std::deque<int>(codes.begin(), codes.end()), fallback};
    }
    void setPrinter(Printer printer) override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.printer = std::move(printer);
    }
    void setAnswerDelays(std::vector<std::int64_t> delays) override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.answerDelays = std::move(delays);
    }
    std::vector<Call> calls() override
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // Returns a copy taken under the lock, so the test can go through it while the engine
        // keeps calling.
        return s.calls;
    }
};

} // namespace

} // namespace vn::fakesrm

using namespace vn::fakesrm;

extern "C" {

VNSRM_API Control *VnFakeSrmControl()
{
    // The same object on every call, shared by all holders of the control.
    static StateControl control;
    return &control;
}

int32_t OpenManagerExW(const VNSRM_WCHAR *printerName, uint32_t, uint32_t, VNSRM_HANDLE *manager)
{
    // Fails on a null or empty printer name or a null out pointer; otherwise it returns one fixed
    // non-null handle, which every other function here ignores.
    if (!printerName || !*printerName || !manager)
        return VNSRM_FAILURE;
    *manager = reinterpret_cast<VNSRM_HANDLE>(std::uintptr_t(0x5157));
    return VNSRM_OK;
}
int32_t OpenManagerW(const VNSRM_WCHAR *printerName, VNSRM_HANDLE *manager)
{
    return OpenManagerExW(printerName, 0, VNSRM_MODE_STATUS_WINDOW, manager);
}
int32_t CloseManager(VNSRM_HANDLE)
{
    return VNSRM_OK;
}
int32_t GetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, void *, uint32_t, uint32_t *outSize)
{
    // Always fails with a size of 0: only the A reads hand out the collected answer.
    if (outSize)
        *outSize = 0;
    return VNSRM_FAILURE;
}
int32_t GetPrinterStatusA(VNSRM_HANDLE, const char *item, void *buffer, uint32_t size,
                          uint32_t *outSize)
{
    // Both A reads serve the same collected "TBValue" and are recorded under their own names.
    return readAnswer("GetPrinterStatusA", item, buffer, size, outSize);
}
int32_t GetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *, void *, uint32_t, uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t GetPrinterStatusDirectA(VNSRM_HANDLE, const char *item, void *buffer, uint32_t size,
                                uint32_t *outSize)
{
    return readAnswer("GetPrinterStatusDirectA", item, buffer, size, outSize);
}
int32_t SetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, const void *, uint32_t)
{
    return VNSRM_OK;
}
int32_t SetPrinterStatusA(VNSRM_HANDLE, const char *, const void *, uint32_t)
{
    return VNSRM_OK;
}
int32_t SetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *key, const void *data,
                                uint32_t size)
{
    // The key is converted from UTF-16, and the raw data is passed on as well for the Latin-1
    // fallback in setDirect.
    const QString name = QString::fromUtf16(key);
    return setDirect("SetPrinterStatusDirectW", name.toStdString(), wideText(data, size), data,
                     size);
}
int32_t SetPrinterStatusDirectA(VNSRM_HANDLE, const char *key, const void *data, uint32_t size)
{
    // The key and data are taken as Latin-1 text. No raw data is passed on, so the text is used as
    // is.
    const QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    return setDirect("SetPrinterStatusDirectA", key, QString::fromLatin1(bytes), nullptr, 0);
}
// The waiting "GetResponse" of current libraries, without waiting: the engine must not use it on
// the tests' virtual clock, where a wait in the library would not move the time.
int32_t WaitForResponse(VNSRM_HANDLE, uint32_t)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Recorded with an empty key, then handled exactly like "GetResponse", including the codes
    // scripted under "GetResponse".
    record(s, "WaitForResponse", {});
    return takeResponse(s);
}
int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                  const VNSRM_WCHAR *, uint32_t *id)
{
    *id = 1;
    return VNSRM_OK;
}
int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE, const char *, const char *, uint32_t, const char *,
                                  uint32_t *id)
{
    *id = 1;
    return VNSRM_OK;
}
int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                const VnsrmWindow *, uint32_t, uint32_t *id)
{
    *id = 1;
    return VNSRM_OK;
}
int32_t ResSetPrinterStatus(VNSRM_HANDLE, uint32_t, int32_t *out)
{
    *out = 0;
    return VNSRM_OK;
}
int32_t UpdatePrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, uint32_t)
{
    return VNSRM_OK;
}
int32_t SetNotificationMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VnsrmWindow *, uint32_t,
                            uint32_t *id)
{
    *id = 1;
    return VNSRM_OK;
}
int32_t SetNotificationMsgExW(VNSRM_HANDLE, uint32_t, const VNSRM_WCHAR *, const VnsrmWindow *,
                              const uint32_t *, uint32_t *id)
{
    *id = 1;
    return VNSRM_OK;
}
int32_t KillNotificationMsg(VNSRM_HANDLE, uint32_t)
{
    return VNSRM_OK;
}
int32_t RegSetValueHKLM(const char *, const char *, uint32_t, const void *, uint32_t)
{
    return VNSRM_OK;
}
int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *needed)
{
    *needed = 1;
    if (!buffer || chars < 1)
        return VNSRM_BUFFER_TOO_SMALL;
    buffer[0] = 0;
    return VNSRM_OK;
}

} // extern "C"
