// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "app/engine/playback_speed.h"

namespace korvel::cli {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

double speed_option(std::string_view text) {
    if (const std::optional<double> speed = parse_speed(text)) {
        return *speed;
    }
    throw UsageError("invalid speed " + quoted(text) + ": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)");
}

long long parse_loops(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > MAX_LOOPS) {
        throw UsageError("invalid loop count " + quoted(text) + ": use a whole number from 1 to " +
                         std::to_string(MAX_LOOPS));
    }
    return value;
}

// The options of play, as given; checked against each other once all are read.
struct PlayOptions {
    std::optional<double> speed;
    std::optional<long long> loops;
    bool infinite = false;
    bool scale = false;
    bool accept_missing_monitors = false;
};

// The options that take no value, with the command they belong to.
struct Flag {
    std::string_view name;
    Command command;
};
constexpr Flag FLAGS[] = {{"--infinite", Command::play},
                          {"--scale", Command::play},
                          {"--accept-missing-monitors", Command::play},
                          {"--here", Command::check}};

void set_once(bool& seen, std::string_view option) {
    if (seen) {
        throw UsageError(std::string(option) + " given twice");
    }
    seen = true;
}

} // namespace

CommandLine parse_arguments(const std::vector<std::string_view>& arguments) {
    for (std::string_view argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            return {};
        }
    }
    if (arguments.empty()) {
        throw UsageError("missing command: check or play");
    }

    CommandLine line;
    const std::string_view command = arguments.front();
    if (command == "--version") {
        if (arguments.size() > 1) {
            throw UsageError("--version takes no arguments");
        }
        line.command = Command::version;
        return line;
    }
    if (command == "check") {
        line.command = Command::check;
    } else if (command == "play") {
        line.command = Command::play;
    } else if (command.starts_with('-')) {
        throw UsageError("a command comes first: check or play, not " + quoted(command));
    } else {
        throw UsageError("unknown command " + quoted(command) + ": use check or play");
    }

    PlayOptions play;
    bool speed_seen = false;
    bool loops_seen = false;
    bool infinite_seen = false;
    bool scale_seen = false;
    bool accept_seen = false;
    bool here_seen = false;
    std::optional<std::string_view> file;
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // "-" alone is a file name, as for most tools.
        if (options_ended || !argument.starts_with('-') || argument == "-") {
            if (file) {
                throw UsageError("unexpected argument " + quoted(argument) + ": give one FILE");
            }
            file = argument;
            continue;
        }

        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (const auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const Flag* flag = std::find_if(std::begin(FLAGS), std::end(FLAGS),
                                        [&](const Flag& candidate) { return candidate.name == name; });
        if (flag == std::end(FLAGS) && name != "--speed" && name != "--loops") {
            throw UsageError("unknown option " + quoted(name));
        }
        const Command owner = flag != std::end(FLAGS) ? flag->command : Command::play;
        if (owner != line.command) {
            throw UsageError(line.command == Command::check
                                 ? "check takes only --here and FILE: " + quoted(name) + " is for play"
                                 : quoted(name) + " is for check, not play");
        }
        if (flag != std::end(FLAGS)) {
            if (value) {
                throw UsageError(std::string(name) + " takes no value");
            }
            if (name == "--infinite") {
                set_once(infinite_seen, name);
                play.infinite = true;
            } else if (name == "--scale") {
                set_once(scale_seen, name);
                play.scale = true;
            } else if (name == "--accept-missing-monitors") {
                set_once(accept_seen, name);
                play.accept_missing_monitors = true;
            } else {
                set_once(here_seen, name);
                line.here = true;
            }
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            value = arguments[++i];
        }
        if (name == "--speed") {
            set_once(speed_seen, name);
            play.speed = speed_option(*value);
        } else {
            set_once(loops_seen, name);
            play.loops = parse_loops(*value);
        }
    }

    if (!file) {
        throw UsageError(std::string(command) + " needs a FILE");
    }
    if (play.loops && play.infinite) {
        throw UsageError("--loops and --infinite cannot be used together");
    }
    line.file = std::filesystem::path(std::string(*file));
    line.playback.speed = play.speed.value_or(1.0);
    line.playback.loop_count = static_cast<double>(play.loops.value_or(1));
    line.playback.infinite_playback = play.infinite;
    line.playback.scale_coordinates = play.scale;
    line.playback.accept_missing_monitors = play.accept_missing_monitors;
    return line;
}

std::string help_text() {
    return R"(Usage:
  korvel-cli check [--here] FILE
  korvel-cli play FILE [--speed S] [--loops N | --infinite] [--scale] [--accept-missing-monitors]
  korvel-cli --help | --version

Command-line companion of Korvel, the macro recorder: checks and plays macro files with the same
engine as the window.

check FILE    Loads FILE as the window's LOAD does and prints "ok", or the message the window would
              show, on standard output.
  --here      then tells how the file's positions land on this desktop's monitors: for a
              file that carries its monitor layout, which monitor answers to which, how many
              events move and how many would land outside every monitor; otherwise the
              recorded and the current screen size.
play FILE     Plays FILE on this desktop. Prints each pass ("Playing loop 1") and how it ended.
  --speed S   from 0.1 to 20, such as 0.5, 2 or 7.3 (also written 0.5x, 2x, 7.3x); default 1
  --loops N   play N times, 1 to 100000; default 1
  --infinite  play again and again until stopped
  --scale     scale positions from the recorded screen size to the current one
              (without it, a different screen size only gives a warning); a file that
              carries its monitor layout plays each position on the same spot of the
              monitor that now takes its monitor's place, whatever this option says
  --accept-missing-monitors
              when events lie on a recorded monitor this desktop lacks, play them on the
              primary monitor (without it, play refuses before any input)

A playback stops on Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT), on F10 or Esc pressed anywhere, when the
pointer is pushed into the top-left screen corner (the failsafe), and when its standard output is
closed (`| head`). Buttons and keys it pressed are released however it ends, except on SIGKILL,
which no program can catch: the next start of play or of the window releases what was left held and
says so. If the global keys cannot be watched, a warning says so and Ctrl+C still works. Only one
Korvel plays or records on a display at a time: play refuses while the window or another korvel-cli
plays or records.

Exit codes:
  0  check: the file is a valid macro; play: finished every pass
  1  play failed (no display, a key name that cannot be played, ...)
  2  bad command line
  3  the file is not valid JSON (or not UTF-8 text)
  4  the file is JSON but not a valid macro
  5  the file cannot be read
  6  play was stopped: Ctrl+C or another signal, F10, Esc, or its output was closed
  7  play hit the failsafe: the pointer was in the top-left corner
  8  play refused: another Korvel is playing or recording on this display
  9  check --here, play: events lie on a recorded monitor this desktop lacks
)";
}

} // namespace korvel::cli
