// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns hooked key events into the key reports that the keyboard listener delivers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/platform/input_listeners.h"
#include "app/platform/windows/win32.h"

namespace korvel::platform::windows {

// The modifiers and locks as the hooked events leave them. Low-level hooks run before Windows updates its
// own key state, and a listener thread has no input state of its own, so the state is followed from the
// events, starting from the system's at the first event.
class KeyboardState {
public:
    // Reads the keys held and the locks on now.
    void load();
    // Before the event: the state that applies to it. After: apply(event) to move on.
    void apply(std::uint8_t vk, bool pressed);
    const std::array<BYTE, 256>& bytes() const { return _bytes; }
    bool down(std::uint8_t vk) const { return (_bytes[vk] & 0x80) != 0; }

private:
    void update_sideless();
    std::array<BYTE, 256> _bytes{};
};

// Named keys by their virtual key ("Key.shift"); otherwise the character the foreground window's keyboard
// layout produces under the event's modifiers, never a control character; a dead key records nothing and
// composes with the next key's character; "<N>" (N the virtual key) as a last resort. A release repeats its
// press's text.
class KeyTextTranslator {
public:
    // On the listener's thread, before the first event.
    void load_state() { _state.load(); }
    // Nothing for a dead key and for its release.
    std::optional<KeyReport> press(const KBDLLHOOKSTRUCT& key);
    std::optional<KeyReport> release(const KBDLLHOOKSTRUCT& key);

private:
    std::optional<KeyReport> unicode_input(const KBDLLHOOKSTRUCT& key, bool pressed);
    std::optional<KeyReport> describe(const KBDLLHOOKSTRUCT& key, HKL layout, bool compose);
    bool has_altgr(HKL layout);

    KeyboardState _state;
    std::array<bool, 256> _down{};
    std::array<std::optional<KeyReport>, 256> _press_reports;
    // The spacing form of a dead key waiting for the next character.
    std::optional<wchar_t> _dead;
    // The first half of a surrogate pair typed as Unicode input, for releases and presses.
    std::array<wchar_t, 2> _high_surrogate{};
    std::unordered_map<HKL, bool> _altgr_layouts;
};

// The precomposed character for a dead key's spacing accent and a base character ("´" and "e" give "é"), or
// nothing when the pair has none. Uses the system's Unicode normalisation.
std::optional<std::wstring> compose_dead_key(wchar_t accent, std::wstring_view base);

// The text the key reports pressed alone, with no modifier held and no lock on (KeyReport::alone): the name of
// a named key, else the character the layout gives the key by itself ("p" for a key that typed "P"), else
// "<N>"; empty for Unicode input, which has no key.
std::string alone_text(const KBDLLHOOKSTRUCT& key, HKL layout);

// The foreground window's keyboard layout: the one the user types with.
HKL foreground_layout();

} // namespace korvel::platform::windows
