// SPDX-License-Identifier: GPL-3.0-or-later
// Dispatch rate of the player over the native adapter on a private Xvfb: a MacroPlayer driving the real
// synthesizer (failsafe on, as in the product) through macros whose events all fall due at once, so the run
// measures dispatch alone. A full-screen observer window receives what is played and is drained meanwhile.
// Moves and clicks also play from a macro that carries the layout it was recorded on (one 1024x768 monitor)
// on the server's 1280x1024 one, so that every position goes through the monitor mapping; the runs alternate
// with the unmapped ones, and the ratios of their medians show what the mapping costs, in wall time and in
// the CPU time of the player's thread (which holds all of the mapping's work, and none of the server's).
// Moves and keys also play without the timing report (PlaybackOptions::collect_report off), alternating with the
// runs that keep it, to show what measuring costs; and the same comparison without a server: a player whose
// adapter does nothing, so that the player's own work is all there is to time.
// Every run turns the minimum press length off: presses and releases all fall due at once, and the run
// measures dispatch, not the minimum length of a press.
// On a loaded machine the runs swing between two speeds as the server and the player land on the same core or
// on different ones; `taskset -c 1 bench_player_dispatch` keeps them on one and the ratios steady.
// Last, an endless playback of presses that are never released: resident memory after many passes against
// the memory after the first few, which stays flat when the player holds each input once.
//
//   bench_player_dispatch [events per macro, default 20000] [runs of each, default 5] [endless passes, default 200]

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

#include <time.h>
#include <unistd.h>

#include "app/document/macro_schema.h"
#include "app/document/monitor_layout.h"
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

// One kind of event, played as recorded or through the monitor mapping, with or without the timing report.
struct Variant {
    Kind kind;
    bool mapped;
    bool report = true;
};

std::string name(const Variant& variant) {
    return std::string(name(variant.kind)) + (variant.mapped ? ", mapped" : "") + (variant.report ? "" : ", no report");
}

// Dispatch alone: everything due at once, no minimum press length to wait for.
korvel::PlaybackOptions dispatch_options(bool report) {
    return {.min_press_ms = 0, .collect_report = report};
}

// The layout the mapped macros carry: not the server's, whose one monitor is 1280x1024.
const korvel::MonitorLayout RECORDED_LAYOUT = {korvel::Monitor{0, 0, 1024, 768, 1.0, true}};

// All timestamps 0. Positions stay well away from the failsafe corner, mapped or not.
korvel::MacroDocument macro(Kind kind, std::size_t events, bool mapped) {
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
    korvel::MacroDocument document = korvel::create_macro("dispatch", 1280, 1024, list);
    if (mapped) {
        korvel::set_monitor_layout(document, RECORDED_LAYOUT);
    }
    return document;
}

struct Result {
    double seconds = 0;
    // CPU time of the player's thread from its start to its finish notice.
    double thread_cpu_seconds = 0;
    bool success = false;
    std::string message;
    std::size_t observed = 0;
    // Where the last observed event of the kind played was: shows whether the mapping moved the positions.
    int last_x = -1;
    int last_y = -1;
};

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the observed events of the kind played (a click also moves the pointer to its position).
void tally(Kind kind, const std::vector<korvel::test::ObservedEvent>& observed, Result& result) {
    using Observed = korvel::test::ObservedEvent::Kind;
    for (const auto& event : observed) {
        bool same = false;
        switch (kind) {
        case Kind::Moves:
            same = event.kind == Observed::Motion;
            break;
        case Kind::Clicks:
            same = event.kind == Observed::ButtonPress || event.kind == Observed::ButtonRelease;
            break;
        default:
            same = event.kind == Observed::KeyPress || event.kind == Observed::KeyRelease;
            break;
        }
        if (same) {
            ++result.observed;
            result.last_x = event.x;
            result.last_y = event.y;
        }
    }
}

