#pragma once

#include "platform/Clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace vn {

// Numbered window messages between the threads of a process and between the processes of one
// user. A window is any QObject registered with a handler (the window class's message map); its
// messages run on the thread the object lives in. Message numbers are plain integers; the
// system's own are all above WM_USER.

using MessageId = std::uint32_t;
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

inline constexpr MessageId WM_USER = 0x400;

struct WindowMessage
{
    MessageId message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // The text a message carries in place of a global atom (a printer name, a command line);
    // empty when it carries none. It crosses process boundaries with the message.
    QString text;
};

// One dispatch function per window class; runs on the window's thread. The answer is what
// sendMessage returns (posted messages drop it).
using MessageHandler = std::function<LResult(const WindowMessage &)>;

// Brings a window of this process (and its last active pop-up) to the foreground. Runs on the
// window's thread. The widget layer installs one (platform/gui); without it nothing is raised.
using ForegroundHandler = std::function<bool(QObject *window)>;

namespace detail {
struct WindowSlot;
struct RemoteWindow;
} // namespace detail

// Refers to a window of this process or of another process of the same user. Copyable and safe
// after the window died: it then names no window, messages to it are dropped and sendMessage
// answers 0.
class WindowHandle
{
public:
    WindowHandle() = default;

    bool isNull() const { return !m_slot && !m_remote; }
    // The window still exists. For a window of another process this asks that process (bounded
    // by a short time-out).
    [[nodiscard]] bool isWindow() const;
    bool isRemote() const { return m_remote != nullptr; }
    QString className() const;
    // The process that owns the window.
    std::int64_t processId() const;
    // The window's object; nullptr when it is gone or belongs to another process. Use it only
    // on the window's own thread.
    QObject *object() const;

    friend bool operator==(const WindowHandle &a, const WindowHandle &b);
    friend bool operator!=(const WindowHandle &a, const WindowHandle &b) { return !(a == b); }

private:
    friend class WindowRegistration;
    friend struct WindowAccess;

    std::shared_ptr<detail::WindowSlot> m_slot;           // a window of this process
    std::shared_ptr<const detail::RemoteWindow> m_remote; // a window of another process
};

// Keeps a window registered. Destroying it (or unregister()) ends the window: messages still
// queued for it are dropped, later ones are refused. Declare it as the last member of the
// window's class so that it goes before anything its handler uses.
class WindowRegistration
{
public:
    WindowRegistration() = default;
    ~WindowRegistration();
    WindowRegistration(WindowRegistration &&other) noexcept;
    WindowRegistration &operator=(WindowRegistration &&other) noexcept;
    WindowRegistration(const WindowRegistration &) = delete;
    WindowRegistration &operator=(const WindowRegistration &) = delete;

    [[nodiscard]] bool isRegistered() const;
    WindowHandle handle() const;
    void unregister();

private:
    friend WindowRegistration registerWindow(QObject *, MessageHandler, const QString &);
    std::shared_ptr<detail::WindowSlot> m_slot;
};

// Registers `window` with its message handler. Call it on the window's thread. A non-empty
// `className` makes it a top-level window that findWindows() lists in every process of the user
// (the process then answers requests of its peers on a local socket in the user's runtime
// folder). Returns an unregistered object when `window` is null or lives on another thread.
WindowRegistration registerWindow(QObject *window, MessageHandler handler,
                                  const QString &className = {});

// Sends a message and returns the handler's answer. On the window's own thread the handler is
// called directly; from another thread the caller blocks until the window's thread has handled
// it. A window of another process is asked through its process, bounded by kRemoteSendTimeout.
// Answers 0 when the window is gone (or goes before it handled the message).
// A thread blocked here does not handle messages for its own windows meanwhile: two threads
// that send to each other's windows at the same moment wait for each other (for a window of
// another process, until the time-out).
LResult sendMessage(const WindowHandle &window, const WindowMessage &message);
LResult sendMessage(const WindowHandle &window, MessageId message, WParam wParam = 0,
                    LParam lParam = 0);

// As sendMessage, but gives up after `timeout` (real time: a virtual clock cannot make another
// thread or process answer sooner). Nothing when the window is gone, did not answer in time, or
// its process cannot be reached.
[[nodiscard]] std::optional<LResult>
sendMessageTimeout(const WindowHandle &window, const WindowMessage &message, Milliseconds timeout);

// Queues a message for the window's thread and returns at once. False when the window is gone.
bool postMessage(const WindowHandle &window, const WindowMessage &message);
bool postMessage(const WindowHandle &window, MessageId message, WParam wParam = 0,
                 LParam lParam = 0);

inline constexpr Milliseconds kRemoteSendTimeout{10000};
inline constexpr Milliseconds kPeerQueryTimeout{2000};

// The top-level windows of every process of this user whose class name begins with
// `classPrefix` (case-sensitive): this process's first, in registration order, then those of
// the other processes. Processes that do not answer within `timeout` are skipped; sockets left
// by processes that died are removed.
std::vector<WindowHandle> findWindows(const QString &classPrefix,
                                      Milliseconds timeout = kPeerQueryTimeout);

// Brings the window (its last active pop-up, when it has one) to the foreground. The window's
// own process does it, through its ForegroundHandler. False when the window is gone, has no
// handler or could not be reached.
bool setForegroundWindow(const WindowHandle &window, Milliseconds timeout = kPeerQueryTimeout);

// Installs the process's ForegroundHandler (an empty one removes it).
void setForegroundHandler(ForegroundHandler handler);

} // namespace vn
