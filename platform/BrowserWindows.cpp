/*
 * Lists, names and raises other programs' top-level windows for the browser launcher, through xcb
 * on an X11 display, or through an object that lists nothing and raises nothing when xcb is not
 * built in or no display opens. create() picks the implementation. XcbWindows keeps one connection
 * and its screen's root window for its whole life, and interns the atoms it needs once, when
 * constructed. Each public call asks the server afresh through the private property and attribute
 * helpers, so nothing about other windows is kept between calls. xcb allocates its replies with
 * malloc, and XcbReply frees them.
 */
#include "platform/BrowserWindows.h"

#ifdef VN_HAVE_XCB
#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace vn {
namespace {

// A desktop without a way to reach other programs' windows.
class NoWindows final : public BrowserWindows
{
public:
    std::vector<Window> topLevelWindows() override { return {}; }
    std::optional<QString> title(std::uint64_t) override { return std::nullopt; }
    bool bringToFront(std::uint64_t) override { return false; }
};

#ifdef VN_HAVE_XCB

// 0 is the X11 value for "no window", which is what a missing WM_TRANSIENT_FOR or a failed focus
// query maps to.
constexpr xcb_window_t kNoWindow = 0;

template<typename T>
struct FreeDeleter
{
    // xcb hands out replies and errors allocated with malloc, so they must be released with free
    // rather than delete.
    void operator()(T *p) const { std::free(p); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// X11 through xcb: every request reports its own errors, so a window that vanishes between two
// requests is simply gone, never fatal.
class XcbWindows final : public BrowserWindows
{
public:
    static std::unique_ptr<XcbWindows> open()
    {
        int screenNumber = 0;
        // A null display name makes xcb use DISPLAY and report the default screen's number in
        // screenNumber.
        xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection)
                xcb_disconnect(connection);
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Walks the roots list to the screen DISPLAY named; if the server lists fewer screens,
        // screens.rem reaches 0 and the connection is dropped.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(connection);
            return nullptr;
        }
        return std::unique_ptr<XcbWindows>(new XcbWindows(connection, screens.data->root));
    }

    ~XcbWindows() override { xcb_disconnect(m_connection); }

    std::vector<Window> topLevelWindows() override
    {
        std::vector<Window> windows;
        // Pop-ups (windows transient for another), unmapped or override-redirect windows, windows
        // without a title and windows that vanished meanwhile are all skipped.
        for (const xcb_window_t id : candidates()) {
            if (!isShown(id) || transientFor(id) != kNoWindow)
                continue;
            const std::optional<QString> text = title(id);
            if (!text || text->isEmpty())
                continue;
            windows.push_back(Window{id, processOf(id), *text});
        }
        return windows;
    }

    std::optional<QString> title(std::uint64_t window) override
    {
        const auto id = static_cast<xcb_window_t>(window);
        bool exists = true;
        // The EWMH UTF-8 title comes first; an empty result with exists still true means the
        // window has no such property, so the older WM_NAME is tried.
        QByteArray text = property(id, m_netWmName, m_utf8String, &exists);
        if (!exists)
            return std::nullopt;
        if (!text.isEmpty())
            return QString::fromUtf8(text);
        xcb_atom_t type = XCB_ATOM_NONE;
        // WM_NAME is read with any type, and the type actually returned decides the decoding:
        // UTF8_STRING as UTF-8, anything else as Latin-1. An existing window with no title at all
        // yields an empty string, not nothing.
        text = property(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, &exists, &type);
        if (!exists)
            return std::nullopt;
        return type == m_utf8String ? QString::fromUtf8(text) : QString::fromLatin1(text);
    }

    bool bringToFront(std::uint64_t window) override
    {
        const auto id = static_cast<xcb_window_t>(window);
        // A hidden window, or one that is already active, is reported as not raised, so a caller
        // can tell that no request went out.
        if (!isShown(id) || activeWindow() == id)
            return false;
        // Its own pop-up in front of it is what the user must see first; leave it alone.
        for (const xcb_window_t other : candidates()) {
            if (other != id && transientFor(other) == id && isShown(other))
                return false;
        }
        xcb_void_cookie_t request{};
        // With an EWMH window manager, the activation request goes to the root window with the
        // substructure masks, so that the manager handles it. Otherwise the window is restacked
        // and focused directly, and only the focus request is checked for errors.
        if (supports(m_netActiveWindow)) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = m_netActiveWindow;
            event.data.data32[0] = 2; // asked for by the user's tool, as a pager would
            event.data.data32[1] = XCB_CURRENT_TIME;
            request = xcb_send_event_checked(m_connection, 0, m_root,
                                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                             reinterpret_cast<const char *>(&event));
        } else {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            request = xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT, id,
                                                  XCB_CURRENT_TIME);
        }
        // Waits until the server has handled it, so that the window is in front on return.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, request)) {
            std::free(error);
            return false;
        }
        return true;
    }

