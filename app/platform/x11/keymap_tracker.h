// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server's current keymap, as seen by a listener: keycode and event state to keysyms.

#include <cstdint>
#include <memory>

#include "app/platform/x11/record_session.h"

struct xkb_context;

namespace korvel::platform::x11 {

struct KeySyms {
    std::uint32_t unshifted = 0; // the first level of the key in the event's group: names the key
    std::uint32_t produced = 0;  // the keysym the event's modifiers and group select
};

// Follows the keymap two ways: XKB notifications on the control connection reload it (layout changes), and
// ChangeKeyboardMapping requests recorded from clients override single keycodes in order with the key events
// (a program typing through a briefly remapped spare keycode), until a new layout replaces them all.
class KeymapTracker {
public:
    KeymapTracker();
    KeymapTracker(const KeymapTracker&) = delete;
    KeymapTracker& operator=(const KeymapTracker&) = delete;
    ~KeymapTracker();

    // Sets up XKB on the control connection, selects its keymap notifications and loads the keymap. Throws
    // PlatformError when the display lacks XKB.
    void attach(xcb_connection_t* control);
    // Marks the keymap for reloading when the event is an XKB keymap notification.
    void on_control_event(const xcb_generic_event_t& event);
    void apply(const KeyboardMappingChange& change);

    // From the event's own state: modifiers in bits 0-7, group in bits 13-14.
    KeySyms lookup(std::uint8_t keycode, std::uint16_t state);

    xkb_context* context() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace korvel::platform::x11
