// SPDX-License-Identifier: GPL-3.0-or-later
// The playback engine with a call-recording adapter, and the native adapter over the fake synthesizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/base/precise_timer.h"
#include "app/document/monitor_layout.h"
#include "app/engine/player.h"
#include "app/platform/fake/fake_platform.h"
#include "app/platform/named_keys.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using platform::fake::FakePlatform;

// Lists every call it receives; a test can make a call throw or take time.
class RecordingAdapter : public AutomationAdapter {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> calls;
        std::vector<Clock::time_point> times;
        int size_calls = 0;
        std::pair<std::int64_t, std::int64_t> screen{800, 600};
        std::function<void(const std::string&)> before_call;
    };

    explicit RecordingAdapter(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

    std::pair<std::int64_t, std::int64_t> size() override {
        std::lock_guard lock(_shared->mutex);
        ++_shared->size_calls;
        return _shared->screen;
    }
    void move_to(std::int64_t x, std::int64_t y) override { call("move_to " + pos(x, y)); }
    void mouse_down(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("mouse_down " + pos(x, y) + " " + b);
    }
    void mouse_up(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("mouse_up " + pos(x, y) + " " + b);
    }
    void scroll(std::int64_t x, std::int64_t y, double dx, double dy) override {
        call("scroll " + pos(x, y) + " " + Json(dx).dump() + " " + Json(dy).dump());
    }
    void key_down(const std::string& key) override { call("key_down " + key); }
    void key_up(const std::string& key) override { call("key_up " + key); }
    void release_button(std::int64_t x, std::int64_t y, const std::string& b) override {
        call("release_button " + pos(x, y) + " " + b);
    }
    void release_key(const std::string& key) override { call("release_key " + key); }

private:
    static std::string pos(std::int64_t x, std::int64_t y) { return std::to_string(x) + " " + std::to_string(y); }
    void call(const std::string& text) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(_shared->mutex);
            hook = _shared->before_call;
        }
        if (hook) {
            hook(text);
        }
        std::lock_guard lock(_shared->mutex);
        _shared->calls.push_back(text);
        _shared->times.push_back(Clock::now());
        _shared->changed.notify_all();
    }
    std::shared_ptr<Shared> _shared;
};

Json event(std::int64_t ms, const char* type, Json members = Json::object()) {
    Json e = {{"timestamp_ms", ms}, {"type", type}};
    for (auto& [name, value] : members.items()) {
        e[name] = value;
    }
    return e;
}

MacroDocument document(std::vector<Json> events, std::int64_t width = 800, std::int64_t height = 600) {
    return create_macro("m", width, height, events, "2026-01-01T00:00:00+00:00");
}

struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> progress;
    std::vector<std::pair<bool, std::string>> finishes;

    bool wait_finished(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return !finishes.empty(); });
    }
};

class PlayerTest : public ::testing::Test {
protected:
    std::unique_ptr<MacroPlayer> make(const MacroDocument& macro, PlaybackOptions options = {}) {
        return std::make_unique<MacroPlayer>(
            platform, macro, options, std::make_unique<RecordingAdapter>(adapter),
            [this](const std::string& text) {
                std::lock_guard lock(outcome.mutex);
                outcome.progress.push_back(text);
            },
            [this](bool success, const std::string& text) {
                std::lock_guard lock(outcome.mutex);
                outcome.finishes.emplace_back(success, text);
                outcome.changed.notify_all();
            });
    }
    std::unique_ptr<MacroPlayer> make_shared(std::shared_ptr<const CompactMacro> macro, PlaybackOptions options = {}) {
        return std::make_unique<MacroPlayer>(platform, std::move(macro), options,
                                             std::make_unique<RecordingAdapter>(adapter));
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(adapter->mutex);
        return adapter->calls;
    }
    bool wait_for_calls(std::size_t count) {
        std::unique_lock lock(adapter->mutex);
        return adapter->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return adapter->calls.size() >= count; });
    }

    FakePlatform platform;
    std::shared_ptr<RecordingAdapter::Shared> adapter = std::make_shared<RecordingAdapter::Shared>();
    Outcome outcome;
};

