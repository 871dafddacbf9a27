// SPDX-License-Identifier: GPL-3.0-or-later
// Latency of the global STOP key (F10) on the real window, on a private Xvfb: from just before another X
// connection flushes an injected press and release to the window's slots having run on the GUI thread.
// Also split at the hotkey listener's emission of the relay signal, which runs on the listener's thread.
// The k-th delivery belongs to the k-th press: the server neither drops nor reorders them, but may hand over
// two in one batch.
//
//   bench_hotkey_latency [presses, default 200] [gap between presses in ms, default 20]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QStandardPaths>

#include "app/ui/main_window.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t KEYSYM_F10 = 0xffc7;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Reaches the relay and the hotkeys, which the window keeps to itself.
class BenchWindow : public korvel::MainWindow {
public:
    BenchWindow() : MainWindow(korvel::platform::native_platform(), QStringLiteral("no-logo.png")) {}
    korvel::Bridge* relay() const { return bridge; }
    bool listening() const { return hotkeys && hotkeys->is_listening(); }
};

// One press; the send time is taken just before the flush that hands it to the server.
struct Press {
    std::atomic<std::int64_t> sent_ns{0};
    std::atomic<std::int64_t> emitted_ns{0};
    std::atomic<std::int64_t> handled_ns{0};
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void print_row(const char* stage, const std::vector<double>& ms) {
    std::printf("| %s | %zu | %.3f | %.3f | %.3f | %.3f |\n", stage, ms.size(), percentile(ms, 0.0),
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0));
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int gap_ms = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    // A stuck server or a lost key must not hang the run.
    ::alarm(300);

    korvel::test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus for the private display, and no settings written to the user's configuration.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-bench-bus");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);

    BenchWindow window;
    window.show();
    if (!window.listening()) {
        std::fprintf(stderr, "bench_hotkey_latency: the global keys could not be installed\n");
        return 1;
    }

    // Warm-up presses first, until one arrives, so that the listener's setup is behind the measured ones.
    std::vector<Press> log(static_cast<std::size_t>(presses));
    std::atomic<bool> measuring{false};
    std::atomic<int> warm_handled{0};
    std::atomic<int> emitted_count{0};
    int handled_count = 0;
    // On the listener's thread, at the emission of the relay signal.
    QObject::connect(
        window.relay(), &korvel::Bridge::hotkey_stop, window.relay(),
        [&] {
            const std::int64_t now = now_ns();
            if (measuring.load()) {
                const int index = emitted_count.fetch_add(1);
                if (index < presses) {
                    log[static_cast<std::size_t>(index)].emitted_ns.store(now);
                }
            }
        },
        Qt::DirectConnection);
    // Queued to the GUI thread after the window's own connection, so it runs once stop_all has returned.
    QObject::connect(window.relay(), &korvel::Bridge::hotkey_stop, &window, [&] {
        const std::int64_t now = now_ns();
        if (!measuring.load()) {
            warm_handled.fetch_add(1);
            return;
        }
        const int index = handled_count++;
        if (index < presses) {
            log[static_cast<std::size_t>(index)].handled_ns.store(now);
        }
    });

    std::atomic<bool> injector_failed{false};
    std::thread injector([&] {
        std::unique_ptr<korvel::test::XTestInjector> user;
        try {
            user = std::make_unique<korvel::test::XTestInjector>();
        } catch (const std::exception&) {
        }
        const xcb_keycode_t key = user ? user->keycode_of(KEYSYM_F10) : 0;
        if (key == 0) {
            injector_failed = true;
            QMetaObject::invokeMethod(
                &app, [] { QApplication::exit(1); }, Qt::QueuedConnection);
            return;
        }
        auto inject = [&] {
            user->fake(XCB_KEY_PRESS, key);
            user->fake(XCB_KEY_RELEASE, key);
        };
        const auto warm_limit = Clock::now() + 20s;
        while (warm_handled.load() == 0 && Clock::now() < warm_limit) {
            inject();
            user->flush();
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(300ms);
        measuring = true;
        auto next = Clock::now();
        for (int i = 0; i < presses; ++i) {
            // A step of 0 to 4 ms on top of the gap spreads the presses over the listener's flush cycle.
            next += std::chrono::milliseconds(gap_ms + i % 5);
            std::this_thread::sleep_until(next);
            inject();
            log[static_cast<std::size_t>(i)].sent_ns.store(now_ns());
            user->flush();
        }
        // Time for the last press to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(gap_ms, 200)));
        user->sync();
        QMetaObject::invokeMethod(
            &app, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });
    const int status = QApplication::exec();
    injector.join();
    if (injector_failed || status != 0) {
        std::fprintf(stderr, "bench_hotkey_latency: no keycode for F10 or no X connection\n");
        return 1;
    }

    std::vector<double> to_emit;
    std::vector<double> to_slot;
    std::vector<double> emit_to_slot;
    for (const Press& press : log) {
        const std::int64_t sent = press.sent_ns.load();
        const std::int64_t emitted = press.emitted_ns.load();
        const std::int64_t handled = press.handled_ns.load();
        if (emitted != 0) {
            to_emit.push_back(static_cast<double>(emitted - sent) / 1e6);
        }
        if (handled != 0) {
            to_slot.push_back(static_cast<double>(handled - sent) / 1e6);
        }
        if (emitted != 0 && handled != 0) {
            emit_to_slot.push_back(static_cast<double>(handled - emitted) / 1e6);
        }
    }

    std::printf("Private Xvfb %s, %u cores, load average %s\n", server.display().c_str(),
                std::thread::hardware_concurrency(), load_average().c_str());
    std::printf("F10 press+release injected with XTest from another connection, %d presses %d-%d ms apart; "
                "%zu of %d reached the window\n\n",
                presses, gap_ms, gap_ms + 4, to_slot.size(), presses);
    std::printf("| stage | presses | min ms | median ms | p99 ms | max ms |\n|---|---|---|---|---|---|\n");
    print_row("flush to relay signal (listener thread)", to_emit);
    print_row("relay signal to GUI slot", emit_to_slot);
    print_row("flush to GUI slot, after stop_all", to_slot);
    return 0;
}
