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
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSettings>
#include <QSize>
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
#include "app/ui/take_options.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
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

    using MainWindow::event_count_label;
    using MainWindow::infinite_playback_checkbox;
    using MainWindow::load_button;
    using MainWindow::loop_input;
    using MainWindow::macro;
    using MainWindow::macro_status_label;
    using MainWindow::play_button;
    using MainWindow::player;
    using MainWindow::record_button;
    using MainWindow::record_keyboard_checkbox;
    using MainWindow::record_mouse_checkbox;
    using MainWindow::recorder;
    using MainWindow::save_button;
    using MainWindow::settings;
    using MainWindow::status_badge;
    using MainWindow::take_options;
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

// One event in a line: "move 200,700", "left down 300,700", "scroll 120,420", "press k".
std::string describe(const Json& event) {
    const std::string type = event.at("type").get<std::string>();
    if (type == "key_press" || type == "key_release") {
        return type.substr(4) + " " + event.at("key").get<std::string>();
    }
    const std::string at = event.at("x").dump() + "," + event.at("y").dump();
    if (type == "mouse_click") {
        return event.at("button").get<std::string>() + (event.at("pressed").get<bool>() ? " down " : " up ") + at;
    }
    return type.substr(6) + " " + at;
}

std::vector<std::string> described(const Json& document) {
    std::vector<std::string> lines;
    for (const Json& event : document.at("events")) {
        lines.push_back(describe(event));
    }
    return lines;
}

// The events of a document that lie inside a rectangle of the desktop.
std::vector<std::string> inside(const Json& document, const QRect& area) {
    std::vector<std::string> lines;
    for (const Json& event : document.at("events")) {
        if (event.contains("x") && area.contains(QPoint(event.at("x").get<int>(), event.at("y").get<int>()))) {
            lines.push_back(describe(event));
        }
    }
    return lines;
}

// The window on screen with its global keys listening, beside a target window that has the focus.
class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        window.settings->remove(QStringLiteral("suppressInfinitePlaybackWarning"));
        // The window read the Options choices from the settings store, which the test programs share and may
        // write at the same time: each test here starts from the defaults and chooses in the window alone,
        // leaving the store as it found it.
        window.take_options = korvel::TakeOptions{};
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
        window.macro = korvel::test::shared_macro(std::move(document));
        window.update_state(QStringLiteral("Stopped"));
    }

    // Input during a recording, then a wait until the recorder has taken that many more events.
    void take(const std::string& arguments, std::size_t events) {
        const std::size_t before = window.recorder->event_count();
        ASSERT_NO_FATAL_FAILURE(xdotool(arguments));
        ASSERT_TRUE(process_until([&] { return window.recorder->event_count() >= before + events; }))
            << arguments << ": the recorder took " << window.recorder->event_count() - before << " events of "
            << ::testing::PrintToString(taken_so_far());
        last_taken_ms = window.recorder->elapsed_ms();
    }

    std::vector<std::string> taken_so_far() const {
        const QSize screen = window.current_screen_size();
        return described(window.recorder->create_macro("so far", screen.width(), screen.height()));
    }

    // A pointer move during a recording, sent once the recorder's clock is a move throttle past the last event
    // it took: a move left out is then left out for where it lies, not for coming too soon. A move outside the
    // window is waited for until the recorder has it.
    void move_pointer(QPoint to, bool outside) {
        const std::int64_t ready = last_taken_ms + window.recorder->options().move_throttle_ms;
        ASSERT_TRUE(process_until([&] { return window.recorder->elapsed_ms() > ready; }));
        const std::string command = "mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y());
        if (outside) {
            ASSERT_NO_FATAL_FAILURE(take(command, 1));
        } else {
            ASSERT_NO_FATAL_FAILURE(xdotool(command));
            // Were it taken after all, the next move must not come too soon after it either.
            last_taken_ms = window.recorder->elapsed_ms();
        }
    }

    TestWindow window;
    std::unique_ptr<TargetEdit> target;
    // When, on the recorder's clock, the test last saw it take an event.
    std::int64_t last_taken_ms = 0;
};

