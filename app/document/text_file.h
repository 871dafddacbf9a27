// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel {

// The most read_file_bytes reads unless told otherwise: far above any real macro file (a million events take
// about 110 MB), yet a bound, so a huge file is refused instead of filling memory.
inline constexpr std::uint64_t MAX_READ_BYTES = std::uint64_t{1} << 30;

// Reads a whole regular file's bytes, at most max_bytes of them. Named pipes, devices and sockets are refused
// without waiting for data. Throws FileSystemError naming the file and the system's reason or the refusal.
// Implemented per platform.
std::string read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes = MAX_READ_BYTES);

// Reads a whole file and checks that it is valid UTF-8. Throws FileSystemError when the file cannot be
// read and TextDecodingError (naming the byte offset) when it is not UTF-8. Bytes are returned unchanged.
std::string read_utf8_file(const std::filesystem::path& path);
// The same check for bytes read elsewhere (standard input), naming their source in the message.
std::string checked_utf8(std::string bytes, std::string_view source);

// Replaces the file at path in one step: the text goes to a temporary file in the same folder, is flushed
// to disk, and is renamed over the target only on commit(). Until then the old file is untouched; a writer
// destroyed without a successful commit removes its temporary file, and temporary files that killed saves of
// the same target left behind are removed. A symbolic link is followed, so the link stays a link, except a
// link that another user planted in a shared sticky folder such as /tmp (the kernel's protected-symlinks
// rule). A new file is readable by its owner only; an existing target keeps its permissions. A read-only
// target, a folder, a pipe or a device is refused. When the folder refuses the temporary file but the target
// itself is writable, the text is kept in memory and written over the target at commit(), flushed to disk:
// not in one step, but the only way such a file can be saved. Every failure throws FileSystemError.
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
    // The open file: a descriptor on POSIX systems, a HANDLE on Windows (a pointer, kept as one).
#ifdef _WIN32
    void* _file = nullptr;
#else
    int _descriptor = -1;
#endif
    bool _committed = false;
    bool _in_place = false; // the folder refused a temporary file: the open file is the target itself
    std::string _pending;   // the text of an in-place save, written at commit
};

// The path as UTF-8 text, for messages: hidden characters escaped and other bytes than UTF-8 replaced, as
// message_value does, but never cut short.
std::string display_path(const std::filesystem::path& path);

} // namespace korvel