TEST_F(PlayerTest, EmptyMacroFinishesAtOnceWithoutTouchingTheAdapter) {
    auto player = make(document({}));
    player->run();
    EXPECT_EQ(outcome.finishes, (std::vector<std::pair<bool, std::string>>{{true, "Playback finished"}}));
    EXPECT_EQ(player->outcome().end, PlaybackEnd::finished);
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(adapter->size_calls, 0);
}

TEST_F(PlayerTest, PlaysEveryPassReportingItsNumberAndAsksTheSizeOnce) {
    const auto macro = document({event(0, "mouse_move", {{"x", 1}, {"y", 2}})});
    make(macro, {.loop_count = 3})->run();
    EXPECT_EQ(outcome.progress, (std::vector<std::string>{"Playing loop 1", "Playing loop 2", "Playing loop 3"}));
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(adapter->size_calls, 1);
    for (const double loops : {0.0, -2.0}) {
        outcome.progress.clear();
        make(macro, {.loop_count = loops})->run();
        EXPECT_EQ(outcome.progress, (std::vector<std::string>{"Playing loop 1"})) << loops;
    }
}

TEST_F(PlayerTest, DispatchesEachKindAndScalesACopy) {
    MacroDocument macro = document({
        event(0, "mouse_move", {{"x", 400}, {"y", 300}}),
        event(0, "mouse_click", {{"x", 400.5}, {"y", 300}, {"pressed", true}}), // no button: left
        event(0, "mouse_click", {{"x", 400}, {"y", 300}, {"button", "right"}, {"pressed", false}}),
        event(0, "mouse_scroll", {{"x", 2}, {"y", 2}, {"dx", 0.0}, {"dy", -1.0}}),
        event(0, "key_press", {{"key", "Key.shift"}}),
        event(0, "key_release", {{"key", "Key.shift"}}),
    });
    const MacroDocument before = macro;
    adapter->screen = {400, 300};
    make(macro, {.scale_coordinates = true})->run();
    EXPECT_EQ(macro, before);
    EXPECT_EQ(calls(), (std::vector<std::string>{"move_to 200 150", "mouse_down 200 150 left", "mouse_up 200 150 right",
                                                 "scroll 1 1 0.0 -1.0", "key_down Key.shift", "key_up Key.shift",
                                                 // the left press was never released: let up at the end
                                                 "release_button 200 150 left"}));
    EXPECT_EQ(outcome.finishes.back(), (std::pair<bool, std::string>{true, "Playback finished"}));
}

// A thumb button plays as its side_button; a click on a button that was unknown when recorded (an older file,
// or a button beyond the thumb buttons) is passed over, neither pressed nor held, and the run goes on.
TEST_F(PlayerTest, SideButtonsPlayAsThemselvesAndUnknownButtonsAreSkipped) {
    make(document({
             event(0, "mouse_click", {{"x", 1}, {"y", 2}, {"button", "unknown"}, {"pressed", true}}),
             event(0, "mouse_click",
                   {{"x", 3}, {"y", 4}, {"button", "unknown"}, {"pressed", true}, {"side_button", "back"}}),
             event(0, "mouse_click",
                   {{"x", 3}, {"y", 4}, {"button", "unknown"}, {"pressed", false}, {"side_button", "back"}}),
             event(0, "mouse_click",
                   {{"x", 5}, {"y", 6}, {"button", "unknown"}, {"pressed", true}, {"side_button", "forward"}}),
             event(0, "mouse_click", {{"x", 1}, {"y", 2}, {"button", "unknown"}, {"pressed", false}}),
             event(0, "key_press", {{"key", "a"}}),
         }))
        ->run();
    EXPECT_EQ(calls(), (std::vector<std::string>{"mouse_down 3 4 back", "mouse_up 3 4 back", "mouse_down 5 6 forward",
                                                 "key_down a",
                                                 // held to the end: let up, newest first
                                                 "release_key a", "release_button 5 6 forward"}));
    EXPECT_EQ(outcome.finishes.back(), (std::pair<bool, std::string>{true, "Playback finished"}));
}

