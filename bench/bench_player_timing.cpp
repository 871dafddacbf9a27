// SPDX-License-Identifier: GPL-3.0-or-later
// Playback timing, measured side by side with the physical limit in one run:
// - wait accuracy: lateness of each event against its due moment, the player vs a bare clock_nanosleep loop
//   with the default timer slack and with 1 ns (what the player asks for);
// - drift: lateness of the last of 2,000 events 10 ms apart, the player vs a chain of relative waits;
// - at 7.3x: when the last of 2,000 events 10 ms apart lands against 19,990 / 7.3 ms after the first, and the
//   player's own timing report of the run;
// - stop latency: from stop() on another thread to the finish notice;
// - CPU while waiting through a long gap.
// Prints a table; takes about three minutes. Pin it to one core (`taskset -c 1`) for steady figures.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "app/base/precise_timer.h"
#include "app/engine/player.h"
#include "app/platform/fake/fake_platform.h"

namespace {

using korvel::MacroDocument;
using korvel::MacroEvent;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Summary {
    double median;
    double p99;
    double max;
};

Summary summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 99 / 100], values.back()};
}

// Records when each event reaches it.
class TimingAdapter final : public korvel::AutomationAdapter {
public:
    explicit TimingAdapter(std::vector<Clock::time_point>& times) : _times(times) {}
    std::pair<std::int64_t, std::int64_t> size() override { return {1920, 1080}; }
    void move_to(std::int64_t, std::int64_t) override { _times.push_back(Clock::now()); }
    void mouse_down(std::int64_t, std::int64_t, const std::string&) override {}
    void mouse_up(std::int64_t, std::int64_t, const std::string&) override {}
    void scroll(std::int64_t, std::int64_t, double, double) override {}
    void key_down(const std::string&) override {}
    void key_up(const std::string&) override {}

private:
    std::vector<Clock::time_point>& _times;
};

