// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/play_command.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "app/cli/busy_session.h"
#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/stop_signals.h"
#include "app/document/json_writer.h"
#include "app/document/load_report.h"
#include "app/document/text_file.h"
#include "app/engine/hotkeys.h"
#include "app/engine/monitor_preflight.h"
#include "app/session/session_lock.h"

namespace korvel::cli {

namespace {

// Wakes the waiting thread when the player's one finish notice has come; the player's outcome() then holds
// how the run ended.
class FinishNotice {
public:
    explicit FinishNotice(StopSignals& signals) : _signals(signals) {}

    FinishCallback callback() {
        return [this](bool, const std::string&) {
            _came.store(true);
            _signals.wake();
        };
    }
    bool came() const { return _came.load(); }

private:
    StopSignals& _signals;
    std::atomic<bool> _came{false};
};

// The report as --report writes it: the player's, and the seed of random pauses so that they can be repeated.
nlohmann::ordered_json report_document(const PlaybackOptions& options, const PlaybackReport& report,
                                       std::uint64_t pacing_seed) {
    nlohmann::ordered_json document = report_json(report);
    if (options.pass_pause.is_random()) {
        document["pacing_seed"] = pacing_seed;
    }
    return document;
}

bool reports_to_output(const CommandLine& line) {
    return line.report && line.report->string() == "-";
}

} // namespace

int run_play(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err,
             const std::optional<std::filesystem::path>& session) {
    // From here on Ctrl+C and the other signals that ask the process to end no longer kill it: they end the
    // playback, which lets go of what it holds. A signal that comes before the playback starts, while the
    // file loads for instance, ends the command before anything is pressed.
    StopSignals signals;

    if (const std::optional<std::string> problem = line.playback.problem()) {
        err << "korvel-cli: " << *problem << std::endl;
        return EXIT_USAGE;
    }

    LoadReport loaded = load_macro_report(line.file);
    if (signals.requested()) {
        err << "korvel-cli: stopped by " << signals.name() << " before the playback started" << std::endl;
        return EXIT_STOPPED;
    }
    if (!loaded.macro) {
        err << "korvel-cli: " << loaded.message << std::endl;
        return exit_code_for(loaded.problem);
    }
    // Shared with the player, which reads it where it is.
    const auto macro = std::make_shared<const CompactMacro>(std::move(*loaded.macro));
    loaded.macro.reset();

    // The report's file is opened now, so that a folder that is missing or cannot be written to is told before
    // anything is pressed; the file itself is replaced only once the report is complete.
    std::unique_ptr<AtomicFileWriter> report_file;
    if (line.report && !reports_to_output(line)) {
        std::error_code same_error;
        if (std::filesystem::equivalent(*line.report, line.file, same_error)) {
            err << "korvel-cli: the report would replace the macro file " << display_path(line.file)
                << ": give --report another file" << std::endl;
            return EXIT_USAGE;
        }
        try {
            report_file = std::make_unique<AtomicFileWriter>(*line.report);
        } catch (const std::exception& error) {
            err << "korvel-cli: cannot write the report: " << error.what() << std::endl;
            return EXIT_ERROR;
        }
    }

    // Held until the player has let go of everything: no other Korvel plays or records meanwhile.
    const BusyLock busy = take_busy_lock(session, err);
    if (busy.refused) {
        return EXIT_BUSY;
    }

    std::unique_ptr<AutomationAdapter> adapter;
    try {
        adapter = std::make_unique<NativeAutomationAdapter>(platform);
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }

    if (busy.lock) {
        release_left_input(platform, err);
    }

    // A file that carries its monitors plays through them: say where they land, and refuse a missing
    // monitor's events unless told to put them on the primary one. Otherwise only the size can be compared.
    std::optional<MonitorPreflight> preflight;
    try {
        preflight = plan_monitor_preflight(*macro, adapter->monitors());
    } catch (const std::exception& error) {
        err << "korvel-cli: warning: cannot read this desktop's monitors: " << error.what() << std::endl;
    }
    if (preflight) {
        if (preflight->changed()) {
            for (const std::string& text : preflight_lines(*preflight)) {
                err << "korvel-cli: " << text << std::endl;
            }
        }
        if (preflight->needs_fallback() && !line.playback.accept_missing_monitors) {
            err << "korvel-cli: events lie on a monitor this desktop lacks: nothing was played "
                   "(--accept-missing-monitors plays them on the primary monitor)"
                << std::endl;
            return EXIT_MISSING_MONITOR;
        }
    } else if (const ScreenSize recorded = recorded_screen_size(macro->skeleton()); !line.playback.scale_coordinates) {
        const auto [current_width, current_height] = adapter->size();
        if (recorded.width() != current_width || recorded.height() != current_height) {
            err << "korvel-cli: warning: recorded at " << recorded.width() << "x" << recorded.height()
                << ", current display is " << current_width << "x" << current_height
                << "; positions may not line up (--scale scales them)" << std::endl;
        }
    }

    const auto cancel = std::make_shared<CancelEvent>();
    const auto stop = [cancel] { cancel->set(); };
    GlobalHotkeys hotkeys(
        platform, [] {}, [] {}, stop, stop); // F8 and F9 mean nothing here
    try {
        hotkeys.start();
    } catch (const std::exception& error) {
        err << "korvel-cli: warning: F10 and Esc will not stop the playback: " << error.what() << "; Ctrl+C still does"
            << std::endl;
    }

    // The player's thread reports progress while this one may still write. A write to a closed output (the
    // reader of a pipe went away, as `| head -n 1` does) stops the playback, as the reader no longer wants it.
    std::mutex out_mutex;
    bool output_lost = false;
    FinishNotice finish(signals);
    std::optional<MacroPlayer> player;
    try {
        player.emplace(
            platform, macro, line.playback, std::move(adapter),
            [&out, &out_mutex, &output_lost, cancel, quiet = line.json](const std::string& text) {
                if (quiet) {
                    return;
                }
                std::lock_guard lock(out_mutex);
                out << text << std::endl;
                if (!out && !output_lost) {
                    output_lost = true;
                    cancel->set();
                }
            },
            finish.callback(), cancel);
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    // Random pauses are told before the first pass, so that the same run can be had again with --seed.
    if (line.playback.pass_pause.is_random() && !line.json) {
        std::lock_guard lock(out_mutex);
        out << "Pause seed: " << player->pacing_seed() << std::endl;
    }
    // SIGUSR1 toggles between paused and playing; one that came while the file loaded holds the run before its
    // first event.
    const auto toggle_pause = [&] {
        for (int toggles = signals.take_pause_toggles(); toggles > 0; --toggles) {
            if (player->is_paused()) {
                player->resume();
            } else {
                player->pause();
            }
        }
    };
    toggle_pause();
    player->start();

    while (!finish.came()) {
        signals.wait();
        if (signals.requested()) {
            player->stop();
        }
        toggle_pause();
    }
    const PlaybackOutcome outcome = player->outcome();
    const nlohmann::ordered_json report = report_document(line.playback, player->report(), player->pacing_seed());
    const std::string report_text = report_line(player->report());
    player.reset(); // joins the thread, which has nothing left to do but return
    hotkeys.stop_listener();

    std::lock_guard lock(out_mutex);
    int code = EXIT_ERROR;
    // With --json the result line goes into the object instead; errors are still told on standard error.
    std::ostringstream result_line;
    std::ostream& result = line.json ? result_line : out;
    switch (outcome.end) {
    case PlaybackEnd::finished:
        result << outcome.text << std::endl;
        code = EXIT_OK;
        break;
    case PlaybackEnd::failsafe:
        err << "korvel-cli: " << outcome.text << std::endl;
        code = EXIT_FAILSAFE;
        break;
    case PlaybackEnd::stopped:
        if (output_lost && !signals.requested()) {
            err << "korvel-cli: standard output was closed: " << outcome.text << std::endl;
        } else {
            result << outcome.text << std::endl;
        }
        code = EXIT_STOPPED;
        break;
    case PlaybackEnd::failed:
        err << "korvel-cli: " << outcome.text << std::endl;
        code = EXIT_ERROR;
        break;
    }
    if (line.timing) {
        out << report_text << std::endl;
    }
    if (reports_to_output(line)) {
        out << report.dump() << std::endl;
    } else if (report_file) {
        try {
            report_file->write(write_json(report));
            report_file->write(native_line_terminator());
            report_file->commit();
        } catch (const std::exception& error) {
            err << "korvel-cli: cannot write the report: " << error.what() << std::endl;
            // A finished run whose report is missing has not done what was asked; another end keeps its code.
            if (code == EXIT_OK) {
                code = EXIT_ERROR;
            }
        }
    }
    if (line.json) {
        static const char* const RESULTS[] = {"finished", "stopped", "failsafe", "failed"};
        const nlohmann::ordered_json object = {{"result", RESULTS[static_cast<int>(outcome.end)]},
                                               {"message", outcome.text},
                                               {"exit_code", code},
                                               {"report", report}};
        out << object.dump() << std::endl;
    }
    return code;
}

} // namespace korvel::cli