TEST_F(PlayerTest, StopDuringAWaitEndsAtOnceAndSkipsTheNextEvent) {
    auto player = make(document({event(0, "key_press", {{"key", "a"}}), event(60000, "key_release", {{"key", "a"}})}));
    player->start();
    ASSERT_TRUE(wait_for_calls(1));
    EXPECT_TRUE(player->is_alive());
    player->stop();
    ASSERT_TRUE(outcome.wait_finished());
    ASSERT_TRUE(player->finish_notice_sent());
    EXPECT_EQ(player->outcome().end, PlaybackEnd::stopped);
    player.reset(); // joins
    EXPECT_EQ(outcome.finishes, (std::vector<std::pair<bool, std::string>>{{false, "Playback stopped"}}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"key_down a", "release_key a"}));
}

TEST_F(PlayerTest, StopBeforeStartEndsAtTheFirstCheck) {
    auto player = make(document({event(0, "key_press", {{"key", "a"}})}));
    player->stop();
    EXPECT_FALSE(player->is_alive());
    player->run();
    EXPECT_EQ(outcome.finishes.back().second, "Playback stopped");
    EXPECT_TRUE(calls().empty());
}

TEST_F(PlayerTest, StopDuringTheLastCallComesTooLate) {
    std::promise<void> inside;
    std::promise<void> go_on;
    auto go_on_future = go_on.get_future().share();
    adapter->before_call = [&, go_on_future](const std::string& call) {
        if (call == "key_up a") {
            inside.set_value();
            go_on_future.wait();
        }
    };
    auto player = make(document({event(0, "key_press", {{"key", "a"}}), event(1, "key_release", {{"key", "a"}})}));
    player->start();
    inside.get_future().wait();
    player->stop();
    go_on.set_value();
    ASSERT_TRUE(outcome.wait_finished());
    EXPECT_EQ(outcome.finishes.back(), (std::pair<bool, std::string>{true, "Playback finished"}));
}

TEST_F(PlayerTest, ErrorsEndTheRunWithTheirTextOrKindAndReleaseWhatWasHeld) {
    adapter->before_call = [](const std::string& call) {
        if (call == "key_down b") {
            throw std::runtime_error("");
        }
    };
    testing::internal::CaptureStderr();
    auto player = make(document({event(0, "key_press", {{"key", "Key.ctrl"}}), event(0, "key_press", {{"key", "b"}})}));
    player->run();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.finishes.back(), (std::pair<bool, std::string>{false, "std::runtime_error"}));
    EXPECT_EQ(player->outcome().end, PlaybackEnd::failed);
    EXPECT_NE(report.find("std::runtime_error"), std::string::npos) << report;
    EXPECT_EQ(calls(), (std::vector<std::string>{"key_down Key.ctrl", "release_key Key.ctrl"}));
}

// The kind of end comes from what happened, not from the words: an error worded like another end is a failure.
TEST_F(PlayerTest, AnErrorWordedLikeAStopOrAFailsafeIsStillAFailure) {
    for (const std::string text : {"Playback stopped", "Fake synthesizer failsafe triggered: failsafe: corner"}) {
        adapter->before_call = [text](const std::string&) { throw std::runtime_error(text); };
        testing::internal::CaptureStderr();
        auto player = make(document({event(0, "key_press", {{"key", "a"}})}));
        player->run();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(player->outcome().end, PlaybackEnd::failed) << text;
        EXPECT_EQ(player->outcome().text, text);
        EXPECT_FALSE(player->outcome().success());
    }
}

