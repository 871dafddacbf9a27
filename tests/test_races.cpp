// SPDX-License-Identifier: GPL-3.0-or-later
// Many start/stop cycles with reports racing them, meant to run under ThreadSanitizer as well: nothing may
// be reported after a stop, every player ends with exactly one notice, and nothing stays held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "app/engine/player.h"
#include "app/engine/recorder.h"
#include "app/platform/fake/fake_platform.h"

namespace korvel {
namespace {

using platform::fake::FakePlatform;

TEST(Races, RecorderStartStopCyclesWhileTwoListenersReport) {
    FakePlatform platform;
    std::atomic<int> published{0};
    MacroRecorder recorder(
        platform, {.record_keyboard = true, .record_mouse_movement = true, .move_throttle_ms = 0, .min_move_pixels = 0},
        [&](const MacroEvent&) { ++published; });
    std::atomic<bool> go{true};
    // The listeners of each cycle are new objects; these threads report into whichever is current.
    std::thread pointer([&] {
        for (int i = 0; go; ++i) {
            if (auto channel = platform.pointer()) {
                channel->move(i % 640, i % 480);
                channel->click(1, 1, "Button.left", i % 2 == 0);
            }
        }
    });
    std::thread keyboard([&] {
        while (go) {
            if (auto channel = platform.keyboard()) {
                channel->press("a", "a");
                channel->release("a", "a");
            }
        }
    });
    for (int cycle = 0; cycle < 1000; ++cycle) {
        recorder.start();
        std::this_thread::yield();
        const std::vector<MacroEvent> events = recorder.stop();
        // Nothing arrives after the stop, and the list never goes back in time.
        ASSERT_EQ(recorder.event_count(), events.size());
        for (std::size_t i = 1; i < events.size(); ++i) {
            ASSERT_LE(events[i - 1]["timestamp_ms"], events[i]["timestamp_ms"]);
        }
    }
    go = false;
    pointer.join();
    keyboard.join();
    EXPECT_FALSE(platform.pointer()->running());
    EXPECT_FALSE(platform.keyboard()->running());
}

// Tracks what a player holds down, as a device would: a press of a held input changes nothing, and a release
// of an input that is not held counts as a stray one. Moves and key presses take a moment, so stops land
// inside calls too.
class HoldingAdapter final : public AutomationAdapter {
public:
    struct State {
        std::mutex mutex;
        std::set<std::string> held;
        int stray_releases = 0;
    };
    // The state outlives the adapter, which the player owns and frees.
    explicit HoldingAdapter(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::pair<std::int64_t, std::int64_t> size() override { return {800, 600}; }
    void move_to(std::int64_t, std::int64_t) override { maybe_pause(); }
    void mouse_down(std::int64_t, std::int64_t, const std::string& button) override { press("button " + button); }
    void mouse_up(std::int64_t, std::int64_t, const std::string& button) override { release("button " + button); }
    void scroll(std::int64_t, std::int64_t, double, double) override {}
    void key_down(const std::string& key) override {
        maybe_pause();
        press("key " + key);
    }
    void key_up(const std::string& key) override { release("key " + key); }

private:
    void press(const std::string& input) {
        std::lock_guard lock(_state->mutex);
        _state->held.insert(input);
    }
    void release(const std::string& input) {
        std::lock_guard lock(_state->mutex);
        if (_state->held.erase(input) == 0) {
            ++_state->stray_releases;
        }
    }
    void maybe_pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

    std::shared_ptr<State> _state;
};

TEST(Races, PlayersStoppedAtRandomMomentsEndOnceAndReleaseWhatTheyHeld) {
    FakePlatform platform;
    std::vector<MacroEvent> events;
    for (int i = 0; i < 6; ++i) {
        events.push_back({{"timestamp_ms", i}, {"type", "key_press"}, {"key", "Key.shift"}});
        events.push_back(
            {{"timestamp_ms", i}, {"type", "mouse_click"}, {"x", 5}, {"y", 5}, {"button", "left"}, {"pressed", true}});
        events.push_back({{"timestamp_ms", i}, {"type", "mouse_move"}, {"x", i}, {"y", 5}});
    }
    const MacroDocument macro = create_macro("race", 800, 600, events);
    std::mt19937 random(12345);
    for (int run = 0; run < 1000; ++run) {
        auto state = std::make_shared<HoldingAdapter::State>();
        auto adapter = std::make_unique<HoldingAdapter>(state);
        std::mutex mutex;
        std::condition_variable changed;
        int notices = 0;
        auto player = std::make_unique<MacroPlayer>(platform, macro, PlaybackOptions{}, std::move(adapter),
                                                    ProgressCallback{}, [&](bool, const std::string&) {
                                                        std::lock_guard lock(mutex);
                                                        ++notices;
                                                        changed.notify_all();
                                                    });
        switch (random() % 4) {
        case 0: // before start
            player->stop();
            player->start();
            break;
        case 1: // during a wait or a call
            player->start();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            player->stop();
            break;
        case 2: // very soon after start
            player->start();
            player->stop();
            break;
        default: // after the end
            player->start();
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return notices > 0; });
            }
            player->stop();
        }
        player.reset(); // joins
        ASSERT_EQ(notices, 1) << "run " << run;
        // Shift and the left button are pressed six times a pass: each comes up exactly once.
        ASSERT_TRUE(state->held.empty()) << "run " << run;
        ASSERT_EQ(state->stray_releases, 0) << "run " << run;
    }
}

} // namespace
} // namespace korvel
