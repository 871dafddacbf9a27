// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/xtest_keymap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <string_view>

#include <xkbcommon/xkbcommon-x11.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/x11_connection.h"
#include "app/platform/x11/xcb_xkb.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::uint8_t LOCK_MASK = XCB_MOD_MASK_LOCK;
// XKB device ids that can name a keyboard; the X server hands them out from 2 upwards.
constexpr int FIRST_DEVICE_ID = 2;
constexpr int LAST_DEVICE_ID = 127;

// xkbcommon numbers the eight real modifiers first, in X's order, so the low byte of its masks is X's
// modifier mask.
std::uint8_t real_mods(xkb_mod_mask_t mask) {
    return static_cast<std::uint8_t>(mask & 0xffu);
}

// The slave keyboard that XTest's events come from. Its keymap can differ from the physical keyboard's,
// so characters are looked up there. Falls back to the core keyboard when no device has the name.
std::int32_t find_xtest_keyboard(xcb_connection_t* connection) {
    std::vector<xcb_xkb_get_device_info_cookie_t> cookies;
    for (int id = FIRST_DEVICE_ID; id <= LAST_DEVICE_ID; ++id) {
        cookies.push_back(xcb_xkb_get_device_info(connection, static_cast<xcb_xkb_device_spec_t>(id), 0, 0, 0, 0,
                                                  XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID));
    }
    std::int32_t exact = -1;
    std::int32_t similar = -1;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_xkb_get_device_info_reply_t> info(xcb_xkb_get_device_info_reply(connection, cookies[i], &error));
        std::free(error);
        if (!info) {
            continue;
        }
        // The name follows the 32-byte fixed part and its 16-bit length. libxcb 1.15's accessor pads that to
        // 36 bytes and reads two bytes late, so the name is taken from the reply itself, within its length.
        constexpr std::size_t NAME_OFFSET = 34;
        const std::size_t reply_size = 32 + 4 * static_cast<std::size_t>(info->length);
        const std::size_t name_length =
            reply_size < NAME_OFFSET ? 0 : std::min<std::size_t>(info->nameLen, reply_size - NAME_OFFSET);
        const std::string_view name(reinterpret_cast<const char*>(info.get()) + NAME_OFFSET, name_length);
        const auto id = static_cast<std::int32_t>(FIRST_DEVICE_ID + static_cast<int>(i));
        if (name == "Virtual core XTEST keyboard" && exact < 0) {
            exact = id;
        } else if (name.ends_with("XTEST keyboard") && similar < 0) {
            similar = id;
        }
    }
    if (exact >= 0) {
        return exact;
    }
    if (similar >= 0) {
        return similar;
    }
    return xkb_x11_get_core_keyboard_device_id(connection);
}

} // namespace

XtestKeymap::XtestKeymap(xcb_connection_t* connection) : _connection(connection) {
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &_xkb_event_base,
                                    nullptr) == 0) {
        throw PlatformError("the X display " + display_name() +
                            " lacks the XKEYBOARD extension, which typing keys needs");
    }
    _device_id = find_xtest_keyboard(connection);
    if (_device_id < 0) {
        throw PlatformError("the X display " + display_name() + " has no keyboard");
    }
    // A layout switch or a remapped key reaches this device as a new keyboard or a map change.
    constexpr std::uint16_t EVENTS = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t ALL_MAP_PARTS = 0xff;
    const xcb_xkb_select_events_details_t no_details{};
    xcb_xkb_select_events_aux(connection, static_cast<xcb_xkb_device_spec_t>(_device_id), EVENTS, 0, EVENTS,
                              ALL_MAP_PARTS, ALL_MAP_PARTS, &no_details);
    // The keymap comes from the server: no include paths or environment names are needed.
    _context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (_context == nullptr) {
        throw PlatformError("cannot set up xkbcommon");
    }
    try {
        reload();
    } catch (...) {
        xkb_context_unref(_context);
        throw;
    }
}

XtestKeymap::~XtestKeymap() {
    xkb_state_unref(_scratch);
    xkb_keymap_unref(_keymap);
    xkb_context_unref(_context);
}