TEST_F(PlayerTest, WaitsAreScheduledFromThePassStartSoLatenessDoesNotAddUp) {
    // The first call takes 400 ms; the events after it, due by then, all still come, in order and none early.
    // How late they come against a chain of relative waits is bench_player_timing's drift figure.
    adapter->before_call = [](const std::string& call) {
        if (call == "move_to 0 0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    };
    std::vector<Json> events;
    for (int i = 0; i <= 30; ++i) {
        events.push_back(event(i * 10, "mouse_move", {{"x", i * 2}, {"y", 0}}));
    }
    const auto start = Clock::now();
    make(document(events))->run();
    ASSERT_EQ(adapter->times.size(), 31u);
    for (std::size_t i = 0; i < adapter->calls.size(); ++i) {
        EXPECT_EQ(adapter->calls[i], "move_to " + std::to_string(i * 2) + " 0") << i;
    }
    // Never early: each event comes no sooner than its timestamp after the start.
    for (std::size_t i = 0; i < adapter->times.size(); ++i) {
        EXPECT_GE(adapter->times[i] - start, std::chrono::milliseconds(static_cast<int>(i) * 10)) << i;
    }
}

#ifdef __linux__
// The player's waits run with a 1 ns timer slack, on its own thread and on a caller's thread that runs it, and
// the caller's own slack comes back afterwards.
TEST_F(PlayerTest, WaitsRunWithTheFinestTimerSlackAndTheCallersSlackComesBack) {
    std::vector<long> slack_during;
    adapter->before_call = [&](const std::string&) { slack_during.push_back(PreciseTimerScope::current_slack_ns()); };
    const long caller_slack = PreciseTimerScope::current_slack_ns();
    ASSERT_GT(caller_slack, 1); // the system's default, which the run must not leave changed
    make(document({event(0, "mouse_move", {{"x", 1}, {"y", 1}}), event(5, "mouse_move", {{"x", 2}, {"y", 1}})}))->run();
    EXPECT_EQ(slack_during, (std::vector<long>{1, 1}));
    EXPECT_EQ(PreciseTimerScope::current_slack_ns(), caller_slack);

    slack_during.clear();
    outcome.finishes.clear();
    const auto player = make(document({event(0, "mouse_move", {{"x", 1}, {"y", 1}})}));
    player->start();
    ASSERT_TRUE(outcome.wait_finished());
    EXPECT_EQ(slack_during, std::vector<long>{1});
}
#endif

// The uninterruptible sleep that ends a wait (its last stretch, on Windows through a high-resolution timer)
// never ends before its deadline, whatever the length.
TEST(PreciseSleep, NeverEndsBeforeItsDeadline) {
    using std::chrono::microseconds;
    for (const microseconds length :
         {microseconds(0), microseconds(50), microseconds(300), microseconds(1500), microseconds(2500)}) {
        for (int turn = 0; turn < 20; ++turn) {
            const Clock::time_point deadline = Clock::now() + length;
            PreciseTimerScope::sleep_until(deadline);
            EXPECT_GE(Clock::now(), deadline) << length.count() << " us";
        }
    }
}

TEST_F(PlayerTest, AnEventDueBeyondTheClocksRangeWaitsUntilStopped) {
    // 300 years in milliseconds: past the steady clock's range at 1x and 0.5x; at 2x a plain long wait.
    constexpr std::int64_t centuries_ms = 300LL * 365 * 24 * 3600 * 1000;
    const std::pair<Json, double> cases[] = {
        {centuries_ms, 1.0}, {centuries_ms, 0.5}, {centuries_ms, 2.0}, {INT64_MAX, 1.0}, {UINT64_MAX, 1.0}};
    for (const auto& [due, speed] : cases) {
        SCOPED_TRACE(due.dump() + " ms at " + std::to_string(speed) + "x");
        {
            std::lock_guard lock(adapter->mutex);
            adapter->calls.clear();
        }
        outcome.finishes.clear();
        MacroDocument macro =
            document({event(0, "key_press", {{"key", "a"}}), event(1, "mouse_move", {{"x", 3}, {"y", 4}}),
                      event(2, "key_release", {{"key", "a"}})});
        macro["events"][2]["timestamp_ms"] = due;
        auto player = make(macro, {.speed = speed});
        player->start();
        ASSERT_TRUE(wait_for_calls(2));
        EXPECT_TRUE(player->is_alive());
        player->stop();
        ASSERT_TRUE(outcome.wait_finished());
        player.reset();
        EXPECT_EQ(outcome.finishes, (std::vector<std::pair<bool, std::string>>{{false, "Playback stopped"}}));
        EXPECT_EQ(calls(), (std::vector<std::string>{"key_down a", "move_to 3 4", "release_key a"}));
    }
}

// Events held as records and events kept whole as trees (here the same events carrying a member of another
// program) play alike: the same calls, as recorded and scaled, with a click that cannot be pressed again
// passed over and a press held to the end let go.
TEST_F(PlayerTest, RecordsAndEventsKeptWholePlayAlike) {
    const std::vector<Json> events = {
        event(0, "mouse_move", {{"x", 10}, {"y", 20}}),
        event(1, "mouse_click", {{"x", 11}, {"y", 21}, {"button", "left"}, {"pressed", true}}),
        event(2, "mouse_click", {{"x", 12}, {"y", 22}, {"button", "unknown"}, {"pressed", true}}),
        event(3, "mouse_scroll", {{"x", 13}, {"y", 23}, {"dx", 0.0}, {"dy", -2.0}}),
        event(4, "key_press", {{"key", "Key.shift"}}),
        event(5, "key_release", {{"key", "Key.shift"}}),
        event(6, "mouse_click", {{"x", 799}, {"y", 599}, {"button", "right"}, {"pressed", true}}),
    };
    std::vector<Json> kept_whole = events;
    for (Json& whole : kept_whole) {
        whole["note"] = "from another program";
    }
    adapter->screen = {1600, 1200};
    for (const bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "as recorded");
        const auto played = [&](const std::vector<Json>& list) {
            adapter->calls.clear();
            const auto macro = std::make_shared<const CompactMacro>(CompactMacro::from_document(document(list)));
            make_shared(macro, {.scale_coordinates = scale})->run();
            return calls();
        };
        const std::vector<std::string> from_records = played(events);
        EXPECT_EQ(from_records, played(kept_whole));
        const std::string corner = scale ? "1598 1198" : "799 599";
        ASSERT_EQ(from_records.size(), 8u);
        EXPECT_EQ(from_records.front(), scale ? "move_to 20 40" : "move_to 10 20");
        EXPECT_EQ(from_records[5], "mouse_down " + corner + " right");
        // The newest press first, each where it went down.
        EXPECT_EQ(from_records[6], "release_button " + corner + " right");
        EXPECT_EQ(from_records[7], scale ? "release_button 22 42 left" : "release_button 11 21 left");
    }
}

// A shared macro is played where it is: the player holds the owner's object, and validates it as a load does.
TEST_F(PlayerTest, ASharedMacroIsReadInPlaceAndValidatedFirst) {
    const auto macro = std::make_shared<const CompactMacro>(
        CompactMacro::from_document(document({event(0, "mouse_move", {{"x", 1}, {"y", 2}})})));
    {
        auto player = make_shared(macro);
        EXPECT_EQ(macro.use_count(), 2);
        player->run();
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"move_to 1 2"}));

    CompactMacro miscounted = *macro;
    miscounted.metadata()["event_count"] = 3;
    try {
        make_shared(std::make_shared<const CompactMacro>(std::move(miscounted)));
        ADD_FAILURE() << "a macro whose count is wrong was accepted";
    } catch (const MacroValidationError& error) {
        EXPECT_STREQ(error.what(), "metadata event_count does not match events");
    }
    EXPECT_THROW(make_shared(nullptr), std::invalid_argument);
}

