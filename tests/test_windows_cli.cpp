// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli.exe record as a script on Windows runs it: the real program started from another process, input
// sent with SendInput by the test, and the saved file read back as plain JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/take_lines.h"
#include "tests/windows/desktop.h"

namespace korvel::test::windows {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Clicks and keys sent anywhere, then the end key: the take holds them where they happened and nothing of the
// end key, the window's shortcut keys included.
TEST(WindowsCli, RecordTakesClicksAndKeysUntilItsKey) {
    // A folder of this run's own: Wine may hold the output file a moment after the program ended, so the
    // clean-up at the end is not checked.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvel-cli-record-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "take.json";
    const std::filesystem::path output = dir / "output.txt";
    Process cli(wine_path(KORVEL_CLI_EXE), L"record -o \"" + file.wstring() + L"\" --keyboard --until-key F12",
                output.wstring());
    ASSERT_TRUE(wait_until([&] { return read_text(output).find("korvel-cli: recording") != std::string::npos; }))
        << read_text(output);

    move_pointer(300, 400);
    press_button(true, true);
    press_button(true, false);
    move_pointer(500, 350);
    press_button(false, true);
    press_button(false, false);
    tap('A');
    tap(VK_F8);
    tap(VK_F12);

    ASSERT_EQ(cli.wait(60s), 0u) << read_text(output);
    EXPECT_NE(read_text(output).find("korvel-cli: recording ended by F12: "), std::string::npos) << read_text(output);
    const nlohmann::json macro = nlohmann::json::parse(read_text(file));
    EXPECT_EQ(without_moves(macro),
              (std::vector<std::string>{"mouse_click left down 300,400", "mouse_click left up 300,400",
                                        "mouse_click right down 500,350", "mouse_click right up 500,350", "key_press a",
                                        "key_release a", "key_press Key.f8", "key_release Key.f8"}));
    EXPECT_EQ(macro.at("metadata").at("name"), "take");
    EXPECT_EQ(macro.at("metadata").at("event_count"), macro.at("events").size());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
} // namespace korvel::test::windows
