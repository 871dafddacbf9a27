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

#include "tests/windows/desktop.h"

namespace korvel::test::windows {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each event but the moves, as "type detail": "mouse_click left down 300,400", "key_press a".
std::vector<std::string> without_moves(const nlohmann::json& macro) {
    std::vector<std::string> lines;
    for (const auto& event : macro.at("events")) {
        const std::string type = event.at("type");
        if (type == "mouse_click") {
            lines.push_back(type + " " + event.at("button").get<std::string>() +
                            (event.at("pressed").get<bool>() ? " down " : " up ") + event.at("x").dump() + "," +
                            event.at("y").dump());
        } else if (type.starts_with("key_")) {
            lines.push_back(type + " " + event.at("key").get<std::string>());
        } else if (type != "mouse_move") {
            lines.push_back(type);
        }
    }
    return lines;
}

// Clicks and keys sent anywhere, then the end key: the take holds them where they happened and nothing of the
// end key, the window's shortcut keys included.
TEST(WindowsCli, RecordTakesClicksAndKeysUntilItsKey) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvel-cli-record-test";
    std::filesystem::remove_all(dir);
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
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace korvel::test::windows
