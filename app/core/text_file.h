#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel {

// Reads a whole file's bytes. Throws FileSystemError naming the file and the system's reason.
// Implemented per platform.
std::string read_file_bytes(const std::filesystem::path& path);

// Reads a whole file and checks that it is valid UTF-8. Throws FileSystemError when the file cannot be
// read and TextDecodingError (naming the byte offset) when it is not UTF-8. Bytes are returned unchanged.
std::string read_utf8_file(const std::filesystem::path& path);

// Returns the byte offset of the first byte that breaks UTF-8 (overlong forms, surrogates and code points
// above U+10FFFF included), or npos when the whole text is valid.
std::size_t find_invalid_utf8(std::string_view text);

// Replaces the file at path with text in one step: the text goes to a temporary file in the same folder,
// is flushed to disk, and is renamed over the target only when complete. On failure the old file is
// untouched and no temporary file remains. A symbolic link is followed, so the link stays a link; an
// existing target's permissions are kept. Throws FileSystemError. Implemented per platform.
void write_file_atomically(const std::filesystem::path& path, std::string_view text);

// The path as UTF-8 text, for messages.
std::string display_path(const std::filesystem::path& path);

} // namespace korvel
