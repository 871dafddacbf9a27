// SPDX-License-Identifier: GPL-3.0-or-later
// Keys and buttons that XTest input still holds after a process that pressed them died without letting
// go (SIGKILL, a crash): the server keeps them down until someone releases them. XTest events go through
// the "Virtual core XTEST keyboard" and "... pointer" slave devices, whose own key and button state XInput
// 1.x QueryDeviceState reads; the user's physical devices are other slaves and stay out of it.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/x11_connection.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::string_view XTEST_KEYBOARD = "Virtual core XTEST keyboard";
constexpr std::string_view XTEST_POINTER = "Virtual core XTEST pointer";

// Wire layout of a KeyState and a ButtonState of QueryDeviceState: class, length, count, pad, 32 bytes of
// bits indexed by keycode or button number.
constexpr std::uint8_t KEY_STATE_CLASS = 0;
constexpr std::uint8_t BUTTON_STATE_CLASS = 1;
constexpr int STATE_BITS_OFFSET = 4;
constexpr int STATE_BITS_BYTES = 32;

struct XtestDevices {
    std::optional<std::uint8_t> keyboard;
    std::optional<std::uint8_t> pointer;
};

XtestDevices find_xtest_devices(xcb_connection_t* connection) {
    Reply<xcb_input_list_input_devices_reply_t> list(
        xcb_input_list_input_devices_reply(connection, xcb_input_list_input_devices(connection), nullptr));
    if (!list) {
        throw PlatformError("cannot list the input devices of the X display " + display_name());
    }
    XtestDevices devices;
    const xcb_input_device_info_t* infos = xcb_input_list_input_devices_devices(list.get());
    const int count = xcb_input_list_input_devices_devices_length(list.get());
    xcb_str_iterator_t names = xcb_input_list_input_devices_names_iterator(list.get());
    for (int i = 0; i < count && names.rem > 0; ++i, xcb_str_next(&names)) {
        const std::string_view name(xcb_str_name(names.data),
                                    static_cast<std::size_t>(xcb_str_name_length(names.data)));
        if (name == XTEST_KEYBOARD) {
            devices.keyboard = infos[i].device_id;
        } else if (name == XTEST_POINTER) {
            devices.pointer = infos[i].device_id;
        }
    }
    return devices;
}

// The numbers whose bits are set in the device's state of the given class: keycodes or buttons.
std::vector<int> held_by(xcb_connection_t* connection, std::uint8_t device, std::uint8_t state_class) {
    Reply<xcb_input_query_device_state_reply_t> reply(
        xcb_input_query_device_state_reply(connection, xcb_input_query_device_state(connection, device), nullptr));
    std::vector<int> held;
    if (!reply) {
        return held;
    }
    for (auto it = xcb_input_query_device_state_classes_iterator(reply.get()); it.rem > 0;
         xcb_input_input_state_next(&it)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(it.data);
        if (it.data->class_id != state_class || it.data->len < STATE_BITS_OFFSET + STATE_BITS_BYTES) {
            continue;
        }
        for (int number = 1; number < STATE_BITS_BYTES * 8; ++number) {
            if ((bytes[STATE_BITS_OFFSET + number / 8] & (1U << (number % 8))) != 0) {
                held.push_back(number);
            }
        }
    }
    return held;
}

// The keysym name of the keycode's first keysym, as the notice shows it; "keycode N" without one.
std::string key_name(xcb_connection_t* connection, int keycode) {
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(keycode), 1), nullptr));
    if (mapping && xcb_get_keyboard_mapping_keysyms_length(mapping.get()) > 0) {
        const xcb_keysym_t keysym = xcb_get_keyboard_mapping_keysyms(mapping.get())[0];
        char name[64];
        if (keysym != XKB_KEY_NoSymbol && xkb_keysym_get_name(keysym, name, sizeof name) > 0) {
            return name;
        }
    }
    return "keycode " + std::to_string(keycode);
}

} // namespace

std::vector<std::string> release_stale_input() {
    const Connection connection;
    xcb_connection_t* c = connection.get();
    connection.require_extension(&xcb_test_id, "XTEST");
    connection.require_extension(&xcb_input_id, "XInputExtension");
    const XtestDevices devices = find_xtest_devices(c);

    std::vector<std::string> released;
    if (devices.keyboard) {
        for (const int keycode : held_by(c, *devices.keyboard, KEY_STATE_CLASS)) {
            released.push_back(key_name(c, keycode));
            xcb_test_fake_input(c, XCB_KEY_RELEASE, static_cast<std::uint8_t>(keycode), XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        }
    }
    if (devices.pointer) {
        for (const int button : held_by(c, *devices.pointer, BUTTON_STATE_CLASS)) {
            released.push_back("button " + std::to_string(button));
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        }
    }
    // A round trip: the releases have reached the server before the caller goes on.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!sync) {
        throw PlatformError("the X display " + display_name() + " went away while releasing held keys");
    }
    return released;
}

} // namespace korvel::platform::x11
