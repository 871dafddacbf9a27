// SPDX-License-Identifier: GPL-3.0-or-later
// The X server going away under the window while it records and while it plays, with the real X11 backend.
// Qt runs on its offscreen platform, so the window itself outlives the server its backend talks to.

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <xcb/xcb.h>

#include "app/document/macro_schema.h"
#include "app/ui/main_window.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_server.h"

using korvel::test::ModalScript;
using korvel::test::process_until;

namespace {

using Json = nlohmann::ordered_json;

[[maybe_unused]] const auto* const qt =
    ::testing::AddGlobalTestEnvironment(new korvel::test::QtApplicationEnvironment(/*always_offscreen=*/true));

class TestWindow : public korvel::MainWindow {
public:
    TestWindow() : MainWindow(korvel::platform::native_platform(), QStringLiteral("no-logo.png")) {}

    using MainWindow::hotkeys;
    using MainWindow::infinite_playback_checkbox;
    using MainWindow::macro;
    using MainWindow::play_button;
    using MainWindow::player;
    using MainWindow::record_button;
    using MainWindow::record_keyboard_checkbox;
    using MainWindow::recorder;
    using MainWindow::settings;
    using MainWindow::status_badge;
};

struct SeenBox {
    QString title;
    QString text;
};

// Each test has a server of its own, which it kills; the backend finds it through DISPLAY.
class ServerLoss : public ::testing::Test {
protected:
    void SetUp() override {
        // As korvel's main() has it while the window lives (ExitSignals): a write to the killed server's socket
        // fails with EPIPE instead of killing the process.
        std::signal(SIGPIPE, SIG_IGN);
        ::setenv("DISPLAY", server.display().c_str(), 1);
    }

    // Kills the server and waits for the window's box about it; returns what the box said.
    SeenBox kill_and_expect_box() {
        SeenBox seen;
        ModalScript script;
        script.then<QMessageBox>([&](QMessageBox* box) {
            seen = {box->windowTitle(), box->text()};
            box->accept();
        });
        server.kill();
        EXPECT_TRUE(process_until([&] { return !seen.title.isEmpty(); }, 20000));
        script.expect_done();
        return seen;
    }

    korvel::test::XvfbServer server;
};

TEST_F(ServerLoss, DuringARecordingTheWindowKeepsWhatWasRecordedAndSaysWhy) {
    TestWindow window;
    ASSERT_TRUE(window.hotkeys) << "the shortcuts start on the private server";
    window.record_keyboard_checkbox->setChecked(true);
    window.record_button->click();
    ASSERT_EQ(window.status_badge->text(), "RECORDING");
    {
        korvel::test::XTestInjector user;
        user.move(300, 200);
        user.fake(XCB_BUTTON_PRESS, 1);
        user.fake(XCB_BUTTON_RELEASE, 1);
        user.sync();
    }
    ASSERT_TRUE(process_until([&] { return window.recorder->event_count() >= 3; }));
    const std::size_t recorded = window.recorder->event_count();

    const SeenBox seen = kill_and_expect_box();
    EXPECT_EQ(seen.title, "Recording interrupted");
    EXPECT_TRUE(seen.text.startsWith("lost the X display " + QString::fromStdString(server.display())))
        << seen.text.toStdString();
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(window.macro->to_document().at("events").size(), recorded);

    window.close(); // closing stops the shortcut listener of the dead server without waiting on it
}

TEST_F(ServerLoss, DuringAnEndlessPlaybackThePlayerEndsWithTheReason) {
    TestWindow window;
    const QSize screen = window.current_screen_size();
    Json events = Json::array();
    for (int i = 0; i < 50; ++i) {
        events.push_back({{"timestamp_ms", i * 10}, {"type", "mouse_move"}, {"x", 100 + i}, {"y", 100 + i}});
    }
    window.macro = korvel::test::shared_macro(korvel::create_macro(
        "endless", screen.width(), screen.height(), std::vector<korvel::MacroEvent>(events.begin(), events.end())));
    window.settings->setValue("suppressInfinitePlaybackWarning", true);
    window.infinite_playback_checkbox->setChecked(true);
    window.play_button->click();
    ASSERT_NE(window.player, nullptr);
    ASSERT_EQ(window.status_badge->text(), "PLAYING");
    QThread::msleep(100);

    testing::internal::CaptureStderr();
    const SeenBox seen = kill_and_expect_box();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.title, "Playback failed");
    EXPECT_TRUE(seen.text.contains(QString::fromStdString(server.display()))) << seen.text.toStdString();
    EXPECT_EQ(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_TRUE(window.play_button->isEnabled());
    window.close();
}

} // namespace
