// SPDX-License-Identifier: GPL-3.0-or-later
// korvel.exe, the real window, under Wine on a private Xvfb (scripts/windows-check.sh), driven from this
// separate Windows process as a user drives it: SendInput for the global keys, clicks, moves, wheel steps and
// keys; the window's own file dialogs for SAVE and LOAD with real files; the screen's pixels to see the
// window's state; and low-level hooks of this process to see what a playback sends to the desktop.
#include <gtest/gtest.h>

#include "app/base/windows_api.h"

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/windows/desktop.h"
#include "tests/windows/hook_observer.h"
#include "tests/windows/korvel_window.h"

namespace korvel::test::windows {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr WORD VK_KEY_K = 0x4B;
constexpr WORD VK_KEY_V = 0x56;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string at(POINT p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::filesystem::path work_folder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const auto folder = std::filesystem::path(temp) / ("korvel-app-test-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    return folder;
}

// With KORVEL_SCREENSHOT_DIR set (a Linux folder: scripts/windows-screenshots.sh), the window's looks on the
// way are kept there as <name>.bmp for the user guide.
void keep_picture(const char* name, const RECT& area) {
    if (const char* folder = std::getenv("KORVEL_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        Screenshot(area).save_bmp(wine_path(std::string(folder) + "/" + name + ".bmp"));
    }
}

// One korvel.exe for the whole suite: Wine takes seconds to start a program.
class KorvelApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // As a user who once ticked "Don't show this warning again": endless playback starts without a
        // question. The window reads its settings from the registry, where Qt keeps them on Windows.
        const wchar_t yes[] = L"true";
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Korvel\\Korvel", L"suppressInfinitePlaybackWarning", REG_SZ,
                          yes, sizeof yes);
        folder = new std::filesystem::path(work_folder());
        process = new Process(wine_path(KORVEL_APP_EXE));
        HWND handle = nullptr;
        wait_until([&] { return (handle = find_window(process->id(), L"Korvel")) != nullptr; });
        if (handle != nullptr) {
            window = new KorvelWindow(handle);
            window->wait_for_badge("idle");
        }
    }

    static void TearDownTestSuite() {
        if (window != nullptr) {
            ::PostMessageW(window->handle(), WM_CLOSE, 0, 0);
        }
        if (process != nullptr && !process->wait(60s)) {
            ADD_FAILURE() << "korvel.exe did not end when its window was closed";
        }
        delete window;
        delete process;
        std::filesystem::remove_all(*folder);
        delete folder;
        window = nullptr;
        process = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(window, nullptr) << "korvel.exe showed no window titled Korvel";
        ASSERT_TRUE(process->running());
    }

    // Positions on the desktop beside the window, so clicks there touch none of its widgets.
    static POINT beside_window(int dx, int dy) {
        const RECT rect = window->screen_rect();
        const int screen_width = ::GetSystemMetrics(SM_CXSCREEN);
        const int x = rect.right + 300 < screen_width ? rect.right + 60 : rect.left - 260;
        return POINT{x + dx, 200 + dy};
    }

