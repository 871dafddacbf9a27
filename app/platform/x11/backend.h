// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Factories of the X11 backend, one per file of the same name.

#include <memory>
#include <string>
#include <vector>

#include "app/platform/platform.h"

namespace korvel::platform::x11 {

std::unique_ptr<PointerListener> make_pointer_listener(PointerCallbacks callbacks);
std::unique_ptr<KeyboardListener> make_keyboard_listener(KeyboardCallbacks callbacks);
std::unique_ptr<HotkeyListener> make_hotkey_listener(std::vector<HotkeyBinding> bindings);
std::unique_ptr<InputSynthesizer> make_input_synthesizer();
std::vector<std::string> release_stale_input();

} // namespace korvel::platform::x11
