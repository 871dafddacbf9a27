// SPDX-License-Identifier: GPL-3.0-or-later
// Injection rate of the XTest synthesizer against raw XTest on the same private Xvfb: moves, clicks and
// keys per second. Raw XTest is measured flushing each event (as the synthesizer does) and with a round trip
// after each (the cost of the synthesizer's failsafe check).

#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/platform/x11/backend.h"
#include "tests/x11/xvfb_server.h"

namespace {

using korvel::platform::InputSynthesizer;

void sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Alternates between two positions so that every request really moves the pointer.
std::int16_t next_x(std::int64_t i) {
    return static_cast<std::int16_t>(400 + (i & 1));
}

void BM_RawXTestMove(benchmark::State& state) {
    const bool synced = state.range(0) != 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::int64_t i = 0;
    for (auto _ : state) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, next_x(i++), 300, 0);
        xcb_flush(c);
        if (synced) {
            sync(c);
        }
    }
    // Counts the server's work on the last unsynced moves too.
    sync(c);
    state.SetItemsProcessed(state.iterations());
    xcb_disconnect(c);
}
BENCHMARK(BM_RawXTestMove)->ArgName("synced")->Arg(0)->Arg(1)->UseRealTime();

void BM_RawXTestKey(benchmark::State& state) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    constexpr std::uint8_t KEYCODE_A = 38;
    for (auto _ : state) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, KEYCODE_A, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, KEYCODE_A, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    sync(c);
    state.SetItemsProcessed(state.iterations());
    xcb_disconnect(c);
}
BENCHMARK(BM_RawXTestKey)->UseRealTime();

std::unique_ptr<InputSynthesizer> synthesizer(const benchmark::State& state) {
    auto synth = korvel::platform::x11::make_input_synthesizer();
    synth->set_failsafe(state.range(0) != 0);
    synth->move_to(400, 300);
    return synth;
}

void BM_SynthMove(benchmark::State& state) {
    auto synth = synthesizer(state);
    std::int64_t i = 0;
    for (auto _ : state) {
        synth->move_to(next_x(i++), 300);
    }
    synth->size();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthMove)->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();

// One click: a button press and release at a position.
void BM_SynthClick(benchmark::State& state) {
    auto synth = synthesizer(state);
    for (auto _ : state) {
        synth->mouse_down(400, 300, "left");
        synth->mouse_up(400, 300, "left");
    }
    synth->size();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthClick)->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();

// One key: key_down and key_up of a plain letter, a shifted one, and one the keymap lacks (its lent
// keycode reused from the second time on).
void synth_key(benchmark::State& state, const char* key) {
    auto synth = synthesizer(state);
    for (auto _ : state) {
        synth->key_down(key);
        synth->key_up(key);
    }
    synth->size();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(synth_key, a, "a")->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(synth_key, A, "A")->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(synth_key, e_acute, "é")->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();

// The same with the global keys' listener running, as in the window and korvel-cli: it records every client's
// XTest requests to know the synthesizer's own keys, so each request sent here reaches it too.
template <class Run>
void with_hotkeys_listening(benchmark::State& state, Run run) {
    const auto hotkeys = korvel::platform::x11::make_hotkey_listener(
        {{korvel::platform::key_alone(korvel::platform::HotkeyKey::F10), [] {}}});
    hotkeys->start();
    run(state);
}
void BM_SynthMoveWhileHotkeysListen(benchmark::State& state) {
    with_hotkeys_listening(state, BM_SynthMove);
}
BENCHMARK(BM_SynthMoveWhileHotkeysListen)->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();
void BM_SynthKeyWhileHotkeysListen(benchmark::State& state) {
    with_hotkeys_listening(state, [](benchmark::State& s) { synth_key(s, "a"); });
}
BENCHMARK(BM_SynthKeyWhileHotkeysListen)->ArgName("failsafe")->Arg(0)->Arg(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A private server of its own, so that the figures do not depend on a desktop's other clients.
    korvel::test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
