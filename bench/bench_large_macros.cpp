// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and start-up of the engine on macros of millions of events, each figure in a process of its own
// (the allocator keeps what it freed, so only a fresh process shows one operation's memory):
// - recording: resident bytes per event while recording 1,000,000 moves through the recorder and the fake
//   platform's listener, and the peak of END REC (taking the macro and saving it) against the final file, beside
//   the same take ended through a document tree, as END REC worked before;
// - playback: loading a file of 1,000,000 and 10,000,000 events, then from PLAY (the monitor check and the
//   player's start) to the first event, and resident memory after loading and while playing against the file's
//   size; beside it the same file loaded as a tree and played from the document, at 1,000,000 events.
// Prints a table; needs about 3 GB of memory and 1 GB in the temporary folder. Usage:
//   bench_large_macros [--events N ...]   (default: 1000000 10000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/document/compact_macro.h"
#include "app/document/compact_reader.h"
#include "app/document/compact_writer.h"
#include "app/document/monitor_layout.h"
#include "app/engine/monitor_preflight.h"
#include "app/engine/player.h"
#include "app/engine/recorder.h"
#include "app/platform/fake/fake_platform.h"

namespace {

using korvel::CompactMacro;
using korvel::MacroDocument;
using korvel::MacroEvent;
using Clock = std::chrono::steady_clock;

const korvel::MonitorLayout SCREEN = {{0, 0, 1920, 1080, 1.0, true}};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A member of /proc/self/status in bytes ("VmRSS", "VmHWM").
double status_bytes(const char* member) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(member) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atof(line.c_str() + prefix.size()) * 1024.0;
        }
    }
    return -1;
}

double resident() {
    return status_bytes("VmRSS");
}

// Starts the peak over again from the present resident set, so that a later VmHWM is one step's peak.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peak() {
    return status_bytes("VmHWM");
}

// Runs the measurement in a child process, which prints its own lines; fails the whole run if it fails.
void in_own_process(const std::function<void()>& measure) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        measure();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measurement failed\n");
        std::exit(1);
    }
}

// The macro's pointer moves and a click and a key every so often, the recorder's forms.
MacroEvent sample_event(std::uint64_t index) {
    const auto ms = static_cast<std::int64_t>(index * 8);
    const std::int64_t x = static_cast<std::int64_t>(index * 7 % 1920);
    const std::int64_t y = static_cast<std::int64_t>(index * 3 % 1080);
    switch (index % 50) {
    case 10:
    case 11:
        return {{"timestamp_ms", ms}, {"type", "mouse_click"},      {"x", x}, {"y", y},
                {"button", "left"},   {"pressed", index % 50 == 10}};
    case 30:
    case 31:
        return {{"timestamp_ms", ms}, {"type", index % 50 == 30 ? "key_press" : "key_release"}, {"key", "a"}};
    default:
        return {{"timestamp_ms", ms}, {"type", "mouse_move"}, {"x", x}, {"y", y}};
    }
}

std::uintmax_t write_sample_file(const std::filesystem::path& path, std::uint64_t events) {
    CompactMacro macro = CompactMacro::from_document(korvel::create_macro("large", 1920, 1080, {}));
    for (std::uint64_t i = 0; i < events; ++i) {
        macro.append(sample_event(i));
    }
    macro.metadata()["event_count"] = macro.size();
    MacroDocument skeleton = macro.skeleton();
    korvel::set_monitor_layout(skeleton, SCREEN);
    macro.replace_skeleton(std::move(skeleton));
    korvel::save_compact_macro(path, macro);
    return std::filesystem::file_size(path);
}

// Notes when the first event arrives and stops the run after a number of them.
class CountingAdapter final : public korvel::AutomationAdapter {
public:
    CountingAdapter(std::atomic<std::uint64_t>& count, Clock::time_point& first, std::function<void()> stop_after,
                    std::uint64_t limit)
        : _count(count), _first(first), _stop(std::move(stop_after)), _limit(limit) {}
    std::pair<std::int64_t, std::int64_t> size() override { return {1920, 1080}; }
    korvel::MonitorLayout monitors() override { return SCREEN; }
    void move_to(std::int64_t, std::int64_t) override { seen(); }
    void mouse_down(std::int64_t, std::int64_t, const std::string&) override { seen(); }
    void mouse_up(std::int64_t, std::int64_t, const std::string&) override { seen(); }
    void scroll(std::int64_t, std::int64_t, double, double) override { seen(); }
    void key_down(const std::string&) override { seen(); }
    void key_up(const std::string&) override { seen(); }

private:
    void seen() {
        if (_count.fetch_add(1) == 0) {
            _first = Clock::now();
        }
        if (_count.load() == _limit) {
            _stop();
        }
    }
    std::atomic<std::uint64_t>& _count;
    Clock::time_point& _first;
    std::function<void()> _stop;
    std::uint64_t _limit;
};

