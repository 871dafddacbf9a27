// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/x11/input_observer.h"
#include "tests/x11/xcb_reply.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <xkbcommon/xkbcommon-x11.h>

#include "app/platform/x11/xcb_xkb.h"

namespace korvel::test {

namespace {

void sync(xcb_connection_t* connection) {
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!reply) {
        throw std::runtime_error("the observer lost its X connection");
    }
}

ObservedEvent make_event(ObservedEvent::Kind kind, int x = 0, int y = 0, int detail = 0, std::uint16_t state = 0) {
    ObservedEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.detail = detail;
    event.state = state;
    return event;
}

} // namespace

InputObserver::InputObserver() {
    _connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_connection) != 0) {
        xcb_disconnect(_connection);
        throw std::runtime_error("the observer cannot connect to the X display");
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
    _root = screen->root;
    if (xkb_x11_setup_xkb_extension(_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &_xkb_event,
                                    nullptr) == 0) {
        throw std::runtime_error("the observer's X display lacks XKB");
    }
    _keyboard = xkb_x11_get_core_keyboard_device_id(_connection);
    // As an XKB client, it learns of keymap changes through XKB events, in order with the key events.
    constexpr std::uint16_t EVENTS = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const xcb_xkb_select_events_details_t no_details{};
    xcb_xkb_select_events_aux(_connection, static_cast<xcb_xkb_device_spec_t>(_keyboard), EVENTS, 0, EVENTS, 0xff, 0xff,
                              &no_details);
    _context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    load_keymap();

    // Override-redirect: no window manager decides where it goes or whether it gets the focus.
    _window = xcb_generate_id(_connection);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                           XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, _root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(_connection, _window);
    sync(_connection);
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, _window, XCB_CURRENT_TIME);
    sync(_connection);
    take();
}

InputObserver::~InputObserver() {
    xkb_state_unref(_state);
    xkb_keymap_unref(_keymap);
    xkb_context_unref(_context);
    xcb_disconnect(_connection);
}

void InputObserver::load_keymap() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(_context, _connection, _keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        throw std::runtime_error("the observer cannot read the keymap");
    }
    xkb_state_unref(_state);
    xkb_keymap_unref(_keymap);
    _keymap = keymap;
    _state = xkb_state_new(keymap);
}

void InputObserver::translate(ObservedEvent& event) {
    // Each event's own state, as the X server reports it: modifiers in the low byte, the group in bits 13-14.
    xkb_state_update_mask(_state, event.state & 0xffu, 0, 0, 0, 0, (event.state >> 13) & 3u);
    const auto keycode = static_cast<xkb_keycode_t>(event.detail);
    event.keysym = xkb_state_key_get_one_sym(_state, keycode);
    char text[16] = {};
    if (xkb_keysym_to_utf8(event.keysym, text, sizeof text) > 0 && static_cast<unsigned char>(text[0]) >= 0x20) {
        event.text = text;
    }
}

std::vector<ObservedEvent> InputObserver::take() {
    sync(_connection);
    std::vector<ObservedEvent> events;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(_connection)) {
        std::unique_ptr<xcb_generic_event_t, Freed<xcb_generic_event_t>> owned(raw);
        const std::uint8_t type = raw->response_type & 0x7f;
        using Kind = ObservedEvent::Kind;
        if (type == XCB_MOTION_NOTIFY) {
            const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(raw);
            events.push_back(make_event(Kind::Motion, motion->root_x, motion->root_y, 0, motion->state));
            events.back().server_time = motion->time;
        } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto* button = reinterpret_cast<xcb_button_press_event_t*>(raw);
            events.push_back(make_event(type == XCB_BUTTON_PRESS ? Kind::ButtonPress : Kind::ButtonRelease,
                                        button->root_x, button->root_y, button->detail, button->state));
            events.back().server_time = button->time;
        } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(raw);
            ObservedEvent event = make_event(type == XCB_KEY_PRESS ? Kind::KeyPress : Kind::KeyRelease, key->root_x,
                                             key->root_y, key->detail, key->state);
            event.server_time = key->time;
            translate(event);
            events.push_back(event);
        } else if (type == _xkb_event) {
            load_keymap();
            events.push_back(make_event(Kind::KeymapChange));
        }
    }
    return events;
}

std::vector<std::uint8_t> InputObserver::keys_down() {
    Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(_connection, xcb_query_keymap(_connection), nullptr));
    std::vector<std::uint8_t> down;
    for (int keycode = 8; reply && keycode < 256; ++keycode) {
        if ((reply->keys[keycode / 8] >> (keycode % 8) & 1) != 0) {
            down.push_back(static_cast<std::uint8_t>(keycode));
        }
    }
    return down;
}

std::uint16_t InputObserver::pointer_mask() {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(_connection, xcb_query_pointer(_connection, _root), nullptr));
    return reply ? reply->mask : 0xffff;
}

std::pair<int, int> InputObserver::pointer_position() {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(_connection, xcb_query_pointer(_connection, _root), nullptr));
    return reply ? std::pair<int, int>{reply->root_x, reply->root_y} : std::pair<int, int>{-1, -1};
}

std::vector<xcb_keysym_t> InputObserver::keyboard_mapping() {
    const xcb_setup_t* setup = xcb_get_setup(_connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        _connection, xcb_get_keyboard_mapping(_connection, setup->min_keycode, count), nullptr));
    if (!reply) {
        return {};
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    return {keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply.get())};
}

void InputObserver::warp_pointer(int x, int y) {
    xcb_warp_pointer(_connection, XCB_NONE, _root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    take();
}

} // namespace korvel::test
