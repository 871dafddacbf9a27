// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/hook_observer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace korvel::test::windows {

namespace {

HookObserver* active = nullptr;

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
    return text;
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && active != nullptr) {
        const auto& event = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        const std::string at = std::to_string(event.pt.x) + "," + std::to_string(event.pt.y);
        switch (message) {
        case WM_MOUSEMOVE:
            active->add("move " + at);
            break;
        case WM_LBUTTONDOWN:
            active->add("down left " + at);
            break;
        case WM_LBUTTONUP:
            active->add("up left " + at);
            break;
        case WM_RBUTTONDOWN:
            active->add("down right " + at);
            break;
        case WM_RBUTTONUP:
            active->add("up right " + at);
            break;
        case WM_MOUSEWHEEL:
            active->add("wheel " + std::to_string(static_cast<short>(HIWORD(event.mouseData))) + " " + at);
            break;
        default:
            break;
        }
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && active != nullptr) {
        const auto& event = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        active->add(std::string(down ? "key down " : "key up ") + hex(event.vkCode));
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

} // namespace

HookObserver::HookObserver() {
    if (active != nullptr) {
        throw std::logic_error("one HookObserver at a time");
    }
    active = this;
    _thread = std::thread([this] { run(); });
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _ready; });
}

HookObserver::~HookObserver() {
    ::PostThreadMessageW(_thread_id, WM_QUIT, 0, 0);
    _thread.join();
    active = nullptr;
}

void HookObserver::run() {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for WM_QUIT
    HHOOK mouse = ::SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, ::GetModuleHandleW(nullptr), 0);
    HHOOK keyboard = ::SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, ::GetModuleHandleW(nullptr), 0);
    {
        std::lock_guard lock(_mutex);
        _thread_id = ::GetCurrentThreadId();
        _ready = true;
    }
    _changed.notify_all();
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    ::UnhookWindowsHookEx(keyboard);
    ::UnhookWindowsHookEx(mouse);
}

void HookObserver::add(std::string line) {
    {
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(line));
    }
    _changed.notify_all();
}

std::vector<std::string> HookObserver::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

bool HookObserver::wait_for(const std::string& line, int seconds) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return std::find(_lines.begin(), _lines.end(), line) != _lines.end(); });
}

void HookObserver::clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

} // namespace korvel::test::windows
