// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/keymap_tracker.h"

#include <array>
#include <vector>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/x11_connection.h"
#include "app/platform/x11/xcb_xkb.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::uint16_t SHIFT_MASK = 0x1;
constexpr std::uint16_t LOCK_MASK = 0x2;
constexpr int GROUP_SHIFT = 13;

struct ContextDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
};
struct StateDeleter {
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// A keycode's keysyms as a ChangeKeyboardMapping request set them, read with the core protocol's rules:
// two groups of two levels, a lone letter standing for its lower and upper case.
KeySyms core_lookup(const std::vector<std::uint32_t>& syms, std::uint16_t state) {
    const auto at = [&](std::size_t i) -> std::uint32_t { return i < syms.size() ? syms[i] : XKB_KEY_NoSymbol; };
    std::size_t first = 0;
    if (((state >> GROUP_SHIFT) & 3) != 0 && (at(2) != XKB_KEY_NoSymbol || at(3) != XKB_KEY_NoSymbol)) {
        first = 2;
    }
    std::uint32_t lower = at(first);
    std::uint32_t upper = at(first + 1);
    if (upper == XKB_KEY_NoSymbol) {
        upper = xkb_keysym_to_upper(lower);
        lower = xkb_keysym_to_lower(lower);
    }
    const bool shift = (state & SHIFT_MASK) != 0;
    const bool lock = (state & LOCK_MASK) != 0;
    std::uint32_t produced = shift ? upper : lower;
    if (lock) {
        produced = xkb_keysym_to_upper(produced);
    }
    return {at(first), produced};
}

} // namespace

struct KeymapTracker::Impl {
    std::unique_ptr<xkb_context, ContextDeleter> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap;
    std::unique_ptr<xkb_state, StateDeleter> state;
    xcb_connection_t* connection = nullptr;
    std::int32_t device = -1;
    std::uint8_t xkb_event_base = 0;
    // The server announced a change; reloaded at the next lookup, so a burst of notifications costs one load.
    bool stale = false;
    // Keycodes remapped by recorded ChangeKeyboardMapping requests since the last new keyboard or layout.
    std::array<std::vector<std::uint32_t>, 256> overrides;
    std::array<bool, 256> overridden{};

    void load() {
        stale = false;
        std::unique_ptr<xkb_keymap, KeymapDeleter> fresh{
            xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS)};
        if (!fresh) {
            return; // keep the previous keymap: the connection broke or the server sent something unusable
        }
        std::unique_ptr<xkb_state, StateDeleter> fresh_state{xkb_state_new(fresh.get())};
        if (!fresh_state) {
            return;
        }
        keymap = std::move(fresh);
        state = std::move(fresh_state);
    }
};

KeymapTracker::KeymapTracker() : _impl(std::make_unique<Impl>()) {}

KeymapTracker::~KeymapTracker() = default;

xkb_context* KeymapTracker::context() const {
    return _impl->context.get();
}

void KeymapTracker::attach(xcb_connection_t* control) {
    if (!_impl->context) {
        throw PlatformError("cannot read the keyboard layout: xkbcommon could not start");
    }
    std::uint8_t event_base = 0;
    if (xkb_x11_setup_xkb_extension(control, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base,
                                    nullptr) == 0) {
        throw PlatformError("the X display " + display_name() +
                            " lacks the XKEYBOARD extension, which global input needs");
    }
    _impl->connection = control;
    _impl->xkb_event_base = event_base;
    _impl->device = xkb_x11_get_core_keyboard_device_id(control);
    if (_impl->device < 0) {
        throw PlatformError("the X display " + display_name() + " has no core keyboard");
    }

    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                        XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                        XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                        XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES | XCB_XKB_NKN_DETAIL_DEVICE_ID;
    details.newKeyboardDetails = details.affectNewKeyboard;
    const auto cookie = xcb_xkb_select_events_aux_checked(control, static_cast<xcb_xkb_device_spec_t>(_impl->device),
                                                          events, 0, 0, map_parts, map_parts, &details);
    if (Reply<xcb_generic_error_t> error{xcb_request_check(control, cookie)}) {
        throw PlatformError("the X display " + display_name() + " refused keyboard layout notifications");
    }
    _impl->load();
    if (!_impl->keymap) {
        throw PlatformError("cannot read the keyboard layout of the X display " + display_name());
    }
}

void KeymapTracker::on_control_event(const xcb_generic_event_t& event) {
    if (_impl->connection == nullptr || event.response_type != _impl->xkb_event_base) {
        return;
    }
    // Every XKB event has its own type in the second byte.
    const auto xkb_type = reinterpret_cast<const std::uint8_t*>(&event)[1];
    if (xkb_type == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
        // A new keyboard or a new layout: every earlier remap is gone.
        _impl->stale = true;
        _impl->overridden.fill(false);
    } else if (xkb_type == XCB_XKB_MAP_NOTIFY) {
        // Remaps recorded from clients stay in force: the reloaded keymap can already show a later remap
        // while key events from before it are still on their way.
        _impl->stale = true;
    }
}

void KeymapTracker::apply(const KeyboardMappingChange& change) {
    const std::size_t per_keycode = change.keysyms_per_keycode;
    if (per_keycode == 0) {
        return;
    }
    for (std::size_t i = 0; i * per_keycode < change.keysyms.size(); ++i) {
        const std::size_t keycode = change.first_keycode + i;
        if (keycode >= _impl->overrides.size()) {
            break;
        }
        const auto syms = change.keysyms.subspan(i * per_keycode, per_keycode);
        _impl->overrides[keycode].assign(syms.begin(), syms.end());
        _impl->overridden[keycode] = true;
    }
}

KeySyms KeymapTracker::lookup(std::uint8_t keycode, std::uint16_t state) {
    if (_impl->overridden[keycode]) {
        return core_lookup(_impl->overrides[keycode], state);
    }
    if (_impl->stale) {
        _impl->load();
    }
    xkb_state* xkb = _impl->state.get();
    if (xkb == nullptr) {
        return {};
    }
    xkb_state_update_mask(xkb, state & 0xFF, 0, 0, 0, 0, (state >> GROUP_SHIFT) & 3);
    KeySyms result;
    result.produced = xkb_state_key_get_one_sym(xkb, keycode);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(xkb, keycode);
    if (layout != XKB_LAYOUT_INVALID) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(_impl->keymap.get(), keycode, layout, 0, &syms) > 0) {
            result.unshifted = syms[0];
        }
    }
    return result;
}

} // namespace korvel::platform::x11
