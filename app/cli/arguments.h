// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document/idle_trim.h"
#include "app/document/macro_transforms.h"
#include "app/engine/player.h"
#include "app/platform/shortcut.h"

namespace korvel::cli {

// A command line that cannot be carried out; the text says what is wrong, for the user.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Command { help, version, check, play, record, info, trim, thin, retime, scale, merge, cut, export_script };

// The options of the file commands; each takes only its own.
struct TransformOptions {
    // trim --lead-in
    std::int64_t lead_in_ms = TRIM_LEAD_IN_MS;
    // thin --min-distance, --min-interval
    std::int64_t min_pixels = 0;
    std::int64_t min_ms = 0;
    // retime --factor, --fixed-gap, --max-gap
    RetimeOptions retime;
    // scale --to WxH, or --like FILE (that file's monitor layout, or its screen size)
    std::optional<std::pair<std::int64_t, std::int64_t>> screen;
    std::optional<std::filesystem::path> like;
    // merge --gap
    std::uint64_t gap_ms = 0;
    // cut --from, --to
    std::uint64_t from_ms = 0;
    std::uint64_t to_ms = UINT64_MAX;
};

// The options of record.
struct RecordOptions {
    // -o: where the macro goes; "-" is standard output.
    std::filesystem::path output;
    // --duration: the recording ends by itself after this long.
    std::optional<double> duration_ms;
    // --keyboard: keys too, not only the pointer.
    bool keyboard = false;
    // --no-moves: clicks and scrolls without the pointer's moves.
    bool no_moves = false;
    // --until-key: a press of it, anywhere, ends the recording; it is not recorded.
    std::optional<platform::Shortcut> until_key;
};

struct CommandLine {
    Command command = Command::help;
    std::filesystem::path file;
    // check --here: also tell how the file's positions land on this desktop's monitors.
    bool here = false;
    // play only; the window's defaults otherwise.
    PlaybackOptions playback;
    // play --report: where the run's timing report goes as JSON after it ends; "-" for standard output.
    std::optional<std::filesystem::path> report;
    // play --timing: the report's line after the line that tells how the run ended.
    bool timing = false;
    // play, info --json: the outcome as one JSON object on standard output, and nothing else there.
    bool json = false;
    // The file commands: their input files (merge takes several; "-" is standard input) and options.
    std::vector<std::filesystem::path> files;
    TransformOptions transform;
    RecordOptions record;
    // --help after a command: that command's help rather than the whole.
    std::string help_topic;
};

// The loop range of the window's spin box: a macro plays the same from both.
inline constexpr long long MAX_LOOPS = 100000;
// The longest minimum press and the longest fixed gap or pause between passes, in milliseconds, as the
// window's Options dialog allows them.
inline constexpr int MAX_MIN_PRESS_MS = 1000;
inline constexpr int MAX_GAP_MS = 3600000;
// The longest time limit, 999:59:59.
inline constexpr int MAX_STOP_AFTER_SECONDS = 999 * 3600 + 59 * 60 + 59;

// Parses the arguments after the program name. --help (or -h) anywhere asks for help. Options may come
// before or after FILE; "--" ends the options; "--speed=2" and "--speed 2" are the same. Throws UsageError.
CommandLine parse_arguments(const std::vector<std::string_view>& arguments);

// An option's name and, when written --name=value, its value.
std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view argument);
// The value of the option arguments[index] names: its own after '=', else the next argument, which index then
// moves past. Throws UsageError when there is none.
std::string_view option_value(const std::vector<std::string_view>& arguments, std::size_t& index, std::string_view name,
                              std::optional<std::string_view> value);

} // namespace korvel::cli
