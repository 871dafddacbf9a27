// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli: checks, plays and transforms macro files without the window, on the same core and input backend.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/command_help.h"
#include "app/cli/exit_codes.h"
#include "app/cli/file_commands.h"
#include "app/cli/play_command.h"
#include "app/cli/record_command.h"
#include "app/session/session_lock.h"
#include "app/version.h"

namespace {

// Where korvel-cli meets the window and other korvel-cli processes; without it, play goes on unchecked.
std::optional<std::filesystem::path> session() {
    try {
        return korvel::session_folder();
    } catch (const korvel::SessionFolderError& error) {
        std::cerr << "korvel-cli: warning: cannot tell whether another Korvel is playing: " << error.what()
                  << std::endl;
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvel::cli;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    CommandLine line;
    try {
        line = parse_arguments(arguments);
    } catch (const UsageError& error) {
        std::cerr << "korvel-cli: " << error.what() << "\nTry 'korvel-cli --help'." << std::endl;
        return EXIT_USAGE;
    }

    try {
        switch (line.command) {
        case Command::help:
            std::cout << (line.help_topic.empty() ? help_text()
                                                  : command_help_text(*find_command_help(line.help_topic)))
                      << std::flush;
            return EXIT_OK;
        case Command::version:
            std::cout << "korvel-cli " << korvel::VERSION << std::endl;
            return EXIT_OK;
        case Command::check:
            return line.here ? run_check_here(line.file, korvel::platform::native_platform(), std::cout, std::cerr)
                             : run_check(line.file, std::cout);
        case Command::play:
            return run_play(line, korvel::platform::native_platform(), std::cout, std::cerr, session());
        case Command::record:
            return run_record(line, korvel::platform::native_platform(), std::cout, std::cerr, session());
        case Command::info:
        case Command::trim:
        case Command::thin:
        case Command::retime:
        case Command::scale:
        case Command::merge:
        case Command::cut:
        case Command::export_script:
            return run_file_command(line, std::cin, std::cout, std::cerr);
        }
    } catch (const std::exception& error) {
        std::cerr << "korvel-cli: " << error.what() << std::endl;
    }
    return EXIT_ERROR;
}
