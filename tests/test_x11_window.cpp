// SPDX-License-Identifier: GPL-3.0-or-later
// The real window on the real X11 backend, under a private Xvfb, driven as a user drives it: global keys
// and clicks injected by xdotool, an independent X client, while the window's event loop runs.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/document/macro_schema.h"
#include "app/ui/main_window.h"
#include "tests/qt_dialogs.h"
#include "tests/x11/xvfb_server.h"

using korvel::test::choose_file;
using korvel::test::ModalScript;
using korvel::test::process_until;

namespace {

using Json = nlohmann::ordered_json;

// A private Xvfb, then the QApplication on it: Qt connects to the display that DISPLAY names at that moment.
class XcbQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        _server = std::make_unique<korvel::test::XvfbServer>();
        ::setenv("DISPLAY", _server->display().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        // No session bus: without one libdbus would launch one for the new display, and Qt's D-Bus thread
        // leaves buffers behind at exit that the leak checker reports.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-test-bus");
        // Keeps QSettings and the file dialog's remembered state out of the user's configuration.
        QStandardPaths::setTestModeEnabled(true);
        // Qt's own dialogs, whatever platform theme is around, so that the script below can answer them.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        _app = std::make_unique<QApplication>(_argc, _argv);
    }
    void TearDown() override {
        _app.reset();
        _server.reset();
    }

private:
    std::unique_ptr<korvel::test::XvfbServer> _server;
    int _argc = 1;
    char _name[32] = "test_x11_window";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _app;
};

[[maybe_unused]] const auto* const qt = ::testing::AddGlobalTestEnvironment(new XcbQtEnvironment);

class TestWindow : public korvel::MainWindow {
public:
    TestWindow() : MainWindow(korvel::platform::native_platform(), QStringLiteral("no-logo.png")) {}

    using MainWindow::infinite_playback_checkbox;
    using MainWindow::load_button;
    using MainWindow::loop_input;
    using MainWindow::macro;
    using MainWindow::macro_status_label;
    using MainWindow::play_button;
    using MainWindow::player;
    using MainWindow::record_keyboard_checkbox;
    using MainWindow::recorder;
    using MainWindow::save_button;
    using MainWindow::settings;
    using MainWindow::status_badge;
};

// Input from another X connection. xdotool returns once the server has its requests.
void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A keysym that the keymap lacks, given a keycode of its own for a while, from a connection of the test's:
// typed through a keycode remapped just for the key (as xdotool type does), it races the receiver's keymap
// reload, so the recording side maps it for good and the playback side has to bring its own keycode.
class ExtraKeysym {
public:
    explicit ExtraKeysym(xcb_keysym_t keysym) : _connection(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            _connection, xcb_get_keyboard_mapping(_connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (reply == nullptr) {
            return;
        }
        _per_keycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        // The highest keycode that carries nothing, the one least likely to be anyone's.
        for (int i = count - 1; i >= 0 && _keycode == 0; --i) {
            bool empty = true;
            for (int j = 0; j < _per_keycode; ++j) {
                empty = empty && keysyms[i * _per_keycode + j] == XKB_KEY_NoSymbol;
            }
            if (empty) {
                _keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
            }
        }
        std::free(reply);
        if (_keycode != 0) {
            set({keysym, keysym});
        }
    }
    ExtraKeysym(const ExtraKeysym&) = delete;
    ExtraKeysym& operator=(const ExtraKeysym&) = delete;
    ~ExtraKeysym() {
        remove();
        xcb_disconnect(_connection);
    }

    bool mapped() const { return _mapped; }
    void remove() {
        if (_mapped) {
            set({});
            _mapped = false;
        }
    }

private:
    void set(std::vector<xcb_keysym_t> keysyms) {
        keysyms.resize(_per_keycode, XKB_KEY_NoSymbol);
        xcb_generic_error_t* error = xcb_request_check(
            _connection, xcb_change_keyboard_mapping_checked(_connection, 1, _keycode, _per_keycode, keysyms.data()));
        _mapped = error == nullptr;
        std::free(error);
    }

    xcb_connection_t* _connection;
    std::uint8_t _per_keycode = 0;
    xcb_keycode_t _keycode = 0;
    bool _mapped = false;
};

// The application the user types into: a line edit that notes the clicks and Enter presses it gets.
class TargetEdit : public QLineEdit {
public:
    TargetEdit() {
        setWindowTitle(QStringLiteral("target"));
        setGeometry(TARGET_X, TARGET_Y, 420, 60);
        connect(this, &QLineEdit::returnPressed, [this] { ++enters; });
    }

    static constexpr int TARGET_X = 60;
    static constexpr int TARGET_Y = 400;

    std::vector<std::string> clicks;
    int enters = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        clicks.push_back(std::to_string(static_cast<int>(event->button())) + " at " + std::to_string(at.x()) + "," +
                         std::to_string(at.y()));
        QLineEdit::mousePressEvent(event);
    }
};