private:
    XcbWindows(xcb_connection_t *connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
    {
        // Each lookup is one synchronous round trip. A name the server cannot intern stays
        // XCB_ATOM_NONE, and property() then returns nothing for it.
        m_utf8String = atom("UTF8_STRING");
        m_netWmName = atom("_NET_WM_NAME");
        m_netWmPid = atom("_NET_WM_PID");
        m_netClientList = atom("_NET_CLIENT_LIST");
        m_netActiveWindow = atom("_NET_ACTIVE_WINDOW");
        m_netSupported = atom("_NET_SUPPORTED");
    }

    xcb_atom_t atom(const char *name)
    {
        const auto cookie =
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // The property's bytes; `exists` false when the window is gone.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, bool *exists,
                        xcb_atom_t *actualType = nullptr)
    {
        *exists = true;
        // An atom that failed to intern cannot name a property; the window still counts as
        // existing.
        if (name == XCB_ATOM_NONE)
            return {};
        // Reads at most 1 << 16 32-bit units (256 KiB) of the value, without deleting it, and
        // filtered by `type` unless that is any.
        const auto cookie = xcb_get_property(m_connection, 0, window, name, type, 0, 1 << 16);
        xcb_generic_error_t *error = nullptr;
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection, cookie, &error));
        // Any error reply, typically for a window destroyed meanwhile, is taken to mean the window
        // no longer exists.
        if (error) {
            std::free(error);
            *exists = false;
            return {};
        }
        if (!reply)
            return {};
        if (actualType)
            *actualType = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    std::vector<xcb_window_t> windowList(const QByteArray &bytes)
    {
        // Trailing bytes that do not fill a whole id are dropped (10 bytes give 2 ids), and memcpy
        // copies them out without relying on the buffer's alignment.
        std::vector<xcb_window_t> ids(static_cast<std::size_t>(bytes.size()) /
                                      sizeof(xcb_window_t));
        if (!ids.empty())
            std::memcpy(ids.data(), bytes.constData(), ids.size() * sizeof(xcb_window_t));
        return ids;
    }

    // The managed windows when a window manager lists them, else the root's children.
    std::vector<xcb_window_t> candidates()
    {
        bool exists = true;
        const QByteArray clients = property(m_root, m_netClientList, XCB_ATOM_WINDOW, &exists);
        // An empty or missing _NET_CLIENT_LIST means no EWMH manager lists clients, so the root's
        // direct children are used. These include frames and other windows that isShown and
        // title() then filter.
        if (!clients.isEmpty())
            return windowList(clients);
        const auto cookie = xcb_query_tree(m_connection, m_root);
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, cookie, nullptr));
        if (!tree)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }

    bool isShown(xcb_window_t window)
    {
        const auto cookie = xcb_get_window_attributes(m_connection, window);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookie, nullptr));
        // Override-redirect windows (menus, tooltips) are never managed, so they never count as
        // shown; a failed query counts as not shown.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
               !attributes->override_redirect;
    }

    xcb_window_t transientFor(xcb_window_t window)
    {
        bool exists = true;
        const QByteArray bytes =
            property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, &exists);
        const auto ids = windowList(bytes);
        return ids.empty() ? kNoWindow : ids.front();
    }

    std::int64_t processOf(xcb_window_t window)
    {
        bool exists = true;
        const QByteArray bytes = property(window, m_netWmPid, XCB_ATOM_CARDINAL, &exists);
        // A _NET_WM_PID shorter than one 32-bit value is treated as absent, giving 0 as the
        // header's Window documents.
        if (bytes.size() < 4)
            return 0;
        std::uint32_t pid = 0;
        std::memcpy(&pid, bytes.constData(), sizeof pid);
        return pid;
    }

    xcb_window_t activeWindow()
    {
        bool exists = true;
        const auto ids = windowList(property(m_root, m_netActiveWindow, XCB_ATOM_WINDOW, &exists));
        // Without an EWMH active-window property, the window holding the input focus stands in as
        // the active one.
        if (!ids.empty())
            return ids.front();
        const auto cookie = xcb_get_input_focus(m_connection);
        XcbReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_connection, cookie, nullptr));
        return focus ? focus->focus : kNoWindow;
    }

    bool supports(xcb_atom_t feature)
    {
        bool exists = true;
        const QByteArray bytes = property(m_root, m_netSupported, XCB_ATOM_ATOM, &exists);
        // _NET_SUPPORTED is fetched again on every call, so a window manager that changes
        // meanwhile is seen; a feature whose atom failed to intern is never supported.
        std::vector<xcb_atom_t> atoms(static_cast<std::size_t>(bytes.size()) / sizeof(xcb_atom_t));
        if (!atoms.empty())
            std::memcpy(atoms.data(), bytes.constData(), atoms.size() * sizeof(xcb_atom_t));
        return feature != XCB_ATOM_NONE &&
               std::find(atoms.begin(), atoms.end(), feature) != atoms.end();
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_netClientList = XCB_ATOM_NONE;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netSupported = XCB_ATOM_NONE;
};

#endif

} // namespace

std::unique_ptr<BrowserWindows> BrowserWindows::create()
{
#ifdef VN_HAVE_XCB
    // Without DISPLAY no connection is attempted; a failed connection also falls back to the
    // object that lists nothing.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (auto windows = XcbWindows::open())
            return windows;
    }
#endif
    return std::make_unique<NoWindows>();
}

} // namespace vn
