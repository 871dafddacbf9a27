// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/base/monitor.h"
#include "app/platform/shortcut.h"

namespace korvel::platform {

// Injects pointer and keyboard input into whichever application is under the pointer or has the focus.
//
// Threads: created on one thread and then used from one thread at a time (the player's thread); no method
// is called concurrently. Every method may block briefly (a round trip to the display; typing a character
// missing from the keymap waits some tens of milliseconds for other clients to see the remapped key).
//
// Failures throw PlatformError; while the failsafe is on, every request that injects input first checks the
// pointer and throws FailsafeError, injecting nothing, when it rests in the top-left corner.
// Destroying a synthesizer releases every key and button it still holds and undoes any keymap change.
class InputSynthesizer {
public:
    virtual ~InputSynthesizer() = default;

    // Names the synthesizer in messages ("X11 XTest").
    virtual std::string name() const = 0;

    // Width and height of the primary monitor in physical pixels: the units of captured positions.
    virtual std::pair<std::int64_t, std::int64_t> size() = 0;
    // The desktop's monitors in the same physical pixels, in the order the system lists them, the primary one
    // flagged. Like size(), it injects nothing and needs no failsafe check.
    virtual MonitorLayout monitors() = 0;
    // The modifiers held down at the display now, by anyone: the user's keyboard, another program, this
    // synthesizer. Locks are not among them; AltGr is none of them on X11 and Ctrl+Alt on Windows, as each
    // system has it. A playback that a shortcut such as Ctrl+Alt+P started asks it until the user has let go,
    // so that its first keys are not typed under the user's modifiers. Like size(), it injects nothing and
    // needs no failsafe check.
    virtual Modifiers held_modifiers() = 0;

    // Puts the pointer at (x, y) at once.
    virtual void move_to(std::int64_t x, std::int64_t y) = 0;
    // Moves to (x, y), then presses or releases the button: "left", "right", "middle", or a side button, "back"
    // or "forward" (X buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2); other names throw.
    virtual void mouse_down(std::int64_t x, std::int64_t y, std::string_view button) = 0;
    virtual void mouse_up(std::int64_t x, std::int64_t y, std::string_view button) = 0;
    // Wheel notches at the pointer: positive scrolls up / right, as the pointer listener reports them.
    // Zero injects nothing but still honours the failsafe.
    virtual void scroll_vertical(std::int64_t notches) = 0;
    virtual void scroll_horizontal(std::int64_t notches) = 0;
    // Presses or releases a key by name: a single character (typed with the Shift or AltGr it needs) or a
    // key name of the synthesizer's vocabulary ("shift", "enter", "f8", "altgr", "pagedown", ...).
    // An unknown name throws PlatformError naming it.
    // Modifiers pressed before a key stay down and apply to it, as a user's would: key_down("shift") then
    // key_down("a") types "A", which is how a recorded Shift+a replays. A character's key_up releases the key
    // that its key_down pressed, with the same modifiers around it, so the receiver sees the character on
    // both; modifiers and locks the synthesizer adds around a key are restored before the call returns.
    virtual void key_down(std::string_view key) = 0;
    virtual void key_up(std::string_view key) = 0;

    virtual void set_failsafe(bool enabled) = 0;
    // Seconds to wait after each action; the player sets zero and does its own timing.
    virtual void set_pause(double seconds) = 0;
};

} // namespace korvel::platform