Result play(korvel::test::InputObserver& observer, Kind kind, const korvel::MacroDocument& document, bool report) {
    observer.warp_pointer(400, 300);
    observer.take();
    std::atomic<bool> done{false};
    Result result;
    Clock::time_point end;
    korvel::MacroPlayer player(korvel::platform::native_platform(), document, dispatch_options(report), nullptr, {},
                               [&](bool success, const std::string& text) {
                                   // On the player's thread, which the player started for this run alone.
                                   result.thread_cpu_seconds = thread_cpu_seconds();
                                   end = Clock::now();
                                   result.success = success;
                                   result.message = text;
                                   done.store(true, std::memory_order_release);
                               });
    const auto start = Clock::now();
    player.start();
    // Drained while playing, so the observer's connection never holds up the server.
    while (!done.load(std::memory_order_acquire)) {
        tally(kind, observer.take(), result);
        std::this_thread::sleep_for(2ms);
    }
    result.seconds = std::chrono::duration<double>(end - start).count();
    while (player.is_alive()) {
        std::this_thread::sleep_for(1ms);
    }
    tally(kind, observer.take(), result);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// An adapter that does nothing: what remains is the player's own work per event.
class NullAdapter final : public korvel::AutomationAdapter {
public:
    std::pair<std::int64_t, std::int64_t> size() override { return {1280, 1024}; }
    void move_to(std::int64_t, std::int64_t) override {}
    void mouse_down(std::int64_t, std::int64_t, const std::string&) override {}
    void mouse_up(std::int64_t, std::int64_t, const std::string&) override {}
    void scroll(std::int64_t, std::int64_t, double, double) override {}
    void key_down(const std::string&) override {}
    void key_up(const std::string&) override {}
};

// CPU seconds of one run through the null adapter, from the start of the run to its finish notice (the copy and
// validation of the document at construction left out).
double null_adapter_run(const korvel::MacroDocument& document, bool report) {
    double finished = 0;
    korvel::MacroPlayer player(korvel::platform::native_platform(), document, dispatch_options(report),
                               std::make_unique<NullAdapter>(), {},
                               [&](bool, const std::string&) { finished = thread_cpu_seconds(); });
    const double started = thread_cpu_seconds();
    player.run(); // on this thread
    return finished - started;
}

// The player's own cost per event with the report kept and without, alternating run by run.
void report_cost_without_server(std::size_t events, int runs) {
    const korvel::MacroDocument moves = macro(Kind::Moves, events, false);
    const korvel::MacroDocument keys = macro(Kind::Keys, events, false);
    std::printf("\nThe player alone (an adapter that does nothing), %zu events a run, %d alternating runs of each, "
                "CPU us per event:\n\n| events | with report, median | without, median | ratio, medians | with, "
                "least | without, least | ratio, least |\n|---|---|---|---|---|---|---|\n",
                events, runs);
    for (const auto& [label, document] :
         {std::pair{"moves", &moves}, std::pair{"keys (press+release events)", &keys}}) {
        std::vector<double> with;
        std::vector<double> without;
        for (int run = 0; run < runs; ++run) {
            with.push_back(null_adapter_run(*document, true));
            without.push_back(null_adapter_run(*document, false));
        }
        const auto per_event = [&](double seconds) { return seconds * 1e6 / static_cast<double>(events); };
        const double least_with = *std::min_element(with.begin(), with.end());
        const double least_without = *std::min_element(without.begin(), without.end());
        std::printf("| %s | %.3f | %.3f | %.3fx | %.3f | %.3f | %.3fx |\n", label, per_event(median(with)),
                    per_event(median(without)), median(with) / median(without), per_event(least_with),
                    per_event(least_without), least_with / least_without);
    }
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
    std::printf("| events | run | seconds | events/s | player thread CPU s | observed (that kind) | last seen at | "
                "outcome |\n|---|---|---|---|---|---|---|---|\n");
    const std::vector<Variant> variants = {{Kind::Moves, false},      {Kind::Moves, true},  {Kind::Moves, false, false},
                                           {Kind::Clicks, false},     {Kind::Clicks, true}, {Kind::Keys, false},
                                           {Kind::Keys, false, false}};
    std::vector<korvel::MacroDocument> documents;
    for (const Variant& variant : variants) {
        documents.push_back(macro(variant.kind, events, variant.mapped));
    }
    // Each round plays every variant once, so that a mapped run and its unmapped twin meet the same load.
    std::vector<std::vector<double>> seconds(variants.size());
    std::vector<std::vector<double>> cpu_seconds(variants.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const Result result = play(observer, variants[v].kind, documents[v], variants[v].report);
            seconds[v].push_back(result.seconds);
            cpu_seconds[v].push_back(result.thread_cpu_seconds);
            std::printf("| %s | %d | %.3f | %.0f | %.3f | %zu | %d,%d | %s |\n", name(variants[v]).c_str(), run + 1,
                        result.seconds, static_cast<double>(events) / result.seconds, result.thread_cpu_seconds,
                        result.observed, result.last_x, result.last_y, result.message.c_str());
        }
    }
    std::printf("\n| events | median events/s | median press+release pairs/s | median player thread CPU us/event |\n"
                "|---|---|---|---|\n");
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const double rate = static_cast<double>(events) / median(seconds[v]);
        std::printf("| %s | %.0f | %s | %.2f |\n", name(variants[v]).c_str(), rate,
                    variants[v].kind == Kind::Moves ? "-" : std::to_string(static_cast<long long>(rate / 2)).c_str(),
                    median(cpu_seconds[v]) * 1e6 / static_cast<double>(events));
    }
    // The fastest runs too: another program's turns only ever add time.
    std::printf("\nThrough the monitor mapping against as recorded, %d alternating runs of each (goal: within "
                "1.05x):\n\n| events | wall time ratio, medians | player thread CPU ratio, medians | wall time ratio, "
                "fastest runs | player thread CPU ratio, least |\n|---|---|---|---|---|\n",
                runs);
    const auto least = [](const std::vector<double>& values) {
        return *std::min_element(values.begin(), values.end());
    };
    for (std::size_t v = 0; v + 1 < variants.size(); ++v) {
        if (!variants[v].mapped && variants[v + 1].mapped && variants[v + 1].kind == variants[v].kind) {
            std::printf("| %s | %.3fx | %.3fx | %.3fx | %.3fx |\n", name(variants[v].kind),
                        median(seconds[v + 1]) / median(seconds[v]),
                        median(cpu_seconds[v + 1]) / median(cpu_seconds[v]), least(seconds[v + 1]) / least(seconds[v]),
                        least(cpu_seconds[v + 1]) / least(cpu_seconds[v]));
        }
    }
    std::printf(
        "\nWith the timing report against without, %d alternating runs of each (goal: within 1.02x):\n\n| "
        "events | wall time ratio, medians | player thread CPU ratio, medians | wall time ratio, fastest runs | "
        "player thread CPU ratio, least |\n|---|---|---|---|---|\n",
        runs);
    for (std::size_t v = 0; v < variants.size(); ++v) {
        for (std::size_t w = 0; w < variants.size(); ++w) {
            if (variants[v].report && !variants[w].report && !variants[v].mapped && !variants[w].mapped &&
                variants[v].kind == variants[w].kind) {
                std::printf("| %s | %.3fx | %.3fx | %.3fx | %.3fx |\n", name(variants[v].kind),
                            median(seconds[v]) / median(seconds[w]), median(cpu_seconds[v]) / median(cpu_seconds[w]),
                            least(seconds[v]) / least(seconds[w]), least(cpu_seconds[v]) / least(cpu_seconds[w]));
            }
        }
    }
    report_cost_without_server(200000, 9);
    if (endless_passes > 20) {
        endless_memory(observer, endless_passes);
    }
    return 0;
}
