// SPDX-License-Identifier: GPL-3.0-or-later
// Capture benchmark of the X11 listeners on a private Xvfb: report delay at paced injection rates (the
// injector only flushes, it never waits for the server), every kind of input at 5,000 events/s, losses under
// a flood, the listener's CPU per event beside a minimal RECORD listener that only counts, and how long stop()
// takes.
//
//   bench_x11_capture [flood events, default 100000]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/platform/x11/backend.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int SCREEN_W = 1200;
constexpr int SCREEN_H = 1000;
constexpr std::uint8_t WHEEL_BUTTON = 4;
constexpr std::uint8_t CLICK_BUTTON = 8;
constexpr std::uint8_t KEY_A = 38;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double thread_cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Event i moves the pointer to a position of its own, so a report names the event it belongs to.
int x_of(std::size_t i) {
    return 10 + static_cast<int>(i % SCREEN_W);
}
int y_of(std::size_t i) {
    return 10 + static_cast<int>((i / SCREEN_W) % SCREEN_H);
}
std::size_t index_of(double x, double y) {
    if (x < 10 || y < 10) {
        return SIZE_MAX;
    }
    return static_cast<std::size_t>(y - 10) * SCREEN_W + static_cast<std::size_t>(x - 10);
}

using Injector = korvel::test::XTestInjector;

struct Delays {
    std::vector<double> ms;
    void add(std::int64_t sent_ns, std::int64_t received_ns) {
        ms.push_back(static_cast<double>(received_ns - sent_ns) / 1e6);
    }
    double median() {
        if (ms.empty()) {
            return 0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double p99() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    double max() { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Moves reported by the pointer listener, matched to their injection times by position.
struct MoveCapture {
    explicit MoveCapture(std::size_t events) : sent(events), received(events) {}
    std::vector<std::atomic<std::int64_t>> sent;
    std::vector<std::atomic<std::int64_t>> received;
    std::atomic<std::size_t> count{0};
    std::atomic<clockid_t> listener_clock{0};
    std::atomic<bool> clock_known{false};

    korvel::platform::PointerCallbacks callbacks() {
        korvel::platform::PointerCallbacks c;
        c.on_move = [this](double x, double y) {
            const std::int64_t now = now_ns();
            if (!clock_known.load(std::memory_order_relaxed)) {
                clockid_t clock;
                pthread_getcpuclockid(pthread_self(), &clock);
                listener_clock.store(clock);
                clock_known.store(true);
            }
            const std::size_t i = index_of(x, y);
            if (i < received.size()) {
                received[i].store(now, std::memory_order_relaxed);
            }
            count.fetch_add(1, std::memory_order_release);
        };
        return c;
    }
    bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (count.load(std::memory_order_acquire) < n && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return count.load() >= n;
    }
};

void paced_moves(double rate, double seconds) {
    const auto total = static_cast<std::size_t>(rate * seconds);
    MoveCapture capture(total);
    const auto listener = korvel::platform::x11::make_pointer_listener(capture.callbacks());
    listener->start();
    Injector input;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * i / rate)));
        capture.sent[i].store(now_ns(), std::memory_order_relaxed);
        input.move(x_of(i), y_of(i));
        input.flush();
    }
    capture.wait_for(total, 2s);
    listener->stop();
    Delays delays;
    std::size_t lost = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const std::int64_t received = capture.received[i].load();
        if (received == 0) {
            ++lost;
        } else {
            delays.add(capture.sent[i].load(), received);
        }
    }
    std::printf("| moves | %6.0f | %6zu | %4zu | %6.3f | %6.3f | %6.3f |\n", rate, total, lost, delays.median(),
                delays.p99(), delays.max());
}

