// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSettings;

namespace korvel {

// The choices of the Options dialog about takes and runs, kept in the window's settings store between
// sessions. The defaults change nothing: no countdown, no trimming, clicks recorded.
struct TakeOptions {
    // Seconds counted down before a recording and before a playback starts: 0, 3 or 5.
    int record_countdown_seconds = 0;
    int play_countdown_seconds = 0;
    // Trim the idle start and end of each new recording.
    bool trim_idle = false;
    // Record button presses and wheel steps (off for a keyboard-only take).
    bool record_clicks = true;

    bool operator==(const TakeOptions&) const = default;
};

// The countdowns the dialog offers.
inline constexpr int COUNTDOWN_CHOICES[] = {0, 3, 5};

// Reads the stored choices; a value the store holds in another form (edited by hand, from another
// version) reads as its default.
TakeOptions load_take_options(const QSettings& settings);
void save_take_options(QSettings& settings, const TakeOptions& options);

} // namespace korvel
