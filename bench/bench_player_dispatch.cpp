// SPDX-License-Identifier: GPL-3.0-or-later
// Dispatch rate of the player over the native adapter on a private Xvfb: a MacroPlayer driving the real
// synthesizer (failsafe on, as in the product) through macros whose events all fall due at once, so the run
// measures dispatch alone. A full-screen observer window receives what is played and is drained meanwhile.
// Last, an endless playback of presses that are never released: resident memory after many passes against
// the memory after the first few, which stays flat when the player holds each input once.
//
//   bench_player_dispatch [events per macro, default 20000] [runs, default 5] [endless passes, default 200]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/document/macro_schema.h"
#include "app/engine/player.h"
#include "app/platform/platform.h"
#include "bench/resident_memory.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Kind { Moves, Clicks, Keys };

const char* name(Kind kind) {
    switch (kind) {
    case Kind::Moves:
        return "moves";
    case Kind::Clicks:
        return "clicks (press+release events)";
    default:
        return "keys (press+release events)";
    }
}

// All timestamps 0. Positions stay well away from the failsafe corner.
korvel::MacroDocument macro(Kind kind, std::size_t events) {
    std::vector<korvel::MacroEvent> list;
    list.reserve(events);
    for (std::size_t i = 0; i < events; ++i) {
        const bool down = i % 2 == 0;
        switch (kind) {
        case Kind::Moves:
            list.push_back({{"timestamp_ms", 0},
                            {"type", "mouse_move"},
                            {"x", 300 + static_cast<std::int64_t>(i % 400)},
                            {"y", 300 + static_cast<std::int64_t>((i / 400) % 300)}});
            break;
        case Kind::Clicks:
            list.push_back({{"timestamp_ms", 0},
                            {"type", "mouse_click"},
                            {"x", 400},
                            {"y", 300},
                            {"button", "left"},
                            {"pressed", down}});
            break;
        default:
            list.push_back({{"timestamp_ms", 0}, {"type", down ? "key_press" : "key_release"}, {"key", "a"}});
            break;
        }
    }
    return korvel::create_macro("dispatch", 1280, 1024, list);
}

struct Result {
    double seconds = 0;
    bool success = false;
    std::string message;
    std::size_t observed = 0;
};

// How many of the observed events are the kind played (a click also moves the pointer to its position).
std::size_t matching(Kind kind, const std::vector<korvel::test::ObservedEvent>& observed) {
    using Observed = korvel::test::ObservedEvent::Kind;
    return static_cast<std::size_t>(std::count_if(observed.begin(), observed.end(), [&](const auto& event) {
        switch (kind) {
        case Kind::Moves:
            return event.kind == Observed::Motion;
        case Kind::Clicks:
            return event.kind == Observed::ButtonPress || event.kind == Observed::ButtonRelease;
        default:
            return event.kind == Observed::KeyPress || event.kind == Observed::KeyRelease;
        }
    }));
}

Result play(korvel::test::InputObserver& observer, Kind kind, const korvel::MacroDocument& document) {
    observer.warp_pointer(400, 300);
    observer.take();
    std::atomic<bool> done{false};
    Result result;
    Clock::time_point end;
    korvel::MacroPlayer player(korvel::platform::native_platform(), document, korvel::PlaybackOptions{}, nullptr, {},
                               [&](bool success, const std::string& text) {
                                   end = Clock::now();
                                   result.success = success;
                                   result.message = text;
                                   done.store(true, std::memory_order_release);
                               });
    const auto start = Clock::now();
    player.start();
    // Drained while playing, so the observer's connection never holds up the server.
    while (!done.load(std::memory_order_acquire)) {
        result.observed += matching(kind, observer.take());
        std::this_thread::sleep_for(2ms);
    }
    result.seconds = std::chrono::duration<double>(end - start).count();
    while (player.is_alive()) {
        std::this_thread::sleep_for(1ms);
    }
    result.observed += matching(kind, observer.take());
    return result;
}

using korvel::bench::resident_kib;

// Key and button presses, all at timestamp 0 and never released.
korvel::MacroDocument unreleased_presses(std::size_t events) {
    std::vector<korvel::MacroEvent> list;
    list.reserve(events);
    for (std::size_t i = 0; i < events; ++i) {
        if (i % 2 == 0) {
            list.push_back({{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "a"}});
        } else {
            list.push_back({{"timestamp_ms", 0},
                            {"type", "mouse_click"},
                            {"x", 400},
                            {"y", 300},
                            {"button", "left"},
                            {"pressed", true}});
        }
    }
    return korvel::create_macro("unreleased", 1280, 1024, list);
}

