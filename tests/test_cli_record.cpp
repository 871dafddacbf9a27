// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli record as a script runs it: the real program in a child process on the real X11 backend under a
// private Xvfb, input injected by another client with XTest, and the saved file read back as plain JSON.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"
#include "app/session/session_lock.h"
#include "tests/child_process.h"
#include "tests/take_lines.h"
#include "tests/test_support.h"
#include "tests/x11/xtest_injector.h"

namespace korvel {
namespace {

// The program's private Xvfb and runtime folder are those test_cli_signals.cpp sets up.

constexpr std::uint32_t KEYSYM_A = 0x61;
constexpr std::uint32_t KEYSYM_C = 0x63;
constexpr std::uint32_t KEYSYM_CONTROL_L = 0xffe3;
constexpr std::uint32_t KEYSYM_F8 = 0xffc5;
constexpr std::uint32_t KEYSYM_F12 = 0xffc9;

// Input as another program on the desktop sends it: every request processed by the server before it returns,
// so that whatever the recording is told afterwards comes after this input.
class Desktop : public test::XTestInjector {
public:
    void move_to(int x, int y) {
        move(x, y);
        sync();
    }
    void click(std::uint8_t button) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
        sync();
    }
    void key(std::uint32_t keysym, bool down) {
        fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode_of(keysym));
        sync();
    }
    void tap(std::uint32_t keysym) {
        key(keysym, true);
        key(keysym, false);
    }
};

// The file as any JSON reader sees it.
nlohmann::json read_json(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return nlohmann::json::parse(text);
}

std::size_t count_of(const nlohmann::json& macro, std::string_view type) {
    std::size_t count = 0;
    for (const auto& event : macro.at("events")) {
        count += event.at("type") == type ? 1 : 0;
    }
    return count;
}

// What any valid take holds: its own name, the screen, the count, and times that never go back.
void expect_sound_take(const nlohmann::json& macro, std::string_view name) {
    const auto& metadata = macro.at("metadata");
    EXPECT_EQ(metadata.at("name"), name);
    EXPECT_EQ(metadata.at("screen_width"), 1280);
    EXPECT_EQ(metadata.at("screen_height"), 1024);
    EXPECT_EQ(metadata.at("event_count"), macro.at("events").size());
    std::int64_t last = 0;
    for (const auto& event : macro.at("events")) {
        EXPECT_GE(event.at("timestamp_ms").get<std::int64_t>(), last) << event;
        last = event.at("timestamp_ms");
    }
}

// Clicks and keys typed anywhere, then the end key: the file holds them where they happened, the window's
// shortcut keys too, and nothing of the end key, and is readable by its owner only.
TEST(CliRecord, RecordsClicksAndKeysUntilItsKeyAndSavesAPrivateFile) {
    Desktop desktop;
    const test::TempDir dir;
    const auto file = dir / "take.json";
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "record", "-o", file.string(), "--keyboard", "--until-key", "F12"},
                             output.path());
    ASSERT_TRUE(child.wait_for_output("korvel-cli: recording")) << child.err();

    desktop.move_to(300, 400);
    desktop.click(1);
    desktop.move_to(500, 600);
    desktop.click(3);
    desktop.tap(KEYSYM_A);
    desktop.tap(KEYSYM_F8); // the window's record key means nothing here
    desktop.tap(KEYSYM_F12);
    const std::optional<int> code = child.wait();

    ASSERT_EQ(code, 0) << child.err();
    EXPECT_EQ(child.out(), "");
    EXPECT_NE(child.err().find("korvel-cli: recording ended by F12: "), std::string::npos) << child.err();
    const nlohmann::json macro = read_json(file);
    EXPECT_EQ(test::without_moves(macro),
              (std::vector<std::string>{"mouse_click left down 300,400", "mouse_click left up 300,400",
                                        "mouse_click right down 500,600", "mouse_click right up 500,600", "key_press a",
                                        "key_release a", "key_press Key.f8", "key_release Key.f8"}));
    expect_sound_take(macro, "take");
    EXPECT_NO_THROW(load_macro(file));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

struct SignalCase {
    const char* label;
    int signal;
};

class CliRecordSignals : public ::testing::TestWithParam<SignalCase> {};

// A stop signal ends the take and saves it: the normal end of a recording from a script or a terminal. Without
// moves, only the clicks remain of the pointer; the Ctrl+C the terminal turned into SIGINT went down in the take
// but never came up, and is taken out.
TEST_P(CliRecordSignals, EndTheTakeAndSaveIt) {
    Desktop desktop;
    const test::TempDir dir;
    const auto file = dir / "signal.json";
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "record", "-o", file.string(), "--keyboard", "--no-moves"}, output.path());
    ASSERT_TRUE(child.wait_for_output("korvel-cli: recording")) << child.err();

    desktop.move_to(100, 120);
    desktop.move_to(700, 650);
    desktop.click(2);
    desktop.tap(KEYSYM_A);
    desktop.key(KEYSYM_CONTROL_L, true);
    desktop.key(KEYSYM_C, true);
    child.send_signal(GetParam().signal);
    const std::optional<int> code = child.wait();
    desktop.key(KEYSYM_C, false);
    desktop.key(KEYSYM_CONTROL_L, false);

    ASSERT_EQ(code, 0) << child.err();
    const nlohmann::json macro = read_json(file);
    EXPECT_EQ(count_of(macro, "mouse_move"), 0u);
    std::vector<std::string> expected = {"mouse_click middle down 700,650", "mouse_click middle up 700,650",
                                         "key_press a", "key_release a"};
    if (GetParam().signal != SIGINT) {
        // Another signal says nothing of the keys held: they stay as they were recorded.
        expected.insert(expected.end(), {"key_press Key.ctrl", "key_press c"});
    }
    EXPECT_EQ(test::without_moves(macro), expected);
    expect_sound_take(macro, "signal");
}

INSTANTIATE_TEST_SUITE_P(EachSignal, CliRecordSignals,
                         ::testing::Values(SignalCase{"sigint", SIGINT}, SignalCase{"sigterm", SIGTERM}),
                         test::ByLabel());

// With a duration the take ends by itself; "-o -" writes the macro on standard output, and nothing else goes
// there.
TEST(CliRecord, ADurationEndsItAndTheMacroCanGoToStandardOutput) {
    const test::Finished run = test::run_to_end({KORVEL_CLI, "record", "-o", "-", "--duration", "0.2"});

    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json macro = nlohmann::json::parse(run.out);
    expect_sound_take(macro, "Untitled Macro");
    EXPECT_NE(run.err.find("korvel-cli: recording ended after 0.2 s: "), std::string::npos) << run.err;
}

// Refused before anything is recorded, and no file left behind: another Korvel plays or records, or the file's
// folder does not exist.
TEST(CliRecord, RefusesWhileAnotherKorvelIsBusyAndForAFolderThatIsMissing) {
    const test::TempDir dir;
    const auto file = dir / "refused.json";
    {
        const auto busy = SessionLock::try_take(session_folder(), BUSY_LOCK);
        ASSERT_NE(busy, nullptr);
        const test::Finished run = test::run_to_end({KORVEL_CLI, "record", "-o", file.string()});
        EXPECT_EQ(run.exit_code, 8) << run.err;
        EXPECT_EQ(run.err, "korvel-cli: another Korvel is playing or recording on this display: wait for it to end, "
                           "or stop it, then try again\n");
    }
    const test::Finished missing = test::run_to_end({KORVEL_CLI, "record", "-o", (dir / "no" / "take.json").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("korvel-cli: save failed: "), std::string::npos) << missing.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace korvel
