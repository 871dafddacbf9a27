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

std::string utf8_of(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string system_message(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(error);
    }
    return utf8_of(text);
}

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
