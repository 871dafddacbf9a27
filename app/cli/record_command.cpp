// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/record_command.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "app/cli/busy_session.h"
#include "app/cli/exit_codes.h"
#include "app/cli/stop_signals.h"
#include "app/document/compact_writer.h"
#include "app/document/errors.h"
#include "app/document/text_file.h"
#include "app/engine/recorder.h"
#include "app/engine/shortcuts.h"

namespace korvel::cli {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Seconds with decimals, above 0 and up to the longest time limit; as milliseconds.
double duration_option(std::string_view text) {
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size() || !(seconds > 0) || seconds > MAX_STOP_AFTER_SECONDS) {
        throw UsageError("invalid --duration " + quoted(text) + ": use seconds above 0, up to " +
                         std::to_string(MAX_STOP_AFTER_SECONDS) + ", such as 30 or 2.5");
    }
    return seconds * 1000.0;
}

platform::Shortcut until_key_option(std::string_view text) {
    if (std::optional<platform::Shortcut> shortcut = parse_shortcut(text)) {
        return *shortcut;
    }
    throw UsageError("invalid --until-key " + quoted(text) +
                     ": use a key as the Shortcuts dialog names it, such as F12, Pause or Ctrl+Alt+S");
}

std::string seconds_text(double ms) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ms / 1000.0);
    return error == std::errc() ? std::string(buffer, end) + " s" : std::string("?");
}

// Why the recording ended, for its last line.
enum class RecordEnd { signal, key, duration, failure };

} // namespace

CommandLine parse_record_command(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    line.command = Command::record;
    RecordOptions& options = line.record;
    std::optional<std::string_view> output;
    std::vector<std::string_view> seen;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with('-') || argument == "-" || argument == "--") {
            throw UsageError("unexpected argument " + quoted(argument) + ": record takes options only (-o FILE)");
        }
        auto [name, value] = split_option(argument);
        if (name == "--output") {
            name = "-o";
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw UsageError(std::string(name) + " given twice");
        }
        seen.push_back(name);
        if (name == "--keyboard" || name == "--no-moves") {
            if (value) {
                throw UsageError(std::string(name) + " takes no value");
            }
            (name == "--keyboard" ? options.keyboard : options.no_moves) = true;
        } else if (name == "-o") {
            output = option_value(arguments, i, name, value);
            if (output->empty()) {
                throw UsageError("-o needs a file name, or - for standard output");
            }
        } else if (name == "--duration") {
            options.duration_ms = duration_option(option_value(arguments, i, name, value));
        } else if (name == "--until-key") {
            options.until_key = until_key_option(option_value(arguments, i, name, value));
        } else {
            throw UsageError(quoted(name) + " is not an option of record");
        }
    }
    if (!output) {
        throw UsageError("record needs -o FILE (- writes the macro on standard output)");
    }
    options.output = std::filesystem::path(std::string(*output));
    return line;
}

void drop_trailing_presses(CompactMacro& macro) {
    for (std::size_t i = macro.size(); i > 0; --i) {
        const CompactKind kind = macro.record(i - 1).kind;
        if (kind == CompactKind::key_press) {
            macro.erase(i - 1);
        } else if (kind != CompactKind::mouse_move) {
            return;
        }
    }
}

std::string macro_name_for(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        name.resize(dot);
    }
    return name;
}

