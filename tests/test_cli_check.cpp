// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli check, run as a child process, against the window's LOAD command: for the committed test
// files and a table of broken ones, the program prints exactly the text of the window's "Load failed"
// box (or "ok" where the window loads the file) and exits with the code of the kind of failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "app/document/load_report.h"
#include "app/platform/fake/fake_platform.h"
#include "app/ui/main_window.h"
#include "tests/child_process.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;

[[maybe_unused]] const auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtApplicationEnvironment);

class LoadingWindow : public MainWindow {
public:
    explicit LoadingWindow(platform::Platform& platform) : MainWindow(platform, QString()) {}
    using MainWindow::macro;
};

// What the window shows after LOAD of the file: the text of its "Load failed" box, or "ok" when it loads
// the file without a box.
std::string window_verdict(const std::filesystem::path& file) {
    platform::fake::FakePlatform platform;
    LoadingWindow window(platform);
    QString shown = QStringLiteral("ok");
    test::ModalScript script;
    script.then<QFileDialog>(test::choose_file(QString::fromStdString(file.string())));
    bool failed = false;
    const auto note = [&](QMessageBox* box) {
        failed = true;
        EXPECT_EQ(box->windowTitle(), "Load failed");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        shown = box->text();
        box->accept();
    };
    // The box comes only for a file that fails; a script step left over is harmless then.
    script.then<QMessageBox>(note);
    window.load_macro();
    EXPECT_EQ(window.macro != nullptr, !failed);
    return shown.toStdString();
}

test::Finished check(const std::filesystem::path& file) {
    return test::run_to_end({KORVEL_CLI, "check", file.string()});
}

TEST(CliCheck, CommittedTestFilesGiveTheWindowsVerdict) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVEL_TEST_DATA_DIR)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        SCOPED_TRACE(entry.path().string());
        const test::Finished run = check(entry.path());
        EXPECT_EQ(run.out, window_verdict(entry.path()) + "\n");
        EXPECT_EQ(run.exit_code == 0, run.out == "ok\n") << run.out;
    }
    EXPECT_GT(files, 0) << "no test files found in " << KORVEL_TEST_DATA_DIR;
}

struct BadFile {
    const char* label;
    std::string content;
    int exit_code;
    std::string message; // exact, or its start when it ends in "..."
};

const std::string META_ONE =
    R"({"metadata": {"name": "m", "created_at": "2026-01-01T00:00:00+00:00", "screen_width": 800,
        "screen_height": 600, "event_count": 1, "schema_version": 1}, "events": [)";

std::string one_event(const std::string& event) {
    return META_ONE + event + "]}";
}

class CliCheckBadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(CliCheckBadFiles, PrintTheWindowsMessageAndExitWithTheKindsCode) {
    const BadFile& c = GetParam();
    const test::TempDir dir;
    const auto file = dir / (std::string(c.label) + ".json");
    test::write_bytes(file, c.content);

    const test::Finished run = check(file);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(run.out, window_verdict(file) + "\n");
    if (c.message.ends_with("...")) {
        EXPECT_TRUE(run.out.starts_with(c.message.substr(0, c.message.size() - 3))) << run.out;
    } else {
        EXPECT_EQ(run.out, c.message + "\n");
    }
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCheckBadFiles,
    ::testing::Values(
        BadFile{"valid", one_event(R"({"timestamp_ms": 5, "type": "key_press", "key": "a"})"), 0, "ok"},
        BadFile{"truncated", "{\"metadata\": ", 3, "invalid JSON: ..."}, BadFile{"empty", "", 3, "invalid JSON: ..."},
        BadFile{"trailing_text", one_event(R"({"timestamp_ms": 5, "type": "key_press", "key": "a"})") + " x", 3,
                "invalid JSON: ..."},
        BadFile{"latin1", one_event("{\"timestamp_ms\": 5, \"type\": \"key_press\", \"key\": \"\xe9\"}"), 3,
                "cannot decode ..."},
        BadFile{"count_mismatch", META_ONE + "]}", 4, "metadata event_count does not match events"},
        BadFile{"array", "[]", 4, "macro must be an object"},
        BadFile{"bad_button", one_event(R"({"timestamp_ms": 5, "type": "mouse_click", "x": 1, "y": 1, "button": "thumb",
                              "pressed": true})"),
                4, "unsupported mouse button: ..."},
        BadFile{"width_text",
                R"({"metadata": {"name": "m", "created_at": "", "screen_width": "wide", "screen_height": 600,
                    "event_count": 0, "schema_version": 1}, "events": []})",
                4, "screen_width is not an integer: \"wide\""},
        BadFile{"huge_type", one_event(R"({"timestamp_ms": 5, "type": ")" + std::string(1'000'000, 'x') + "\"}"), 4,
                "unsupported event type: " + std::string(200, 'x') + "\xE2\x80\xA6"},
        BadFile{"nul_button", one_event(R"({"timestamp_ms": 5, "type": "mouse_click", "x": 1, "y": 1,
                              "button": "middle\u0000", "pressed": true})"),
                4, "unsupported mouse button: middle\\u0000"},
        BadFile{"markup_type", one_event(R"({"timestamp_ms": 5, "type": "<b>key_press</b>", "key": "a"})"), 4,
                "unsupported event type: <b>key_press</b>"},
        // Numbers at the edges of what play carries out (tests/test_playable_values.cpp plays them).
        BadFile{"x_int64_max",
                one_event(R"({"timestamp_ms": 5, "type": "mouse_move", "x": 9223372036854775807, "y": 1})"), 0, "ok"},
        BadFile{"x_beyond_int64",
                one_event(R"({"timestamp_ms": 5, "type": "mouse_move", "x": 9223372036854775808, "y": 1})"), 4,
                "x is out of range: 9223372036854775808"},
        BadFile{"dy_nan",
                one_event(R"({"timestamp_ms": 5, "type": "mouse_scroll", "x": 1, "y": 1, "dx": 0, "dy": NaN})"), 4,
                "dy is not a finite number: NaN"}),
    test::ByLabel());

TEST(CliCheck, UnreadableFilesExitWithTheirOwnCode) {
    // The window's file dialog offers neither case, so the message is compared with the core's report,
    // the one the window shows for a file that cannot be read.
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "folder.json");
    for (const auto& [path, start] : {std::pair{dir / "missing.json", std::string("cannot open ")},
                                      std::pair{dir / "folder.json", std::string("cannot read ")}}) {
        SCOPED_TRACE(path.string());
        const test::Finished run = check(path);
        EXPECT_EQ(run.exit_code, 5);
        EXPECT_EQ(run.out, load_macro_report(path).message + "\n");
        EXPECT_TRUE(run.out.starts_with(start + path.string())) << run.out;
    }
}

TEST(CliCheck, BadCommandLinesExitWithTheUsageCode) {
    const std::vector<std::vector<std::string>> lines = {
        {}, {"check"}, {"check", "a.json", "b.json"}, {"play", "a.json", "--speed", "30"}, {"frobnicate", "a.json"},
    };
    for (const auto& line : lines) {
        std::vector<std::string> argv = {KORVEL_CLI};
        argv.insert(argv.end(), line.begin(), line.end());
        const test::Finished run = test::run_to_end(argv);
        SCOPED_TRACE(::testing::PrintToString(line));
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("korvel-cli: ")) << run.err;
        EXPECT_NE(run.err.find("korvel-cli --help"), std::string::npos) << run.err;
    }
    const test::Finished help = test::run_to_end({KORVEL_CLI, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage:")) << help.out;
}

} // namespace
} // namespace korvel