TEST(PlayerConstruction, InvalidDocumentOrMissingSynthesizerFailsBeforeAnythingStarts) {
    FakePlatform platform;
    MacroDocument broken = document({});
    broken["metadata"]["event_count"] = 3;
    int finishes = 0;
    EXPECT_THROW(MacroPlayer(platform, broken, {}, nullptr, {}, [&](bool, const std::string&) { ++finishes; }),
                 MacroValidationError);
    EXPECT_EQ(platform.synthesizer().live_synthesizers(), 0); // no adapter was made
    platform.synthesizer().fail_next_attach("cannot open the X display :7");
    EXPECT_THROW(MacroPlayer(platform, document({}), {}), platform::PlatformError);
    EXPECT_EQ(finishes, 0);
}

TEST(NativeAdapter, FailsafeEndsTheRunWithTheSynthesizersNameAndReleasesPastIt) {
    FakePlatform platform;
    std::vector<std::pair<bool, std::string>> finishes;
    MacroPlayer player(platform,
                       document({event(0, "key_press", {{"key", "Key.shift"}}),
                                 event(0, "mouse_click", {{"x", 5}, {"y", 5}, {"button", "left"}, {"pressed", true}}),
                                 event(0, "mouse_move", {{"x", 0}, {"y", 0}}), event(0, "key_press", {{"key", "a"}})}),
                       {}, nullptr, {},
                       [&](bool success, const std::string& text) { finishes.emplace_back(success, text); });
    testing::internal::CaptureStderr();
    player.run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_FALSE(finishes[0].first);
    EXPECT_EQ(finishes[0].second,
              "Fake synthesizer failsafe triggered: failsafe: the pointer is in the top-left corner of the screen");
    EXPECT_EQ(player.outcome().end, PlaybackEnd::failsafe);
    EXPECT_EQ(player.outcome().text, finishes[0].second);
    EXPECT_EQ(platform.synthesizer().calls(),
              (std::vector<std::string>{"set_failsafe on", "set_pause 0", "key_down shift", "mouse_down 5 5 left",
                                        "move_to 0 0",
                                        // "a" was refused; what was held comes up, newest first, past the failsafe
                                        "set_failsafe off", "mouse_up 5 5 left", "set_failsafe on", "set_failsafe off",
                                        "key_up shift", "set_failsafe on"}));
}

