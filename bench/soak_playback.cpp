// SPDX-License-Identifier: GPL-3.0-or-later
// Soak of the real window (on Qt's offscreen platform) on the real X11 backend, on a private Xvfb: a 2,000-event macro
// (moves, clicks, wheel steps, keys with and without Shift) played endlessly at 2x, then stopped by an F10 injected
// from another X connection. Reports the memory of the process over the run, the passes played, how long the stop took,
// and whether the server still holds any key or button down afterwards.
//
//   soak_playback [seconds of playback, default 600]
//
// Exit status 0 when the player stopped within one wait slice of the STOP key's relay (through the window's
// own STOP slot), nothing is held down, and the resident memory at the end is within 4 MiB of the memory
// after the first pass.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "app/document/macro_schema.h"
#include "app/ui/main_window.h"
#include "bench/resident_memory.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t KEYSYM_F10 = 0xffc7;
constexpr int EVENT_COUNT = 2000;
constexpr std::int64_t GAP_MS = 5;
// The player's longest single wait.
constexpr double WAIT_SLICE_MS = 20.0;

class SoakWindow : public korvel::MainWindow {
public:
    SoakWindow() : MainWindow(korvel::platform::native_platform(), QStringLiteral("no-logo.png")) {}
    using MainWindow::bridge;
    using MainWindow::hotkeys;
    using MainWindow::infinite_playback_checkbox;
    using MainWindow::macro;
    using MainWindow::player;
    using MainWindow::settings;
    using MainWindow::speed_combo;
    using MainWindow::status_badge;
};

double ms_since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

using korvel::bench::resident_kib;

// Moves over the middle of the screen with clicks, wheel steps and typing among them; every press has its
// release within the macro, so a pass leaves nothing down.
std::vector<korvel::MacroEvent> soak_events() {
    std::vector<korvel::MacroEvent> events;
    for (int i = 0; static_cast<int>(events.size()) < EVENT_COUNT; ++i) {
        const std::int64_t x = 200 + (i * 37) % 800;
        const std::int64_t y = 200 + (i * 53) % 600;
        std::vector<korvel::MacroEvent> group{{{"type", "mouse_move"}, {"x", x}, {"y", y}}};
        if (i % 25 == 0) {
            const char* button = i % 50 == 0 ? "left" : "right";
            group.push_back({{"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", button}, {"pressed", true}});
            group.push_back({{"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", button}, {"pressed", false}});
        }
        if (i % 20 == 0) {
            group.push_back({{"type", "mouse_scroll"}, {"x", x}, {"y", y}, {"dx", 0}, {"dy", i % 40 == 0 ? 1 : -1}});
        }
        if (i % 15 == 0) {
            const std::string letter(1, static_cast<char>('a' + i % 26));
            const bool shifted = i % 45 == 0;
            if (shifted) {
                group.push_back({{"type", "key_press"}, {"key", "Key.shift"}});
            }
            group.push_back({{"type", "key_press"}, {"key", letter}});
            group.push_back({{"type", "key_release"}, {"key", letter}});
            if (shifted) {
                group.push_back({{"type", "key_release"}, {"key", "Key.shift"}});
            }
        }
        // A group that does not fit whole is left out, so no press loses its release.
        if (events.size() + group.size() > static_cast<std::size_t>(EVENT_COUNT)) {
            group.resize(1);
        }
        for (korvel::MacroEvent& event : group) {
            event["timestamp_ms"] = static_cast<std::int64_t>(events.size()) * GAP_MS;
            events.push_back(std::move(event));
        }
    }
    return events;
}

// What the server holds down right now: keycodes, and pointer buttons as a mask.
struct HeldState {
    std::vector<int> keycodes;
    std::uint16_t buttons = 0;
    bool known = false;
};

