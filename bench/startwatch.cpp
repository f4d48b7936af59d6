// ruvalo_startwatch: how long a program takes from its start until its
// normal window (no splash, tooltip or override-redirect strip) with a given
// title is mapped on the X display.
//
//   ruvalo_startwatch TITLE PROGRAM [ARGS...]
//
// Listens to the root window's map notifications before starting the
// program, so nothing is missed and no polling skews the figure; prints the
// milliseconds and ends the program with SIGTERM. The same measure for every
// program, so two programs' figures can be compared. Needs DISPLAY (run it
// under xvfb-run where there is no display); a window manager is not needed.
// RUVALO_STARTWATCH_VERBOSE=1 lists every window mapped on the way.
//
// Prints "WALL CPU": the milliseconds from the start to the map, then the
// CPU time (user + system, all threads) the program had used by then, which
// a busy machine disturbs far less than the wall time. The program is killed
// at the map (SIGKILL), so its own close is not counted.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::string property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string text;
    if (reply) {
        text.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

// A main window: not override-redirect (menus, tooltips, splash strips) and
// of the normal window type when it names one.
bool isNormalWindow(xcb_connection_t *c, xcb_window_t w, xcb_atom_t typeAtom, xcb_atom_t normalAtom)
{
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool overrideRedirect = attributes && attributes->override_redirect;
    std::free(attributes);
    if (overrideRedirect)
        return false;
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, w, typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr);
    bool normal = true;
    if (reply && xcb_get_property_value_length(reply) >= int(sizeof(xcb_atom_t)))
        normal = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply))[0] == normalAtom;
    std::free(reply);
    return normal;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ruvalo_startwatch TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t windowType = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalType = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    if (child < 0) {
        std::perror("fork");
        return 2;
    }

    // A program that never shows the window must not hang the benchmark.
    alarm(120);
    int result = 1;
    double wallMs = 0;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
        std::free(event);
        if (!mapped)
            continue;
        const std::string name = property(c, window, netWmName).empty()
            ? property(c, window, XCB_ATOM_WM_NAME)
            : property(c, window, netWmName);
        const bool normal = isNormalWindow(c, window, windowType, normalType);
        if (std::getenv("RUVALO_STARTWATCH_VERBOSE")) {
            const auto ms
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
            std::fprintf(stderr, "%.0f ms: mapped 0x%x \"%s\"%s\n", ms.count(), window, name.c_str(),
                         normal ? "" : " (not a normal window)");
        }
        if (normal && name == title) {
            wallMs
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            result = 0;
            break;
        }
    }
    if (result != 0)
        std::fprintf(stderr, "the X connection ended before a window titled \"%s\" appeared\n",
                     title.c_str());
    kill(child, result == 0 ? SIGKILL : SIGTERM);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    if (result == 0) {
        const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
        std::printf("%.0f %.1f\n", wallMs, ms(usage.ru_utime) + ms(usage.ru_stime));
    }
    xcb_disconnect(c);
    return result;
}
