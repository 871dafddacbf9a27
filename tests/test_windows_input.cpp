// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows backend on a real desktop (Wine on a private Xvfb in scripts/windows-check.sh): the synthesizer's
// input reaches the hooks of the listeners, with the positions, buttons, wheel notches and key texts that were
// sent, and the global keys fire once per lone press.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/platform.h"
#include "app/platform/windows/win32.h"

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;

// Reports as text lines, in arrival order, waited on from the test's thread.
class Reports {
public:
    void add(std::string line) {
        {
            std::lock_guard lock(_mutex);
            _lines.push_back(std::move(line));
        }
        _changed.notify_all();
    }
    // Waits until a report equals line; returns all reports so far either way.
    std::vector<std::string> wait_for(const std::string& line) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, 5s, [&] { return std::find(_lines.begin(), _lines.end(), line) != _lines.end(); });
        return _lines;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(_mutex);
        return std::exchange(_lines, {});
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
};

std::string position(double x, double y) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
}

PointerCallbacks pointer_reports(Reports& reports) {
    return PointerCallbacks{
        .on_move = [&reports](double x, double y) { reports.add("move " + position(x, y)); },
        .on_click =
            [&reports](double x, double y, std::string_view button, bool pressed) {
                reports.add((pressed ? "press " : "release ") + std::string(button) + " " + position(x, y));
            },
        .on_scroll =
            [&reports](double x, double y, double dx, double dy) {
                reports.add("scroll " + std::to_string(static_cast<int>(dx)) + "," +
                            std::to_string(static_cast<int>(dy)) + " at " + position(x, y));
            },
        .on_failure = [&reports](const std::string& message) { reports.add("failure " + message); },
    };
}

KeyboardCallbacks key_reports(Reports& reports) {
    const auto line = [](const char* what, const KeyReport& key) {
        return std::string(what) + " " + key.text + (key.character ? " char " + *key.character : "");
    };
    return KeyboardCallbacks{
        .on_press = [&reports, line](const KeyReport& key) { reports.add(line("press", key)); },
        .on_release = [&reports, line](const KeyReport& key) { reports.add(line("release", key)); },
        .on_failure = [&reports](const std::string& message) { reports.add("failure " + message); },
    };
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(WindowsInput, SizeIsThePrimaryMonitorAndMonitorsListsIt) {
    const auto synthesizer = native_platform().input_synthesizer();
    const auto [width, height] = synthesizer->size();
    // scripts/windows-check.sh starts Xvfb with one 1280x1024 screen.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    // Wine shows that screen as one primary monitor at 96 dpi.
    EXPECT_EQ(synthesizer->monitors(), (MonitorLayout{Monitor{0, 0, 1280, 1024, 1.0, true}}));
}

TEST(WindowsInput, PointerInputReachesTheListenerAtTheExactPixel) {
    Reports reports;
    const auto listener = native_platform().pointer_listener(pointer_reports(reports));
    listener->start();
    const auto synthesizer = native_platform().input_synthesizer();

    // Odd positions catch rounding in the conversion to absolute coordinates.
    synthesizer->move_to(333, 257);
    synthesizer->mouse_down(641, 479, "left");
    synthesizer->mouse_up(641, 479, "left");
    synthesizer->mouse_down(1279, 1023, "right");
    synthesizer->mouse_up(1279, 1023, "right");
    synthesizer->scroll_vertical(2);
    synthesizer->scroll_horizontal(-1);
    synthesizer->mouse_down(701, 601, "back");
    synthesizer->mouse_up(701, 601, "back");
    synthesizer->mouse_down(701, 601, "forward");
    synthesizer->mouse_up(701, 601, "forward");
    auto lines = reports.wait_for("release Button.forward 701,601");
    listener->stop();

    const std::vector<std::string> expected = {
        "move 333,257",
        "move 641,479",
        "press Button.left 641,479",
        "release Button.left 641,479",
        "move 1279,1023",
        "press Button.right 1279,1023",
        "release Button.right 1279,1023",
        "scroll 0,1 at 1279,1023",
        "scroll 0,1 at 1279,1023",
        "scroll -1,0 at 1279,1023",
        // The side buttons: XBUTTON1 and XBUTTON2.
        "move 701,601",
        "press Button.back 701,601",
        "release Button.back 701,601",
        "press Button.forward 701,601",
        "release Button.forward 701,601",
    };
    // Moves to where the pointer already is may or may not be reported; everything else comes in order.
    std::erase_if(lines, [&](const std::string& line) { return !contains(expected, line); });
    std::vector<std::string> without_repeats;
    for (const std::string& line : lines) {
        if (without_repeats.empty() || line.starts_with("scroll") || line != without_repeats.back()) {
            without_repeats.push_back(line);
        }
    }
    EXPECT_EQ(without_repeats, expected) << joined(lines);

    // Stopped means stopped: nothing more is reported.
    reports.take();
    synthesizer->mouse_down(100, 100, "middle");
    synthesizer->mouse_up(100, 100, "middle");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.take(), std::vector<std::string>{});
}

