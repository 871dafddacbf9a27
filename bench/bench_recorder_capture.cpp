// SPDX-License-Identifier: GPL-3.0-or-later
// Capture completeness through the recorder on a private Xvfb: a real MacroRecorder (keyboard on, default
// move filter) receives moves, clicks, wheel steps and letter keys injected at a paced rate by a raw XTest
// client that only flushes. Reports what was injected against what was recorded, the moves the filter
// should admit for the injected stream, and the process's CPU while recording an idle desktop.
//
//   bench_recorder_capture [events, default 20000] [events per second, default 5000]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/engine/recorder.h"
#include "app/platform/platform.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint8_t LEFT_BUTTON = 1;
constexpr std::uint8_t WHEEL_DOWN = 5;
// a s d f g h j k l on the server's default layout: letters only, never a shortcut key.
constexpr std::uint8_t LETTER_KEYS[] = {38, 39, 40, 41, 42, 43, 44, 45, 46};

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each thread's time on a CPU in nanoseconds (first field of schedstat), by thread id.
std::vector<std::pair<std::string, std::uint64_t>> thread_cpu_ns() {
    std::vector<std::pair<std::string, std::uint64_t>> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(entry.path() / "schedstat");
        std::uint64_t ns = 0;
        schedstat >> ns;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads.emplace_back(entry.path().filename().string() + " " + name, ns);
    }
    return threads;
}

using Injector = korvel::test::XTestInjector;

// The pointer's path: stretches of one pixel per move (the time filter decides) alternate with stretches of
// one pixel per 40 moves (the distance filter decides too), wrapping inside the screen.
std::pair<int, int> path(std::size_t move) {
    const std::size_t stretch = move / 500;
    const std::size_t within = move % 500;
    std::size_t travelled = 0;
    for (std::size_t s = 0; s < stretch; ++s) {
        travelled += s % 2 == 0 ? 500 : 500 / 40;
    }
    travelled += stretch % 2 == 0 ? within : within / 40;
    return {100 + static_cast<int>(travelled % 800), 200 + static_cast<int>((travelled / 800) % 400)};
}

// The recorder's move filter applied to the injected stream, stamped with the injection times.
std::size_t admitted_moves(const std::vector<std::pair<std::int64_t, std::pair<int, int>>>& moves,
                           const korvel::RecorderOptions& options) {
    std::size_t admitted = 0;
    std::int64_t last_ms = -10000;
    std::optional<std::pair<int, int>> last_xy;
    for (const auto& [ms, xy] : moves) {
        if (ms - last_ms < options.move_throttle_ms) {
            continue;
        }
        if (last_xy && std::abs(xy.first - last_xy->first) < options.min_move_pixels &&
            std::abs(xy.second - last_xy->second) < options.min_move_pixels) {
            continue;
        }
        last_ms = ms;
        last_xy = xy;
        ++admitted;
    }
    return admitted;
}

