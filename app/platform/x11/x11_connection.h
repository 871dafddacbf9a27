// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// X11 internals shared by the listeners and the synthesizer. Not part of the platform interface.

#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace korvel::platform::x11 {

// One xcb connection, owned. Every thread that talks to the X server opens its own.
class Connection {
public:
    // Connects to the display named by DISPLAY; throws PlatformError ("cannot open the X display ...").
    Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    xcb_connection_t* get() const { return _connection; }
    xcb_screen_t* screen() const { return _screen; }
    xcb_window_t root() const { return _screen->root; }
    // True once the connection has failed (server gone, protocol error that closed it).
    bool broken() const { return xcb_connection_has_error(_connection) != 0; }
    // Throws PlatformError naming the extension when the server lacks it ("RECORD", "XTEST", "XKEYBOARD").
    void require_extension(xcb_extension_t* extension, const char* name) const;

private:
    xcb_connection_t* _connection = nullptr;
    xcb_screen_t* _screen = nullptr;
};

// The display's name for messages: the DISPLAY variable, or "(unset)".
std::string display_name();

// Frees xcb replies and errors, which are malloc'ed.
struct FreeDeleter {
    void operator()(void* p) const;
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace korvel::platform::x11