MacroDocument moves_at(const std::vector<std::int64_t>& timestamps) {
    std::vector<MacroEvent> events;
    for (const std::int64_t t : timestamps) {
        events.push_back({{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", 1}, {"y", 1}});
    }
    return korvel::create_macro("bench", 1920, 1080, events);
}

// When each event reached the adapter, for a playback of these timestamps, and the player's own report.
std::pair<std::vector<Clock::time_point>, korvel::PlaybackReport>
player_times(const std::vector<std::int64_t>& timestamps, korvel::PlaybackOptions options = {}) {
    korvel::platform::fake::FakePlatform platform;
    std::vector<Clock::time_point> times;
    times.reserve(timestamps.size());
    korvel::MacroPlayer player(platform, moves_at(timestamps), options, std::make_unique<TimingAdapter>(times));
    player.run();
    return {times, player.report()};
}

// Lateness of every event, in ms, for a playback of these timestamps (the first at 0 marks the start).
std::vector<double> player_lateness(const std::vector<std::int64_t>& timestamps) {
    const std::vector<Clock::time_point> times = player_times(timestamps).first;
    std::vector<double> lateness;
    for (std::size_t i = 1; i < times.size(); ++i) {
        lateness.push_back(ms(times[i] - (times[0] + std::chrono::milliseconds(timestamps[i]))));
    }
    return lateness;
}

std::vector<double> nanosleep_lateness(const std::vector<std::int64_t>& timestamps, bool finest_slack) {
    std::optional<korvel::PreciseTimerScope> precise;
    if (finest_slack) {
        precise.emplace();
    }
    std::vector<double> lateness;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const auto start_point = Clock::now();
    for (std::size_t i = 1; i < timestamps.size(); ++i) {
        timespec due = start;
        due.tv_sec += timestamps[i] / 1000;
        due.tv_nsec += (timestamps[i] % 1000) * 1000000;
        if (due.tv_nsec >= 1000000000) {
            due.tv_sec += 1;
            due.tv_nsec -= 1000000000;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        lateness.push_back(ms(Clock::now() - (start_point + std::chrono::milliseconds(timestamps[i]))));
    }
    return lateness;
}

double relative_chain_last_lateness(int count, int gap_ms) {
    korvel::CancelEvent never;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        korvel::interruptible_sleep(gap_ms / 1000.0, never);
    }
    return ms(Clock::now() - (start + std::chrono::milliseconds(count * gap_ms)));
}

std::vector<double> stop_latencies(int runs) {
    korvel::platform::fake::FakePlatform platform;
    std::vector<double> latencies;
    for (int i = 0; i < runs; ++i) {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        Clock::time_point finished_at;
        std::vector<Clock::time_point> times;
        korvel::MacroPlayer player(platform, moves_at({0, 60000}), {}, std::make_unique<TimingAdapter>(times), {},
                                   [&](bool, const std::string&) {
                                       std::lock_guard lock(mutex);
                                       finished_at = Clock::now();
                                       finished = true;
                                       changed.notify_all();
                                   });
        player.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 7)); // somewhere inside a wait slice
        const auto stopped_at = Clock::now();
        player.stop();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished; });
        latencies.push_back(ms(finished_at - stopped_at));
    }
    return latencies;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main() {
    std::vector<std::int64_t> varied{0};
    for (int i = 0; i < 2000; ++i) {
        varied.push_back(varied.back() + 1 + (i * 7) % 50); // gaps from 1 to 50 ms
    }
    const Summary default_slack = summarize(nanosleep_lateness(varied, false));
    const Summary limit = summarize(nanosleep_lateness(varied, true));
    const Summary ours = summarize(player_lateness(varied));
    std::printf("| wait lateness, 2,000 gaps of 1-50 ms | median ms | p99 ms | max ms |\n|---|---|---|---|\n");
    std::printf("| clock_nanosleep(TIMER_ABSTIME), default timer slack (%ld ns) | %.3f | %.3f | %.3f |\n",
                korvel::PreciseTimerScope::current_slack_ns(), default_slack.median, default_slack.p99,
                default_slack.max);
    std::printf("| clock_nanosleep(TIMER_ABSTIME), 1 ns timer slack | %.3f | %.3f | %.3f |\n", limit.median, limit.p99,
                limit.max);
    std::printf("| player | %.3f | %.3f | %.3f |\n", ours.median, ours.p99, ours.max);
    std::printf("| player against the 1 ns loop | %+.3f | %+.3f | |\n\n", ours.median - limit.median,
                ours.p99 - limit.p99);

    std::vector<std::int64_t> even;
    for (int i = 0; i <= 2000; ++i) {
        even.push_back(i * 10);
    }
    const double player_last = player_lateness(even).back();
    const double chain_last = relative_chain_last_lateness(2000, 10);
    std::printf("| drift: last of 2,000 events 10 ms apart | lateness ms |\n|---|---|\n");
    std::printf("| player (scheduled from the pass start) | %.3f |\n| chain of relative waits | %.3f |\n\n",
                player_last, chain_last);

    std::vector<std::int64_t> two_thousand;
    for (int i = 0; i < 2000; ++i) {
        two_thousand.push_back(i * 10);
    }
    constexpr double fast = 7.3;
    const double planned = 19990 / fast;
    std::printf("| 7.3x, 2,000 events 10 ms apart: last event after the first | planned ms | landed ms | late ms | "
                "player's report |\n|---|---|---|---|---|\n");
    std::vector<double> late;
    for (int run = 1; run <= 5; ++run) {
        const auto [times, report] = player_times(two_thousand, {.speed = fast});
        const double landed = ms(times.back() - times.front());
        late.push_back(landed - planned);
        std::printf("| run %d | %.3f | %.3f | %.3f | %s |\n", run, planned, landed, landed - planned,
                    korvel::report_line(report).c_str());
    }
    std::printf("| median of 5 | %.3f | %.3f | %.3f | |\n\n", planned, planned + summarize(late).median,
                summarize(late).median);

    const Summary stop = summarize(stop_latencies(300));
    std::printf("| stop() to finish notice, 300 runs | median ms | p99 ms | max ms |\n|---|---|---|---|\n");
    std::printf("| player | %.3f | %.3f | %.3f |\n\n", stop.median, stop.p99, stop.max);

    const double cpu_before = cpu_seconds();
    korvel::CancelEvent never;
    korvel::interruptible_sleep(2.0, never);
    std::printf("CPU while waiting 2 s: %.2f ms\n", (cpu_seconds() - cpu_before) * 1000.0);
    return 0;
}
