// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Global input capture through low-level hooks, shared by the three listeners.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/platform/shortcut.h"
#include "app/platform/windows/win32.h"

namespace korvel::platform::windows {

enum class HookKind { Mouse, Keyboard };

// One hooked event as Windows reported it: the message (WM_MOUSEMOVE, WM_KEYDOWN, ...) and a copy of the hook's
// structure for its kind.
struct HookEvent {
    WPARAM message = 0;
    union {
        MSLLHOOKSTRUCT mouse;
        KBDLLHOOKSTRUCT key;
    };
    // For a thumb button's press: the modifiers down as it happened, whoever holds them. Read in the hook, as
    // the delivery comes later, when they may be up again.
    Modifiers held;
    HookEvent() : mouse{} {}
};

// What a session delivers. Every call runs on the session's delivery thread, one at a time; none may throw.
class HookSink {
public:
    virtual ~HookSink() = default;
    // On the hook thread just before the hook goes in, before any delivery: reads the state (keys held, locks
    // on) that the first events start from. Reading it later would apply keys that the hook already queued.
    virtual void on_started() {}
    virtual void on_event(const HookEvent& event) = 0;
    // The hook thread's message loop failed; nothing is delivered afterwards.
    virtual void on_failure(const std::string& message) = 0;
};

// A low-level hook installed on a thread of its own that does nothing but run the message loop inside which
// Windows calls the hook. The hook procedure only copies the event into a queue and returns: Windows removes a
// hook that keeps input waiting (LowLevelHooksTimeout), and while it runs every application's input waits. A
// second thread delivers the queued events to the sink, so a slow sink delays reports, never the system.
class HookSession {
public:
    // What stop() does with events that the hook took before it but the sink has not had yet.
    enum class AtStop { Deliver, Drop };

    HookSession(HookKind kind, HookSink& sink, AtStop at_stop);
    HookSession(const HookSession&) = delete;
    HookSession& operator=(const HookSession&) = delete;
    ~HookSession();

    // Returns once the hook is installed; throws PlatformError with the system's reason when it cannot be.
    // Called once.
    void start();
    // From any thread but the delivery thread: removes the hook, then delivers or drops the events taken before
    // (as the session was made), and returns when delivery has ended: nothing is delivered afterwards.
    void stop();

    // Called by the hook procedure on the hook thread.
    void push(const HookEvent& event);

private:
    void run_hook(std::promise<void>& installed);
    void run_delivery();
    void fail(const std::string& message);

    HookKind _kind;
    HookSink& _sink;
    AtStop _at_stop;
    std::thread _hook_thread;
    std::thread _delivery_thread;
    DWORD _hook_thread_id = 0;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<HookEvent> _queue;
    std::string _failure;
    bool _failed = false;
    std::atomic<bool> _stopping{false};
    bool _running = false;
};

} // namespace korvel::platform::windows
