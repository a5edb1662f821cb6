/*
 * Connects widgets to window messages. An event filter on the whole application records, for each
 * top-level window and every window that owns it through the parent chain, which owned window was
 * activated last. lastActivePopup prefers an active modal widget owned by the window, then that
 * record, then the window itself. bringToForeground restores, raises and activates that choice,
 * and installForegroundHandler passes it to setForegroundHandler. installKeyMessageFilter adds a
 * second application-wide filter, owned by the window, that posts one message per key press in it.
 * The tracker is created on first use and installs itself on qApp, so a QApplication must exist by
 * then.
 */
#include "platform/gui/WindowForeground.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace vn::gui {
namespace {

// True when `window` is `widget` itself or one of its parent widgets; a null widget gives false.
bool isOwnedBy(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == window)
            return true;
    }
    return false;
}

// Remembers, for each top-level window, which of its owned windows was activated last.
class ActivationTracker final : public QObject
{
public:
    static ActivationTracker &instance()
    {
        // Built once, on the first call. The filter has to sit on qApp to see activations of every
        // window, and parenting it to qApp makes it end with the application.
        static ActivationTracker *tracker = [] {
            auto *created = new ActivationTracker;
            qApp->installEventFilter(created);
            created->setParent(qApp);
            return created;
        }();
        return *tracker;
    }

    QWidget *lastActive(QWidget *window) const
    {
        // The QPointer turns a deleted record into null; a hidden record, or one no longer owned
        // by `window`, also gives null.
        QWidget *last = m_lastActive.value(window).data();
        return last != nullptr && last->isVisible() && isOwnedBy(last, window) ? last : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow()) {
                // Recorded for every window that owns it, up to the outermost one.
                for (QWidget *owner = widget; owner;) {
                    m_lastActive.insert(owner, widget);
                    QWidget *parent = owner->parentWidget();
                    // Moves to the top-level window of the parent, so the walk visits owning
                    // windows rather than plain child widgets.
                    owner = parent ? parent->window() : nullptr;
                }
            }
        }
        // Only observes; the event always goes on to its receiver.
        return false;
    }

private:
    QHash<QWidget *, QPointer<QWidget>> m_lastActive;
};

class KeyMessageFilter final : public QObject
{
public:
    KeyMessageFilter(QWidget *window, WindowHandle target, MessageId message, WParam wParam)
        : QObject(window)
        , m_window(window)
        , m_target(std::move(target))
        , m_message(message)
        , m_wParam(wParam)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // m_window becomes null once the window is destroyed, and then nothing is counted.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_window)
            return false;
        // Alt on its own is a system key, not a key press of the window's.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        // A key in a separate top-level window owned by `window`, such as a dialog, passes
        // isOwnedBy but fails the second test, so it is not counted.
        if (!isOwnedBy(receiver, m_window) || receiver->window() != m_window->window())
            return false;
        // A key press that nobody takes travels on to the parents of its first receiver; it
        // counts once.
        QWidget *previous = m_lastReceiver.data();
        // A press counts as propagated only when it is the same event object as last time and now
        // reaches an ancestor of the widget it reached before.
        const bool propagated = event == m_lastEvent && previous && previous != receiver &&
                                receiver->isAncestorOf(previous);
        m_lastEvent = event;
        m_lastReceiver = receiver;
        if (!propagated)
            postMessage(m_target, m_message, m_wParam, 0);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    WindowHandle m_target;
    MessageId m_message;
    WParam m_wParam;
    const QEvent *m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};

} // namespace

QWidget *lastActivePopup(QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    // An active modal widget that belongs to another window is ignored, and so is the window
    // itself as the modal widget; both fall through to the tracker.
    if (modal && modal != window && isOwnedBy(modal, window))
        return modal;
    QWidget *last = ActivationTracker::instance().lastActive(window);
    // Without a tracked pop-up the window itself answers, so the result is null only for a null
    // input.
    return last ? last : window;
}

bool bringToForeground(QWidget *window)
{
    if (!window || !window->isVisible())
        return false;
    if (window->isMinimized())
        window->showNormal();
    QWidget *front = lastActivePopup(window);
    if (!front)
        front = window;
    front->raise();
    front->activateWindow();
    return true;
}

void installForegroundHandler()
{
    // Creates the tracker now, so activations are recorded before the first foreground request.
    ActivationTracker::instance();
    setForegroundHandler([](QObject *object) {
        auto *widget = qobject_cast<QWidget *>(object);
        // Raises the top-level window of the widget the request names; an object that is not a
        // widget gives false.
        return widget && bringToForeground(widget->window());
    });
}

void installKeyMessageFilter(QWidget *window, const WindowHandle &target, MessageId message,
                             WParam wParam)
{
    if (!window || !qApp)
        return;
    // The filter is the window's child, so it is deleted with the window and stops filtering then.
    qApp->installEventFilter(new KeyMessageFilter(window, target, message, wParam));
}

} // namespace vn::gui
