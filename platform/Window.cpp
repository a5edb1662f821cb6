/*
 * Sends, posts and foreground requests go to registered windows, whether they live in this process
 * or in a peer reached through askPeer. registerWindow builds a shared WindowSlot holding the
 * window, its handler and a Mailbox child object. Windows with a class name are also listed in a
 * process-wide table that findWindows and deliverFromPeer read. A message from another thread
 * becomes a MessageEvent posted to the mailbox, whose event() runs the handler on the window's
 * thread and reports through a Completion the sender may wait on. When the mailbox or the
 * registration goes, markDead stops delivery, queued messages end undelivered and the slot leaves
 * the table.
 */
#include "platform/Window.h"

#include "platform/WindowServer_p.h"
#include "platform/Window_p.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWindow, "vn.window", QtWarningMsg)

namespace vn {
namespace detail {
namespace {

// Published slots and the foreground handler share one mutex, so both are read and changed under
// the same lock.
struct WindowTable
{
    std::mutex mutex;
    std::vector<std::shared_ptr<WindowSlot>> published; // in registration order
    ForegroundHandler foreground;
};

// Never destroyed: the peer server's thread may still read it while the process exits.
WindowTable &table()
{
    static auto *instance = new WindowTable;
    return *instance;
}

// Starts at 1 and only grows, so no slot gets id 0 and ids stay distinct for the life of the
// process.
std::atomic<std::uint64_t> g_nextWindowId{1};

} // namespace

// Only the first call records a result; later calls return at once. The callback is moved out and
// run after the mutex is released, and an undelivered outcome always reports 0.
void Completion::complete(bool delivered, LResult result)
{
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        if (m_completed)
            return;
        m_completed = true;
        m_delivered = delivered;
        m_result = delivered ? result : 0;
        callback = std::move(m_callback);
    }
    m_done.notify_all();
    if (callback)
        callback(delivered, delivered ? result : 0);
}

// Without a timeout it waits until completion and returns true; otherwise false means the time ran
// out first. The predicate makes a completion that happened before the call return at once.
bool Completion::wait(std::optional<Milliseconds> timeout)
{
    std::unique_lock lock(m_mutex);
    if (!timeout) {
        m_done.wait(lock, [this] { return m_completed; });
        return true;
    }
    return m_done.wait_for(lock, *timeout, [this] { return m_completed; });
}

bool Completion::delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

LResult Completion::result() const
{
    std::lock_guard lock(m_mutex);
    return m_result;
}

// Registered on first use and then reused, so every MessageEvent carries the same type.
QEvent::Type MessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageEvent::MessageEvent(DeliveryKind deliveryKind, WindowMessage windowMessage,
                           std::shared_ptr<Completion> done)
    : QEvent(eventType())
    , kind(deliveryKind)
    , message(std::move(windowMessage))
    , completion(std::move(done))
{}

MessageEvent::~MessageEvent()
{
    // Still here undelivered: the window went away with the message queued.
    if (completion)
        completion->complete(false, 0);
}

// Sets *delivered only once a live window object exists and the message is handed on. A Foreground
// message goes to the process-wide handler, copied under the table lock, and yields 1 when that
// handler returns true, else 0; a missing handler also yields 0 but still counts as delivered.
LResult WindowSlot::dispatch(DeliveryKind kind, const WindowMessage &message, bool *delivered)
{
    *delivered = false;
    {
        std::lock_guard lock(mutex);
        if (!alive)
            return 0;
    }
    // The window object can already be destroyed while alive is still true; then nothing is
    // delivered.
    QObject *object = window.data();
    if (!object)
        return 0;
    if (kind == DeliveryKind::Foreground) {
        ForegroundHandler raise;
        {
            std::lock_guard lock(table().mutex);
            raise = table().foreground;
        }
        *delivered = true;
        return raise && raise(object) ? 1 : 0;
    }
    // A copy: the handler may end its own window.
    const MessageHandler run = handler;
    *delivered = true;
    return run ? run(message) : 0;
}

// Fails when the slot is dead, the mailbox is gone or its thread has finished; on false the caller
// still holds its own reference to completion and must finish it, as deliverFromPeer does.
bool WindowSlot::enqueue(DeliveryKind kind, const WindowMessage &message,
                         std::shared_ptr<Completion> completion)
{
    std::lock_guard lock(mutex);
    if (!alive || !mailbox)
        return false;
    const QThread *thread = mailbox->thread();
    if (!thread || thread->isFinished())
        return false; // nobody will ever handle it
    // postEvent takes ownership of the event; holding the slot mutex means the Mailbox destructor,
    // which clears the pointer under that mutex, cannot finish in between.
    QCoreApplication::postEvent(mailbox, new MessageEvent(kind, message, std::move(completion)));
    return true;
}

// Decides whether a sender may dispatch directly instead of posting and waiting.
bool WindowSlot::onWindowThread() const
{
    std::lock_guard lock(mutex);
    return mailbox && mailbox->thread() == QThread::currentThread();
}

// Returns at once when both alive and mailbox are already cleared, so unregister and the mailbox's
// destructor can each call it.
void WindowSlot::markDead()
{
    Mailbox *box = nullptr;
    {
        std::lock_guard lock(mutex);
        if (!alive && !mailbox)
            return;
        alive = false;
        box = mailbox;
    }
    // The mailbox lives on the window's thread; it goes there, and with it every message still
    // queued for this window.
    if (box)
        box->deleteLater();
    // Only slots with a class name were published, so only they are searched; listeners are told
    // after the table lock is released.
    if (!className.isEmpty()) {
        bool changed = false;
        {
            std::lock_guard lock(table().mutex);
            auto &published = table().published;
            for (auto it = published.begin(); it != published.end(); ++it) {
                if (it->get() == this) {
                    published.erase(it);
                    changed = true;
                    break;
                }
            }
        }
        if (changed)
            publishedWindowsChanged();
    }
}

// As a child of the window it is destroyed with the window and lives on the window's thread; it
// refers to the slot only weakly, so it does not keep the slot alive.
Mailbox::Mailbox(std::shared_ptr<WindowSlot> slot, QObject *window)
    : QObject(window)
    , m_slot(slot)
{}

// Whether it dies with the window or through markDead's deleteLater, it first clears the slot's
// pointer so enqueue stops posting, then marks the slot dead.
Mailbox::~Mailbox()
{
    if (auto slot = m_slot.lock()) {
        {
            std::lock_guard lock(slot->mutex);
            slot->mailbox = nullptr;
        }
        slot->markDead();
    }
}

// Other events go to QObject. The completion is finished here and reset, so the event's destructor
// does not finish it again as undelivered.
bool Mailbox::event(QEvent *event)
{
    if (event->type() != MessageEvent::eventType())
        return QObject::event(event);
    auto *messageEvent = static_cast<MessageEvent *>(event);
    bool delivered = false;
    LResult result = 0;
    if (auto slot = m_slot.lock())
        result = slot->dispatch(messageEvent->kind, messageEvent->message, &delivered);
    if (messageEvent->completion) {
        messageEvent->completion->complete(delivered, result);
        messageEvent->completion.reset();
    }
    return true;
}

// Returns a copy, so callers iterate without holding the table lock.
std::vector<std::shared_ptr<WindowSlot>> publishedWindows()
{
    std::lock_guard lock(table().mutex);
    return table().published;
}

std::shared_ptr<WindowSlot> findPublishedWindow(std::uint64_t id)
{
    std::lock_guard lock(table().mutex);
    for (const auto &slot : table().published) {
        if (slot->id == id)
            return slot;
    }
    return nullptr;
}

// done runs once per call. Without an answer wanted it reports only whether the message was
// queued, with 0; otherwise the Completion runs it after the window handled the message, or with
// false when queuing failed or the event was dropped.
void deliverFromPeer(std::uint64_t windowId, DeliveryKind kind, const WindowMessage &message,
                     bool wantAnswer, Completion::Callback done)
{
    const auto slot = findPublishedWindow(windowId);
    if (!slot) {
        done(false, 0);
        return;
    }
    if (!wantAnswer) {
        const bool queued = slot->enqueue(kind, message, nullptr);
        done(queued, 0);
        return;
    }
    auto completion = std::make_shared<Completion>(std::move(done));
    if (!slot->enqueue(kind, message, completion))
        completion->complete(false, 0);
}

} // namespace detail

