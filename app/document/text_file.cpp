// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/text_file.h"

#include <cstdio>
#include <limits>
#include <string>

#include "app/base/message_text.h"
#include "app/base/utf8.h"
#include "app/document/errors.h"

namespace korvel {

namespace {

std::string hex_byte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02x", byte);
    return buffer;
}

} // namespace

std::string read_utf8_file(const std::filesystem::path& path) {
    return checked_utf8(read_file_bytes(path), display_path(path));
}

std::string checked_utf8(std::string bytes, std::string_view source) {
    const std::size_t bad = find_invalid_utf8(bytes);
    if (bad != std::string_view::npos) {
        const auto byte = static_cast<unsigned char>(bytes[bad]);
        throw TextDecodingError("cannot decode " + std::string(source) + " as UTF-8: invalid byte " + hex_byte(byte) +
                                " at byte offset " + std::to_string(bad));
    }
    return bytes;
}

std::string display_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // Hidden characters escaped as in any value a message repeats, but never cut: the system bounds a path,
    // and its end names the file.
    return message_value(std::string(text.begin(), text.end()), std::numeric_limits<std::size_t>::max());
}

} // namespace korvel