    // Fills the window's own file dialog (titled title) with a path and confirms it. The dialog fills itself in
    // after it shows, and under Wine its first showing in a process can be replaced by a second: whichever
    // shows, its name field gets the path and its OK button a click, until none shows any more.
    static void use_file_dialog(POINT button, const std::wstring& title, const std::filesystem::path& file) {
        click_at(button.x, button.y);
        ASSERT_TRUE(wait_until([&] { return find_window(process->id(), title) != nullptr; }))
            << "no dialog titled " << narrow(title);
        const auto gone = [&] { return find_window(process->id(), title) == nullptr; };
        ASSERT_TRUE(wait_until([&] {
            const HWND dialog = find_window(process->id(), title);
            if (dialog == nullptr) {
                // Gone for good when no other one shows up meanwhile.
                return !wait_until([&] { return !gone(); }, 1s);
            }
            const HWND ok = ::GetDlgItem(dialog, IDOK);
            const std::vector<HWND> edits = child_windows(dialog, L"Edit");
            if (ok != nullptr && ::IsWindowVisible(ok) && ::IsWindowEnabled(ok) && !edits.empty()) {
                ::SendMessageW(edits.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
                ::PostMessageW(ok, BM_CLICK, 0, 0);
                wait_until([&] { return !::IsWindow(dialog); }, 2s);
            }
            return false;
        })) << "the dialog did not take "
            << file.string();
    }

    static void set_check_box(std::size_t index, bool checked) {
        const std::vector<RECT> boxes = window->check_boxes();
        ASSERT_EQ(boxes.size(), 4u) << "the window shows four check boxes";
        const RECT box = boxes[index];
        const POINT away = resting_point();
        const auto reads = [&] {
            const std::optional<bool> state = window->check_state(box);
            return state.has_value() && *state == checked;
        };
        // Looked at with the pointer off the box (hovering changes its look); clicked again if a click is lost.
        ASSERT_TRUE(wait_until([&] {
            move_pointer(away.x, away.y);
            if (reads()) {
                return true;
            }
            click_at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
            move_pointer(away.x, away.y);
            return wait_until(reads, 5s);
        })) << "the check box "
            << index << " did not become " << (checked ? "checked" : "unchecked");
    }

    // Where the pointer waits between clicks on the window: beside it, and apart from every position the tests
    // move to, since under Wine a move to where the pointer already is may not reach the hooks.
    static POINT resting_point() { return beside_window(160, 420); }

    // Writes a macro for the current screen, so that playback asks no question about its size.
    static std::filesystem::path write_macro(const std::string& name, const Json& events) {
        Json macro;
        macro["metadata"] = {{"name", name},
                             {"created_at", "2026-01-01T12:00:00+00:00"},
                             {"screen_width", ::GetSystemMetrics(SM_CXSCREEN)},
                             {"screen_height", ::GetSystemMetrics(SM_CYSCREEN)},
                             {"event_count", events.size()},
                             {"schema_version", 1}};
        macro["events"] = events;
        const auto path = *folder / (name + ".json");
        std::ofstream(path, std::ios::binary) << macro.dump(2);
        return path;
    }

    static bool nothing_held() {
        return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0 && (::GetAsyncKeyState('Z') & 0x8000) == 0;
    }

    static inline std::filesystem::path* folder = nullptr;
    static inline Process* process = nullptr;
    static inline KorvelWindow* window = nullptr;
};

TEST(KorvelExecutable, CarriesVersionIconAndManifest) {
    const std::wstring executable = wine_path(KORVEL_APP_EXE);
    DWORD unused = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(executable.c_str(), &unused);
    ASSERT_GT(size, 0u) << "korvel.exe has no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(executable.c_str(), 0, size, info.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductVersion", &value, &length));
    EXPECT_EQ(narrow(static_cast<const wchar_t*>(value)), KORVEL_VERSION);
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(std::to_string(fixed->dwFileVersionMS >> 16) + "." + std::to_string(fixed->dwFileVersionMS & 0xFFFF) +
                  "." + std::to_string(fixed->dwFileVersionLS >> 16),
              KORVEL_VERSION);

    EXPECT_GE(::ExtractIconExW(executable.c_str(), -1, nullptr, nullptr, 0), 1u) << "korvel.exe has no icon";

    HMODULE image = ::LoadLibraryExW(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC resource = ::FindResourceW(image, L"#1", L"#24"); // the application manifest
    ASSERT_NE(resource, nullptr) << "korvel.exe has no manifest";
    const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(image, resource))),
                               ::SizeofResource(image, resource));
    ::FreeLibrary(image);
    EXPECT_NE(
        manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"),
        std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
}

TEST_F(KorvelApp, ShowsItsWindowWithItsLogo) {
    EXPECT_EQ(window->badge(), "idle");
    keep_picture("windows-idle", window->screen_rect());
    // The logo at the header's start, in its own colours (tools/make_logo.py).
    const Screenshot shot = window->screenshot();
    const RECT logo{4, 4, 56, 56};
    EXPECT_GE(shot.count(0x7cff6b, logo), 60) << "the logo's letter";
    EXPECT_GE(shot.count(0xdc2626, logo), 10) << "the logo's record dot";
}

