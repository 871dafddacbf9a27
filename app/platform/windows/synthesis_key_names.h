// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The synthesizer's key vocabulary: the names the player hands over, turned into virtual keys.
// Pure tables: no Windows call, so they are tested on any system.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvel::platform::windows {

struct SynthesisKey {
    // A named key: its virtual key and whether it is one of the extended keys (scan codes with the E0 prefix),
    // which SendInput must flag so that, for instance, the arrows are not taken for the keypad's.
    std::uint8_t vk = 0;
    bool extended = false;
    // A single character, typed through the layout's key for it or, without one, as a Unicode input. When set,
    // vk is zero.
    char32_t character = 0;
};

struct SynthesisKeyName {
    std::string_view name;
    std::uint8_t vk;
    bool extended;
};

// A name of the shared vocabulary (app/platform/named_keys.h: "shift", "pagedown", "f12"; case-sensitive), "<N>" for
// virtual key N in decimal (the recorder's last-resort text on Windows), or a single character in UTF-8 ("a", "A",
// "é"). nullopt for anything else, including control characters other than "\n", "\r" and "\t".
std::optional<SynthesisKey> synthesis_key_for_name(std::string_view name);

// Every vocabulary row (the function keys included), for tests.
std::span<const SynthesisKeyName> synthesis_key_names();

// The extended keys among all virtual keys; also decides the flag of "<N>" keys.
bool is_extended_key(std::uint8_t vk);

} // namespace korvel::platform::windows
