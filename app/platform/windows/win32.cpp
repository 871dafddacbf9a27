// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/windows/win32.h"

#include "app/platform/platform_errors.h"

namespace korvel::platform::windows {

namespace {

using SetThreadDpiAwarenessContextFn = void*(WINAPI*)(void*);

// Present from Windows 10 1607 on; looked up so the program still starts on older systems.
SetThreadDpiAwarenessContextFn set_thread_dpi_awareness() {
    static const auto function = [] {
        const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        const FARPROC found = user32 != nullptr ? ::GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
        return reinterpret_cast<SetThreadDpiAwarenessContextFn>(reinterpret_cast<void*>(found));
    }();
    return function;
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, a pseudo-handle.
void* const PER_MONITOR_AWARE_V2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(-4));

} // namespace

void throw_last_error(const std::string& what) {
    const DWORD error = ::GetLastError();
    throw PlatformError(what + ": " + system_message(error));
}

PhysicalPixelsScope::PhysicalPixelsScope() {
    if (const auto set = set_thread_dpi_awareness()) {
        _previous = set(PER_MONITOR_AWARE_V2);
    }
}

PhysicalPixelsScope::~PhysicalPixelsScope() {
    if (const auto set = set_thread_dpi_awareness(); set != nullptr && _previous != nullptr) {
        set(_previous);
    }
}

} // namespace korvel::platform::windows
