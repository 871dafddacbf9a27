// SPDX-License-Identifier: GPL-3.0-or-later
// The fake platform's own contract, which the recorder, player and window tests rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/platform/fake/fake_platform.h"

namespace korvel::platform::fake {
namespace {

TEST(FakeListeners, DeliverOnlyWhileRunningAndStopWaitsForTheReportInProgress) {
    FakePlatform platform;
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<int> moves{0};
    auto listener = platform.pointer_listener({.on_move =
                                                   [&](double, double) {
                                                       if (moves++ == 1) {
                                                           entered.set_value();
                                                           release.get_future().wait();
                                                       }
                                                   },
                                               .on_click = {},
                                               .on_scroll = {},
                                               .on_failure = {}});
    auto channel = platform.pointer();
    EXPECT_FALSE(channel->move(1, 1)); // not started yet
    listener->start();
    EXPECT_TRUE(channel->move(1, 1));

    std::thread reporter([&] { channel->move(2, 2); }); // blocks inside the callback
    entered.get_future().wait();
    auto stopped = std::async(std::launch::async, [&] { listener->stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    stopped.get();
    reporter.join();

    EXPECT_FALSE(channel->move(3, 3));
    EXPECT_EQ(moves.load(), 2);
    EXPECT_EQ(channel->starts(), 1);
    EXPECT_EQ(channel->stops(), 1);
}

TEST(FakeListeners, ScriptedFailuresAtCreationAndStart) {
    FakePlatform platform;
    platform.fail_next_keyboard_listener("no display");
    EXPECT_THROW(platform.keyboard_listener({}), PlatformError);

    auto listener = platform.keyboard_listener({});
    platform.keyboard()->fail_next_start("lost the server");
    try {
        listener->start();
        FAIL() << "started";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "lost the server");
    }
    EXPECT_FALSE(platform.keyboard()->running());
    listener->start(); // the failure was for one start only
    EXPECT_TRUE(platform.keyboard()->press("a", "a"));
}

TEST(FakeListeners, HotkeysRunTheBoundAction) {
    FakePlatform platform;
    int plays = 0;
    auto listener = platform.hotkey_listener({{key_alone(HotkeyKey::F9), [&] { ++plays; }}});
    listener->start();
    platform.hotkeys()->press(HotkeyKey::F9);
    platform.hotkeys()->press(HotkeyKey::F10);
    listener.reset(); // destroying stops it
    EXPECT_FALSE(platform.hotkeys()->press(HotkeyKey::F9));
    EXPECT_EQ(plays, 1);
}

TEST(FakeSynthesizer, RecordsCallsAndHonoursTheFailsafeWhereThePointerRests) {
    FakePlatform platform;
    auto synthesizer = platform.input_synthesizer();
    synthesizer->set_failsafe(true);
    synthesizer->mouse_down(5, 6, "left");
    synthesizer->key_down("shift");
    synthesizer->move_to(0, 0);
    EXPECT_THROW(synthesizer->key_up("shift"), FailsafeError);
    EXPECT_EQ(synthesizer->size(), (std::pair<std::int64_t, std::int64_t>{1920, 1080}));
    EXPECT_EQ(platform.synthesizer().calls(),
              (std::vector<std::string>{"set_failsafe on", "mouse_down 5 6 left", "key_down shift", "move_to 0 0"}));

    platform.synthesizer().set_before_call([](const std::string& call) {
        if (call == "key_down bogus") {
            throw PlatformError("unknown key name: bogus");
        }
    });
    synthesizer->set_failsafe(false);
    EXPECT_THROW(synthesizer->key_down("bogus"), PlatformError);
    EXPECT_EQ(platform.synthesizer().calls().back(), "set_failsafe off");
}

TEST(FakeSynthesizer, AttachFailureAndLiveCount) {
    FakePlatform platform;
    platform.synthesizer().fail_next_attach("cannot open the X display :99");
    EXPECT_THROW(platform.input_synthesizer(), PlatformError);
    {
        auto synthesizer = platform.input_synthesizer();
        EXPECT_EQ(platform.synthesizer().live_synthesizers(), 1);
    }
    EXPECT_EQ(platform.synthesizer().live_synthesizers(), 0);
}

} // namespace
} // namespace korvel::platform::fake
