// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"
#include "app/engine/monitor_mapping.h"
#include "app/engine/pass_pacing.h"
#include "app/engine/playback_report.h"
#include "app/engine/safety.h"
#include "app/platform/platform.h"

namespace korvel {

// The synthesizer refused to act because the pointer rests in the top-left corner.
class AutomationFailsafeError : public std::runtime_error {
public:
    AutomationFailsafeError(std::string synthesizer, const std::string& message)
        : std::runtime_error(message), _synthesizer(std::move(synthesizer)) {}
    // The name of the synthesizer that refused, which heads the player's message.
    const std::string& synthesizer() const { return _synthesizer; }

private:
    std::string _synthesizer;
};

// Events lie on a recorded monitor that has no counterpart on this desktop, and the run was not told to
// play them on the primary monitor.
class MissingMonitorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the player drives. Positions are whole pixels; buttons are "left", "right", "middle" and the side
// buttons "back" and "forward" (a click recorded as "unknown" without a side_button never reaches it); keys
// are key texts as stored in macros. Every operation completes or throws.
class AutomationAdapter {
public:
    virtual ~AutomationAdapter() = default;
    virtual std::pair<std::int64_t, std::int64_t> size() = 0;
    // The desktop's monitors; empty when the adapter cannot tell, and then positions play unmapped.
    virtual MonitorLayout monitors() { return {}; }
    // The modifiers held at the display now (the user's included); none when the adapter cannot tell.
    virtual platform::Modifiers held_modifiers() { return {}; }
    virtual void move_to(std::int64_t x, std::int64_t y) = 0;
    virtual void mouse_down(std::int64_t x, std::int64_t y, const std::string& button) = 0;
    virtual void mouse_up(std::int64_t x, std::int64_t y, const std::string& button) = 0;
    virtual void scroll(std::int64_t x, std::int64_t y, double dx, double dy) = 0;
    virtual void key_down(const std::string& key) = 0;
    virtual void key_up(const std::string& key) = 0;

    // Releases that end a run: what the run pressed must come up even with the pointer in the failsafe
    // corner, so an adapter with a failsafe lets these through. By default they are plain releases.
    virtual void release_button(std::int64_t x, std::int64_t y, const std::string& button) { mouse_up(x, y, button); }
    virtual void release_key(const std::string& key) { key_up(key); }
};

// Key text -> synthesizer key name for the keys whose names differ from the general rule, and the function
// keys. Never changed after start-up.
extern const std::map<std::string, std::string, std::less<>> SPECIAL_KEY_MAP;

// A single character passes unchanged; a SPECIAL_KEY_MAP key gives its name; "Key.page_up" gives "pageup";
// anything else passes unchanged. The result may be empty ("Key."), which presses nothing.
std::string map_key_for_automation(std::string_view key);

// The adapter over the platform's input synthesizer, attached at construction with its failsafe on and no
// pause after actions.
class NativeAutomationAdapter final : public AutomationAdapter {
public:
    explicit NativeAutomationAdapter(platform::Platform& platform);

    std::pair<std::int64_t, std::int64_t> size() override;
    MonitorLayout monitors() override;
    platform::Modifiers held_modifiers() override;
    void move_to(std::int64_t x, std::int64_t y) override;
    void mouse_down(std::int64_t x, std::int64_t y, const std::string& button) override;
    void mouse_up(std::int64_t x, std::int64_t y, const std::string& button) override;
    void scroll(std::int64_t x, std::int64_t y, double dx, double dy) override;
    void key_down(const std::string& key) override;
    void key_up(const std::string& key) override;
    void release_button(std::int64_t x, std::int64_t y, const std::string& button) override;
    void release_key(const std::string& key) override;

private:
    template <class Action>
    void guarded(Action&& action);
    template <class Action>
    void without_failsafe(Action&& action);

    std::unique_ptr<platform::InputSynthesizer> _synthesizer;
};

// Members are only ever added at the end, so that designated initializers keep compiling.
struct PlaybackOptions {
    double speed = 1.0;
    double loop_count = 1;
    bool infinite_playback = false;
    bool scale_coordinates = false;
    // For a macro that carries its monitor layout: play even when a recorded monitor has no counterpart now,
    // its positions going to the primary monitor. Without it such a run refuses before any input.
    bool accept_missing_monitors = false;
    // Every key and button the run presses stays down at least this long, in milliseconds; 0 turns it off. A
    // release due sooner waits until its press plus this (for a key pressed again while down, its first
    // press); later events keep their own moments, and those due before the delayed release follow it in file
    // order. A run that finishes, all passes played or its time limit reached, also waits this long after the
    // last press before letting go of what is still down; a stop or an error lets go at once.
    double min_press_ms = 5;
    // When set, every gap between consecutive events of a pass plays as this many milliseconds, the first
    // event of a pass at the pass's start, whatever the speed. Unset: the recorded moments over the speed.
    std::optional<double> fixed_gap_ms = std::nullopt;
    // The pause before each pass after the first (none by default). A pause between passes is stoppable and
    // pausable like a gap between events; each pass is scheduled from its own start, after that pause.
    PassPause pass_pause = {};
    // The seed of a random pause between passes (see PassPacing); unset: the player picks one, which
    // MacroPlayer::pacing_seed() tells so that the run can be repeated.
    std::optional<std::uint64_t> pacing_seed = std::nullopt;
    // When set, the run ends, finished, once this many milliseconds have passed since the first pass started,
    // not counting time paused; what it holds is let go, and its notice says the time limit ended it.
    std::optional<double> stop_after_ms = std::nullopt;
    // Whether the player measures its timing for report(). Only a benchmark turns it off, to show that it
    // costs nothing measurable; off, report() stays empty.
    bool collect_report = true;
    // Wait before the first event until no modifier is held at the display: a playback started by a
    // shortcut such as Ctrl+Alt+P must not replay its keys under the user's Ctrl and Alt.
    bool wait_for_released_modifiers = false;