void capture(std::size_t total, double rate) {
    korvel::RecorderOptions options;
    options.record_keyboard = true;
    korvel::MacroRecorder recorder(korvel::platform::native_platform(), options);
    Injector input;
    // Park the pointer where the path starts, so the first recorded move is the first injected one.
    input.move(path(0).first, path(0).second);
    input.sync();

    const auto recording_start = Clock::now();
    recorder.start();
    const double cpu_before = process_cpu_seconds();

    enum Kind { MOVE, CLICK, WHEEL, KEY, KINDS };
    std::size_t injected[KINDS] = {};
    std::vector<std::pair<std::int64_t, std::pair<int, int>>> moves;
    moves.reserve(total / 4 + 1);
    std::size_t key = 0;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * i / rate)));
        const bool down = (i / 4) % 2 == 0; // each kind alternates press and release
        switch (i % 4) {
        case 0: {
            const auto xy = path(moves.size());
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - recording_start).count();
            moves.emplace_back(ms, xy);
            input.move(xy.first, xy.second);
            ++injected[MOVE];
            break;
        }
        case 1:
            input.fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, LEFT_BUTTON);
            ++injected[CLICK];
            break;
        case 2:
            input.fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, WHEEL_DOWN);
            injected[WHEEL] += down ? 1 : 0; // one step per notch, reported on the press
            break;
        default:
            input.fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, LETTER_KEYS[key % std::size(LETTER_KEYS)]);
            key += down ? 0 : 1;
            ++injected[KEY];
            break;
        }
        input.flush();
    }
    const double inject_seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Settled: the server has handled every request and the count has not moved for half a second.
    input.sync();
    std::size_t last_count = recorder.event_count();
    auto last_change = Clock::now();
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() - last_change < 500ms && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        const std::size_t count = recorder.event_count();
        if (count != last_count) {
            last_count = count;
            last_change = Clock::now();
        }
    }
    const double cpu_used = process_cpu_seconds() - cpu_before;
    const double record_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<korvel::MacroEvent> events = recorder.stop();

    std::size_t recorded[KINDS] = {};
    std::size_t left_clicks = 0;
    std::size_t wheel_down = 0;
    for (const auto& event : events) {
        const std::string& type = event["type"].get_ref<const std::string&>();
        if (type == "mouse_move") {
            ++recorded[MOVE];
        } else if (type == "mouse_click") {
            ++recorded[CLICK];
            left_clicks += event["button"] == "left" ? 1 : 0;
        } else if (type == "mouse_scroll") {
            ++recorded[WHEEL];
            wheel_down += event["dy"].get<double>() < 0 ? 1 : 0;
        } else if (type == "key_press" || type == "key_release") {
            ++recorded[KEY];
        }
    }
    const std::size_t admitted = admitted_moves(moves, options);

    std::printf("%zu events at %.0f/s (injection took %.3f s; settled %.3f s after the first)\n\n", total, rate,
                inject_seconds, record_seconds);
    std::printf("| input | injected | recorded | missing |\n|---|---|---|---|\n");
    std::printf("| clicks (press+release events) | %zu | %zu (left: %zu) | %zd |\n", injected[CLICK], recorded[CLICK],
                left_clicks,
                static_cast<std::ptrdiff_t>(injected[CLICK]) - static_cast<std::ptrdiff_t>(recorded[CLICK]));
    std::printf("| wheel steps | %zu | %zu (down: %zu) | %zd |\n", injected[WHEEL], recorded[WHEEL], wheel_down,
                static_cast<std::ptrdiff_t>(injected[WHEEL]) - static_cast<std::ptrdiff_t>(recorded[WHEEL]));
    std::printf("| keys (press+release events) | %zu | %zu | %zd |\n", injected[KEY], recorded[KEY],
                static_cast<std::ptrdiff_t>(injected[KEY]) - static_cast<std::ptrdiff_t>(recorded[KEY]));
    std::printf("\n| moves | count |\n|---|---|\n");
    std::printf("| injected | %zu |\n", injected[MOVE]);
    std::printf("| admitted by the %lld ms / %lld px filter, applied to injection times | %zu |\n",
                static_cast<long long>(options.move_throttle_ms), static_cast<long long>(options.min_move_pixels),
                admitted);
    std::printf("| recorded | %zu |\n", recorded[MOVE]);
    std::printf("\nProcess CPU while recording the stream: %.3f s over %.3f s (%.1f%% of one core)\n", cpu_used,
                record_seconds, cpu_used / record_seconds * 100);
}

void idle(double seconds) {
    korvel::RecorderOptions options;
    options.record_keyboard = true;
    korvel::MacroRecorder recorder(korvel::platform::native_platform(), options);
    recorder.start();
    std::this_thread::sleep_for(200ms); // past the listeners' start-up
    const auto threads_before = thread_cpu_ns();
    const double before = process_cpu_seconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = process_cpu_seconds() - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto threads_after = thread_cpu_ns();
    const std::size_t events = recorder.stop().size();

    std::printf("\nIdle desktop, recording (keyboard on) for %.1f s: %zu events recorded\n\n", elapsed, events);
    std::printf("| measure | CPU ms | %% of one core |\n|---|---|---|\n");
    std::printf("| process (getrusage) | %.2f | %.3f |\n", used * 1e3, used / elapsed * 100);
    for (const auto& [thread, ns] : threads_after) {
        std::uint64_t base = 0;
        for (const auto& [before_thread, before_ns] : threads_before) {
            if (before_thread == thread) {
                base = before_ns;
            }
        }
        const double ms = static_cast<double>(ns - base) / 1e6;
        std::printf("| thread %s (schedstat) | %.2f | %.3f |\n", thread.c_str(), ms, ms / 1e3 / elapsed * 100);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t total = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const double rate = argc > 2 ? std::strtod(argv[2], nullptr) : 5000;
    // Never let the benchmark hang with a stuck server.
    ::alarm(300);
    korvel::test::XvfbServer server;
    // Every connection of this process, the product's included, goes to the private server.
    ::setenv("DISPLAY", server.display().c_str(), 1);
    std::printf("Private Xvfb %s, %u cores\n\n", server.display().c_str(), std::thread::hardware_concurrency());
    capture(total, rate);
    idle(5.0);
    return 0;
}
