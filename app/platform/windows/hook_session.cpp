// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/windows/hook_session.h"

#include <future>
#include <utility>

#include "app/platform/platform_errors.h"

namespace korvel::platform::windows {

namespace {

// The session whose hook runs on this thread: hook procedures get no context pointer of their own.
thread_local HookSession* current_session = nullptr;

Modifiers modifiers_down_now() {
    Modifiers held;
    for (const auto& [key, modifier] : {std::pair{VK_CONTROL, Modifier::Ctrl}, std::pair{VK_MENU, Modifier::Alt},
                                        std::pair{VK_SHIFT, Modifier::Shift}, std::pair{VK_LWIN, Modifier::Super},
                                        std::pair{VK_RWIN, Modifier::Super}}) {
        if ((::GetAsyncKeyState(key) & 0x8000) != 0) {
            held.add(modifier);
        }
    }
    return held;
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && current_session != nullptr) {
        HookEvent event;
        event.message = message;
        event.mouse = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        if (message == WM_XBUTTONDOWN) {
            event.held = modifiers_down_now();
        }
        current_session->push(event);
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && current_session != nullptr) {
        HookEvent event;
        event.message = message;
        event.key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        current_session->push(event);
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

} // namespace

HookSession::HookSession(HookKind kind, HookSink& sink, AtStop at_stop) : _kind(kind), _sink(sink), _at_stop(at_stop) {}

HookSession::~HookSession() {
    stop();
}

void HookSession::start() {
    if (_running) {
        return;
    }
    _stopping = false;
    std::promise<void> installed;
    std::future<void> result = installed.get_future();
    _hook_thread = std::thread([this, &installed] { run_hook(installed); });
    try {
        result.get();
    } catch (...) {
        _hook_thread.join();
        throw;
    }
    _running = true;
    _delivery_thread = std::thread([this] { run_delivery(); });
}

void HookSession::stop() {
    if (!_running) {
        return;
    }
    _running = false;
    // WM_QUIT ends the loop; the hook thread removes its hook itself. Posting fails only while the thread's
    // queue is full, which the loop soon drains.
    while (!::PostThreadMessageW(_hook_thread_id, WM_QUIT, 0, 0) && ::GetLastError() != ERROR_INVALID_THREAD_ID) {
        ::Sleep(1);
    }
    _hook_thread.join();
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _delivery_thread.join();
    std::lock_guard lock(_mutex);
    _queue.clear();
}

void HookSession::push(const HookEvent& event) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(event);
    }
    _wake.notify_one();
}

void HookSession::run_hook(std::promise<void>& installed) {
    // Hook positions in physical pixels, the synthesizer's units.
    const PhysicalPixelsScope physical;
    MSG message;
    // Creates this thread's message queue, so that stop() can post to it from the moment start() returns.
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    current_session = this;
    _sink.on_started();
    const bool mouse = _kind == HookKind::Mouse;
    const HHOOK hook = ::SetWindowsHookExW(mouse ? WH_MOUSE_LL : WH_KEYBOARD_LL, mouse ? mouse_hook : keyboard_hook,
                                           ::GetModuleHandleW(nullptr), 0);
    if (hook == nullptr) {
        const DWORD error = ::GetLastError();
        current_session = nullptr;
        installed.set_exception(
            std::make_exception_ptr(PlatformError(std::string("cannot install the global ") +
                                                  (mouse ? "mouse" : "keyboard") + " hook: " + system_message(error))));
        return;
    }
    _hook_thread_id = ::GetCurrentThreadId();
    installed.set_value();

    // Windows calls the hook from inside GetMessageW; the loop itself only waits for WM_QUIT.
    BOOL got = 0;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    }
    const DWORD error = got < 0 ? ::GetLastError() : 0;
    ::UnhookWindowsHookEx(hook);
    current_session = nullptr;
    if (got < 0) {
        fail("the message loop of the global hook failed: " + system_message(error));
    }
}

void HookSession::fail(const std::string& message) {
    {
        std::lock_guard lock(_mutex);
        _failed = true;
        _failure = message;
    }
    _wake.notify_all();
}

void HookSession::run_delivery() {
    std::deque<HookEvent> batch;
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || _failed || !_queue.empty(); });
        // The hook is gone once stopping is set: what the queue holds is all that will ever come.
        if (_stopping && (_at_stop == AtStop::Drop || _queue.empty())) {
            return;
        }
        batch.swap(_queue);
        const bool failed = _failed && batch.empty();
        const std::string failure = _failure;
        lock.unlock();
        if (failed) {
            _sink.on_failure(failure);
            lock.lock();
            _wake.wait(lock, [this] { return _stopping.load(); });
            return;
        }
        for (const HookEvent& event : batch) {
            if (_stopping && _at_stop == AtStop::Drop) {
                break;
            }
            _sink.on_event(event);
        }
        batch.clear();
        lock.lock();
    }
}

} // namespace korvel::platform::windows
