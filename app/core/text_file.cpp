#include "app/core/text_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/errors.h"

namespace korvel {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::string hex_byte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02x", byte);
    return buffer;
}

} // namespace

std::size_t find_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Macro files are almost all ASCII: skip eight such bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t block;
            std::memcpy(&block, bytes + i, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0; // overlong forms
            } else if (lead == 0xED) {
                high = 0x9F; // UTF-16 surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90; // overlong forms
            } else if (lead == 0xF4) {
                high = 0x8F; // above U+10FFFF
            }
        } else {
            return i;
        }
        if (i + 1 >= size || bytes[i + 1] < low || bytes[i + 1] > high) {
            return i;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (i + k >= size || !is_continuation(bytes[i + k])) {
                return i;
            }
        }
        i += length;
    }
    return std::string_view::npos;
}

std::string read_utf8_file(const std::filesystem::path& path) {
    std::string bytes = read_file_bytes(path);
    const std::size_t bad = find_invalid_utf8(bytes);
    if (bad != std::string_view::npos) {
        const auto byte = static_cast<unsigned char>(bytes[bad]);
        throw TextDecodingError("cannot decode " + display_path(path) + " as UTF-8: invalid byte " + hex_byte(byte) +
                                " at byte offset " + std::to_string(bad));
    }
    return bytes;
}

void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    AtomicFileWriter file(path);
    file.write(text);
    file.commit();
}

std::string display_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace korvel