TEST(WindowsInput, KeysReachTheListenerWithTheirTexts) {
    Reports reports;
    const auto listener = native_platform().keyboard_listener(key_reports(reports));
    listener->start();
    const auto synthesizer = native_platform().input_synthesizer();

    synthesizer->key_down("a");
    synthesizer->key_up("a");
    synthesizer->key_down("shift");
    synthesizer->key_down("b");
    synthesizer->key_up("b");
    synthesizer->key_up("shift");
    synthesizer->key_down("A"); // the synthesizer adds Shift itself, and takes it away again
    synthesizer->key_up("A");
    synthesizer->key_down("f8");
    synthesizer->key_up("f8");
    synthesizer->key_down("pagedown");
    synthesizer->key_up("pagedown");
    synthesizer->key_down("\xe2\x82\xac"); // no key of the US layout types the euro sign
    synthesizer->key_up("\xe2\x82\xac");
    synthesizer->key_down("altgr");
    synthesizer->key_up("altgr");
    const auto lines = reports.wait_for("release Key.alt_r");
    listener->stop();

    const std::vector<std::string> expected = {
        "press a char a",
        "release a char a",
        "press Key.shift",
        "press B char B",
        "release B char B",
        "release Key.shift",
        "press Key.shift",
        "press A char A",
        "release Key.shift",
        "press Key.shift",
        "release A char A",
        "release Key.shift",
        "press Key.f8",
        "release Key.f8",
        "press Key.page_down",
        "release Key.page_down",
        "press \xe2\x82\xac char \xe2\x82\xac",
        "release \xe2\x82\xac char \xe2\x82\xac",
        "press Key.alt_r",
        "release Key.alt_r",
    };
    EXPECT_EQ(lines, expected) << joined(lines);
}

// The bindings as the window and korvel-cli make them: F8 and F9 alone, F10 and Esc whatever is held.
std::vector<HotkeyBinding> global_keys(Reports& reports) {
    std::vector<HotkeyBinding> bindings;
    for (const auto& [key, name] : {std::pair{HotkeyKey::F8, "F8"}, std::pair{HotkeyKey::F9, "F9"},
                                    std::pair{HotkeyKey::F10, "F10"}, std::pair{HotkeyKey::Esc, "Esc"}}) {
        const bool stops = key == HotkeyKey::F10 || key == HotkeyKey::Esc;
        bindings.push_back({key_alone(key), [&reports, name = std::string(name)] { reports.add(name); }, stops});
    }
    return bindings;
}

// A key as another program injects it, with SendInput of the test's own and no mark.
void other_program_key(std::uint8_t vk, bool press) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = press ? 0 : KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u);
}

void other_program_tap(std::uint8_t vk) {
    other_program_key(vk, true);
    other_program_key(vk, false);
}

TEST(WindowsInput, GlobalKeysFireOncePerPressAndTheStopKeysWhateverIsHeld) {
    Reports reports;
    const auto listener = native_platform().hotkey_listener(global_keys(reports));
    listener->start();

    other_program_tap(VK_F8);
    other_program_key(VK_F9, true); // held: auto-repeat presses it again
    other_program_key(VK_F9, true);
    other_program_key(VK_F9, false);
    other_program_key(VK_LSHIFT, true);
    other_program_tap(VK_F8); // not alone
    other_program_tap(VK_F9);
    other_program_tap(VK_ESCAPE);
    other_program_key(VK_LSHIFT, false);
    other_program_key(VK_RCONTROL, true);
    other_program_tap(VK_F10);
    other_program_key(VK_RCONTROL, false);
    // Keys arrive in order: once the last one has fired, every earlier one has been judged.
    const auto lines = reports.wait_for("F10");
    listener->stop();
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"F8", "F9", "Esc", "F10"})) << joined(lines);
}

