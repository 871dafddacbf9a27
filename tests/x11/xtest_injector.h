// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <xcb/xcb.h>

namespace korvel::test {

// Another client of the display that injects input with XTest. Requests are only flushed, never waited
// for, unless sync() is called: as a program typing or moving the pointer would send them.
class XTestInjector {
public:
    // Connects to DISPLAY; throws std::runtime_error when it cannot.
    XTestInjector();
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;
    ~XTestInjector();

    // Absolute pointer motion to (x, y) on the root window.
    void move(int x, int y);
    // A key or button event: type is XCB_KEY_PRESS ... XCB_BUTTON_RELEASE, detail the keycode or button.
    void fake(std::uint8_t type, std::uint8_t detail);
    void flush();
    // The keycode that keysym sits on in the server's keymap, looked up rather than assumed; 0 when none.
    xcb_keycode_t keycode_of(xcb_keysym_t keysym);
    // A round trip: everything sent before has been processed by the server.
    void sync();

    xcb_connection_t* connection() const { return _connection; }
    xcb_window_t root() const { return _root; }

private:
    xcb_connection_t* _connection;
    xcb_window_t _root = 0;
};

} // namespace korvel::test
