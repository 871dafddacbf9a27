// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/x11_connection.h"

#include <cstdlib>

#include "app/platform/platform_errors.h"

namespace korvel::platform::x11 {

std::string display_name() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? name : "(unset)";
}

void FreeDeleter::operator()(void* p) const {
    std::free(p);
}

Connection::Connection() {
    int screen_number = 0;
    _connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(_connection) != 0) {
        xcb_disconnect(_connection);
        throw PlatformError("cannot open the X display " + display_name() +
                            ": global input needs an X11 session (under Wayland, only X11 applications are reached)");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(_connection));
    for (int i = 0; i < screen_number && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(_connection);
        throw PlatformError("the X display " + display_name() + " has no screen");
    }
    _screen = it.data;
}

Connection::~Connection() {
    xcb_disconnect(_connection);
}

void Connection::require_extension(xcb_extension_t* extension, const char* name) const {
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(_connection, extension);
    if (reply == nullptr || !reply->present) {
        throw PlatformError(std::string("the X display ") + display_name() + " lacks the " + name +
                            " extension, which global input needs");
    }
}

} // namespace korvel::platform::x11
