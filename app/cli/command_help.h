// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// One option of a command as its help tells it.
struct OptionHelp {
    std::string_view name;  // "--speed", "-o"
    std::string_view alias; // another name for it ("--output"), or empty
    std::string_view value; // what its value stands for ("S", "FILE"), empty for an option without one
    std::string_view text;  // what it does, one paragraph
};

// One command: the single text that --help, each command's --help, the man page and the shell completion are
// made from.
struct CommandHelp {
    std::string_view name;     // "play"
    std::string_view synopsis; // what follows the name in its usage line
    std::string_view heading;  // the command as its section starts: "play FILE"
    std::string_view text;     // what it does, one paragraph
    std::vector<OptionHelp> options;
    // The values an option's argument may take where they are few ("export --to" takes "xdotool"), for the
    // completion; an option missing here takes a file name when its value is FILE or OTHER, else anything.
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> choices = {};
};

// Every command, in the order help shows them.
const std::vector<CommandHelp>& command_help();
// The command of that name, or nullptr.
const CommandHelp* find_command_help(std::string_view name);

// The sections after the commands ("Pausing from outside", "Stopping", ...): a title and its paragraphs.
struct SectionHelp {
    std::string_view title;
    std::vector<std::string_view> paragraphs;
};
const std::vector<SectionHelp>& section_help();

// Each exit code with what it means.
struct ExitCodeHelp {
    int code;
    std::string_view text;
};
const std::vector<ExitCodeHelp>& exit_code_help();

// What korvel-cli --help prints: every command, its options, the sections and every exit code.
std::string help_text();
// What korvel-cli COMMAND --help prints: that command's usage, text and options, and the exit codes.
std::string command_help_text(const CommandHelp& command);
// The manual page, in the man macros of roff.
std::string man_page(std::string_view version);
// A bash completion script for korvel-cli: commands, each command's options, and the values they take.
std::string bash_completion();

} // namespace korvel::cli
