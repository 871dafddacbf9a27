// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/precise_timer.h"

#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(_WIN32)
#include "app/base/windows_api.h"

#include <timeapi.h>

// Windows 10 1803 and later; older headers lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#endif

namespace korvel {

PreciseTimerScope::PreciseTimerScope() {
#if defined(__linux__)
    _previous_slack = current_slack_ns();
    if (_previous_slack > 1) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
#elif defined(_WIN32)
    _period_raised = ::timeBeginPeriod(1) == TIMERR_NOERROR;
#endif
}

PreciseTimerScope::~PreciseTimerScope() {
#if defined(__linux__)
    if (_previous_slack > 1) {
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(_previous_slack), 0UL, 0UL, 0UL);
    }
#elif defined(_WIN32)
    if (_period_raised) {
        ::timeEndPeriod(1);
    }
#endif
}

long PreciseTimerScope::current_slack_ns() {
#if defined(__linux__)
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    return slack < 0 ? -1 : static_cast<long>(slack);
#else
    return -1;
#endif
}

#if defined(_WIN32)
namespace {

// The calling thread's waitable timer, high-resolution where the system has one.
class ThreadTimer {
public:
    ThreadTimer() {
        _handle = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (_handle == nullptr) {
            _handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() {
        if (_handle != nullptr) {
            ::CloseHandle(_handle);
        }
    }
    // Waits out a relative time; false when the timer could not be used.
    bool wait(std::chrono::nanoseconds remaining) {
        if (_handle == nullptr) {
            return false;
        }
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>((remaining.count() + 99) / 100); // 100 ns units, relative
        if (!::SetWaitableTimer(_handle, &due, 0, nullptr, nullptr, FALSE)) {
            return false;
        }
        return ::WaitForSingleObject(_handle, INFINITE) == WAIT_OBJECT_0;
    }

private:
    HANDLE _handle = nullptr;
};

} // namespace
#endif

std::chrono::steady_clock::duration PreciseTimerScope::final_stretch() {
#if defined(_WIN32)
    return std::chrono::milliseconds(2);
#else
    return std::chrono::steady_clock::duration::zero();
#endif
}

void PreciseTimerScope::sleep_until(std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
#if defined(_WIN32)
    thread_local ThreadTimer timer;
    // A timer that ends a hair early, or a clock read between two ticks, takes another turn.
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        if (!timer.wait(deadline - now)) {
            std::this_thread::sleep_until(deadline);
        }
    }
#else
    while (Clock::now() < deadline) {
        std::this_thread::sleep_until(deadline);
    }
#endif
}

} // namespace korvel
