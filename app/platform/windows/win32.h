// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// <windows.h> (through the one header that sets its macros) and the error and pixel helpers of the backend.

#include "app/base/windows_api.h"

#include <string>

#include "app/base/windows_text.h"

namespace korvel::platform::windows {

using windows_text::system_message;
using windows_text::utf8_of;

// "<what>: <the system's text for GetLastError()>" as a PlatformError.
[[noreturn]] void throw_last_error(const std::string& what);

// Makes the calling thread per-monitor DPI aware until destroyed, so positions and sizes are physical pixels
// whatever the process itself declared. Does nothing on systems without per-thread awareness.
class PhysicalPixelsScope {
public:
    PhysicalPixelsScope();
    PhysicalPixelsScope(const PhysicalPixelsScope&) = delete;
    PhysicalPixelsScope& operator=(const PhysicalPixelsScope&) = delete;
    ~PhysicalPixelsScope();

private:
    void* _previous = nullptr;
};

} // namespace korvel::platform::windows