TEST_F(X11Window, F8RecordsBetweenItsPressesAndF9PlaysTheRecording) {
    window.record_keyboard_checkbox->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    // The pause keeps the playback running long enough to see its badge.
    ASSERT_NO_FATAL_FAILURE(xdotool("mousemove 200 430 click 1 sleep 1 key a"));
    ASSERT_NO_FATAL_FAILURE(settle(QStringLiteral("a")));
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_FALSE(recording());
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(pressed_keys(window.macro->to_document()), std::vector<std::string>{"a"});
    EXPECT_FALSE(mentions_key(window.macro->to_document(), "Key.f8")) << window.macro->to_document().dump();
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
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(pressed_keys(window.macro->to_document()), std::vector<std::string>{"b"});
    EXPECT_FALSE(mentions_key(window.macro->to_document(), "Key.esc")) << window.macro->to_document().dump();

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
    EXPECT_EQ(window.macro, nullptr);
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
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(pressed_keys(window.macro->to_document()),
              (std::vector<std::string>{"Key.shift", "H", "i", "Key.space", "x", "Key.backspace", "é", "Key.enter"}));
    EXPECT_FALSE(mentions_key(window.macro->to_document(), "Key.f8")) << window.macro->to_document().dump();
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
    ASSERT_TRUE(window.macro != nullptr);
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

// A take started with REC and ended with END REC, both clicked with the pointer: its way to the button and
// both clicks on it are left out, and the take ends with the last input made outside the window.
TEST_F(X11Window, ATakeClickedOnAndOffKeepsOnlyTheInputOutsideTheWindow) {
    // Physical pixels are logical ones on Xvfb; without a window manager the frame is the window itself.
    const QRect frame = window.frameGeometry();
    const QPoint button = window.record_button->mapToGlobal(window.record_button->rect().center());
    const QPoint first(200, 700);
    const QPoint second(300, 700);
    ASSERT_TRUE(frame.contains(button));
    ASSERT_FALSE(frame.contains(first) || frame.contains(second));

    ASSERT_NO_FATAL_FAILURE(
        xdotool("mousemove " + std::to_string(button.x()) + " " + std::to_string(button.y()) + " click 1"));
    ASSERT_TRUE(process_until([&] { return badge_is("RECORDING") && recording(); }));
    ASSERT_NO_FATAL_FAILURE(move_pointer(first, true));
    ASSERT_NO_FATAL_FAILURE(move_pointer(second, true));
    ASSERT_NO_FATAL_FAILURE(take("click 1", 2));
    // Back on the button: a move the recorder would keep anywhere else, then the click that ends the take.
    ASSERT_NO_FATAL_FAILURE(move_pointer(button, false));
    ASSERT_EQ(window.record_button->text(), "END REC");
    ASSERT_NO_FATAL_FAILURE(xdotool("click 1"));
    ASSERT_TRUE(process_until([&] { return badge_is("STOPPED") && !recording(); }));

    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(inside(window.macro->to_document(), frame), std::vector<std::string>{})
        << window.macro->to_document().dump();
    EXPECT_EQ(described(window.macro->to_document()),
              (std::vector<std::string>{"move 200,700", "move 300,700", "left down 300,700", "left up 300,700"}));
}

// The pointer crosses the window from side to side, then comes back up onto it through its bottom edge: the
// moves on either side stay, up to the pixels next to its edges, and none on it, down to its edge pixels.
TEST_F(X11Window, APointerCrossingTheWindowKeepsOnlyItsMovesOutside) {
    const QRect frame = window.frameGeometry();
    const int y = frame.center().y();
    const int x = frame.center().x();
    // No two steps lie within the recorder's smallest move of each other, so each one counts.
    struct Step {
        QPoint at;
        bool outside;
    };
    const std::vector<Step> way = {{{frame.left() - 60, y - 30}, true},  {{frame.left() - 1, y - 20}, true},
                                   {{frame.left(), y - 10}, false},      {frame.center(), false},
                                   {{frame.right(), y + 10}, false},     {{frame.right() + 1, y + 20}, true},
                                   {{frame.right() + 60, y + 30}, true}, {{x + 20, frame.bottom() + 40}, true},
                                   {{x, frame.bottom()}, false},         {{x - 20, frame.bottom() + 1}, true}};
    const QRect desktop(QPoint(0, 0), window.current_screen_size());
    std::vector<std::string> kept;
    for (const Step& step : way) {
        ASSERT_TRUE(desktop.contains(step.at) && frame.contains(step.at) != step.outside)
            << step.at.x() << "," << step.at.y();
        if (step.outside) {
            kept.push_back("move " + std::to_string(step.at.x()) + "," + std::to_string(step.at.y()));
        }
    }

    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    for (const Step& step : way) {
        ASSERT_NO_FATAL_FAILURE(move_pointer(step.at, step.outside));
    }
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(described(window.macro->to_document()), kept);
}

// Without clicks and wheel, and without moves, a take holds the keys alone, whatever the pointer did.
TEST_F(X11Window, AKeyboardOnlyTakeHoldsNoPointerEvent) {
    window.record_keyboard_checkbox->setChecked(true);
    window.record_mouse_checkbox->setChecked(false);
    window.take_options.record_clicks = false;
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    ASSERT_NO_FATAL_FAILURE(xdotool("mousemove 120 420 click 1 click 4 click 5 key k mousemove 900 700 click 1 click 5 "
                                    "mousemove 200 430 click 1 key l"));
    // The clicks were real: the target had two of them.
    ASSERT_TRUE(process_until([&] { return target->text() == "kl" && target->clicks.size() == 2; }))
        << target->text().toStdString();
    // END REC by key: the recorder hears everything input before it.
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(described(window.macro->to_document()),
              (std::vector<std::string>{"press k", "release k", "press l", "release l"}));
}

// A countdown cancelled by each key that may cancel it starts nothing, not even once its time is up: no
// recorder, no player, the macro that was there stays, the pointer stays where it was.
TEST_F(X11Window, ACancelledCountdownStartsNothing) {
    const QPoint rest(300, 700);
    const QPoint played(640, 900);
    use_macro(korvel::create_macro(
        "previous", 1, 1, {{{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", played.x()}, {"y", played.y()}}}));
    const Json previous = window.macro->to_document();
    window.take_options.record_countdown_seconds = 3;
    window.take_options.play_countdown_seconds = 3;
    ASSERT_NO_FATAL_FAILURE(xdotool("mousemove 300 700"));
    ASSERT_TRUE(process_until([&] { return QCursor::pos() == rest; }));

    struct Case {
        const char* start;
        const char* countdown;
        const char* cancel;
    };
    for (const Case& c : {Case{"F8", "REC IN 3", "F10"}, Case{"F8", "REC IN 3", "Escape"}, Case{"F8", "REC IN 3", "F8"},
                          Case{"F9", "PLAY IN 3", "Escape"}, Case{"F9", "PLAY IN 3", "F10"}}) {
        SCOPED_TRACE(std::string(c.start) + " then " + c.cancel);
        ASSERT_NO_FATAL_FAILURE(press(c.start, [&] { return badge_is(c.countdown); }));
        EXPECT_FALSE(window.recorder || window.player);
        ASSERT_NO_FATAL_FAILURE(press(c.cancel, [&] { return badge_is("STOPPED"); }));
        EXPECT_FALSE(window.counting_down());
        // Past the countdown's end, with the event loop running: a countdown still going would start by then.
        EXPECT_FALSE(process_until(
            [&] { return window.recorder || window.player || !badge_is("STOPPED") || QCursor::pos() != rest; }, 4000))
            << "badge " << window.status_badge->text().toStdString();
        ASSERT_TRUE(window.macro != nullptr);
        EXPECT_EQ(window.macro->to_document(), previous);
    }

    // Left alone, the same countdown does end in the playback, which the check above would have seen.
    ASSERT_NO_FATAL_FAILURE(press("F9", [&] { return badge_is("PLAY IN 3"); }));
    ASSERT_TRUE(process_until([&] { return QCursor::pos() == played; }));
    ASSERT_TRUE(process_until([&] { return window.player == nullptr && badge_is("STOPPED"); }));
}

// Trimmed, a take starts a quarter second before its first event and ends with its last key: the moves after
// it go, and the events kept are those of the untrimmed take with their gaps, all moved back by one shift.
TEST_F(X11Window, ATrimmedTakeStartsAQuarterSecondBeforeItsFirstEventAndEndsWithItsLastKey) {
    window.record_keyboard_checkbox->setChecked(true);
    window.take_options.trim_idle = true;
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("RECORDING") && recording(); }));
    // An idle start longer than the lead-in.
    ASSERT_TRUE(process_until([&] { return window.recorder->elapsed_ms() >= 600; }));
    ASSERT_NO_FATAL_FAILURE(move_pointer({120, 420}, true));
    ASSERT_NO_FATAL_FAILURE(take("click 1", 2));
    ASSERT_NO_FATAL_FAILURE(take("key x", 2));
    ASSERT_TRUE(process_until([&] { return target->text() == "x" && target->clicks.size() == 1; }));
    // The idle end.
    ASSERT_NO_FATAL_FAILURE(move_pointer({300, 700}, true));
    ASSERT_NO_FATAL_FAILURE(move_pointer({340, 720}, true));
    ASSERT_NO_FATAL_FAILURE(move_pointer({380, 740}, true));
    // The take as recorded, before END REC hands it on (F8 itself is never part of it).
    const QSize screen = window.current_screen_size();
    const Json untrimmed = window.recorder->create_macro("untrimmed", screen.width(), screen.height());
    ASSERT_NO_FATAL_FAILURE(press("F8", [&] { return badge_is("STOPPED"); }));

    ASSERT_EQ(described(untrimmed),
              (std::vector<std::string>{"move 120,420", "left down 120,420", "left up 120,420", "press x", "release x",
                                        "move 300,700", "move 340,720", "move 380,740"}));
    const std::int64_t first = untrimmed.at("events").front().at("timestamp_ms").get<std::int64_t>();
    ASSERT_GE(first, 600);

    ASSERT_TRUE(window.macro != nullptr);
    const Json document = window.macro->to_document();
    const Json& events = document.at("events");
    ASSERT_EQ(events.size(), 5u) << document.dump();
    EXPECT_EQ(events.front().at("timestamp_ms"), 250);
    for (std::size_t i = 0; i < events.size(); ++i) {
        Json expected = untrimmed.at("events").at(i);
        expected["timestamp_ms"] = expected.at("timestamp_ms").get<std::int64_t>() - (first - 250);
        EXPECT_EQ(events.at(i), expected) << i;
    }
    EXPECT_EQ(window.macro->metadata().at("event_count"), 5);
    EXPECT_EQ(window.event_count_label->text(), "5");
    EXPECT_NO_THROW(korvel::validate_macro(window.macro->to_document()));
}

} // namespace