// Moves, clicks, wheel notches and keys interleaved at one rate; reports matched to sends in order, per kind.
void paced_mix(double rate, double seconds) {
    enum Kind { MOVE, CLICK, WHEEL, KEY, KINDS };
    const char* names[KINDS] = {"moves", "clicks", "wheel", "keys"};
    std::mutex mutex;
    std::deque<std::int64_t> pending[KINDS];
    Delays delays[KINDS];
    std::size_t sent_count[KINDS] = {};
    std::size_t got[KINDS] = {};
    const auto receive = [&](Kind kind) {
        const std::int64_t now = now_ns();
        std::lock_guard lock(mutex);
        ++got[kind];
        if (!pending[kind].empty()) {
            delays[kind].add(pending[kind].front(), now);
            pending[kind].pop_front();
        }
    };
    korvel::platform::PointerCallbacks pointer;
    pointer.on_move = [&](double, double) { receive(MOVE); };
    pointer.on_click = [&](double, double, std::string_view, bool) { receive(CLICK); };
    pointer.on_scroll = [&](double, double, double, double) { receive(WHEEL); };
    korvel::platform::KeyboardCallbacks keyboard;
    keyboard.on_press = [&](const korvel::platform::KeyReport&) { receive(KEY); };
    keyboard.on_release = [&](const korvel::platform::KeyReport&) { receive(KEY); };
    const auto pointer_listener = korvel::platform::x11::make_pointer_listener(pointer);
    const auto keyboard_listener = korvel::platform::x11::make_keyboard_listener(keyboard);
    pointer_listener->start();
    keyboard_listener->start();

    Injector input;
    const auto total = static_cast<std::size_t>(rate * seconds);
    const auto start = Clock::now();
    const auto send = [&](Kind kind, bool reported) {
        if (reported) {
            std::lock_guard lock(mutex);
            pending[kind].push_back(now_ns());
            ++sent_count[kind];
        }
    };
    for (std::size_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * i / rate)));
        const bool down = (i / 4) % 2 == 0; // each kind alternates press and release
        switch (i % 4) {
        case 0:
            send(MOVE, true);
            input.move(x_of(i), y_of(i));
            break;
        case 1:
            send(CLICK, true);
            input.fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, CLICK_BUTTON);
            break;
        case 2:
            send(WHEEL, down); // one scroll per notch, reported on the press
            input.fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, WHEEL_BUTTON);
            break;
        default:
            send(KEY, true);
            input.fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, KEY_A);
            break;
        }
        input.flush();
    }
    const auto deadline = Clock::now() + 2s;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (got[MOVE] >= sent_count[MOVE] && got[CLICK] >= sent_count[CLICK] && got[WHEEL] >= sent_count[WHEEL] &&
                got[KEY] >= sent_count[KEY]) {
                break;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    pointer_listener->stop();
    keyboard_listener->stop();
    for (int kind = 0; kind < KINDS; ++kind) {
        std::printf("| %s (mixed) | %6.0f | %6zu | %4zu | %6.3f | %6.3f | %6.3f |\n", names[kind], rate,
                    sent_count[kind], sent_count[kind] - std::min(sent_count[kind], got[kind]), delays[kind].median(),
                    delays[kind].p99(), delays[kind].max());
    }
}

