// SPDX-License-Identifier: GPL-3.0-or-later
// The player's controls over the fake platform, through MacroPlayer: pause and resume, the minimum press
// length, fixed gaps, the pause between passes, the time limit and the timing report. Results never depend
// on timing: a test waits for notices and calls, and where it measures time its bounds only catch a hang or
// a gross error (an ignored pause, a gap restarted, a schedule shifted as a whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "app/engine/player.h"
#include "app/platform/fake/fake_platform.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using platform::fake::FakePlatform;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What the player did, with the steady clock read as each adapter call begins; a test can hold a call.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<Clock::time_point> times;
    std::vector<std::string> progress;
    std::vector<std::pair<bool, std::string>> finishes;
    std::function<void(const std::string&)> before_call;

    bool wait(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, done);
    }
    bool wait_for_calls(std::size_t count) {
        return wait([&] { return calls.size() >= count; });
    }
    // Waits until the notice has come this many times.
    bool wait_for_progress(const std::string& text, std::size_t times_seen = 1) {
        return wait(
            [&] { return static_cast<std::size_t>(std::count(progress.begin(), progress.end(), text)) >= times_seen; });
    }
    bool wait_finished() {
        return wait([&] { return !finishes.empty(); });
    }
    std::vector<std::string> calls_now() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::vector<std::string> progress_now() {
        std::lock_guard lock(mutex);
        return progress;
    }
    Clock::time_point time_of(std::size_t index) {
        std::lock_guard lock(mutex);
        return times.at(index);
    }
};

class TimedAdapter final : public AutomationAdapter {
public:
    explicit TimedAdapter(std::shared_ptr<Log> log) : _log(std::move(log)) {}
    std::pair<std::int64_t, std::int64_t> size() override { return {800, 600}; }
    void move_to(std::int64_t x, std::int64_t y) override { call("move_to " + pos(x, y)); }
    void mouse_down(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("mouse_down " + pos(x, y) + " " + b);
    }
    void mouse_up(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("mouse_up " + pos(x, y) + " " + b);
    }
    void scroll(std::int64_t x, std::int64_t y, double, double) override { call("scroll " + pos(x, y)); }
    void key_down(const std::string& key) override { call("key_down " + key); }
    void key_up(const std::string& key) override { call("key_up " + key); }
    void release_button(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("release_button " + pos(x, y) + " " + b);
    }
    void release_key(const std::string& key) override { call("release_key " + key); }

private:
    static std::string pos(std::int64_t x, std::int64_t y) { return std::to_string(x) + " " + std::to_string(y); }
    void call(const std::string& text) {
        const Clock::time_point now = Clock::now();
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(_log->mutex);
            hook = _log->before_call;
        }
        if (hook) {
            hook(text);
        }
        std::lock_guard lock(_log->mutex);
        _log->calls.push_back(text);
        _log->times.push_back(now);
        _log->changed.notify_all();
    }
    std::shared_ptr<Log> _log;
};

Json event(std::int64_t ms, const char* type, Json members = Json::object()) {
    Json e = {{"timestamp_ms", ms}, {"type", type}};
    for (auto& [name, value] : members.items()) {
        e[name] = value;
    }
    return e;
}

Json move(std::int64_t ms, std::int64_t x) {
    return event(ms, "mouse_move", {{"x", x}, {"y", 0}});
}
Json key(std::int64_t ms, const char* text, bool down) {
    return event(ms, down ? "key_press" : "key_release", {{"key", text}});
}
Json click(std::int64_t ms, bool down) {
    return event(ms, "mouse_click", {{"x", 5}, {"y", 6}, {"button", "left"}, {"pressed", down}});
}

MacroDocument document(std::vector<Json> events) {
    return create_macro("m", 800, 600, events, "2026-01-01T00:00:00+00:00");
}

std::unique_ptr<MacroPlayer> make(FakePlatform& platform, const std::shared_ptr<Log>& log, const MacroDocument& macro,
                                  PlaybackOptions options = {}) {
    return std::make_unique<MacroPlayer>(
        platform, macro, options, std::make_unique<TimedAdapter>(log),
        [log](const std::string& text) {
            std::lock_guard lock(log->mutex);
            log->progress.push_back(text);
            log->changed.notify_all();
        },
        [log](bool success, const std::string& text) {
            std::lock_guard lock(log->mutex);
            log->finishes.emplace_back(success, text);
            log->changed.notify_all();
        });
}