std::vector<std::string> pressed_keys(const Json& document) {
    std::vector<std::string> keys;
    for (const Json& event : document.at("events")) {
        if (event.at("type") == "key_press") {
            keys.push_back(event.at("key").get<std::string>());
        }
    }
    return keys;
}

bool mentions_key(const Json& document, const std::string& key) {
    for (const Json& event : document.at("events")) {
        if (event.contains("key") && event.at("key") == key) {
            return true;
        }
    }
    return false;
}

// The window on screen with its global keys listening, beside a target window that has the focus.
class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        window.settings->remove(QStringLiteral("suppressInfinitePlaybackWarning"));
        // Away from the top-left failsafe corner and from the target.
        window.move(700, 40);
        window.show();
        ASSERT_TRUE(process_until([&] { return window.windowHandle()->isExposed(); }));
        target = std::make_unique<TargetEdit>();
        ASSERT_NO_FATAL_FAILURE(focus(*target));
    }

    void TearDown() override {
        if (window.player) {
            window.player->stop();
            EXPECT_TRUE(process_until([&] { return window.player == nullptr; }));
        }
        window.close();
    }

    static void focus(TargetEdit& edit) {
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(process_until([&] { return edit.windowHandle()->isExposed() && edit.hasFocus(); }))
            << "the target window never got the keyboard focus";
    }

    bool badge_is(const char* word) const { return window.status_badge->text() == QLatin1String(word); }

    bool recording() const { return window.recorder && window.recorder->is_recording(); }

    // A global key, then the window's answer to it.
    void press(const char* key, const std::function<bool()>& answered) {
        ASSERT_NO_FATAL_FAILURE(xdotool(std::string("key ") + key));
        ASSERT_TRUE(process_until(answered))
            << key << " had no effect; badge " << window.status_badge->text().toStdString();
    }

    // Waits until the target shows the text and the recorder has had everything: RECORD delivers after the fact.
    void settle(const QString& text) {
        ASSERT_TRUE(process_until([&] { return target->text() == text; })) << target->text().toStdString();
        std::size_t last = window.recorder->event_count();
        QElapsedTimer quiet;
        quiet.start();
        ASSERT_TRUE(process_until([&] {
            if (window.recorder->event_count() != last) {
                last = window.recorder->event_count();
                quiet.restart();
            }
            return quiet.elapsed() > 300;
        }));
    }

    void use_macro(Json document) {
        const QSize screen = window.current_screen_size();
        document["metadata"]["screen_width"] = screen.width();
        document["metadata"]["screen_height"] = screen.height();
        window.macro = std::move(document);
        window.update_state(QStringLiteral("Stopped"));
    }

    TestWindow window;
    std::unique_ptr<TargetEdit> target;
};

TEST_F(X11Window, F8RecordsBetweenItsPressesAndF9PlaysTheRecording) {
    window.record_keyboard_checkbox->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    // The pause keeps the playback running long enough to see its badge.
    ASSERT_NO_FATAL_FAILURE(xdotool("mousemove 200 430 click 1 sleep 1 key a"));
    ASSERT_NO_FATAL_FAILURE(settle(QStringLiteral("a")));
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_FALSE(recording());
    ASSERT_TRUE(window.macro.has_value());
    EXPECT_EQ(pressed_keys(*window.macro), std::vector<std::string>{"a"});
    EXPECT_FALSE(mentions_key(*window.macro, "Key.f8")) << window.macro->dump();
    EXPECT_EQ(target->clicks, std::vector<std::string>{"1 at 140,30"});

    ASSERT_NO_FATAL_FAILURE(press("F9", [&] { return badge_is("PLAYING") && window.player != nullptr; }));
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    // The playback really went to the target: the click again, and the key.
    ASSERT_TRUE(process_until([&] { return target->text() == "aa"; })) << target->text().toStdString();
    EXPECT_EQ(target->clicks, (std::vector<std::string>{"1 at 140,30", "1 at 140,30"}));
}

