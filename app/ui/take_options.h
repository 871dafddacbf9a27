// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "app/engine/player.h"
#include "app/engine/shortcuts.h"

class QSettings;

namespace korvel {

// The choices of the Options dialog about takes and runs, kept in the window's settings store between
// sessions. The defaults change nothing: no countdown, no trimming, clicks recorded, gaps as recorded, no
// pause between passes, no time limit, the shortcuts F8, F9, F10 and Esc.
struct TakeOptions {
    // Seconds counted down before a recording and before a playback starts: 0, 3 or 5.
    int record_countdown_seconds = 0;
    int play_countdown_seconds = 0;
    // Trim the idle start and end of each new recording.
    bool trim_idle = false;
    // Record button presses and wheel steps (off for a keyboard-only take).
    bool record_clicks = true;
    // Every key and button a playback presses stays down at least this long (0: as recorded).
    int min_press_ms = static_cast<int>(PlaybackOptions{}.min_press_ms);
    // Every gap played as this many milliseconds; 0 plays the gaps as recorded.
    int fixed_gap_ms = 0;
    // The pause before each pass after the first: fixed when both are equal, otherwise random between them.
    int pass_pause_min_ms = 0;
    int pass_pause_max_ms = 0;
    // The seed of random pauses; none: a new one each run, shown after it.
    std::optional<std::uint64_t> pacing_seed = std::nullopt;
    // A playback ends after this many seconds; 0: no limit.
    int stop_after_seconds = 0;
    ShortcutSet shortcuts = default_shortcuts();

    bool operator==(const TakeOptions&) const = default;

    // These choices as a playback's options, on top of what the main window's controls set.
    void apply_to(PlaybackOptions& options) const;
};

// The countdowns the dialog offers.
inline constexpr int COUNTDOWN_CHOICES[] = {0, 3, 5};
// The bounds of the dialog's lengths, in milliseconds and seconds.
inline constexpr int MAX_MIN_PRESS_MS = 1000;
inline constexpr int MAX_GAP_MS = 3600000;
inline constexpr int MAX_STOP_AFTER_SECONDS = 24 * 3600 - 1;

// Reads the stored choices; a value the store holds in another form (edited by hand, from another
// version, out of range, two actions on one shortcut) reads as its default.
TakeOptions load_take_options(const QSettings& settings);
void save_take_options(QSettings& settings, const TakeOptions& options);

} // namespace korvel
