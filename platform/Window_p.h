#pragma once

#include "platform/Window.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>

namespace vn::detail {

// The outcome of one delivery: a waiting sender, or a callback (the peer server), learns the
// answer exactly once, also when the message was dropped because the window went away.
class Completion
{
public:
    using Callback = std::function<void(bool delivered, LResult result)>;

    Completion() = default;
    explicit Completion(Callback callback)
        : m_callback(std::move(callback))
    {}

    void complete(bool delivered, LResult result);
    // Waits for completion; false when `timeout` ran out first (no time-out when empty).
    bool wait(std::optional<Milliseconds> timeout);
    bool delivered() const;
    LResult result() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_completed = false;
    bool m_delivered = false;
    LResult m_result = 0;
    Callback m_callback;
};

enum class DeliveryKind
{
    Message,
    Foreground
};

// A message queued for a window's thread. Destroying it undelivered (its window went away with
// the event still queued) completes it as not delivered, so no sender waits forever.
class MessageEvent final : public QEvent
{
public:
    static QEvent::Type eventType();

    MessageEvent(DeliveryKind kind, WindowMessage message, std::shared_ptr<Completion> completion);
    ~MessageEvent() override;

    DeliveryKind kind;
    WindowMessage message;
    std::shared_ptr<Completion> completion; // null for posted messages
};

class Mailbox;

struct WindowSlot
{
    std::uint64_t id = 0;
    QString className; // empty: not a top-level window, not published
    MessageHandler handler;

    // Guards `alive` and `mailbox`: posting and the mailbox's end never overlap.
    mutable std::mutex mutex;
    bool alive = false;
    Mailbox *mailbox = nullptr; // a child of the window, on its thread
    QPointer<QObject> window;   // read on the window's thread only

    // Runs a delivery on the window's thread.
    LResult dispatch(DeliveryKind kind, const WindowMessage &message, bool *delivered);
    // Queues a delivery for the window's thread; false when the window is gone.
    bool enqueue(DeliveryKind kind, const WindowMessage &message,
                 std::shared_ptr<Completion> completion);
    // True when the calling thread is the window's thread.
    bool onWindowThread() const;
    void markDead();
};

// Receives the window's queued messages. It is the window's child, so it moves with the window
// to another thread and dies with it.
class Mailbox final : public QObject
{
public:
    Mailbox(std::shared_ptr<WindowSlot> slot, QObject *window);
    ~Mailbox() override;

    bool event(QEvent *event) override;

private:
    std::weak_ptr<WindowSlot> m_slot;
};

struct RemoteWindow
{
    QString endpoint; // the peer's socket
    std::int64_t processId = 0;
    std::uint64_t id = 0;
    QString className;
};

// The windows of this process that are published to other processes.
std::vector<std::shared_ptr<WindowSlot>> publishedWindows();
std::shared_ptr<WindowSlot> findPublishedWindow(std::uint64_t id);

// Delivers a request that arrived from another process. `done` is called once, on some thread,
// with the outcome.
void deliverFromPeer(std::uint64_t windowId, DeliveryKind kind, const WindowMessage &message,
                     bool wantAnswer, Completion::Callback done);

} // namespace vn::detail

namespace vn {

// Builds handles for the internals (the peer protocol).
struct WindowAccess
{
    static WindowHandle local(std::shared_ptr<detail::WindowSlot> slot);
    static WindowHandle remote(detail::RemoteWindow window);
    static const detail::RemoteWindow *remoteOf(const WindowHandle &handle)
    {
        return handle.m_remote.get();
    }
    static detail::WindowSlot *slotOf(const WindowHandle &handle) { return handle.m_slot.get(); }
};

} // namespace vn