    // speed when above 0, otherwise (NaN included) 1.0; a speed outside [MIN_SPEED, MAX_SPEED] (infinity
    // included) plays at the nearer end. Callers that take a speed from people refuse those first
    // (parse_speed).
    double normalized_speed() const;
    // loop_count truncated toward zero, at least 1.
    std::int64_t normalized_loop_count() const;
    // Why these options cannot play (a length that is not finite or is below 0, a pause between passes whose
    // least is above its most), or nothing. MacroPlayer refuses such options with std::invalid_argument.
    std::optional<std::string> problem() const;
};

// The text of the finish notice of a run that its time limit ended.
inline constexpr const char* TIME_LIMIT_FINISH_TEXT = "Playback finished: time limit reached";
// The progress notice while a pause holds the run; resuming repeats the notice that was showing before.
inline constexpr const char* PAUSED_PROGRESS_TEXT = "Paused";

using ProgressCallback = std::function<void(const std::string& text)>;
using FinishCallback = std::function<void(bool success, const std::string& text)>;

// How a run ended, so that callers act on the kind of end rather than on the words of its notice.
enum class PlaybackEnd {
    finished, // every pass played
    stopped,  // stop() or the shared cancel event
    failsafe, // the synthesizer refused with the pointer in the top-left corner
    failed,   // any other error; the text says what
};

// The kind of end and the text of the finish notice that reported it.
struct PlaybackOutcome {
    PlaybackEnd end = PlaybackEnd::failed;
    std::string text;

    bool success() const { return end == PlaybackEnd::finished; }
};

// Replays a document on a thread of its own and ends with exactly one finish notice, the last thing its
// thread does: (true, "Playback finished"), (true, TIME_LIMIT_FINISH_TEXT), (false, "Playback stopped") or
// (false, the error's text). Progress notices: "Playing loop N" as each pass starts, "Waiting N ms before loop
// K" as a pause between passes starts, PAUSED_PROGRESS_TEXT when a pause takes hold, and on resuming the notice
// that showed before it.
//
// Threads: the owner constructs it (validation, adapter), then calls start, stop and is_alive; pause,
// resume, is_paused and stop are for any thread; the player's thread calls the adapter and both callbacks.
// Destroying a player asks it to stop and joins its thread, which ends within one wait slice or after the
// adapter call in progress.
class MacroPlayer {
public:
    // Validates the document and keeps it in compact form; without an adapter, attaches a
    // NativeAutomationAdapter over the platform's synthesizer. Throws MacroValidationError, or the
    // synthesizer's error. Throws std::invalid_argument with options.problem() for options that cannot play.
    MacroPlayer(platform::Platform& platform, const MacroDocument& macro, PlaybackOptions options,
                std::unique_ptr<AutomationAdapter> adapter = nullptr, ProgressCallback progress_callback = {},
                FinishCallback finish_callback = {}, std::shared_ptr<CancelEvent> cancel_event = nullptr);
    // Plays a macro shared with its owner, read where it is: nothing is copied, however long the macro. The
    // owner may change the document around the events (a save sets its name) but never the events while
    // the player lives. Validates it as validate_compact_macro does and throws as above.
    MacroPlayer(platform::Platform& platform, std::shared_ptr<const CompactMacro> macro, PlaybackOptions options,
                std::unique_ptr<AutomationAdapter> adapter = nullptr, ProgressCallback progress_callback = {},
                FinishCallback finish_callback = {}, std::shared_ptr<CancelEvent> cancel_event = nullptr);
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;
    ~MacroPlayer();