bool XtestKeymap::refresh_if_changed() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == _xkb_event_base || type == XCB_MAPPING_NOTIFY) {
            _stale = true;
        }
        std::free(event);
    }
    if (!_stale) {
        return false;
    }
    reload();
    return true;
}

void XtestKeymap::reload() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(_context, _connection, _device_id, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        throw PlatformError("cannot read the keyboard map of the X display " + display_name() +
                            (xcb_connection_has_error(_connection) != 0 ? ": the connection was lost" : ""));
    }
    xkb_state* scratch = xkb_state_new(keymap);
    if (scratch == nullptr) {
        xkb_keymap_unref(keymap);
        throw PlatformError("cannot set up an xkbcommon keyboard state");
    }
    xkb_state_unref(_scratch);
    xkb_keymap_unref(_keymap);
    _keymap = keymap;
    _scratch = scratch;
    _stale = false;
    index_keymap();
}

std::vector<xcb_keycode_t> XtestKeymap::unused_keycodes() const {
    std::vector<xcb_keycode_t> unused;
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(_keymap), 255);
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(_keymap), 8); keycode <= last;
         ++keycode) {
        bool has_symbol = false;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(_keymap, keycode);
        for (xkb_layout_index_t layout = 0; layout < layouts && !has_symbol; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(_keymap, keycode, layout);
            for (xkb_level_index_t level = 0; level < levels && !has_symbol; ++level) {
                const xkb_keysym_t* syms = nullptr;
                has_symbol = xkb_keymap_key_get_syms_by_level(_keymap, keycode, layout, level, &syms) > 0;
            }
        }
        if (!has_symbol) {
            unused.push_back(static_cast<xcb_keycode_t>(keycode));
        }
    }
    return unused;
}

void XtestKeymap::reserve(std::vector<xcb_keycode_t> keycodes) {
    _reserved = std::move(keycodes);
    std::sort(_reserved.begin(), _reserved.end());
    index_keymap();
}

void XtestKeymap::index_keymap() {
    _by_keysym.clear();
    _modifier_keys.fill(0);
    _lock_keys.fill(0);
    xkb_state* probe = xkb_state_new(_keymap);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(_keymap), 255);
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(_keymap), 8); keycode <= last;
         ++keycode) {
        const auto code = static_cast<xcb_keycode_t>(keycode);
        if (std::binary_search(_reserved.begin(), _reserved.end(), code)) {
            continue;
        }
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(_keymap, keycode);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(_keymap, keycode, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(_keymap, keycode, layout, level, &syms);
                for (int i = 0; i < count; ++i) {
                    _by_keysym[syms[i]].push_back(Candidate{code, layout, level});
                }
            }
        }
        // What the key's own actions do to the state tells which modifier it sets or locks.
        if (probe != nullptr) {
            xkb_state_update_mask(probe, 0, 0, 0, 0, 0, 0);
            xkb_state_update_key(probe, keycode, XKB_KEY_DOWN);
            const std::uint8_t held = real_mods(xkb_state_serialize_mods(probe, XKB_STATE_MODS_DEPRESSED));
            xkb_state_update_key(probe, keycode, XKB_KEY_UP);
            const std::uint8_t locked = real_mods(xkb_state_serialize_mods(probe, XKB_STATE_MODS_LOCKED));
            if (std::has_single_bit(held) && locked == 0 && _modifier_keys[std::countr_zero(held)] == 0) {
                _modifier_keys[std::countr_zero(held)] = code;
            }
            if (std::has_single_bit(locked) && _lock_keys[std::countr_zero(locked)] == 0) {
                _lock_keys[std::countr_zero(locked)] = code;
            }
        }
    }
    xkb_state_unref(probe);
    // The plainest way to a keysym first: the lowest level, then the lowest keycode.
    for (auto& [keysym, candidates] : _by_keysym) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.level < b.level; });
    }
}