TEST(NativeAdapter, AnEndlessRunThatNeverReleasesHoldsEachInputOnceAndLetsEachUpOnce) {
    FakePlatform platform;
    const auto cancel = std::make_shared<CancelEvent>();
    constexpr int passes = 40;
    const std::string last_pass = "Playing loop " + std::to_string(passes + 1);
    std::vector<std::pair<bool, std::string>> finishes;
    MacroPlayer player(
        platform,
        document({event(0, "key_press", {{"key", "a"}}),
                  event(0, "mouse_click", {{"x", 5}, {"y", 5}, {"button", "left"}, {"pressed", true}}),
                  event(0, "key_press", {{"key", "Key.shift"}}),
                  event(0, "key_press", {{"key", "a"}})}), // again: still one held "a", now the newest
        {.infinite_playback = true}, nullptr,
        [&](const std::string& text) {
            if (text == last_pass) {
                cancel->set();
            }
        },
        [&](bool success, const std::string& text) { finishes.emplace_back(success, text); }, cancel);
    player.run();
    EXPECT_EQ(finishes, (std::vector<std::pair<bool, std::string>>{{false, "Playback stopped"}}));
    const std::vector<std::string> all = platform.synthesizer().calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "key_down a"), 2 * passes);
    EXPECT_EQ(std::count(all.begin(), all.end(), "mouse_down 5 5 left"), passes);
    ASSERT_GE(all.size(), 9u);
    // The stop lets up each held input once, newest press first, past the failsafe.
    EXPECT_EQ(
        std::vector<std::string>(all.end() - 9, all.end()),
        (std::vector<std::string>{"set_failsafe off", "key_up a", "set_failsafe on", "set_failsafe off", "key_up shift",
                                  "set_failsafe on", "set_failsafe off", "mouse_up 5 5 left", "set_failsafe on"}));
    EXPECT_EQ(std::count(all.begin(), all.end(), "key_up a"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "key_up shift"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "mouse_up 5 5 left"), 1);
}

