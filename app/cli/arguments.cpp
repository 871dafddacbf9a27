// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/cli/command_help.h"
#include "app/cli/file_commands.h"
#include "app/cli/record_command.h"
#include "app/engine/playback_speed.h"

namespace korvel::cli {

namespace {

constexpr std::string_view COMMAND_NAMES = "check, play, record, info, trim, thin, retime, scale, merge, cut or export";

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

// "5", "2.5", "0": milliseconds as digits with at most one decimal point, from 0 to most; nothing otherwise
// (no sign, no exponent, no "nan").
std::optional<double> parse_ms(std::string_view text, double most) {
    double value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value > most) {
        return std::nullopt;
    }
    return value;
}

// Only digits, and within the type: nothing for a sign, a space or an overflow.
template <class Unsigned>
std::optional<Unsigned> parse_digits(std::string_view text) {
    Unsigned value = 0;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

double min_press_option(std::string_view text) {
    if (const std::optional<double> ms = parse_ms(text, MAX_MIN_PRESS_MS)) {
        return *ms;
    }
    throw UsageError("invalid minimum press " + quoted(text) + ": use milliseconds from 0 to " +
                     std::to_string(MAX_MIN_PRESS_MS) + ", such as 5 or 2.5 (0 turns it off)");
}

double fixed_gap_option(std::string_view text) {
    if (const std::optional<double> ms = parse_ms(text, MAX_GAP_MS)) {
        return *ms;
    }
    throw UsageError("invalid fixed gap " + quoted(text) + ": use milliseconds from 0 to " +
                     std::to_string(MAX_GAP_MS) + ", such as 40 or 12.5");
}

// "500" pauses 500 ms before each pass after the first; "200-1500" a time drawn anew each pass within the range.
PassPause pass_pause_option(std::string_view text) {
    const auto refuse = [&](const std::string& why) {
        return UsageError("invalid pause between passes " + quoted(text) + ": " + why);
    };
    const std::string ranges =
        "use MS or MIN-MAX, milliseconds from 0 to " + std::to_string(MAX_GAP_MS) + ", such as 500 or 200-1500";
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (const std::optional<double> ms = parse_ms(text, MAX_GAP_MS)) {
            return PassPause::fixed(*ms);
        }
        throw refuse(ranges);
    }
    const std::optional<double> least = parse_ms(text.substr(0, dash), MAX_GAP_MS);
    const std::optional<double> most = parse_ms(text.substr(dash + 1), MAX_GAP_MS);
    if (!least || !most) {
        throw refuse(ranges);
    }
    if (*least > *most) {
        throw refuse("MIN is more than MAX");
    }
    return PassPause::between(*least, *most);
}

std::uint64_t seed_option(std::string_view text) {
    if (const std::optional<std::uint64_t> seed = parse_digits<std::uint64_t>(text)) {
        return *seed;
    }
    throw UsageError("invalid seed " + quoted(text) + ": use a whole number from 0 to " + std::to_string(UINT64_MAX));
}

// "HH:MM:SS", "MM:SS" or "S", in whole seconds, as milliseconds.
double stop_after_option(std::string_view text) {
    const auto refuse = [&] {
        return UsageError("invalid time limit " + quoted(text) +
                          ": use HH:MM:SS, MM:SS or seconds, from 1 second to 999:59:59");
    };
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos) {
            break;
        }
        from = colon + 1;
    }
    if (parts.size() > 3) {
        throw refuse();
    }
    std::uint64_t seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first part takes any count (100:00 is 100 minutes); the minutes and seconds after it stay below 60.
        const bool first = i == 0;
        const std::optional<std::uint32_t> value = parse_digits<std::uint32_t>(parts[i]);
        if (!value || (!first && (parts[i].size() != 2 || *value >= 60)) || *value > MAX_STOP_AFTER_SECONDS) {
            throw refuse();
        }
        seconds = seconds * 60 + *value;
    }
    if (seconds == 0 || seconds > MAX_STOP_AFTER_SECONDS) {
        throw refuse();
    }
    return static_cast<double>(seconds) * 1000.0;
}

// The options of play, as given; checked against each other once all are read.
struct PlayOptions {
    std::optional<double> speed;
    std::optional<long long> loops;
    bool infinite = false;
    bool scale = false;
    bool accept_missing_monitors = false;
    bool timing = false;
    bool json = false;
    std::optional<double> min_press_ms;
    std::optional<double> fixed_gap_ms;
    std::optional<PassPause> pass_pause;
    std::optional<std::uint64_t> seed;
    std::optional<double> stop_after_ms;
    std::optional<std::string_view> report;
};

// The options that take no value, with the command they belong to.
struct Flag {
    std::string_view name;
    Command command;
};
constexpr Flag FLAGS[] = {
    {"--infinite", Command::play}, {"--scale", Command::play}, {"--accept-missing-monitors", Command::play},
    {"--timing", Command::play},   {"--json", Command::play},  {"--here", Command::check}};

// The options of play that take a value.
constexpr std::string_view VALUE_OPTIONS[] = {"--speed",      "--loops", "--min-press",  "--fixed-gap",
                                              "--pass-pause", "--seed",  "--stop-after", "--report"};

