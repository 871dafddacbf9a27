// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed through the synthesizer and recorded by the keyboard listener, both on a private Xvfb: every
// key text that a standard US keyboard records replays, through the player's key map, as the same text.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/engine/player.h"
#include "app/platform/x11/backend.h"
#include "tests/named_key_texts.h"
#include "tests/x11/xvfb_environment.h"

[[maybe_unused]] static auto* const xvfb = ::testing::AddGlobalTestEnvironment(new korvel::test::XvfbEnvironment);

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;

struct Report {
    bool pressed;
    std::string text;
    bool operator==(const Report&) const = default;
};

// The listener's reports, in arrival order, from its own thread.
class Reports {
public:
    void add(Report report) {
        std::lock_guard lock(_mutex);
        _reports.push_back(std::move(report));
        _changed.notify_all();
    }
    std::size_t size() {
        std::lock_guard lock(_mutex);
        return _reports.size();
    }
    // The reports from index `from` on, once `last` is among them or after a minute, a limit that only
    // catches a hang.
    std::vector<Report> wait_for(std::size_t from, const Report& last) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, 60s, [&] {
            return std::find(_reports.begin() + static_cast<std::ptrdiff_t>(from), _reports.end(), last) !=
                   _reports.end();
        });
        return {_reports.begin() + static_cast<std::ptrdiff_t>(from), _reports.end()};
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Report> _reports;
};

std::string describe(const std::vector<Report>& reports) {
    std::string text;
    for (const Report& report : reports) {
        text += (report.pressed ? "+" : "-") + report.text + " ";
    }
    return text;
}

TEST(X11SynthesisRoundTrip, EveryKeyTextOfAUsKeyboardIsRecordedAgainAsItself) {
    Reports reports;
    auto listener =
        x11::make_keyboard_listener({.on_press =
                                         [&](const KeyReport& key) {
                                             reports.add({true, key.text});
                                         },
                                     .on_release =
                                         [&](const KeyReport& key) {
                                             reports.add({false, key.text});
                                         },
                                     .on_failure = [&](const std::string& message) { ADD_FAILURE() << message; }});
    listener->start();
    auto synth = x11::make_input_synthesizer();

    // Named keys first: the Shift pressed around a character may be reported late, and it would land in the
    // next key's reports. The locks come last among them and stay on, so the characters are typed under
    // Caps Lock and Num Lock.
    std::vector<std::string> texts(test::NAMED_KEY_TEXTS.begin(), test::NAMED_KEY_TEXTS.end());
    for (int n = 1; n <= 12; ++n) {
        texts.push_back("Key.f" + std::to_string(n));
    }
    texts.insert(texts.end(), test::LOCK_KEY_TEXTS.begin(), test::LOCK_KEY_TEXTS.end());
    const std::size_t named = texts.size();
    for (char c = '!'; c <= '~'; ++c) {
        texts.emplace_back(1, c);
    }

    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SCOPED_TRACE("\"" + text + "\"");
        const std::size_t from = reports.size();
        const std::string name = map_key_for_automation(text);
        synth->key_down(name);
        synth->key_up(name);
        const auto got = reports.wait_for(from, {false, text});
        // A character may come with the Shift or lock toggles it needs; those are reports of their own.
        std::vector<Report> of_key;
        for (const Report& report : got) {
            if (i < named || report.text.rfind("Key.", 0) != 0) {
                of_key.push_back(report);
            }
        }
        EXPECT_EQ(of_key, (std::vector<Report>{{true, text}, {false, text}})) << describe(got);
    }
    listener->stop();
}

} // namespace
} // namespace korvel::platform
