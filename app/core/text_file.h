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

// Replaces the file at path in one step: the text goes to a temporary file in the same folder, is flushed
// to disk, and is renamed over the target only on commit(). Until then the old file is untouched; a writer
// destroyed without a successful commit removes its temporary file. A symbolic link is followed, so the link
// stays a link; an existing target's permissions are kept. Every failure throws FileSystemError.
// Implemented per platform.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    void write(std::string_view text);
    void commit();

private:
    void discard() noexcept;

    std::filesystem::path _path;      // as the caller named it, for messages
    std::filesystem::path _target;    // the file that is finally replaced
    std::filesystem::path _temporary; // where the text goes until commit
    int _descriptor = -1;
    bool _committed = false;
};

// The path as UTF-8 text, for messages.
std::string display_path(const std::filesystem::path& path);

} // namespace korvel