void set_once(bool& seen, std::string_view option) {
    if (seen) {
        throw UsageError(std::string(option) + " given twice");
    }
    seen = true;
}

// Stores an option's value, refusing a second one.
template <class T>
void set_once(std::optional<T>& slot, std::string_view option, T value) {
    if (slot) {
        throw UsageError(std::string(option) + " given twice");
    }
    slot = std::move(value);
}

} // namespace

std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view argument) {
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return {argument, std::nullopt};
}

std::string_view option_value(const std::vector<std::string_view>& arguments, std::size_t& index, std::string_view name,
                              std::optional<std::string_view> value) {
    if (value) {
        return *value;
    }
    if (index + 1 >= arguments.size()) {
        throw UsageError(std::string(name) + " needs a value");
    }
    return arguments[++index];
}

CommandLine parse_arguments(const std::vector<std::string_view>& arguments) {
    for (std::string_view argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            // After a command, that command's help.
            CommandLine help;
            if (!arguments.empty() && find_command_help(arguments.front()) != nullptr) {
                help.help_topic = std::string(arguments.front());
            }
            return help;
        }
    }
    if (arguments.empty()) {
        throw UsageError("missing command: " + std::string(COMMAND_NAMES));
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
    if (is_file_command(command)) {
        return parse_file_command(arguments);
    }
    if (command == "record") {
        return parse_record_command(arguments);
    }
    if (command == "check") {
        line.command = Command::check;
    } else if (command == "play") {
        line.command = Command::play;
    } else if (command.starts_with('-')) {
        throw UsageError("a command comes first: " + std::string(COMMAND_NAMES) + ", not " + quoted(command));
    } else {
        throw UsageError("unknown command " + quoted(command) + ": use " + std::string(COMMAND_NAMES));
    }

    PlayOptions play;
    bool infinite_seen = false;
    bool scale_seen = false;
    bool accept_seen = false;
    bool timing_seen = false;
    bool json_seen = false;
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

        const auto [name, value] = split_option(argument);
        const Flag* flag = std::find_if(std::begin(FLAGS), std::end(FLAGS),
                                        [&](const Flag& candidate) { return candidate.name == name; });
        if (flag == std::end(FLAGS) &&
            std::find(std::begin(VALUE_OPTIONS), std::end(VALUE_OPTIONS), name) == std::end(VALUE_OPTIONS)) {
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
            } else if (name == "--timing") {
                set_once(timing_seen, name);
                play.timing = true;
            } else if (name == "--json") {
                set_once(json_seen, name);
                play.json = true;
            } else {
                set_once(here_seen, name);
                line.here = true;
            }
            continue;
        }
        const std::string_view given = option_value(arguments, i, name, value);
        if (name == "--speed") {
            set_once(play.speed, name, speed_option(given));
        } else if (name == "--loops") {
            set_once(play.loops, name, parse_loops(given));
        } else if (name == "--min-press") {
            set_once(play.min_press_ms, name, min_press_option(given));
        } else if (name == "--fixed-gap") {
            set_once(play.fixed_gap_ms, name, fixed_gap_option(given));
        } else if (name == "--pass-pause") {
            set_once(play.pass_pause, name, pass_pause_option(given));
        } else if (name == "--seed") {
            set_once(play.seed, name, seed_option(given));
        } else if (name == "--stop-after") {
            set_once(play.stop_after_ms, name, stop_after_option(given));
        } else {
            if (given.empty()) {
                throw UsageError("--report needs a file name, or - for standard output");
            }
            set_once(play.report, name, given);
        }
    }

    if (!file) {
        throw UsageError(std::string(command) + " needs a FILE");
    }
    if (play.loops && play.infinite) {
        throw UsageError("--loops and --infinite cannot be used together");
    }
    if (play.seed && !(play.pass_pause && play.pass_pause->is_random())) {
        throw UsageError("--seed is only for a random pause between passes: --pass-pause MIN-MAX with MIN below MAX");
    }
    line.file = std::filesystem::path(std::string(*file));
    line.playback.speed = play.speed.value_or(1.0);
    line.playback.loop_count = static_cast<double>(play.loops.value_or(1));
    line.playback.infinite_playback = play.infinite;
    line.playback.scale_coordinates = play.scale;
    line.playback.accept_missing_monitors = play.accept_missing_monitors;
    if (play.min_press_ms) {
        line.playback.min_press_ms = *play.min_press_ms;
    }
    line.playback.fixed_gap_ms = play.fixed_gap_ms;
    line.playback.pass_pause = play.pass_pause.value_or(PassPause{});
    line.playback.pacing_seed = play.seed;
    line.playback.stop_after_ms = play.stop_after_ms;
    if (play.report) {
        line.report = std::filesystem::path(std::string(*play.report));
    }
    line.timing = play.timing;
    line.json = play.json;
    if (play.json && (play.timing || (play.report && *play.report == "-"))) {
        throw UsageError("--json holds the timing report already: leave out --timing and --report -");
    }
    // What the player itself would refuse, said here before anything is loaded or pressed.
    if (const std::optional<std::string> problem = line.playback.problem()) {
        throw UsageError(*problem);
    }
    return line;
}

} // namespace korvel::cli