// A macro may type Esc or F10 and hold Ctrl: the keys this process's synthesizer sends are no global keys,
// while the user's Esc still stops whatever the synthesizer holds.
TEST(WindowsInput, KeysTheSynthesizerSendsAreNoGlobalKeys) {
    Reports reports;
    const auto listener = native_platform().hotkey_listener(global_keys(reports));
    listener->start();
    const auto synthesizer = native_platform().input_synthesizer();

    for (const char* key : {"esc", "f10", "f8", "f9"}) {
        synthesizer->key_down(key);
        synthesizer->key_up(key);
    }
    synthesizer->key_down("ctrl");
    synthesizer->key_down("f10"); // still held when the user presses it
    other_program_tap(VK_F10);
    other_program_tap(VK_F8); // the synthesizer's Ctrl is held
    synthesizer->key_up("f10");
    synthesizer->key_up("ctrl");
    other_program_tap(VK_F9); // the last key: once it has fired, every earlier one has been judged
    const auto lines = reports.wait_for("F9");
    listener->stop();
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"F10", "F9"})) << joined(lines);
}

// Shortcuts of the user's choosing: a combination fires with exactly its modifiers, by either side's key; its
// key alone does not, nor the key it replaced; a stop fires with more held. The key is matched by its text
// alone, so Shift+5 is the key that types "%".
TEST(WindowsInput, ChosenCombinationsFireWithTheirModifiers) {
    Reports reports;
    const auto report = [&reports](const char* name) { return [&reports, name] { reports.add(name); }; };
    const auto listener = native_platform().hotkey_listener({
        {Shortcut{"p", {Modifier::Ctrl, Modifier::Alt}}, report("play")},
        {Shortcut{"5", {Modifier::Shift}}, report("pause")},
        {Shortcut{"Key.f12", {Modifier::Ctrl}}, report("stop"), true},
        {key_alone(HotkeyKey::F8), report("record")},
    });
    listener->start();
    const auto combination = [](std::vector<std::uint8_t> modifiers, std::uint8_t key) {
        for (const std::uint8_t modifier : modifiers) {
            other_program_key(modifier, true);
        }
        other_program_tap(key);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            other_program_key(*it, false);
        }
    };

    other_program_tap('P');
    other_program_tap(VK_F9);
    combination({VK_LCONTROL}, 'P');
    combination({VK_LCONTROL, VK_LMENU, VK_LSHIFT}, 'P');
    combination({VK_LCONTROL, VK_LMENU}, 'P');
    combination({VK_RCONTROL, VK_LMENU}, 'P');
    other_program_tap('5');
    combination({VK_LSHIFT}, '5');
    other_program_tap(VK_F12);
    combination({VK_LSHIFT, VK_LCONTROL}, VK_F12);
    other_program_tap(VK_F8); // the last key: once it has fired, every earlier one has been judged
    const auto lines = reports.wait_for("record");
    listener->stop();
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"play", "play", "pause", "stop", "record"})) << joined(lines);
}

// A thumb button as another program injects it.
void other_program_thumb(DWORD button) {
    INPUT input[2]{};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_XDOWN;
    input[0].mi.mouseData = button;
    input[1] = input[0];
    input[1].mi.dwFlags = MOUSEEVENTF_XUP;
    ASSERT_EQ(::SendInput(2, input, sizeof(INPUT)), 2u);
}

// Thumb buttons bound as shortcuts fire with exactly their modifiers, and not when the synthesizer sends them.
TEST(WindowsInput, ThumbButtonsFireAsShortcuts) {
    Reports reports;
    const auto report = [&reports](const char* name) { return [&reports, name] { reports.add(name); }; };
    const auto listener = native_platform().hotkey_listener({
        {Shortcut{"Button.back"}, report("pause")},
        {Shortcut{"Button.forward", {Modifier::Ctrl}}, report("play")},
    });
    listener->start();
    other_program_thumb(XBUTTON2); // nothing: play needs Ctrl
    other_program_thumb(XBUTTON1);
    {
        const auto synthesizer = native_platform().input_synthesizer();
        synthesizer->mouse_down(300, 300, "back");
        synthesizer->mouse_up(300, 300, "back");
    }
    other_program_key(VK_LCONTROL, true);
    other_program_thumb(XBUTTON2);
    other_program_key(VK_LCONTROL, false);
    const auto lines = reports.wait_for("play"); // the last button: every earlier one has been judged
    listener->stop();
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"pause", "play"})) << joined(lines);
}

