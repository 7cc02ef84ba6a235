// Asks an X window to close as a window manager does when its close button is clicked: the
// WM_DELETE_WINDOW protocol message. Apart from the tests, whose names Xlib's macros would take.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

bool AskXWindowToClose(const std::string& display, const std::string& window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const ::Window w = ::Window(std::strtoul(window.c_str(), nullptr, 10));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
    XFlush(d);
    XCloseDisplay(d);
    return sent;
}