class PlayerControls : public ::testing::Test {
protected:
    std::unique_ptr<MacroPlayer> make(const MacroDocument& macro, PlaybackOptions options = {}) {
        return korvel::make(platform, log, macro, options);
    }
    FakePlatform platform;
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Paused 500 ms into a 1.5 s gap for a measured while: nothing plays meanwhile, the next event comes after the
// rest of the gap (1 s), and the one after keeps its place in the schedule, both later by the time paused.
// Neither the report's lateness nor its speed counts the pause.
TEST_F(PlayerControls, PauseKeepsTheRestOfTheGapAndTheScheduleAfterIt) {
    auto player = make(document({move(0, 0), move(1500, 1), move(3000, 2)}));
    player->start();
    ASSERT_TRUE(log->wait_for_calls(1));
    const Clock::time_point first = log->time_of(0);
    std::this_thread::sleep_until(first + 500ms);
    const Clock::time_point pause_asked = Clock::now();
    player->pause();
    const Clock::time_point pause_made = Clock::now();
    EXPECT_TRUE(player->is_paused());
    ASSERT_TRUE(log->wait_for_progress("Paused"));
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(log->calls_now().size(), 1u) << "nothing plays while paused";
    const Clock::time_point resume_asked = Clock::now();
    player->resume();
    const Clock::time_point resume_made = Clock::now();
    EXPECT_FALSE(player->is_paused());
    ASSERT_TRUE(log->wait_finished());

    // The player's pause lies within what the test saw from outside.
    const Clock::duration least_paused = resume_asked - pause_made;
    const Clock::duration most_paused = resume_made - pause_asked;
    ASSERT_EQ(log->calls_now(), (std::vector<std::string>{"move_to 0 0", "move_to 1 0", "move_to 2 0"}));
    for (const auto& [index, due] : {std::pair{1, 1500ms}, std::pair{2, 3000ms}}) {
        const double at = ms(log->time_of(static_cast<std::size_t>(index)) - first);
        // The pass began just before the first event: a little slack below, generous above.
        EXPECT_GE(at, ms(due + least_paused) - 50) << index;
        EXPECT_LT(at, ms(due + most_paused) + 300) << index;
    }
    EXPECT_EQ(log->progress_now(), (std::vector<std::string>{"Playing loop 1", "Paused", "Playing loop 1"}));
    const PlaybackReport& report = player->report();
    EXPECT_EQ(report.events, 3u);
    EXPECT_LT(report.worst_lateness_ms, 300);
    ASSERT_TRUE(report.achieved_speed);
    EXPECT_NEAR(*report.achieved_speed, 1.0, 0.1) << "3 s recorded against 3.8 s of wall time with the pause";
}

// A pause holds between two events, never inside an adapter call, and stop() ends a paused run at once:
// what it holds comes up, newest first, with one notice. A pause before start() holds before the first event.
TEST_F(PlayerControls, StopEndsAPausedRunAndReleasesWhatItHolds) {
    struct Case {
        const char* label;
        bool pause_before_start;
        bool pause_inside_call;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"paused mid-gap",
         false,
         false,
         {"key_down a", "mouse_down 5 6 left", "release_button 5 6 left", "release_key a"}},
        {"paused before start", true, false, {}},
        // The first call completes; the click, already due, waits for the resume that never comes.
        {"paused during a call", false, true, {"key_down a", "release_key a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log = std::make_shared<Log>();
        std::promise<void> inside;
        std::promise<void> go_on;
        std::shared_future<void> go_on_future = go_on.get_future().share();
        if (c.pause_inside_call) {
            log->before_call = [&inside, go_on_future](const std::string& call) {
                if (call == "key_down a") {
                    inside.set_value();
                    go_on_future.wait();
                }
            };
        }
        auto player = make(document({key(0, "a", true), click(0, true), key(60000, "a", false)}));
        if (c.pause_before_start) {
            player->pause();
        }
        player->start();
        if (c.pause_inside_call) {
            inside.get_future().wait();
            player->pause();
            go_on.set_value();
        } else if (!c.pause_before_start) {
            ASSERT_TRUE(log->wait_for_calls(2));
            player->pause();
        }
        ASSERT_TRUE(log->wait_for_progress("Paused"));
        const std::size_t dispatched = log->calls_now().size();
        player->stop();
        ASSERT_TRUE(log->wait_finished());
        player.reset();
        EXPECT_EQ(log->finishes, (std::vector<std::pair<bool, std::string>>{{false, "Playback stopped"}}));
        EXPECT_EQ(log->calls, c.calls);
        EXPECT_EQ(log->progress, (std::vector<std::string>{"Playing loop 1", "Paused"}));
        EXPECT_EQ(dispatched, c.calls.size() / 2);
    }
}

// At 20x a press and its release 0 ms apart: the release waits for the minimum press, the events due before
// it follow it in file order, and later events keep their own moments rather than the schedule shifting. A
// press still down when the run finishes lasts its minimum too.
TEST_F(PlayerControls, MinimumPressHoldsAtTwentyTimesAndKeepsOrderAndSchedule) {
    const MacroDocument macro = document({
        key(0, "a", true), key(0, "a", false), key(1, "b", true), // due at 0.05 ms, before a's release
        click(2, true), click(2, false), key(16000, "b", false),  // due at 800 ms: b's minimum has long passed
        key(16001, "c", true),                                    // never released
    });
    const std::vector<std::string> in_file_order = {"key_down a",          "key_up a",          "key_down b",
                                                    "mouse_down 5 6 left", "mouse_up 5 6 left", "key_up b",
                                                    "key_down c",          "release_key c"};
    for (const double min_press : {5.0, 300.0}) {
        SCOPED_TRACE(min_press);
        log = std::make_shared<Log>();
        PlaybackOptions options{.speed = 20};
        if (min_press != 5.0) {
            options.min_press_ms = min_press;
        } // else the default
        auto player = make(macro, options);
        player->run();
        ASSERT_EQ(log->calls, in_file_order);
        EXPECT_EQ(player->outcome().end, PlaybackEnd::finished);
        const auto held = [&](std::size_t press, std::size_t release) {
            return ms(log->times[release] - log->times[press]);
        };
        EXPECT_GE(held(0, 1), min_press) << "a";
        EXPECT_GE(held(3, 4), min_press) << "the button";
        EXPECT_GE(held(2, 5), min_press) << "b";
        EXPECT_GE(held(6, 7), min_press) << "c, let go at the end";
        // b's release at its own 800 ms, not 800 ms plus the delays before it.
        EXPECT_GE(ms(log->times[5] - log->times[0]), 800 - 20);
        EXPECT_LT(ms(log->times[5] - log->times[0]), 800 + 200);
    }
}

// Every gap plays as the fixed length whatever the recording and the speed, each pass's first event at its
// start; a fixed gap of 0 plays everything at once. Recorded, at 0.1x, these would take 15 minutes.
TEST_F(PlayerControls, FixedGapsReplaceTheRecordedOnesWhateverTheSpeed) {
    const MacroDocument macro = document({move(10000, 0), move(10000, 1), move(25000, 2), move(90000, 3)});
    for (const double gap : {40.0, 0.0}) {
        SCOPED_TRACE(gap);
        log = std::make_shared<Log>();
        auto player = make(macro, {.speed = 0.1, .loop_count = 2, .fixed_gap_ms = gap});
        player->start();
        ASSERT_TRUE(log->wait_finished());
        player.reset();
        ASSERT_EQ(log->calls.size(), 8u);
        EXPECT_EQ(log->finishes.back().second, "Playback finished");
        for (std::size_t pass = 0; pass < 2; ++pass) {
            const Clock::time_point first = log->times[pass * 4];
            for (std::size_t i = 1; i < 4; ++i) {
                EXPECT_EQ(log->calls[pass * 4 + i], "move_to " + std::to_string(i) + " 0");
                EXPECT_GE(ms(log->times[pass * 4 + i] - first), gap * static_cast<double>(i) - 20) << pass << " " << i;
            }
        }
        EXPECT_LT(ms(log->times[4] - log->times[3]), 1000) << "the second pass starts with its first event";
    }
}

// The pauses between passes from a fixed seed are the documented draws, computed here from the generator's
// raw outputs; the seed a player picks for itself is exposed, and another player given it draws the same.
TEST_F(PlayerControls, RandomPausesBetweenPassesFollowTheSeed) {
    const MacroDocument macro = document({move(0, 7)});
    const PassPause pause = PassPause::between(5, 120);
    std::mt19937_64 generator(0x5EED);
    std::vector<std::string> expected = {"Playing loop 1"};
    std::vector<double> drawn;
    for (int pass = 2; pass <= 5; ++pass) {
        drawn.push_back(std::fma(120.0 - 5.0, static_cast<double>(generator() >> 11) * 0x1p-53, 5.0));
        expected.push_back("Waiting " + std::to_string(std::llround(drawn.back())) + " ms before loop " +
                           std::to_string(pass));
        expected.push_back("Playing loop " + std::to_string(pass));
    }
    auto seeded = make(macro, {.loop_count = 5, .pass_pause = pause, .pacing_seed = 0x5EED});
    EXPECT_EQ(seeded->pacing_seed(), 0x5EEDu);
    seeded->run();
    EXPECT_EQ(log->progress, expected);
    ASSERT_EQ(log->times.size(), 5u);
    for (std::size_t pass = 1; pass < 5; ++pass) {
        EXPECT_GE(ms(log->times[pass] - log->times[pass - 1]), drawn[pass - 1] - 0.01) << pass;
    }

    // A player that picks its own seed tells it, and a player given that seed draws the same pauses.
    const auto notices_with = [&](std::optional<std::uint64_t> seed, std::uint64_t& used) {
        const auto own = std::make_shared<Log>();
        auto player = korvel::make(platform, own, macro,
                                   {.loop_count = 4, .pass_pause = PassPause::between(0, 60), .pacing_seed = seed});
        used = player->pacing_seed();
        player->run();
        return own->progress;
    };
    std::uint64_t picked = 0;
    std::uint64_t picked_again = 0;
    std::uint64_t given = 0;
    const std::vector<std::string> first = notices_with(std::nullopt, picked);
    notices_with(std::nullopt, picked_again);
    EXPECT_NE(picked, picked_again) << "each player picks a seed of its own";
    EXPECT_EQ(notices_with(picked, given), first);
    EXPECT_EQ(given, picked);
}

// A pause between passes is a gap like the others: it holds while paused, says again what it was waiting for
// on resuming, and a stop ends it at once.
TEST_F(PlayerControls, APauseBetweenPassesIsPausableAndStoppable) {
    auto player = make(document({key(0, "a", true)}), {.loop_count = 2, .pass_pause = PassPause::fixed(60000)});
    player->start();
    const std::string waiting = "Waiting 60,000 ms before loop 2";
    ASSERT_TRUE(log->wait_for_progress(waiting));
    player->pause();
    ASSERT_TRUE(log->wait_for_progress("Paused"));
    player->resume();
    ASSERT_TRUE(log->wait_for_progress(waiting, 2));
    player->stop();
    ASSERT_TRUE(log->wait_finished());
    player.reset();
    EXPECT_EQ(log->progress, (std::vector<std::string>{"Playing loop 1", waiting, "Paused", waiting}));
    EXPECT_EQ(log->finishes, (std::vector<std::pair<bool, std::string>>{{false, "Playback stopped"}}));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"key_down a", "release_key a"}));
}

