// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "app/engine/recorder.h"

namespace korvel::test {

// Ends the recording and returns what it took.
inline std::vector<MacroEvent> stop_recording(MacroRecorder& recorder) {
    recorder.stop();
    return recorder.events();
}

} // namespace korvel::test