HeldState held_state() {
    HeldState state;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        if (keymap != nullptr && pointer != nullptr) {
            state.known = true;
            for (int code = 0; code < 256; ++code) {
                if ((keymap->keys[code / 8] >> (code % 8)) & 1) {
                    state.keycodes.push_back(code);
                }
            }
            state.buttons = pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                             XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5);
        }
        std::free(keymap);
        std::free(pointer);
    }
    xcb_disconnect(connection);
    return state;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 600;
    // A stuck server or a stop that never comes must not hang the run.
    ::alarm(static_cast<unsigned>(seconds + 120));

    korvel::test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    // The window itself stays off the server: the macro's clicks and keys must not land on its buttons.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-soak-bus");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);

    SoakWindow window;
    window.show();
    if (!window.hotkeys || !window.hotkeys->is_listening()) {
        std::fprintf(stderr, "soak_playback: the global keys could not be installed\n");
        return 1;
    }
    const QSize screen = window.current_screen_size();
    window.macro = std::make_shared<korvel::CompactMacro>(korvel::CompactMacro::from_document(
        korvel::create_macro("soak", screen.width(), screen.height(), soak_events())));
    window.settings->setValue("suppressInfinitePlaybackWarning", true);
    window.infinite_playback_checkbox->setChecked(true);
    window.speed_combo->setCurrentIndex(window.speed_combo->findData(2.0));

    // Pass numbers, as the player reports them on its thread.
    std::atomic<long> passes{0};
    QObject::connect(
        window.bridge, &korvel::Bridge::player_progress, window.bridge,
        [&](const QString& text) {
            const long pass = text.section(' ', -1).toLong();
            passes.store(std::max(passes.load(), pass));
        },
        Qt::DirectConnection);
    // Moments of the stop: F10 sent, the listener's relay emitted, the window's STOP slot run (queued after
    // the window's own slot, so after stop_all has returned), the player's finish notice emitted.
    std::atomic<std::int64_t> relay_ns{0};
    std::atomic<std::int64_t> stop_slot_ns{0};
    std::atomic<std::int64_t> finish_ns{0};
    std::atomic<bool> finish_success{true};
    QString finish_text;
    auto now_ns = [] { return Clock::now().time_since_epoch().count(); };
    QObject::connect(
        window.bridge, &korvel::Bridge::hotkey_stop, window.bridge, [&] { relay_ns = now_ns(); }, Qt::DirectConnection);
    QObject::connect(window.bridge, &korvel::Bridge::hotkey_stop, &window, [&] { stop_slot_ns = now_ns(); });
    QObject::connect(
        window.bridge, &korvel::Bridge::player_finished, window.bridge,
        [&](bool success, const QString&) {
            finish_success = success;
            finish_ns = now_ns();
        },
        Qt::DirectConnection);
    QObject::connect(window.bridge, &korvel::Bridge::player_finished, &window,
                     [&](bool, const QString& text) { finish_text = text; });

    window.play_macro();
    if (!window.player) {
        std::fprintf(stderr, "soak_playback: the playback did not start\n");
        return 1;
    }

    // Memory: a sample every 10 s; the reference is taken once the first pass is over.
    const auto started = Clock::now();
    std::int64_t rss_first_pass = -1;
    std::int64_t rss_min = 0;
    std::int64_t rss_max = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::int64_t rss = resident_kib();
        if (rss_first_pass < 0) {
            if (passes.load() < 2) {
                return;
            }
            rss_first_pass = rss_min = rss_max = rss;
        }
        rss_min = std::min(rss_min, rss);
        rss_max = std::max(rss_max, rss);
    });
    sampler.start(10000);

    std::atomic<std::int64_t> sent_ns{0};
    std::atomic<bool> injector_failed{false};
    std::thread injector([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        try {
            korvel::test::XTestInjector user;
            const xcb_keycode_t key = user.keycode_of(KEYSYM_F10);
            if (key == 0) {
                injector_failed = true;
                return;
            }
            user.fake(XCB_KEY_PRESS, key);
            user.fake(XCB_KEY_RELEASE, key);
            sent_ns = now_ns();
            // Stays connected until the server has taken both requests: a client that leaves at once may
            // have its last requests dropped.
            user.sync();
        } catch (const std::exception&) {
            injector_failed = true;
        }
    });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if ((sent_ns.load() != 0 && !window.player) || injector_failed) {
            QApplication::quit();
        }
    });
    watcher.start(50);
    QApplication::exec();
    injector.join();
    const double played_s = ms_since(started, Clock::now()) / 1000.0;
    const std::int64_t rss_end = resident_kib();
    // The synthesizer has released everything by the time the finish notice goes out; one round trip later
    // the server's own state says so.
    const HeldState held = held_state();

    const double key_to_relay_ms = static_cast<double>(relay_ns - sent_ns) / 1e6;
    const double relay_to_finish_ms = static_cast<double>(finish_ns - relay_ns) / 1e6;
    std::printf("| measure | value |\n|---|---|\n");
    std::printf("| playback | %.0f s at 2x, %ld passes of %d events (%ld events) |\n", played_s, passes.load(),
                EVENT_COUNT, passes.load() * EVENT_COUNT);
    std::printf("| resident memory after the first pass | %lld KiB |\n", static_cast<long long>(rss_first_pass));
    std::printf("| resident memory, min / max of samples | %lld / %lld KiB |\n", static_cast<long long>(rss_min),
                static_cast<long long>(rss_max));
    std::printf("| resident memory at the end | %lld KiB (%+lld KiB) |\n", static_cast<long long>(rss_end),
                static_cast<long long>(rss_end - rss_first_pass));
    std::printf("| F10 sent to the listener's relay | %.2f ms |\n", key_to_relay_ms);
    std::printf("| relay to the player's finish notice (through the window's STOP) | %.2f ms (one wait slice is %.0f "
                "ms) |\n",
                relay_to_finish_ms, WAIT_SLICE_MS);
    std::printf("| finish notice | %s |\n", finish_text.toStdString().c_str());
    std::printf("| keys held afterwards | %zu |\n", held.keycodes.size());
    std::printf("| buttons held afterwards | mask 0x%x |\n", held.buttons);
    std::printf("| badge | %s |\n", window.status_badge->text().toStdString().c_str());

    bool ok = !injector_failed && held.known && held.keycodes.empty() && held.buttons == 0 && !finish_success &&
              finish_text == "Playback stopped" && stop_slot_ns != 0 && relay_to_finish_ms <= WAIT_SLICE_MS &&
              rss_first_pass > 0 && rss_end - rss_first_pass <= 4096 && window.status_badge->text() == "STOPPED";
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