// Resident memory of an endless playback at a few passes and at the last, read on the player's thread as
// each pass begins; the stop after the last releases what is held.
void endless_memory(korvel::test::InputObserver& observer, std::uint64_t passes) {
    constexpr std::size_t events = 1000;
    constexpr std::uint64_t early = 20;
    const korvel::MacroDocument document = unreleased_presses(events);
    observer.warp_pointer(400, 300);
    observer.take();
    const auto cancel = std::make_shared<korvel::CancelEvent>();
    std::atomic<std::int64_t> early_kib{-1};
    std::atomic<std::int64_t> last_kib{-1};
    std::atomic<bool> done{false};
    std::string message;
    std::uint64_t pass = 0;
    Clock::time_point stop_asked;
    Clock::time_point finished;
    korvel::MacroPlayer player(
        korvel::platform::native_platform(), document, korvel::PlaybackOptions{.infinite_playback = true}, nullptr,
        [&](const std::string&) {
            ++pass;
            if (pass == early + 1) {
                early_kib = resident_kib();
            } else if (pass == passes + 1) {
                last_kib = resident_kib();
                stop_asked = Clock::now();
                cancel->set();
            }
        },
        [&](bool, const std::string& text) {
            finished = Clock::now();
            message = text;
            done.store(true, std::memory_order_release);
        },
        cancel);
    const auto start = Clock::now();
    player.start();
    while (!done.load(std::memory_order_acquire)) {
        observer.take();
        std::this_thread::sleep_for(2ms);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    while (player.is_alive()) {
        std::this_thread::sleep_for(1ms);
    }
    observer.take();
    const double growth = static_cast<double>(last_kib - early_kib);
    std::printf("\nEndless playback, %zu unreleased presses a pass (%.1f s, %s):\n\n", events, seconds,
                message.c_str());
    std::printf("| resident KiB after %llu passes | after %llu passes | growth KiB | growth per 1,000 passes KiB | "
                "ratio | stop to finish ms |\n|---|---|---|---|---|---|\n",
                static_cast<unsigned long long>(early), static_cast<unsigned long long>(passes));
    std::printf("| %lld | %lld | %.0f | %.1f | %.3f | %.1f |\n", static_cast<long long>(early_kib.load()),
                static_cast<long long>(last_kib.load()), growth, growth * 1000.0 / static_cast<double>(passes - early),
                static_cast<double>(last_kib) / static_cast<double>(early_kib),
                std::chrono::duration<double, std::milli>(finished - stop_asked).count());
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::uint64_t endless_passes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200;
    // Never let the benchmark hang with a stuck server.
    ::alarm(300);
    korvel::test::XvfbServer server;
    // Every connection of this process, the product's included, goes to the private server.
    ::setenv("DISPLAY", server.display().c_str(), 1);
    korvel::test::InputObserver observer;
    std::printf("Private Xvfb %s, %u cores; %zu events per macro, all at timestamp 0\n\n", server.display().c_str(),
                std::thread::hardware_concurrency(), events);
    std::printf("| events | run | seconds | events/s | observed (that kind) | outcome |\n|---|---|---|---|---|---|\n");
    std::vector<std::pair<Kind, double>> medians;
    for (const Kind kind : {Kind::Moves, Kind::Clicks, Kind::Keys}) {
        const korvel::MacroDocument document = macro(kind, events);
        std::vector<double> rates;
        for (int run = 0; run < runs; ++run) {
            const Result result = play(observer, kind, document);
            const double rate = static_cast<double>(events) / result.seconds;
            rates.push_back(rate);
            std::printf("| %s | %d | %.3f | %.0f | %zu | %s |\n", name(kind), run + 1, result.seconds, rate,
                        result.observed, result.message.c_str());
        }
        std::sort(rates.begin(), rates.end());
        medians.emplace_back(kind, rates[rates.size() / 2]);
    }
    std::printf("\n| events | median events/s | median press+release pairs/s |\n|---|---|---|\n");
    for (const auto& [kind, rate] : medians) {
        std::printf("| %s | %.0f | %s |\n", name(kind), rate,
                    kind == Kind::Moves ? "-" : std::to_string(static_cast<long long>(rate / 2)).c_str());
    }
    if (endless_passes > 20) {
        endless_memory(observer, endless_passes);
    }
    return 0;
}