// An endless playback of a long macro ends, finished, at its time limit and lets go of what it holds; one
// that plays all its passes first ends as usual.
TEST_F(PlayerControls, TheTimeLimitEndsARunAsFinished) {
    std::vector<Json> events = {key(0, "a", true)};
    for (int i = 1; i <= 600; ++i) {
        events.push_back(move(i * 100, i)); // a minute
    }
    auto player = make(document(events), {.infinite_playback = true, .stop_after_ms = 300});
    player->start();
    ASSERT_TRUE(log->wait_finished());
    player.reset();
    EXPECT_EQ(log->finishes, (std::vector<std::pair<bool, std::string>>{{true, TIME_LIMIT_FINISH_TEXT}}));
    ASSERT_GE(log->calls.size(), 2u);
    EXPECT_EQ(log->calls.front(), "key_down a");
    EXPECT_EQ(log->calls.back(), "release_key a");
    EXPECT_LT(log->calls.size(), 100u) << "a few moves at most in 300 ms";

    log = std::make_shared<Log>();
    auto short_run = make(document({move(0, 1), move(10, 2)}), {.loop_count = 2, .stop_after_ms = 60000});
    short_run->run();
    EXPECT_EQ(short_run->outcome().end, PlaybackEnd::finished);
    EXPECT_EQ(short_run->outcome().text, "Playback finished");
    EXPECT_EQ(log->calls.size(), 4u);
}

