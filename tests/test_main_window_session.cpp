// SPDX-License-Identifier: GPL-3.0-or-later
// The window among other Korvel processes, on the fake platform and Qt's offscreen platform: the busy lock
// that keeps two players (or a player and a recorder) off one display, the release of keys that a killed
// run left held, and the end of the application on a signal, which waits until the player has let go.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "app/document/macro_schema.h"
#include "app/platform/fake/fake_platform.h"
#include "app/session/session_lock.h"
#include "app/ui/main_window.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
#include "tests/test_support.h"

using korvel::test::ModalScript;
using korvel::test::process_until;

namespace korvel {
namespace {

[[maybe_unused]] const auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtApplicationEnvironment);

// A window of the application's kind, meeting other processes in a session folder of the test's own.
class SessionWindow : public MainWindow {
public:
    SessionWindow(platform::Platform& platform, const std::filesystem::path& folder)
        : MainWindow(platform, QStringLiteral("no-logo.png")) {
        _session = folder;
    }

    using MainWindow::macro;
    using MainWindow::player;
    using MainWindow::recorder;
};

// A left button held for a minute: a playback caught in the middle holds it.
MacroDocument held_button(const SessionWindow& window) {
    const QSize screen = window.current_screen_size();
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_click"}, {"x", 50}, {"y", 60}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 60000}, {"type", "mouse_move"}, {"x", 70}, {"y", 60}},
    };
    return create_macro("held", screen.width(), screen.height(), events);
}

MacroDocument one_move(const SessionWindow& window) {
    const QSize screen = window.current_screen_size();
    return create_macro("move", screen.width(), screen.height(),
                        {{{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 10}, {"y", 20}}});
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

struct SeenBox {
    QString title;
    QString text;
};

std::function<void(QMessageBox*)> note_and_close(SeenBox& seen) {
    return [&seen](QMessageBox* box) {
        seen = {box->windowTitle(), box->text()};
        box->accept();
    };
}

const QString BUSY_TEXT = QStringLiteral("Another Korvel is playing or recording on this display (korvel-cli, for "
                                         "instance). Wait for it to end, or stop it, then try again.");

TEST(WindowSession, PlayAndRecordRefuseWhileAnotherKorvelHoldsTheBusyLock) {
    const test::TempDir folder;
    platform::fake::FakePlatform platform;
    SessionWindow window(platform, folder.path());
    window.macro = korvel::test::shared_macro(one_move(window));
    std::unique_ptr<SessionLock> other = SessionLock::try_take(folder.path(), BUSY_LOCK);
    ASSERT_NE(other, nullptr);

    SeenBox play_box;
    SeenBox record_box;
    ModalScript script;
    script.then<QMessageBox>(note_and_close(play_box)).then<QMessageBox>(note_and_close(record_box));
    window.play_macro();
    window.start_recording();
    script.expect_done();

    EXPECT_EQ(play_box.title, "Korvel is busy");
    EXPECT_EQ(play_box.text, BUSY_TEXT);
    EXPECT_EQ(record_box.text, BUSY_TEXT);
    EXPECT_EQ(window.player, nullptr);
    EXPECT_EQ(window.recorder, nullptr);
    EXPECT_TRUE(window.macro != nullptr) << "a refused recording keeps the macro";
    EXPECT_TRUE(platform.synthesizer().calls().empty());

    // Once the other one ends, the window plays, and holds the lock until its player has finished.
    other.reset();
    window.play_macro();
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "held while playing";
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_TRUE(contains(platform.synthesizer().calls(), "move_to 10 20"));
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "let go after the playback";

    // A recording holds it too, until it ends.
    window.start_recording();
    ASSERT_NE(window.recorder, nullptr);
    EXPECT_EQ(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "held while recording";
    window.stop_recording();
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "let go after the recording";
}

TEST(WindowSession, ReleasesInputLeftHeldOnlyWhileNoKorvelPlaysAndSaysWhat) {
    const test::TempDir folder;
    platform::fake::FakePlatform platform;
    SessionWindow window(platform, folder.path());
    platform.synthesizer().set_stale_input({"Shift_L", "button 1"});

    {
        // Another Korvel plays: what is held may be its own.
        const std::unique_ptr<SessionLock> other = SessionLock::try_take(folder.path(), BUSY_LOCK);
        ASSERT_NE(other, nullptr);
        window.release_input_left_held();
        EXPECT_EQ(platform.synthesizer().stale_input_releases(), 0);
    }

    SeenBox seen;
    ModalScript script;
    script.then<QMessageBox>(note_and_close(seen));
    window.release_input_left_held();
    script.expect_done();
    EXPECT_EQ(platform.synthesizer().stale_input_releases(), 1);
    EXPECT_EQ(seen.title, "Keys released");
    EXPECT_EQ(seen.text, "Released keys and buttons left held down by an earlier playback: Shift_L, button 1");

    // Nothing held: no box.
    window.release_input_left_held();
    EXPECT_EQ(platform.synthesizer().stale_input_releases(), 2);
}

// What a signal does to the window, through the slot main() connects it to.
TEST(WindowSession, QuitAfterStopEndsTheEventLoopOnlyOnceThePlayerHasLetGo) {
    const test::TempDir folder;
    platform::fake::FakePlatform platform;
    SessionWindow window(platform, folder.path());
    window.macro = korvel::test::shared_macro(held_button(window));
    window.play_macro();
    ASSERT_TRUE(platform.synthesizer().wait_for_calls(3, 20)); // set_failsafe, set_pause, mouse_down

    QMetaObject::invokeMethod(&window, &MainWindow::quit_after_stop, Qt::QueuedConnection);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(window.player, nullptr) << "the finish notice came before the loop ended";
    EXPECT_TRUE(contains(platform.synthesizer().calls(), "mouse_up 50 60 left")) << "the held button was let go";
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr);
    window.play_macro();
    EXPECT_EQ(window.player, nullptr) << "nothing starts once the application ends";
}

TEST(WindowSession, QuitAfterStopEndsARecordingAndTheEventLoop) {
    const test::TempDir folder;
    platform::fake::FakePlatform platform;
    SessionWindow window(platform, folder.path());
    window.start_recording();
    ASSERT_NE(window.recorder, nullptr);

    QMetaObject::invokeMethod(&window, &MainWindow::quit_after_stop, Qt::QueuedConnection);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_FALSE(window.recorder->is_recording());
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr);
    window.start_recording();
    EXPECT_FALSE(window.recorder->is_recording()) << "nothing starts once the application ends";
}

} // namespace
} // namespace korvel
