// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/player.h"

namespace korvel::cli {

// A command line that cannot be carried out; the text says what is wrong, for the user.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Command { help, version, check, play };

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

// What --help prints: both commands, their options and every exit code.
std::string help_text();

} // namespace korvel::cli