TEST_F(X11Window, EscLeavesARecordingRunningAndF10StopsAnEndlessPlayback) {
    window.record_keyboard_checkbox->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    // Keys reach the listener in order: when F8 has ended the recording, Esc was handled before it, and the
    // key typed after Esc shows that the recording went on.
    ASSERT_NO_FATAL_FAILURE(xdotool("key Escape b"));
    ASSERT_NO_FATAL_FAILURE(settle(QStringLiteral("b")));
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_TRUE(window.macro.has_value());
    EXPECT_EQ(pressed_keys(*window.macro), std::vector<std::string>{"b"});
    EXPECT_FALSE(mentions_key(*window.macro, "Key.esc")) << window.macro->dump();

    window.infinite_playback_checkbox->setChecked(true);
    window.settings->setValue(QStringLiteral("suppressInfinitePlaybackWarning"), true);
    ASSERT_NO_FATAL_FAILURE(press("F9", [&] { return badge_is("PLAYING") && window.player != nullptr; }));
    // Several rounds, so the playback is endless indeed and not over already.
    ASSERT_TRUE(process_until([&] { return target->text().size() >= 4; })) << target->text().toStdString();
    ASSERT_NE(window.player, nullptr);
    ASSERT_NO_FATAL_FAILURE(xdotool("key F10"));
    ASSERT_TRUE(process_until([&] { return badge_is("STOPPED"); }));
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

TEST_F(X11Window, F9WhileAPlayQuestionIsOpenLeadsToOnePlaybackOnly) {
    // A minute between two moves keeps a player running.
    std::vector<korvel::MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 600}, {"y", 600}},
        {{"timestamp_ms", 60000}, {"type", "mouse_move"}, {"x", 610}, {"y", 600}}};
    use_macro(korvel::create_macro("long", 1, 1, events));
    window.loop_input->setValue(11);

    std::vector<QString> titles;
    const korvel::MacroPlayer* shortcut_player = nullptr;
    ModalScript script;
    script
        .then<QMessageBox>([&](QMessageBox* first) {
            titles.push_back(first->windowTitle());
            // Delivered inside this box's event loop: a second play command with a question of its own.
            ASSERT_NO_FATAL_FAILURE(xdotool("key F9"));
        })
        .then<QMessageBox>([&](QMessageBox* second) {
            titles.push_back(second->windowTitle());
            second->button(QMessageBox::Yes)->click();
        })
        .then<QMessageBox>([&](QMessageBox* first_again) {
            shortcut_player = window.player.get();
            EXPECT_NE(shortcut_player, nullptr);
            first_again->button(QMessageBox::Yes)->click();
        });
    window.play_button->click();
    script.expect_done();
    EXPECT_EQ(titles, (std::vector<QString>{"Confirm extended loop", "Confirm extended loop"}));
    // The answered first question started nothing: the shortcut's player is still the one in charge.
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(window.player.get(), shortcut_player);
    EXPECT_TRUE(window.player->is_alive());
    EXPECT_EQ(window.status_badge->text(), "PLAYING");
    window.stop_all();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
}

TEST_F(X11Window, F8WhileTheSaveDialogIsOpenWritesNothing) {
    use_macro(korvel::create_macro("saved", 1, 1, {}));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.json"));
    ModalScript script;
    script.then<QFileDialog>([&](QFileDialog* dialog) {
        ASSERT_NO_FATAL_FAILURE(xdotool("key F8"));
        ASSERT_TRUE(process_until([&] { return recording(); }));
        choose_file(path)(dialog);
    });
    window.save_button->click();
    script.expect_done();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(window.macro.has_value());
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
}

// Typed text and clicks go through SAVE, LOAD and PLAY and arrive again, in a fresh window, as they first did.
TEST_F(X11Window, RecordedTextAndClicksReplayThroughSaveAndLoad) {
    window.record_keyboard_checkbox->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    // Shift for a capital, Space, a key taken back with BackSpace, a letter outside the US keymap, Enter, and
    // a click beyond the end of the text.
    ExtraKeysym eacute(XKB_KEY_eacute);
    ASSERT_TRUE(eacute.mapped());
    ASSERT_NO_FATAL_FAILURE(
        xdotool("mousemove 120 420 click 1 key shift+h i space x BackSpace eacute Return mousemove 460 440 click 1"));
    const QString expected = QStringLiteral("Hi é");
    ASSERT_NO_FATAL_FAILURE(settle(expected));
    ASSERT_TRUE(process_until([&] { return target->clicks.size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_TRUE(window.macro.has_value());
    EXPECT_EQ(pressed_keys(*window.macro),
              (std::vector<std::string>{"Key.shift", "H", "i", "Key.space", "x", "Key.backspace", "é", "Key.enter"}));
    EXPECT_FALSE(mentions_key(*window.macro, "Key.f8")) << window.macro->dump();
    const std::vector<std::string> clicks = target->clicks;
    EXPECT_EQ(clicks, (std::vector<std::string>{"1 at 60,20", "1 at 400,40"}));
    EXPECT_EQ(target->enters, 1);
    // Gone from the keymap again: the playback must find a keycode for it by itself.
    eacute.remove();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("typed.json"));
    ModalScript save;
    save.then<QFileDialog>(choose_file(path));
    window.save_button->click();
    save.expect_done();
    ASSERT_TRUE(QFileInfo::exists(path));

    window.macro.reset();
    ModalScript load;
    load.then<QFileDialog>(choose_file(path));
    window.load_button->click();
    load.expect_done();
    ASSERT_TRUE(window.macro.has_value());
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - LOADED typed.json");

    target = std::make_unique<TargetEdit>();
    ASSERT_NO_FATAL_FAILURE(focus(*target));
    ASSERT_TRUE(target->text().isEmpty());
    window.play_button->click();
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(process_until([&] { return target->text() == expected && target->clicks.size() == 2; }))
        << target->text().toStdString();
    EXPECT_EQ(target->clicks, clicks);
    EXPECT_EQ(target->enters, 1);
}

} // namespace
