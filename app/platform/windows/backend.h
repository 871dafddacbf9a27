// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Factories of the Windows backend, one per file of the same name.

#include <memory>
#include <vector>

#include "app/platform/platform.h"

namespace korvel::platform::windows {

std::unique_ptr<PointerListener> make_pointer_listener(PointerCallbacks callbacks);
std::unique_ptr<KeyboardListener> make_keyboard_listener(KeyboardCallbacks callbacks);
std::unique_ptr<HotkeyListener> make_hotkey_listener(std::vector<HotkeyBinding> bindings);
std::unique_ptr<InputSynthesizer> make_input_synthesizer();

} // namespace korvel::platform::windows