using detail::Completion;
using detail::DeliveryKind;
using detail::WindowSlot;

WindowHandle WindowAccess::local(std::shared_ptr<WindowSlot> slot)
{
    WindowHandle handle;
    handle.m_slot = std::move(slot);
    return handle;
}

WindowHandle WindowAccess::remote(detail::RemoteWindow window)
{
    WindowHandle handle;
    handle.m_remote = std::make_shared<const detail::RemoteWindow>(std::move(window));
    return handle;
}

// For a remote window this asks the peer for its window list on every call, within
// kPeerQueryTimeout, and looks for the id; a peer that does not answer makes it not a window.
bool WindowHandle::isWindow() const
{
    if (m_slot) {
        std::lock_guard lock(m_slot->mutex);
        return m_slot->alive;
    }
    if (m_remote) {
        const auto answer = detail::askPeer(m_remote->endpoint, m_remote->processId,
                                            detail::PeerOp::List, 0, {}, kPeerQueryTimeout);
        for (const auto &window : answer.windows) {
            if (window.id == m_remote->id)
                return true;
        }
    }
    return false;
}

QString WindowHandle::className() const
{
    if (m_slot)
        return m_slot->className;
    return m_remote ? m_remote->className : QString();
}

// A local window always belongs to this process; an empty handle gives 0.
std::int64_t WindowHandle::processId() const
{
    if (m_slot)
        return ::getpid();
    return m_remote ? m_remote->processId : 0;
}

