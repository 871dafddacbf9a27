// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one listener report in the recorder, with a second thread reporting at the same time.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/engine/recorder.h"
#include "app/platform/fake/fake_platform.h"

namespace {

using korvel::MacroRecorder;
using korvel::RecorderOptions;

korvel::platform::fake::FakePlatform platform;
std::unique_ptr<MacroRecorder> recorder;

// The event callback does what the window's does: hand the event on (here, keep it from being optimised out).
void start_recorder(const benchmark::State& state, RecorderOptions options) {
    if (state.thread_index() == 0) {
        recorder = std::make_unique<MacroRecorder>(
            platform, options, [](const korvel::MacroEvent& event) { benchmark::DoNotOptimize(&event); });
        recorder->start();
    }
}

void stop_recorder(const benchmark::State& state) {
    if (state.thread_index() == 0) {
        recorder.reset();
    }
}

// Every click is appended: the full path of a report.
void BM_OnClick(benchmark::State& state) {
    start_recorder(state, {});
    for (auto _ : state) {
        recorder->_on_click(640.0, 480.0, "Button.left", true);
    }
    stop_recorder(state);
}

// Moves with the normal filters: almost all are dropped by the 25 ms throttle.
void BM_OnMoveFiltered(benchmark::State& state) {
    start_recorder(state, {});
    double x = 0;
    for (auto _ : state) {
        recorder->_on_move(x, 480.0);
        x += 3;
    }
    stop_recorder(state);
}

// Moves with the filters open: every move is appended.
void BM_OnMoveAppended(benchmark::State& state) {
    start_recorder(
        state, {.record_keyboard = false, .record_mouse_movement = true, .move_throttle_ms = 0, .min_move_pixels = 0});
    double x = 0;
    for (auto _ : state) {
        recorder->_on_move(x, 480.0);
        x += 3;
    }
    stop_recorder(state);
}

// Bounded iterations keep the recorded list (and memory) small; two threads contend for the lock.
BENCHMARK(BM_OnClick)->Threads(2)->Iterations(200000)->UseRealTime();
BENCHMARK(BM_OnMoveFiltered)->Threads(2)->Iterations(200000)->UseRealTime();
BENCHMARK(BM_OnMoveAppended)->Threads(2)->Iterations(200000)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