std::optional<xcb_keycode_t> XtestKeymap::keycode_for(xkb_keysym_t keysym, const KeyboardState& state) {
    const auto found = _by_keysym.find(keysym);
    if (found == _by_keysym.end()) {
        return std::nullopt;
    }
    // A key that already yields the keysym under the held modifiers needs nothing around it ("<" with Shift
    // held is the comma key's, not the one beside the left Shift).
    for (const Candidate& candidate : found->second) {
        if (keysym_under(candidate.keycode, state, 0, 0) == keysym) {
            return candidate.keycode;
        }
    }
    xkb_state_update_mask(_scratch, 0, 0, 0, 0, 0, state.group);
    for (const Candidate& candidate : found->second) {
        if (xkb_state_key_get_layout(_scratch, candidate.keycode) == candidate.layout) {
            return candidate.keycode;
        }
    }
    return std::nullopt;
}

xkb_keysym_t XtestKeymap::keysym_under(xcb_keycode_t keycode, const KeyboardState& state, std::uint8_t add_mods,
                                       std::uint8_t toggle_locks) {
    xkb_state_update_mask(_scratch, state.depressed | add_mods, state.latched, state.locked ^ toggle_locks, 0, 0,
                          state.group);
    return xkb_state_key_get_one_sym(_scratch, keycode);
}

KeyStroke XtestKeymap::stroke_for(xcb_keycode_t keycode, xkb_keysym_t keysym, const KeyboardState& state) {
    KeyStroke stroke{keycode, {}, {}};
    if (keysym_under(keycode, state, 0, 0) == keysym) {
        return stroke;
    }
    // The modifiers that can change this key's level, from its type; Lock also capitalizes keys whose type
    // ignores it.
    xkb_state_update_mask(_scratch, 0, 0, 0, 0, 0, state.group);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(_scratch, keycode);
    std::uint8_t relevant = LOCK_MASK;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(_keymap, keycode, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        xkb_mod_mask_t masks[16];
        const std::size_t count = xkb_keymap_key_get_mods_for_level(_keymap, keycode, layout, level, masks, 16);
        for (std::size_t i = 0; i < count; ++i) {
            relevant |= real_mods(masks[i]);
        }
    }
    std::uint8_t pressable = 0;
    std::uint8_t togglable = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        if (_modifier_keys[bit] != 0 && (relevant & mask) != 0) {
            pressable |= mask;
        }
        if (_lock_keys[bit] != 0 && (relevant & mask) != 0) {
            togglable |= mask;
        }
    }
    // The search ignores held modifiers: they apply on top of what the key needs, as they would to a user's
    // key press, so Shift held and "a" asked gives "A", while a Caps Lock left on is worked around.
    KeyboardState unheld = state;
    unheld.depressed = 0;
    unheld.latched = 0;
    // Cheapest first: a held modifier costs two events around one key, a lock toggle four and a flashing
    // light, so any number of modifiers under four beats one toggle.
    int best_cost = -1;
    std::uint8_t best_press = 0;
    std::uint8_t best_toggle = 0;
    for (unsigned toggle = togglable;; toggle = (toggle - 1) & togglable) {
        for (unsigned press = pressable;; press = (press - 1) & pressable) {
            const int cost = std::popcount(press) + 4 * std::popcount(toggle);
            if ((best_cost < 0 || cost < best_cost) && keysym_under(keycode, unheld, static_cast<std::uint8_t>(press),
                                                                    static_cast<std::uint8_t>(toggle)) == keysym) {
                best_cost = cost;
                best_press = static_cast<std::uint8_t>(press);
                best_toggle = static_cast<std::uint8_t>(toggle);
            }
            if (press == 0) {
                break;
            }
        }
        if (toggle == 0) {
            break;
        }
    }
    for (int bit = 0; bit < 8; ++bit) {
        if ((best_press >> bit & 1u) != 0 && (state.depressed >> bit & 1u) == 0) {
            stroke.modifiers.push_back(_modifier_keys[bit]);
        }
        if ((best_toggle >> bit & 1u) != 0) {
            stroke.locks.push_back(_lock_keys[bit]);
        }
    }
    return stroke;
}

} // namespace korvel::platform::x11