// The yardstick: RECORD on a data connection, blocking on each reply, counting motion events and no more.
class MinimalRecordListener {
public:
    MinimalRecordListener() : _control(xcb_connect(nullptr, nullptr)), _data(xcb_connect(nullptr, nullptr)) {
        _context = xcb_generate_id(_control);
        xcb_record_range_t range{};
        range.device_events.first = XCB_MOTION_NOTIFY;
        range.device_events.last = XCB_MOTION_NOTIFY;
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        std::free(xcb_request_check(_control,
                                    xcb_record_create_context_checked(_control, _context, 0, 1, 1, &clients, &range)));
        _thread = std::thread([this] { run(); });
        while (!_live.load()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    MinimalRecordListener(const MinimalRecordListener&) = delete;
    MinimalRecordListener& operator=(const MinimalRecordListener&) = delete;
    ~MinimalRecordListener() {
        xcb_record_disable_context(_control, _context);
        xcb_flush(_control);
        _thread.join();
        xcb_record_free_context(_control, _context);
        xcb_disconnect(_data);
        xcb_disconnect(_control);
    }
    std::size_t count() const { return _count.load(); }
    double cpu_seconds() {
        clockid_t clock;
        pthread_getcpuclockid(_thread.native_handle(), &clock);
        return thread_cpu_seconds(clock);
    }

private:
    void run() {
        const auto cookie = xcb_record_enable_context(_data, _context);
        while (auto* reply = xcb_record_enable_context_reply(_data, cookie, nullptr)) {
            if (reply->category == 4) {
                _live.store(true);
            } else if (reply->category == 5) {
                std::free(reply);
                break;
            } else if (reply->category == 0) {
                const auto bytes = xcb_record_enable_context_data_length(reply);
                _count.fetch_add(static_cast<std::size_t>(bytes) / 32, std::memory_order_relaxed);
            }
            std::free(reply);
        }
    }

    xcb_connection_t* _control;
    xcb_connection_t* _data;
    xcb_record_context_t _context = 0;
    std::thread _thread;
    std::atomic<bool> _live{false};
    std::atomic<std::size_t> _count{0};
};

struct FloodResult {
    std::size_t received = 0;
    double seconds = 0;
    double cpu_seconds = 0;
};

// Injects `total` moves as fast as XTest takes them, flushing every 64, never waiting for the server.
double flood(Injector& input, std::size_t total, MoveCapture* capture) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < total; ++i) {
        if (capture != nullptr) {
            capture->sent[i].store(now_ns(), std::memory_order_relaxed);
        }
        input.move(x_of(i), y_of(i));
        if (i % 64 == 63) {
            input.flush();
        }
    }
    input.flush();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

FloodResult flood_listener(std::size_t total) {
    MoveCapture capture(total);
    const auto listener = korvel::platform::x11::make_pointer_listener(capture.callbacks());
    listener->start();
    Injector input;
    input.move(1, 1); // learn the listener thread's clock
    input.flush();
    capture.wait_for(1, 2s);
    const clockid_t clock = capture.listener_clock.load();
    capture.count.store(0);
    const double cpu_before = thread_cpu_seconds(clock);
    FloodResult result;
    result.seconds = flood(input, total, &capture);
    input.sync();
    capture.wait_for(total, 3s);
    result.cpu_seconds = thread_cpu_seconds(clock) - cpu_before;
    result.received = capture.count.load();
    listener->stop();
    return result;
}

FloodResult flood_minimal(std::size_t total) {
    MinimalRecordListener listener;
    Injector input;
    const double cpu_before = listener.cpu_seconds();
    FloodResult result;
    result.seconds = flood(input, total, nullptr);
    input.sync();
    const auto deadline = Clock::now() + 3s;
    while (listener.count() < total && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    result.cpu_seconds = listener.cpu_seconds() - cpu_before;
    result.received = listener.count();
    return result;
}

// From stop() to its return, for a pointer and a keyboard listener stopped one after the other, as the
// recorder does: the first has just reported a move, the second saw nothing.
void stop_latency(int rounds) {
    Delays pointer_stops;
    Delays keyboard_stops;
    Injector input;
    for (int round = 0; round < rounds; ++round) {
        MoveCapture capture(1);
        const auto pointer = korvel::platform::x11::make_pointer_listener(capture.callbacks());
        const auto keyboard = korvel::platform::x11::make_keyboard_listener({});
        pointer->start();
        keyboard->start();
        input.move(x_of(0), y_of(0));
        input.flush();
        capture.wait_for(1, 5s);
        const std::int64_t before = now_ns();
        pointer->stop();
        const std::int64_t between = now_ns();
        keyboard->stop();
        pointer_stops.add(before, between);
        keyboard_stops.add(between, now_ns());
    }
    std::printf("\nstop() to return, %d rounds\n\n| listener | median ms | p99 ms | max ms |\n|---|---|---|---|\n",
                rounds);
    std::printf("| pointer | %.3f | %.3f | %.3f |\n", pointer_stops.median(), pointer_stops.p99(), pointer_stops.max());
    std::printf("| keyboard | %.3f | %.3f | %.3f |\n", keyboard_stops.median(), keyboard_stops.p99(),
                keyboard_stops.max());
}

// What the periodic flush costs while nothing happens: the process's CPU while only the listener runs.
void idle_cost() {
    const auto listener = korvel::platform::x11::make_pointer_listener({});
    listener->start();
    const double before = thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::this_thread::sleep_for(3s);
    const double used = thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    listener->stop();
    std::printf("\nIdle pointer listener: %.2f%% of one core (periodic flush round trips)\n", used / 3.0 * 100);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t flood_events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    // A flood once hung Xvfb writing to a slow client: never let the benchmark hang with it.
    ::alarm(300);
    korvel::test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    std::printf("Private Xvfb %s, %u cores\n\n", server.display().c_str(), std::thread::hardware_concurrency());

    std::printf("Report delay, injector flushing without round trips\n\n");
    std::printf("| input | events/s | events | lost | median ms | p99 ms | max ms |\n|---|---|---|---|---|---|---|\n");
    for (const double rate : {100.0, 1000.0, 2000.0, 5000.0}) {
        paced_moves(rate, rate < 1000 ? 3.0 : 2.0);
    }
    paced_mix(5000, 2.0);

    std::printf("\nFlood of %zu moves, flushed every 64 (3 runs each)\n\n", flood_events);
    std::printf("| listener | sent/s (queued, no waiting) | received | lost | CPU us/event |\n|---|---|---|---|---|\n");
    double ours = 0;
    double minimal = 0;
    for (int run = 0; run < 3; ++run) {
        const FloodResult a = flood_listener(flood_events);
        const FloodResult b = flood_minimal(flood_events);
        const double a_us = a.received > 0 ? a.cpu_seconds * 1e6 / static_cast<double>(a.received) : 0;
        const double b_us = b.received > 0 ? b.cpu_seconds * 1e6 / static_cast<double>(b.received) : 0;
        std::printf("| pointer listener | %.0f | %zu | %zu | %.3f |\n", static_cast<double>(flood_events) / a.seconds,
                    a.received, flood_events - std::min(flood_events, a.received), a_us);
        std::printf("| minimal RECORD loop | %.0f | %zu | %zu | %.3f |\n",
                    static_cast<double>(flood_events) / b.seconds, b.received,
                    flood_events - std::min(flood_events, b.received), b_us);
        ours += a_us;
        minimal += b_us;
    }
    std::printf("\nCPU per event, pointer listener / minimal loop: %.2fx\n", minimal > 0 ? ours / minimal : 0.0);
    stop_latency(50);
    idle_cost();
    return 0;
}
