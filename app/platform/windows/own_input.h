// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The mark on the input that this process's synthesizer sends.

#include <cstdint>

#include "app/platform/windows/win32.h"

namespace korvel::platform::windows {

// The dwExtraInfo of every input this process's synthesizer sends: "KRVL" and the process id. The hotkey
// listener passes over keys that carry it, so a macro that types Esc does not stop itself; input that other
// programs inject carries their own value and counts as the user's.
inline ULONG_PTR own_input_signature() {
    static const auto signature =
        static_cast<ULONG_PTR>(std::uint64_t{0x4B52564C} << 32 | std::uint64_t{::GetCurrentProcessId()});
    return signature;
}

// Whether the hook saw a key that this process's synthesizer sent.
inline bool is_own_input(const KBDLLHOOKSTRUCT& key) {
    return (key.flags & LLKHF_INJECTED) != 0 && key.dwExtraInfo == own_input_signature();
}

inline bool is_own_input(const MSLLHOOKSTRUCT& mouse) {
    return (mouse.flags & LLMHF_INJECTED) != 0 && mouse.dwExtraInfo == own_input_signature();
}

} // namespace korvel::platform::windows