int run_record(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err,
               const std::optional<std::filesystem::path>& session) {
    const RecordOptions& options = line.record;
    // Ctrl+C and the other signals that ask the process to end now end the recording, which is then saved.
    StopSignals signals;
    const bool to_output = options.output == "-";

    // The file is opened first, so that a folder that is missing or cannot be written to is told before anything
    // is recorded; it is replaced only once the macro is complete.
    std::unique_ptr<AtomicFileWriter> file;
    if (!to_output) {
        try {
            file = std::make_unique<AtomicFileWriter>(options.output);
        } catch (const std::exception& error) {
            err << "korvel-cli: save failed: " << error.what() << std::endl;
            return EXIT_ERROR;
        }
    }

    const BusyLock busy = take_busy_lock(session, err);
    if (busy.refused) {
        return EXIT_BUSY;
    }
    if (busy.lock) {
        release_left_input(platform, err);
    }

    std::pair<std::int64_t, std::int64_t> screen;
    try {
        screen = platform.input_synthesizer()->size();
    } catch (const std::exception& error) {
        err << "korvel-cli: recording could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }

    // The end key is watched by a listener of its own, as the window's shortcuts are, and kept out of the take.
    std::atomic<bool> key_pressed{false};
    std::unique_ptr<platform::HotkeyListener> until_listener;
    if (options.until_key) {
        try {
            until_listener = platform.hotkey_listener({{*options.until_key,
                                                        [&] {
                                                            key_pressed.store(true);
                                                            signals.wake();
                                                        },
                                                        true}});
            until_listener->start();
        } catch (const std::exception& error) {
            err << "korvel-cli: recording could not start: cannot watch " << shortcut_text(*options.until_key) << ": "
                << error.what() << std::endl;
            return EXIT_ERROR;
        }
    }

    RecorderOptions recorder_options;
    recorder_options.record_keyboard = options.keyboard;
    recorder_options.record_mouse_movement = !options.no_moves;
    recorder_options.only_shortcuts.emplace();
    if (options.until_key) {
        recorder_options.only_shortcuts->push_back(*options.until_key);
    }
    // Declared before the recorder, whose listener thread may report into them until it is ended.
    std::mutex failure_mutex;
    std::optional<std::string> failure;
    MacroRecorder recorder(platform, recorder_options);
    recorder.set_failure_callback([&](const std::string& message) {
        {
            std::lock_guard lock(failure_mutex);
            failure = message;
        }
        signals.wake();
    });
    if (signals.requested()) {
        err << "korvel-cli: stopped by " << signals.name() << " before the recording started" << std::endl;
        return EXIT_STOPPED;
    }
    try {
        recorder.start();
    } catch (const std::exception& error) {
        err << "korvel-cli: recording could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    std::string ends = "Ctrl+C";
    if (options.until_key) {
        ends = shortcut_text(*options.until_key) + " or " + ends;
    }
    err << "korvel-cli: recording"
        << (options.duration_ms ? " for " + seconds_text(*options.duration_ms) + ", or" : std::string()) << " until "
        << ends << std::endl;

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = options.duration_ms
                              ? started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double, std::milli>(*options.duration_ms))
                              : std::chrono::steady_clock::time_point::max();
    const auto failed = [&] {
        std::lock_guard lock(failure_mutex);
        return failure.has_value();
    };
    RecordEnd end = RecordEnd::duration;
    for (;;) {
        if (signals.requested()) {
            end = RecordEnd::signal;
            break;
        }
        if (key_pressed.load()) {
            end = RecordEnd::key;
            break;
        }
        if (failed()) {
            end = RecordEnd::failure;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        signals.wait_until(deadline);
    }
    recorder.end();
    if (until_listener) {
        until_listener->stop();
    }

    std::optional<CompactMacro> macro;
    try {
        macro.emplace(recorder.take_macro(to_output ? "Untitled Macro" : macro_name_for(options.output), screen.first,
                                          screen.second));
    } catch (const std::exception& error) {
        err << "korvel-cli: macro validation failed: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    // A terminal's Ctrl+C goes through the desktop too: its keys went down in the take, and come up after it.
    if (end == RecordEnd::signal && options.keyboard && signals.interrupted()) {
        drop_trailing_presses(*macro);
        macro->metadata()["event_count"] = static_cast<std::int64_t>(macro->size());
    }

    try {
        if (to_output) {
            write_compact_macro(
                *macro,
                [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); },
                "\n");
            out.flush();
            if (!out) {
                throw FileSystemError("cannot write standard output");
            }
        } else {
            write_compact_macro(
                *macro, [&file](std::string_view piece) { file->write(piece); }, native_line_terminator());
            file->commit();
        }
    } catch (const std::exception& error) {
        err << "korvel-cli: save failed: " << error.what() << std::endl;
        return EXIT_ERROR;
    }

    std::string why;
    switch (end) {
    case RecordEnd::signal:
        why = "by " + signals.name();
        break;
    case RecordEnd::key:
        why = "by " + shortcut_text(*options.until_key);
        break;
    case RecordEnd::duration:
        why = "after " + seconds_text(*options.duration_ms);
        break;
    case RecordEnd::failure:
        why = "early";
        break;
    }
    err << "korvel-cli: recording ended " << why << ": " << macro->size() << (macro->size() == 1 ? " event" : " events")
        << " saved to " << (to_output ? std::string("standard output") : options.output.string()) << std::endl;
    if (end == RecordEnd::failure) {
        std::lock_guard lock(failure_mutex);
        err << "korvel-cli: recording interrupted: " << *failure << std::endl;
        return EXIT_ERROR;
    }
    return EXIT_OK;
}

} // namespace korvel::cli