    void start();
    // Asks the run to end; returns at once. Any thread, any time, any number of times.
    void stop();
    // True once stop() has been called (or the shared cancel event set).
    bool stop_requested() const;
    // Holds the run between two events (an adapter call in progress completes first) and lets go of nothing
    // it holds. resume() goes on with what was left of the interrupted gap, and every later event of the pass
    // comes at its scheduled moment plus the time paused. Any thread, any time, any number of times: a pause
    // before start() holds before the first event; one after the last event changes nothing; stop() ends a
    // paused run at once. Time paused counts toward neither the time limit nor the report's lateness.
    void pause();
    void resume();
    bool is_paused() const;
    // The seed of the random pauses between passes: the options' own, or the one the player picked.
    std::uint64_t pacing_seed() const { return _pacing_seed; }
    // True from start() until the thread has delivered its finish notice and returned.
    bool is_alive() const;
    // True from the moment the finish notice is being delivered: a notice received while the window's
    // current player says false here cannot be that player's.
    bool finish_notice_sent() const { return _finish_sent; }
    // How the run ended. Set by the player's thread before its finish notice; read it only once
    // finish_notice_sent() says true, and it never changes after that.
    const PlaybackOutcome& outcome() const { return _outcome; }
    // How the run kept time (see PlaybackReport), set with outcome() and read the same way.
    const PlaybackReport& report() const { return _report; }

    // The body of the thread; public so tests can run a playback on their own thread.
    void run();
    // Plays every pass; throws PlaybackCancelled on a stop request. Returns false when the time limit ended the
    // run, true when every pass played.
    bool play();

private:
    using Clock = std::chrono::steady_clock;
    // The moment an event was let through, and the time paused in the run by then.
    struct Due {
        Clock::time_point moment;
        Clock::duration paused;
    };
    // Waits until offset_seconds after base, later by the time paused since base (paused_at_base is the run's
    // paused time at base), and not before not_before; holds while paused. Throws PlaybackCancelled on a stop
    // request and TimeLimitReached (private) once the time limit passes.
    Due _wait(Clock::time_point base, Clock::duration paused_at_base, double offset_seconds,
              Clock::time_point not_before);
    // The time paused in the run up to now, the pause in progress included.
    Clock::duration _paused_time(Clock::time_point now) const;
    // An event as the run acts on it, placed on this desktop (defined with the player's code).
    struct PlayedEvent;
    // How positions reach this desktop: scaled from the recorded screen, mapped between monitor layouts, or
    // as they are.
    struct Placement {
        std::int64_t current_width = 0;
        std::int64_t current_height = 0;
        bool scaling = false;
        std::optional<MonitorMapping> mapping;
    };
    // Fills played with the event at index, its position placed.
    void _place(std::size_t index, const Placement& placement, PlayedEvent& played) const;
    // For a release of an input this run holds: when its minimum press ends; otherwise the clock's minimum.
    Clock::time_point _release_not_before(const PlayedEvent& event) const;
    // Lets the last presses last their minimum length before a finished run lets go of them.
    void _hold_final_presses() const;
    void _status(std::string text);
    // How positions map to this desktop's monitors: none for a macro without a layout, for the same layout, or
    // when the adapter cannot tell. Throws MissingMonitorError when an event lies on a recorded monitor without
    // a counterpart and the options do not accept the fallback.
    std::optional<MonitorMapping> _monitor_mapping() const;
    void _dispatch(const PlayedEvent& event);
    void _check_cancel() const;
    void _progress(const std::string& text) const;
    void _finish() const;
    // Lets up, newest first, every button and key this run pressed and did not release.
    void _release_held();

    // A held key by its text or a held button by its name: one entry however often it was pressed.
    struct HeldInput {
        bool is_key;
        std::string name;
        auto operator<=>(const HeldInput&) const = default;
    };
    // The latest press of a held input: its place in the run's presses, and for a button where it was.
    struct HeldPress {
        std::uint64_t order;
        std::int64_t x;
        std::int64_t y;
        // When it went down: after its first press call returned (kept when pressed again while down).
        Clock::time_point since;
    };
    void _hold(HeldInput input, std::int64_t x = 0, std::int64_t y = 0);

    const std::shared_ptr<const CompactMacro> _macro;
    // Read from the document on the owner's thread: the player's thread never reads the document around the
    // events, which the owner may change meanwhile.
    const ScreenSize _recorded_size;
    const std::optional<MonitorLayout> _recorded_layout;
    const PlaybackOptions _options;
    std::unique_ptr<AutomationAdapter> _adapter;
    const ProgressCallback _progress_callback;
    const FinishCallback _finish_callback;
    const std::shared_ptr<CancelEvent> _cancel_event;

    // Touched only by the player's thread. A set, so an endless run that never releases stays the same size.
    std::map<HeldInput, HeldPress> _held;
    std::uint64_t _presses = 0;
    PlaybackOutcome _outcome;
    PlaybackReport _report;
    PlaybackTimer _timer;
    const std::uint64_t _pacing_seed;
    PassPacing _pacing;
    // The notice that a resume repeats.
    std::string _last_status;
    Clock::time_point _run_start;

    // Pausing, between any thread and the player's; pause() and resume() wake the player's waits through the
    // cancel event after releasing this lock, which the player's wait condition takes under the event's lock.
    mutable std::mutex _pause_mutex;
    bool _paused = false;
    Clock::time_point _paused_since;
    Clock::duration _paused_total{0};

    std::atomic<bool> _alive{false};
    std::atomic<bool> _finish_sent{false};
    std::thread _thread;
};

} // namespace korvel
