// A stand-in browser for the launcher test on a real X server. It writes its arguments (and,
// beside them, its process id) to $VN_FAKE_BROWSER_REPORT, opens one top-level window that
// tells its process id, and shows the titles of $VN_FAKE_BROWSER_TITLES ("|" between them)
// one after another, $VN_FAKE_BROWSER_STEP_MS apart. It ends when the X server goes, or after a
// minute.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// An unset variable gives the fallback, while one set to an empty value gives an empty string.
std::string environment(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// Keeps empty parts and always returns at least one: "a||b" gives "a", "", "b", and text without
// the separator gives itself, so titles.front() below always exists.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Returns 0 if the server gives no reply.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

// Sets both the UTF-8 _NET_WM_NAME and WM_NAME, so a reader of either property sees the new title.
void setTitle(xcb_connection_t *connection, xcb_window_t window, const std::string &title)
{
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_NAME"),
                        atom(connection, "UTF8_STRING"), 8, length, title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, length, title.data());
    xcb_flush(connection);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string report = environment("VN_FAKE_BROWSER_REPORT");
    if (!report.empty()) {
        // The process id goes beside the report so the test can end this process.
        if (FILE *pid = std::fopen((report + ".pid").c_str(), "w")) {
            std::fprintf(pid, "%d\n", static_cast<int>(::getpid()));
            std::fclose(pid);
        }
        const std::string part = report + ".part";
        // The arguments are written NUL-terminated into a .part file, which is then renamed into
        // place, so a reader never sees a partly written list.
        if (FILE *file = std::fopen(part.c_str(), "wb")) {
            for (int i = 1; i < argc; ++i)
                std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
            std::fclose(file);
            std::rename(part.c_str(), report.c_str());
        }
    }

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    // _NET_WM_PID ties the window to this process for anything that matches windows by process id.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const auto titles = split(environment("VN_FAKE_BROWSER_TITLES", "Fake Browser"), '|');
    // A missing, non-numeric or nonpositive step falls back to 200 ms in the loop below.
    const int step = std::atoi(environment("VN_FAKE_BROWSER_STEP_MS", "200").c_str());
    setTitle(connection, window, titles.front());
    xcb_map_window(connection, window);
    xcb_flush(connection);

    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::size_t shown = 0;
    // The loop also ends when the connection reports an error, which the round trip at its end
    // makes visible on the next pass.
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step > 0 ? step : 200));
        if (xcb_connection_has_error(connection))
            break;
        // After the last title is shown, the window keeps it.
        if (++shown < titles.size())
            setTitle(connection, window, titles[shown]);
        // A round trip notices a server that went away.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    return 0;
}
