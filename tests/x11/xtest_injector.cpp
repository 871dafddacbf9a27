// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/x11/xtest_injector.h"

#include <cstdlib>
#include <stdexcept>

#include <xcb/xtest.h>

namespace korvel::test {

XTestInjector::XTestInjector() : _connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(_connection) != 0) {
        xcb_disconnect(_connection);
        throw std::runtime_error("injector: cannot connect to the X display");
    }
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
}

XTestInjector::~XTestInjector() {
    xcb_disconnect(_connection);
}

void XTestInjector::move(int x, int y) {
    xcb_test_fake_input(_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
}

void XTestInjector::fake(std::uint8_t type, std::uint8_t detail) {
    xcb_test_fake_input(_connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestInjector::flush() {
    xcb_flush(_connection);
}

void XTestInjector::sync() {
    std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
}

xcb_keycode_t XTestInjector::keycode_of(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        _connection, xcb_get_keyboard_mapping(_connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    xcb_keycode_t found = 0;
    if (reply != nullptr) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count * reply->keysyms_per_keycode && found == 0; ++i) {
            if (syms[i] == keysym) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
            }
        }
        std::free(reply);
    }
    return found;
}

} // namespace korvel::test