// Time paused does not count toward the limit: paused for longer than the whole limit, the run is still there
// when it resumes, plays the event due 300 ms in, and the limit ends it afterwards.
TEST_F(PlayerControls, TimePausedDoesNotCountTowardTheLimit) {
    auto player = make(document({key(0, "a", true), move(300, 1), key(60000, "a", false)}), {.stop_after_ms = 1000});
    player->start();
    ASSERT_TRUE(log->wait_for_calls(1));
    player->pause();
    ASSERT_TRUE(log->wait_for_progress("Paused"));
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(player->finish_notice_sent());
    player->resume();
    ASSERT_TRUE(log->wait_finished());
    player.reset();
    EXPECT_EQ(log->finishes, (std::vector<std::pair<bool, std::string>>{{true, TIME_LIMIT_FINISH_TEXT}}));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"key_down a", "move_to 1 0", "release_key a"}));
}

// The report against the moments the adapter saw: the first call takes 150 ms, so the events due within it
// are late by about 150 ms less their moment and the rest are on time, in each of two passes. Each pass begins
// with the event at 0, which marks its start.
TEST_F(PlayerControls, TheReportMatchesTheDispatchTimesTheAdapterSaw) {
    bool first_call = true;
    log->before_call = [&first_call](const std::string&) {
        if (first_call) {
            first_call = false;
            std::this_thread::sleep_for(150ms);
        }
    };
    std::vector<Json> events;
    for (int i = 0; i <= 20; ++i) {
        events.push_back(move(i * 10, i));
    }
    auto player = make(document(events), {.loop_count = 2});
    player->run();
    ASSERT_EQ(log->times.size(), 42u);
    std::vector<double> lateness;
    double recorded = 0;
    double wall = 0;
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const Clock::time_point start = log->times[pass * 21];
        for (std::size_t i = 0; i < 21; ++i) {
            lateness.push_back(std::max(0.0, ms(log->times[pass * 21 + i] - start) - 10.0 * static_cast<double>(i)));
        }
        recorded += 200;
        wall += ms(log->times[pass * 21 + 20] - start);
    }
    const double drift = lateness.back();
    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const PlaybackReport& report = player->report();
    EXPECT_EQ(report.events, 42u);
    // Within a few milliseconds (and the histogram's width) of the adapter's figures.
    const auto near = [](double reported, double seen) { return std::abs(reported - seen) <= 5 + seen * 0.02; };
    EXPECT_PRED2(near, report.median_lateness_ms, sorted[20]); // nearest rank 21 of 42
    EXPECT_PRED2(near, report.p99_lateness_ms, sorted[41]);
    EXPECT_PRED2(near, report.worst_lateness_ms, sorted[41]);
    EXPECT_GE(report.worst_lateness_ms, 100) << "the events held behind the slow call";
    EXPECT_PRED2(near, report.drift_ms, drift);
    ASSERT_TRUE(report.achieved_speed);
    EXPECT_NEAR(*report.achieved_speed, recorded / wall, 0.05 * recorded / wall);
    EXPECT_EQ(report_line(report).rfind("42 events: late by ", 0), 0u) << report_line(report);

    // Without collection the report stays empty, and the run plays the same.
    log = std::make_shared<Log>();
    auto quiet = make(document(events), {.collect_report = false});
    quiet->run();
    EXPECT_EQ(log->calls.size(), 21u);
    EXPECT_EQ(quiet->report(), PlaybackReport{});
}