// A macro recorded with a monitor on the left of the primary, played where that monitor is on the right, where
// it is gone, and where nothing changed.
TEST(NativeAdapter, PositionsFollowTheirMonitorWhenTheLayoutChanged) {
    const MonitorLayout recorded = {{-1280, 0, 1280, 1024, 1.0, false}, {0, 0, 1920, 1080, 1.0, true}};
    MacroDocument macro =
        document({event(0, "mouse_click", {{"x", -640}, {"y", 512}, {"button", "left"}, {"pressed", true}}),
                  event(0, "mouse_click", {{"x", -640}, {"y", 512}, {"button", "left"}, {"pressed", false}}),
                  event(0, "mouse_move", {{"x", 100.5}, {"y", 7}})},
                 1920, 1080);
    set_monitor_layout(macro, recorded);
    struct Case {
        const char* label;
        MonitorLayout current;
        bool accept_missing;
        std::optional<std::string> first_click; // nullopt: the run refuses before any input
    };
    const Case cases[] = {
        {"moved right",
         {{0, 0, 1920, 1080, 1.0, true}, {1920, 0, 1280, 1024, 1.0, false}},
         false,
         "mouse_down 2560 512 left"},
        {"same layout", recorded, false, "mouse_down -640 512 left"},
        {"gone", {{0, 0, 1920, 1080, 1.0, true}}, false, std::nullopt},
        {"gone, accepted", {{0, 0, 1920, 1080, 1.0, true}}, true, "mouse_down 960 540 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakePlatform platform;
        platform.synthesizer().set_monitors(c.current);
        platform.synthesizer().set_screen(1920, 1080);
        std::vector<std::pair<bool, std::string>> finishes;
        MacroPlayer player(platform, macro, {.scale_coordinates = true, .accept_missing_monitors = c.accept_missing},
                           nullptr, {},
                           [&](bool success, const std::string& text) { finishes.emplace_back(success, text); });
        testing::internal::CaptureStderr();
        player.run();
        testing::internal::GetCapturedStderr();
        const std::vector<std::string> calls = platform.synthesizer().calls();
        if (!c.first_click) {
            EXPECT_EQ(player.outcome().end, PlaybackEnd::failed);
            EXPECT_EQ(player.outcome().text,
                      "the macro was recorded on a monitor that this desktop lacks (1280x1024 at "
                      "-1280,0); its events would go to the primary monitor");
            EXPECT_EQ(calls, (std::vector<std::string>{"set_failsafe on", "set_pause 0"}));
            continue;
        }
        EXPECT_EQ(player.outcome().end, PlaybackEnd::finished);
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(calls[2], *c.first_click);
        // The primary monitor is the same everywhere: a position on it does not move (100.5 rounds to even).
        EXPECT_EQ(calls[4], "move_to 100 7");
    }

    // A monitor that is gone but that no event was on does not stop the run.
    MacroDocument on_primary =
        document({event(0, "mouse_click", {{"x", 10}, {"y", 20}, {"button", "left"}, {"pressed", true}}),
                  event(0, "mouse_click", {{"x", 10}, {"y", 20}, {"button", "left"}, {"pressed", false}})},
                 1920, 1080);
    set_monitor_layout(on_primary, recorded);
    FakePlatform platform;
    platform.synthesizer().set_monitors({{0, 0, 3840, 2160, 2.0, true}});
    MacroPlayer player(platform, on_primary, {}, nullptr, {}, {});
    player.run();
    EXPECT_EQ(player.outcome().end, PlaybackEnd::finished) << player.outcome().text;
    const std::vector<std::string> calls = platform.synthesizer().calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "mouse_down 20 40 left");
}

TEST(NativeAdapter, ScrollAmountsTheSynthesizerCannotCarryAreRefusedBeforeAnyInput) {
    FakePlatform platform;
    NativeAutomationAdapter adapter(platform);
    const auto base = platform.synthesizer().calls().size(); // set_failsafe, set_pause
    const std::pair<double, const char*> refused[] = {
        {1e308, "cannot scroll 1e+308 notches at once: at most 10000 either way"},
        {-1e308, "cannot scroll -1e+308 notches at once: at most 10000 either way"},
        {std::nan(""), "cannot scroll NaN notches at once: at most 10000 either way"},
        {-INFINITY, "cannot scroll -Infinity notches at once: at most 10000 either way"},
        {10001, "cannot scroll 10001.0 notches at once: at most 10000 either way"},
        {-9.3e18, "cannot scroll -9.3e+18 notches at once: at most 10000 either way"},
    };
    for (const auto& [amount, message] : refused) {
        for (const bool vertical : {true, false}) {
            try {
                adapter.scroll(3, 4, vertical ? 1.0 : amount, vertical ? amount : 1.0);
                ADD_FAILURE() << "scrolled " << amount;
            } catch (const std::range_error& error) {
                EXPECT_STREQ(error.what(), message);
            }
        }
    }
    EXPECT_EQ(platform.synthesizer().calls().size(), base) << "a refused scroll injects nothing, not even the move";
    adapter.scroll(3, 4, -10000.9, 10000.9);
    const auto calls = platform.synthesizer().calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(base), calls.end()),
              (std::vector<std::string>{"move_to 3 4", "scroll_vertical 10000", "scroll_horizontal -10000"}));
}

