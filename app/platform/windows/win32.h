#pragma once

// <windows.h> for the backend's sources, without the macros that clash with standard names.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "app/core/windows_text.h"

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
