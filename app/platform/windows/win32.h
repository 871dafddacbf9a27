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
#include <string_view>

namespace korvel::platform::windows {

std::string utf8_of(std::wstring_view text);

// The system's text for an error code, in the user's language, without the trailing line break.
std::string system_message(DWORD error);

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
