// Dispatch rate of the player over the native adapter on a private Xvfb: a MacroPlayer driving the real
// synthesizer (failsafe on, as in the product) through macros whose events all fall due at once, so the run
// measures dispatch alone. A full-screen observer window receives what is played and is drained meanwhile.
//
//   bench_player_dispatch [events per macro, default 20000] [runs, default 5]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/core/macro_schema.h"
#include "app/core/player.h"
#include "app/platform/platform.h"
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

} // namespace

int main(int argc, char** argv) {
    const std::size_t events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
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
    return 0;
}