// Only local, live windows expose their object; remote and empty handles give null.
QObject *WindowHandle::object() const
{
    if (!m_slot)
        return nullptr;
    {
        std::lock_guard lock(m_slot->mutex);
        if (!m_slot->alive)
            return nullptr;
    }
    return m_slot->window.data();
}

// Local handles compare by slot and remote ones by endpoint and id; two empty handles are equal,
// and a local handle never equals a remote one.
bool operator==(const WindowHandle &a, const WindowHandle &b)
{
    if (a.m_slot || b.m_slot)
        return a.m_slot == b.m_slot;
    if (a.m_remote && b.m_remote)
        return a.m_remote->endpoint == b.m_remote->endpoint && a.m_remote->id == b.m_remote->id;
    return !a.m_remote && !b.m_remote;
}

WindowRegistration::~WindowRegistration()
{
    unregister();
}

// The moved-from registration is left without a slot, so its destructor unregisters nothing.
WindowRegistration::WindowRegistration(WindowRegistration &&other) noexcept
    : m_slot(std::move(other.m_slot))
{}

// The window held so far is unregistered before the other's slot is taken over.
WindowRegistration &WindowRegistration::operator=(WindowRegistration &&other) noexcept
{
    if (this != &other) {
        unregister();
        m_slot = std::move(other.m_slot);
    }
    return *this;
}

bool WindowRegistration::isRegistered() const
{
    if (!m_slot)
        return false;
    std::lock_guard lock(m_slot->mutex);
    return m_slot->alive;
}

WindowHandle WindowRegistration::handle() const
{
    return m_slot ? WindowAccess::local(m_slot) : WindowHandle();
}

void WindowRegistration::unregister()
{
    if (m_slot) {
        m_slot->markDead();
        m_slot.reset();
    }
}

// Must run on the window's thread, because the mailbox becomes the window's child there and its
// events run on that thread. The slot is filled in completely before it is published, so table
// readers never see a half-built slot.
WindowRegistration registerWindow(QObject *window, MessageHandler handler, const QString &className)
{
    WindowRegistration registration;
    if (!window) {
        qCWarning(lcWindow) << "registerWindow: no window";
        return registration;
    }
    if (window->thread() != QThread::currentThread()) {
        qCWarning(lcWindow) << "registerWindow: called off the window's thread";
        return registration;
    }
    auto slot = std::make_shared<WindowSlot>();
    slot->id = detail::g_nextWindowId.fetch_add(1);
    slot->className = className;
    slot->handler = std::move(handler);
    slot->window = window;
    slot->mailbox = new detail::Mailbox(slot, window);
    slot->alive = true;
    registration.m_slot = slot;
    if (!className.isEmpty()) {
        {
            std::lock_guard lock(detail::table().mutex);
            detail::table().published.push_back(slot);
        }
        detail::publishedWindowsChanged();
    }
    return registration;
}