TEST(NativeAdapter, MapsKeyTextsAndScrollsAsRecorded) {
    FakePlatform platform;
    NativeAutomationAdapter adapter(platform);
    adapter.key_down("Key.ctrl_l");
    adapter.key_down("Key.media_play_pause");
    adapter.key_down("Key."); // empty name: nothing
    adapter.scroll(3, 4, 2.7, 0.5);
    adapter.scroll(3, 4, 0.0, -1.0);
    const auto calls = platform.synthesizer().calls();
    EXPECT_EQ(
        std::vector<std::string>(calls.begin() + 2, calls.end()),
        (std::vector<std::string>{"key_down ctrlleft", "key_down mediaplaypause", "move_to 3 4", "scroll_vertical 0",
                                  "scroll_horizontal 2", "move_to 3 4", "scroll_vertical -1"}));
}

TEST(KeyMap, RulesInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a"},
        {"_", "_"},
        {"\u00e9", "\u00e9"},
        {"\u20ac", "\u20ac"},
        {"Key.ctrl_l", "ctrlleft"},
        {"Key.cmd", "win"},
        {"Key.f10", "f10"},
        {"Key.f24", "f24"},
        {"Key.caps_lock", "capslock"},
        {"Key.alt_gr", "altgr"},
        {"Key.Page_Up", "PageUp"},
        {"Key.", ""},
        {"hello", "hello"},
        {"", ""},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(map_key_for_automation(text), name) << text;
    }
    EXPECT_EQ(SPECIAL_KEY_MAP.size(), 49u);
}

TEST(KeyMap, EveryListenerTextReplaysAsItsOwnKey) {
    // Whether the map or the general rule translates it, a text that a listener writes must reach the
    // synthesizer as a name of the same key: a text or name added to the shared vocabulary that breaks this
    // would record keys that replay as another key or as nothing.
    for (const platform::NamedKeyRow& row : platform::NAMED_KEYS) {
        if (row.text.empty()) {
            continue;
        }
        const std::string name = map_key_for_automation(row.text);
        EXPECT_EQ(platform::named_key_for_name(name), row.key) << row.text << " -> " << name;
    }
    for (const platform::PlaybackKeyText& left : platform::LEFT_MODIFIER_TEXTS) {
        EXPECT_EQ(platform::named_key_for_name(map_key_for_automation(left.text)), left.key) << left.text;
    }
}

// A playback started by a shortcut such as Ctrl+Alt+P waits until the user has let go of Ctrl and Alt before its
// first event, so that they do not reach the replayed keys; without the option it starts at once.
TEST(PlayerModifiers, TheFirstEventWaitsUntilTheUsersModifiersAreReleased) {
    using platform::Modifier;
    const MacroDocument macro =
        document({event(0, "key_press", {{"key", "a"}}), event(0, "key_release", {{"key", "a"}})}, 1920, 1080);
    FakePlatform platform;
    platform.synthesizer().set_user_modifiers({Modifier::Ctrl, Modifier::Alt});
    MacroPlayer waiting(platform, macro, {.wait_for_released_modifiers = true}, nullptr, {}, {});
    waiting.start();
    const auto typed = [&] {
        const std::vector<std::string> calls = platform.synthesizer().calls();
        return std::find(calls.begin(), calls.end(), "key_down a") != calls.end();
    };
    // A while with the keys held: a player that did not wait would have typed by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(typed());
    EXPECT_TRUE(waiting.is_alive());
    platform.synthesizer().set_user_modifiers({});
    ASSERT_TRUE(platform.synthesizer().wait_for_calls(4, 10));
    EXPECT_TRUE(typed());

    // Without the option, held modifiers change nothing; and a stop ends a wait.
    FakePlatform other;
    other.synthesizer().set_user_modifiers({Modifier::Ctrl});
    MacroPlayer at_once(other, macro, {}, nullptr, {}, {});
    at_once.run();
    EXPECT_EQ(at_once.outcome().end, PlaybackEnd::finished);
    MacroPlayer stopped(other, macro, {.wait_for_released_modifiers = true}, nullptr, {}, {});
    stopped.start();
    stopped.stop();
    while (!stopped.finish_notice_sent()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(stopped.outcome().end, PlaybackEnd::stopped);
}

} // namespace
} // namespace korvel
