// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Names of the temporary files that saves write beside their target. A name is short whatever the target's
// name, so a target whose name is as long as the file system allows still gets one, and it tells which target
// and which process it belongs to, so a later save can recognise what a killed save left behind.
namespace korvel::temporary_files {

// ".k", eight hex digits from the target's file name, and a dot: the start of every temporary name of target.
std::string prefix_for(const std::filesystem::path& target);

// A fresh name: the prefix, the writing process's id and random letters, as in ".k1b2c3d4e.4711.x7f2q9.tmp".
std::string new_name(std::string_view prefix, std::uint64_t process);

// The process id in a name that new_name made with this prefix; nothing for any other name.
std::optional<std::uint64_t> writer_of(std::string_view name, std::string_view prefix);

} // namespace korvel::temporary_files
