#pragma once

#include "platform/Clock.h"

#include <QString>

#include <memory>

namespace vn {

// Named kernel objects shared between the processes of one user. They live in the user's
// runtime folder (VN_RUNTIME_DIR, else $XDG_RUNTIME_DIR/varnel, else /tmp/varnel-<uid>, mode
// 0700): the per-user scope stands where other systems grant "everyone" access. A mutex is a
// lock on a file, so a holder that dies frees it.

enum class WaitResult
{
    Signaled,
    TimedOut,
    Failed
};

class NamedMutex
{
public:
    NamedMutex();
    ~NamedMutex(); // releases the mutex when held, then closes it
    NamedMutex(NamedMutex &&) noexcept;
    NamedMutex &operator=(NamedMutex &&) noexcept;
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Creates (or opens) the mutex `name`, not owned. `existed` tells whether another handle had
    // it open already. False with a message when the runtime folder cannot be used.
    [[nodiscard]] bool create(const QString &name, bool *existed = nullptr,
                              QString *error = nullptr);
    [[nodiscard]] bool isOpen() const;
    void close();

    // Takes the mutex, waiting at most `timeout` (0: try once) on `clock`.
    [[nodiscard]] WaitResult tryLock(Milliseconds timeout, Clock &clock = Clock::system());
    [[nodiscard]] bool isLocked() const;
    void unlock();

private:
    struct State;
    std::unique_ptr<State> d;
};

class NamedEvent
{
public:
    enum class Reset
    {
        Manual,
        Automatic
    };

    NamedEvent();
    ~NamedEvent();
    NamedEvent(NamedEvent &&) noexcept;
    NamedEvent &operator=(NamedEvent &&) noexcept;
    NamedEvent(const NamedEvent &) = delete;
    NamedEvent &operator=(const NamedEvent &) = delete;

    // Creates the event, or opens it when it exists (then `reset` and `initiallySet` are ignored
    // and `existed` is set).
    bool create(const QString &name, Reset reset, bool initiallySet, bool *existed = nullptr,
                QString *error = nullptr);
    // Opens an existing event; false when nobody created it.
    [[nodiscard]] bool open(const QString &name, QString *error = nullptr);
    [[nodiscard]] bool isOpen() const;
    void close();

    bool set();
    bool reset();
    [[nodiscard]] bool isSet() const;
    // Waits until the event is set, at most `timeout`, on `clock`. An automatic-reset event is
    // reset by the wait that sees it set.
    WaitResult wait(Milliseconds timeout, Clock &clock = Clock::system());

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vn