// The modifiers held at the desktop, by another program's keys or the synthesizer's own.
TEST(WindowsInput, TheSynthesizerTellsTheModifiersHeld) {
    const auto synthesizer = native_platform().input_synthesizer();
    EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{});
    other_program_key(VK_LCONTROL, true);
    other_program_key(VK_LMENU, true);
    EXPECT_EQ(synthesizer->held_modifiers(), (Modifiers{Modifier::Ctrl, Modifier::Alt}));
    other_program_key(VK_LMENU, false);
    other_program_key(VK_LCONTROL, false);
    synthesizer->key_down("shiftright");
    synthesizer->key_down("win");
    EXPECT_EQ(synthesizer->held_modifiers(), (Modifiers{Modifier::Shift, Modifier::Super}));
    synthesizer->key_up("win");
    synthesizer->key_up("shiftright");
    EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{});
}

TEST(WindowsInput, DestroyingTheSynthesizerReleasesWhatItHolds) {
    Reports reports;
    const auto keys = native_platform().keyboard_listener(key_reports(reports));
    const auto pointer = native_platform().pointer_listener(pointer_reports(reports));
    keys->start();
    pointer->start();
    auto synthesizer = native_platform().input_synthesizer();
    synthesizer->key_down("ctrl");
    synthesizer->mouse_down(400, 300, "left");
    // Both side buttons held, one let up: the other is still held, and comes up with the rest.
    synthesizer->mouse_down(400, 300, "back");
    synthesizer->mouse_down(400, 300, "forward");
    synthesizer->mouse_up(400, 300, "back");
    synthesizer->key_down("x");
    synthesizer.reset();
    reports.wait_for("release x char x");
    const auto lines = reports.wait_for("release Key.ctrl");
    keys->stop();
    pointer->stop();
    EXPECT_TRUE(contains(lines, "release Button.left 400,300")) << joined(lines);
    EXPECT_TRUE(contains(lines, "release Button.forward 400,300")) << joined(lines);
    EXPECT_TRUE(contains(lines, "release x char x")) << joined(lines);
    EXPECT_TRUE(contains(lines, "release Key.ctrl")) << joined(lines);
}

TEST(WindowsInput, FailsafeCornerRefusesEveryRequest) {
    const auto synthesizer = native_platform().input_synthesizer();
    synthesizer->move_to(0, 0);
    synthesizer->set_failsafe(true);
    EXPECT_THROW(synthesizer->move_to(500, 500), FailsafeError);
    EXPECT_THROW(synthesizer->mouse_down(500, 500, "left"), FailsafeError);
    EXPECT_THROW(synthesizer->scroll_vertical(0), FailsafeError);
    EXPECT_THROW(synthesizer->key_down("a"), FailsafeError);
    EXPECT_EQ(synthesizer->size().first, 1280); // only size() answers

    synthesizer->set_failsafe(false);
    synthesizer->move_to(1, 0); // off the corner pixel, which is all the failsafe covers
    synthesizer->set_failsafe(true);
    EXPECT_NO_THROW(synthesizer->move_to(500, 500));
}

TEST(WindowsInput, RefusesUnknownNamesAndHugeScrolls) {
    const auto synthesizer = native_platform().input_synthesizer();
    EXPECT_THROW(synthesizer->key_down("Key.shift"), PlatformError);
    EXPECT_THROW(synthesizer->key_down("ab"), PlatformError);
    EXPECT_THROW(synthesizer->mouse_down(1, 1, "unknown"), PlatformError);
    EXPECT_THROW(synthesizer->scroll_vertical(10001), PlatformError);
    EXPECT_THROW(synthesizer->set_pause(-1), PlatformError);
}

} // namespace
} // namespace korvel::platform
