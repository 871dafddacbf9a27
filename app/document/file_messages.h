// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reasons given when the file layer refuses a file itself, rather than passing on the system's reason.
// Shared by the POSIX and Windows versions so both say the same.

#include <cstdint>
#include <string>

namespace korvel::file_messages {

inline std::string not_regular(const char* kind) {
    return std::string("it is ") + kind + ", not a regular file";
}

inline const char* read_only() {
    return "the file is read-only";
}

inline std::string too_large(std::uint64_t max_bytes) {
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    std::string size;
    if (max_bytes >= GiB && max_bytes % GiB == 0) {
        size = std::to_string(max_bytes / GiB) + " GiB";
    } else if (max_bytes >= MiB && max_bytes % MiB == 0) {
        size = std::to_string(max_bytes / MiB) + " MiB";
    } else {
        size = std::to_string(max_bytes) + " bytes";
    }
    return "the file is larger than the limit of " + size;
}

} // namespace korvel::file_messages