// PLAY on a loaded macro: the window's monitor check, then the player, until it has dispatched this many
// events (as fast as it can: no gaps). Prints the start-up and the memory.
template <class Macro>
void play_loaded(
    const Macro& macro,
    const std::function<std::unique_ptr<korvel::MacroPlayer>(korvel::platform::Platform&, korvel::PlaybackOptions,
                                                             std::unique_ptr<korvel::AutomationAdapter>)>& make_player,
    double file_bytes, const char* label, std::uint64_t events, double load_ms) {
    const double after_load = resident();
    reset_peak();
    korvel::platform::fake::FakePlatform platform;
    std::atomic<std::uint64_t> count{0};
    Clock::time_point first{};
    korvel::MacroPlayer* running = nullptr;
    const std::uint64_t limit = std::min<std::uint64_t>(events, 200000);
    auto adapter = std::make_unique<CountingAdapter>(
        count, first, [&running] { running->stop(); }, limit);

    const Clock::time_point play = Clock::now();
    const auto preflight = korvel::plan_monitor_preflight(macro, SCREEN);
    std::unique_ptr<korvel::MacroPlayer> player =
        make_player(platform, korvel::PlaybackOptions{.fixed_gap_ms = 0.0}, std::move(adapter));
    running = player.get();
    player->start();
    while (player->is_alive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double first_ms = std::chrono::duration<double, std::milli>(first - play).count();
    const double playing_peak = peak();
    std::printf("| %s | %llu | %.0f | %.0f | %.0f | %.2fx | %.2fx | %llu |\n", label,
                static_cast<unsigned long long>(events), file_bytes / 1e6, load_ms, first_ms, after_load / file_bytes,
                playing_peak / file_bytes,
                static_cast<unsigned long long>(preflight ? preflight->positioned_events : 0));
}

void measure_playback(const std::filesystem::path& folder, std::uint64_t events, bool with_tree) {
    const std::filesystem::path file = folder / ("large-" + std::to_string(events) + ".json");
    const auto file_bytes = static_cast<double>(write_sample_file(file, events));
    in_own_process([&] {
        const Clock::time_point start = Clock::now();
        auto macro = std::make_shared<const CompactMacro>(korvel::load_compact_macro(file));
        const double load_ms = ms_since(start);
        play_loaded(
            *macro,
            [&macro](korvel::platform::Platform& platform, korvel::PlaybackOptions options,
                     std::unique_ptr<korvel::AutomationAdapter> adapter) {
                return std::make_unique<korvel::MacroPlayer>(platform, macro, options, std::move(adapter));
            },
            file_bytes, "compact, shared with the player", events, load_ms);
    });
    if (with_tree) {
        in_own_process([&] {
            const Clock::time_point start = Clock::now();
            const MacroDocument document = korvel::load_macro(file);
            const double load_ms = ms_since(start);
            play_loaded(
                document,
                [&document](korvel::platform::Platform& platform, korvel::PlaybackOptions options,
                            std::unique_ptr<korvel::AutomationAdapter> adapter) {
                    return std::make_unique<korvel::MacroPlayer>(platform, document, options, std::move(adapter));
                },
                file_bytes, "tree, handed to the player", events, load_ms);
        });
    }
    std::filesystem::remove(file);
}

// Records this many moves through the fake platform's pointer listener, the clock stepping 30 ms each.
std::unique_ptr<korvel::MacroRecorder> record(korvel::platform::fake::FakePlatform& platform, std::uint64_t events,
                                              double& bytes_per_event, double& peak_per_event) {
    auto now = std::make_shared<Clock::time_point>(Clock::time_point{});
    auto recorder = std::make_unique<korvel::MacroRecorder>(platform, korvel::RecorderOptions{},
                                                            korvel::EventCallback{}, korvel::StatusCallback{},
                                                            [now] { return *now += std::chrono::milliseconds(30); });
    const double before = resident();
    reset_peak();
    recorder->start();
    for (std::uint64_t i = 0; i < events; ++i) {
        platform.pointer()->move(static_cast<double>(i * 7 % 1920), static_cast<double>(i * 3 % 1080));
    }
    recorder->end();
    bytes_per_event = (resident() - before) / static_cast<double>(recorder->event_count());
    peak_per_event = (peak() - before) / static_cast<double>(recorder->event_count());
    return recorder;
}

void measure_recording(const std::filesystem::path& folder, std::uint64_t events) {
    const std::filesystem::path file = folder / "take.json";
    for (const bool compact : {true, false}) {
        in_own_process([&] {
            korvel::platform::fake::FakePlatform platform;
            platform.synthesizer().set_monitors(SCREEN);
            double bytes_per_event = 0;
            double peak_per_event = 0;
            auto recorder = record(platform, events, bytes_per_event, peak_per_event);
            reset_peak();
            const Clock::time_point start = Clock::now();
            if (compact) {
                korvel::save_compact_macro(file, recorder->take_macro("take", 1920, 1080));
            } else {
                korvel::save_macro(file, recorder->create_macro("take", 1920, 1080));
            }
            const double end_ms = ms_since(start);
            const auto file_bytes = static_cast<double>(std::filesystem::file_size(file));
            std::printf("| %s | %llu | %.1f | %.1f | %.0f | %.0f | %.2fx |\n",
                        compact ? "taken compact (END REC)" : "through a document tree",
                        static_cast<unsigned long long>(events), bytes_per_event, peak_per_event, end_ms,
                        file_bytes / 1e6, peak() / file_bytes);
        });
    }
    std::filesystem::remove(file);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--events") == 0) {
            sizes.push_back(std::strtoull(argv[i + 1], nullptr, 10));
        }
    }
    if (sizes.empty()) {
        sizes = {1000000, 10000000};
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvel-bench-large-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::printf("Recording (the whole process's peak during END REC against the saved file):\n\n");
    std::printf("| END REC | events | resident B/event recording | peak B/event recording | END REC ms | file MB | "
                "END REC peak / file |\n|---|---|---|---|---|---|---|\n");
    measure_recording(folder, sizes.front());

    std::printf("\nPlayback (PLAY: the monitor check and the player's start, to the first event; memory against the "
                "file):\n\n");
    std::printf("| macro | events | file MB | load ms | PLAY to first event ms | resident after load / file | "
                "peak while playing / file | positions checked |\n|---|---|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        measure_playback(folder, sizes[i], i == 0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