namespace {

// Delivers to a window of this process. `timeout` empty: wait as long as it takes.
std::optional<LResult> deliverLocal(WindowSlot &slot, DeliveryKind kind,
                                    const WindowMessage &message,
                                    std::optional<Milliseconds> timeout)
{
    // On the window's own thread the handler runs directly; posting and then waiting would block
    // the very thread that must handle the event.
    if (slot.onWindowThread()) {
        bool delivered = false;
        const LResult result = slot.dispatch(kind, message, &delivered);
        return delivered ? std::optional<LResult>(result) : std::nullopt;
    }
    auto completion = std::make_shared<Completion>();
    if (!slot.enqueue(kind, message, completion))
        return std::nullopt;
    // After a timeout the event stays queued and may still run later, its result unused.
    if (!completion->wait(timeout))
        return std::nullopt;
    if (!completion->delivered())
        return std::nullopt;
    return completion->result();
}

std::optional<LResult> deliverRemote(const detail::RemoteWindow &window, detail::PeerOp op,
                                     const WindowMessage &message, Milliseconds timeout)
{
    const auto answer =
        detail::askPeer(window.endpoint, window.processId, op, window.id, message, timeout);
    // An unreached peer and an undelivered message both give nullopt.
    if (!answer.reached || !answer.delivered)
        return std::nullopt;
    return answer.result;
}

} // namespace

// Local sends wait without limit and remote ones up to kRemoteSendTimeout; any failure reads as 0,
// just like a handler that returns 0.
LResult sendMessage(const WindowHandle &window, const WindowMessage &message)
{
    if (WindowSlot *slot = WindowAccess::slotOf(window))
        return deliverLocal(*slot, DeliveryKind::Message, message, std::nullopt).value_or(0);
    if (const auto *remote = WindowAccess::remoteOf(window))
        return deliverRemote(*remote, detail::PeerOp::Send, message, kRemoteSendTimeout)
            .value_or(0);
    return 0;
}

LResult sendMessage(const WindowHandle &window, MessageId message, WParam wParam, LParam lParam)
{
    return sendMessage(window, WindowMessage{message, wParam, lParam, {}});
}

std::optional<LResult> sendMessageTimeout(const WindowHandle &window, const WindowMessage &message,
                                          Milliseconds timeout)
{
    if (WindowSlot *slot = WindowAccess::slotOf(window))
        return deliverLocal(*slot, DeliveryKind::Message, message, timeout);
    if (const auto *remote = WindowAccess::remoteOf(window))
        return deliverRemote(*remote, detail::PeerOp::Send, message, timeout);
    return std::nullopt;
}

// Local posts never wait; a remote post waits for the peer's answer within kPeerQueryTimeout, and
// true means the peer was reached and the message delivered.
bool postMessage(const WindowHandle &window, const WindowMessage &message)
{
    if (WindowSlot *slot = WindowAccess::slotOf(window))
        return slot->enqueue(DeliveryKind::Message, message, nullptr);
    if (const auto *remote = WindowAccess::remoteOf(window))
        return deliverRemote(*remote, detail::PeerOp::Post, message, kPeerQueryTimeout).has_value();
    return false;
}

bool postMessage(const WindowHandle &window, MessageId message, WParam wParam, LParam lParam)
{
    return postMessage(window, WindowMessage{message, wParam, lParam, {}});
}

// Local windows come first, in registration order, then the peers' windows; an empty prefix
// matches every published window.
std::vector<WindowHandle> findWindows(const QString &classPrefix, Milliseconds timeout)
{
    std::vector<WindowHandle> found;
    for (const auto &slot : detail::publishedWindows()) {
        if (slot->className.startsWith(classPrefix))
            found.push_back(WindowAccess::local(slot));
    }
    for (auto &window : detail::listPeerWindows(timeout)) {
        if (window.className.startsWith(classPrefix))
            found.push_back(WindowAccess::remote(std::move(window)));
    }
    return found;
}

// True only when a foreground handler ran and returned true; a timeout or an unreachable peer also
// gives false.
bool setForegroundWindow(const WindowHandle &window, Milliseconds timeout)
{
    if (WindowSlot *slot = WindowAccess::slotOf(window))
        return deliverLocal(*slot, DeliveryKind::Foreground, {}, timeout).value_or(0) != 0;
    if (const auto *remote = WindowAccess::remoteOf(window))
        return deliverRemote(*remote, detail::PeerOp::Foreground, {}, timeout).value_or(0) != 0;
    return false;
}

// Replaces any earlier handler; dispatch runs its own copy, so a call already in progress finishes
// with the old handler.
void setForegroundHandler(ForegroundHandler handler)
{
    std::lock_guard lock(detail::table().mutex);
    detail::table().foreground = std::move(handler);
}

} // namespace vn