// Options are ticked before the window's first file dialog: under Wine, once a file dialog has been shown, its
// X windows at times stay mapped over the window, unpainted, and take the clicks meant for the check boxes.
TEST_F(KorvelApp, RecordingThroughTheWindowHoldsInjectedInputInOrder) {
    set_check_box(1, true); // Record keyboard input
    const POINT first = beside_window(0, 0);
    const POINT second = beside_window(37, 41);
    const POINT resting = resting_point();
    move_pointer(resting.x, resting.y);

    tap(VK_F8);
    ASSERT_TRUE(window->wait_for_badge("recording"));
    move_pointer(first.x, first.y);
    move_pointer(second.x, second.y);
    press_button(true, true);
    press_button(true, false);
    wheel_notches(1);
    tap(VK_KEY_K);
    key(VK_SHIFT, true);
    tap(VK_KEY_V);
    key(VK_SHIFT, false);
    keep_picture("windows-recording", window->screen_rect());
    tap(VK_F8);
    ASSERT_TRUE(window->wait_for_badge("stopped"));
    keep_picture("windows-stopped", window->screen_rect());

    const auto file = *folder / "recorded.json";
    use_file_dialog(window->save_button(), L"Save Macro", file);
    Json saved;
    ASSERT_TRUE(wait_until([&] {
        std::ifstream in(file, std::ios::binary);
        saved = Json::parse(in, nullptr, false);
        return !saved.is_discarded();
    })) << "SAVE wrote no macro file";

    std::vector<std::string> events;
    std::int64_t last_time = 0;
    for (const Json& event : saved["events"]) {
        const std::string type = event["type"];
        std::ostringstream line;
        line << type;
        if (event.contains("x")) {
            line << " " << event["x"].get<double>() << "," << event["y"].get<double>();
        }
        if (type == "mouse_click") {
            line << " " << event["button"].get<std::string>() << (event["pressed"].get<bool>() ? " down" : " up");
        }
        if (type == "mouse_scroll") {
            line << " " << event["dx"].get<double>() << "," << event["dy"].get<double>();
        }
        if (event.contains("key")) {
            line << " " << event["key"].get<std::string>();
        }
        events.push_back(line.str());
        EXPECT_GE(event["timestamp_ms"].get<std::int64_t>(), last_time);
        last_time = event["timestamp_ms"].get<std::int64_t>();
    }
    // The recorder thins moves that come within 25 ms of the last one it kept: the second move may be
    // left out, its position is the click's.
    std::erase(events, "mouse_move " + at(second));
    const std::vector<std::string> expected = {
        "mouse_move " + at(first),
        "mouse_click " + at(second) + " left down",
        "mouse_click " + at(second) + " left up",
        "mouse_scroll " + at(second) + " 0,1",
        "key_press k",
        "key_release k",
        "key_press Key.shift",
        "key_press V",
        "key_release V",
        "key_release Key.shift",
    };
    EXPECT_EQ(events, expected) << joined(events);
    EXPECT_EQ(saved["metadata"]["event_count"], saved["events"].size());
    EXPECT_EQ(saved["metadata"]["screen_width"], ::GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(KorvelApp, PlaybackReachesAnotherProgramsHooksAtExactPixels) {
    const POINT first = beside_window(3, 5);
    const POINT second = beside_window(91, 77);
    const auto file = write_macro(
        "play-once",
        Json::array({
            {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", first.x}, {"y", first.y}},
            {{"timestamp_ms", 40},
             {"type", "mouse_click"},
             {"x", first.x},
             {"y", first.y},
             {"button", "left"},
             {"pressed", true}},
            {{"timestamp_ms", 80},
             {"type", "mouse_click"},
             {"x", first.x},
             {"y", first.y},
             {"button", "left"},
             {"pressed", false}},
            {{"timestamp_ms", 120}, {"type", "mouse_scroll"}, {"x", first.x}, {"y", first.y}, {"dx", 0}, {"dy", -1}},
            {{"timestamp_ms", 160}, {"type", "mouse_move"}, {"x", second.x}, {"y", second.y}},
            {{"timestamp_ms", 200}, {"type", "key_press"}, {"key", "x"}},
            {{"timestamp_ms", 240}, {"type", "key_release"}, {"key", "x"}},
        }));
    use_file_dialog(window->load_button(), L"Load Macro", file);

    HookObserver observer;
    tap(VK_F9);
    ASSERT_TRUE(observer.wait_for("key up 58")) << joined(observer.lines());
    const std::vector<std::string> expected = {
        "move " + at(first),
        "down left " + at(first),
        "up left " + at(first),
        "wheel -120 " + at(first),
        "move " + at(second),
        "key down 58",
        "key up 58",
    };
    // The F9 tap, and moves to where the pointer already is, may come in between; the rest comes in order.
    std::vector<std::string> seen = observer.lines();
    std::erase_if(seen, [&](const std::string& line) {
        return std::find(expected.begin(), expected.end(), line) == expected.end();
    });
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, expected) << joined(observer.lines());
    EXPECT_TRUE(window->wait_for_badge("stopped"));
}

// Endless playback of macros that press the left button and Z and never let them go.
class KorvelEndlessApp : public KorvelApp {
protected:
    // A korvel.exe of this suite's own, ticked before its first file dialog (see above).
    static void SetUpTestSuite() {
        KorvelApp::SetUpTestSuite();
        if (window != nullptr) {
            set_check_box(0, true); // Infinite playback
        }
    }

    // Loads the holding macro; its last move goes to last.
    void load_holding_macro(const std::string& name, POINT last) {
        const auto file =
            write_macro(name, Json::array({
                                  {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", held.x}, {"y", held.y}},
                                  {{"timestamp_ms", 30},
                                   {"type", "mouse_click"},
                                   {"x", held.x},
                                   {"y", held.y},
                                   {"button", "left"},
                                   {"pressed", true}},
                                  {{"timestamp_ms", 60}, {"type", "key_press"}, {"key", "z"}},
                                  {{"timestamp_ms", 90}, {"type", "mouse_move"}, {"x", last.x}, {"y", last.y}},
                              }));
        use_file_dialog(window->load_button(), L"Load Macro", file);
    }

    const POINT held = beside_window(11, 13);
};

TEST_F(KorvelEndlessApp, F10StopsAnEndlessPlaybackAndNothingStaysHeld) {
    load_holding_macro("holds", beside_window(57, 31));
    HookObserver observer;
    tap(VK_F9);
    ASSERT_TRUE(window->wait_for_badge("playing"));
    ASSERT_TRUE(observer.wait_for("key down 5A")) << joined(observer.lines());
    keep_picture("windows-playing", window->screen_rect());
    tap(VK_F10);
    EXPECT_TRUE(window->wait_for_badge("stopped"));
    EXPECT_TRUE(wait_until(nothing_held)) << joined(observer.lines());
    const auto lines = observer.lines();
    const auto last_press = std::find(lines.rbegin(), lines.rend(), "down left " + at(held));
    EXPECT_NE(std::find(lines.rbegin(), last_press, "up left " + at(held)), last_press) << joined(lines);
    EXPECT_NE(std::find(lines.rbegin(), last_press, "key up 5A"), last_press) << joined(lines);
}

TEST_F(KorvelEndlessApp, TheFailsafeCornerEndsARun) {
    // The pointer reaches the corner by the macro's own last move: under Wine another program's SendInput
    // does not move the X pointer that the player's GetCursorPos reads, where a real mouse would.
    load_holding_macro("to-the-corner", POINT{0, 0});
    HookObserver observer;
    tap(VK_F9);
    // Only the failsafe (or F10, not pressed here) ends an endless playback.
    EXPECT_TRUE(window->wait_for_badge("stopped")) << joined(observer.lines());
    EXPECT_TRUE(observer.wait_for("move 0,0")) << joined(observer.lines());
    EXPECT_TRUE(wait_until(nothing_held)) << joined(observer.lines());
    // It stopped at the corner: the next pass never pressed again (the release moves back to the button).
    const auto lines = observer.lines();
    const auto corner = std::find(lines.begin(), lines.end(), "move 0,0");
    EXPECT_EQ(std::find(corner, lines.end(), "down left " + at(held)), lines.end()) << joined(lines);
    EXPECT_NE(std::find(corner, lines.end(), "up left " + at(held)), lines.end()) << joined(lines);
}

} // namespace
} // namespace korvel::test::windows