TEST(PlaybackOptionsCheck, SpeedsOutsideTheRangePlayAtItsNearerEnd) {
    const std::pair<double, double> cases[] = {
        {1, 1},   {7.3, 7.3},     {0.1, 0.1}, {20, 20}, {0.05, 0.1},       {1e-300, 0.1},
        {25, 20}, {INFINITY, 20}, {0, 1},     {-3, 1},  {std::nan(""), 1}, {-INFINITY, 1},
    };
    for (const auto& [speed, played] : cases) {
        EXPECT_EQ((PlaybackOptions{.speed = speed}.normalized_speed()), played) << speed;
    }
}

// Lengths that cannot be played are refused before the adapter is made, with a text that names them.
TEST(PlaybackOptionsCheck, OptionsThatCannotPlayAreRefusedBeforeAnythingStarts) {
    const std::pair<PlaybackOptions, const char*> cases[] = {
        {{.min_press_ms = -1}, "the minimum press length must be a finite number of milliseconds from 0 up, not -1.0"},
        {{.fixed_gap_ms = std::nan("")},
         "the fixed gap between events must be a finite number of milliseconds from 0 up, not NaN"},
        {{.stop_after_ms = INFINITY}, "the time limit must be a finite number of milliseconds from 0 up, not Infinity"},
        {{.pass_pause = PassPause::between(500, 100)},
         "the pause between passes runs from its least to its most: 500.0 ms is more than 100.0 ms"},
    };
    FakePlatform platform;
    for (const auto& [options, text] : cases) {
        EXPECT_EQ(options.problem(), std::optional<std::string>(text));
        try {
            MacroPlayer player(platform, document({}), options);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
    EXPECT_EQ(platform.synthesizer().live_synthesizers(), 0);
    EXPECT_EQ((PlaybackOptions{.min_press_ms = 0, .fixed_gap_ms = 0, .stop_after_ms = 0}.problem()), std::nullopt);
}

} // namespace
} // namespace korvel
