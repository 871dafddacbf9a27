// SPDX-License-Identifier: GPL-3.0-or-later
// File reading and atomic replacement on POSIX systems.
#include "app/document/text_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/document/errors.h"
#include "app/document/file_messages.h"
#include "app/document/temporary_files.h"

namespace korvel {

namespace {

[[noreturn]] void throw_system_error(const std::string& action, const std::filesystem::path& path, int error) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + std::strerror(error));
}

[[noreturn]] void throw_refusal(const std::string& action, const std::filesystem::path& path,
                                const std::string& reason) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + reason);
}

// Closes a descriptor on every exit path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    int get() const { return _fd; }

private:
    int _fd;
};

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : ".";
}

// What a file that is neither regular nor a folder is, for messages.
const char* special_kind(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

// The kernel's protected-symlinks rule, applied whether or not the system turns it on: the links are followed
// here rather than by open(), which would otherwise bypass it. In a sticky folder that everyone may write to
// (/tmp), a link is followed only when it belongs to the user or to the folder's owner, so another user cannot
// plant a link there that turns a save onto one of the user's own files.
void check_link_may_be_followed(const std::filesystem::path& link, const std::filesystem::path& shown) {
    struct stat folder {};
    struct stat info {};
    if (::stat(folder_of(link).c_str(), &folder) != 0 || ::lstat(link.c_str(), &info) != 0) {
        throw_system_error("write", shown, errno);
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || info.st_uid == ::geteuid() || info.st_uid == folder.st_uid) {
        return;
    }
    const std::string which =
        link == shown ? "it is a symbolic link" : "the symbolic link " + display_path(link) + " is";
    throw_refusal("write", shown,
                  which + " that another user owns in a folder that everyone can write to, so it is not followed");
}

// Follows a chain of symbolic links to the file they finally name, so that replacing that file keeps the
// links intact. A dangling link yields the path it points at, which the save then creates.
std::filesystem::path resolve_links(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current;
        }
        check_link_may_be_followed(current, path);
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            throw_system_error("read the link", current, error.value());
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw_system_error("follow the links of", path, ELOOP);
}

// Refuses an existing target that a save must not replace. rename() asks only the folder's permission, so
// without these checks a save would turn a pipe or a device into a regular file and replace a file the user
// made read-only. Root may write any file, yet a file without a single write bit is read-only on purpose, so
// root is refused that one too; everyone else gets the system's own answer, access control lists included.
void check_replaceable(const std::filesystem::path& target, const struct stat& info,
                       const std::filesystem::path& shown) {
    if (S_ISDIR(info.st_mode)) {
        throw_system_error("write", shown, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        throw_refusal("write", shown, file_messages::not_regular(special_kind(info.st_mode)));
    }
    if (::geteuid() == 0) {
        if ((info.st_mode & 0222) == 0) {
            throw_refusal("write", shown, file_messages::read_only());
        }
        return;
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM) {
            throw_refusal("write", shown, file_messages::read_only());
        }
        if (errno == EROFS) {
            throw_system_error("write", shown, EROFS);
        }
    }
}

// Removes the temporary files that killed saves of the same target left behind: those whose writing process is
// gone and whose lock nobody holds (a save from another machine or container sharing the folder holds its lock
// while it writes). Only the user's own regular files are touched. Failures are ignored: the save itself does
// not depend on this.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& prefix, const std::string& own) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(descriptor), &::closedir);
    if (!listing) {
        ::close(descriptor);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue; // most entries, quickly: a folder such as /tmp can hold thousands
        }
        const std::string name = entry->d_name;
        const auto writer = temporary_files::writer_of(name, prefix);
        if (!writer || name == own || *writer == 0 || *writer > static_cast<std::uint64_t>(INT_MAX)) {
            continue;
        }
        // Signal 0 only asks whether the process exists; EPERM means it does, under another user.
        if (::kill(static_cast<pid_t>(*writer), 0) == 0 || errno != ESRCH) {
            continue;
        }
        stale.push_back(name);
    }
    const int folder_descriptor = ::dirfd(listing.get());
    for (const std::string& name : stale) {
        FileDescriptor file(
            ::openat(folder_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        ::unlinkat(folder_descriptor, name.c_str(), 0);
    }
}

void write_all_at(int descriptor, std::string_view text, const std::filesystem::path& shown) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::pwrite(descriptor, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_system_error("write", shown, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, forever if none comes. O_NOCTTY: opening a
    // terminal never makes it the process's own.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw_system_error("open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw_system_error("read", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        throw_system_error("read", path, EISDIR);
    }
    // A pipe may never end and a device such as /dev/zero never does.
    if (!S_ISREG(info.st_mode)) {
        throw_refusal("read", path, file_messages::not_regular(special_kind(info.st_mode)));
    }
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        throw_refusal("read", path, file_messages::too_large(max_bytes));
    }
    // Regular files ignore O_NONBLOCK on local file systems; reading blocking keeps it so everywhere.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // The size can grow while the file is read, and files under /proc report none: the bound holds in the loop.
    char buffer[1 << 16];
    for (;;) {
        const std::uint64_t room = max_bytes - bytes.size();
        const std::size_t wanted = room >= sizeof buffer ? sizeof buffer : static_cast<std::size_t>(room) + 1;
        const ssize_t count = ::read(fd.get(), buffer, wanted);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_system_error("read", path, errno);
        }
        if (count == 0) {
            break;
        }
        if (static_cast<std::uint64_t>(count) > room) {
            throw_refusal("read", path, file_messages::too_large(max_bytes));
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : _path(path), _target(resolve_links(path)) {
    struct stat existing {};
    const bool exists = ::stat(_target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        throw_system_error("write", _path, errno);
    }
    if (exists) {
        check_replaceable(_target, existing, _path);
    }

    const std::filesystem::path folder = folder_of(_target);
    const std::string prefix = temporary_files::prefix_for(_target);
    std::string name;
    for (int attempt = 0; attempt < 100 && _descriptor < 0; ++attempt) {
        name = temporary_files::new_name(prefix, static_cast<std::uint64_t>(::getpid()));
        _temporary = folder / name;
        // Owner-only: a recording can hold typed passwords. An existing target's mode is copied below.
        _descriptor = ::open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (_descriptor >= 0 || errno == EEXIST) {
            continue;
        }
        const int error = errno;
        _temporary.clear();
        if (exists && (error == EACCES || error == EPERM)) {
            // The folder takes no new file, but the target may still be writable: save in place.
            _descriptor = ::open(_target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat opened {};
            if (_descriptor >= 0 && ::fstat(_descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) {
                _in_place = true;
                return;
            }
            discard();
        }
        throw_system_error("write", _path, error);
    }
    if (_descriptor < 0) {
        _temporary.clear();
        throw_system_error("write", _path, EEXIST);
    }
    // Held until the file is closed, so that a save on another machine sharing this folder sees it as live.
    ::flock(_descriptor, LOCK_EX | LOCK_NB);
    if (exists && ::fchmod(_descriptor, existing.st_mode & 07777) != 0) {
        const int error = errno;
        discard();
        throw_system_error("write", _path, error);
    }
    remove_stale_temporaries(folder, prefix, name);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (_descriptor >= 0) {
        ::close(_descriptor);
        _descriptor = -1;
    }
    if (!_committed && !_temporary.empty()) {
        ::unlink(_temporary.c_str());
        _temporary.clear();
    }
}

void AtomicFileWriter::write(std::string_view text) {
    if (_in_place) {
        // Nothing touches the target before commit, so a failure while the text is made leaves it as it was.
        _pending.append(text);
        return;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(_descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            discard();
            throw_system_error("write", _path, error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void AtomicFileWriter::commit() {
    if (_in_place) {
        const std::size_t size = _pending.size();
        // Claiming the space first makes a full disk fail the save before a byte of the old text changes.
        const int claimed = size > 0 ? ::posix_fallocate(_descriptor, 0, static_cast<off_t>(size)) : 0;
        if (claimed != 0 && claimed != EOPNOTSUPP && claimed != EINVAL) {
            discard();
            throw_system_error("write", _path, claimed);
        }
        try {
            write_all_at(_descriptor, _pending, _path);
        } catch (const FileSystemError&) {
            discard();
            throw;
        }
        _pending = std::string();
        if (::ftruncate(_descriptor, static_cast<off_t>(size)) != 0) {
            const int error = errno;
            discard();
            throw_system_error("write", _path, error);
        }
    }
    // close() can report a failed write-back of its own (NFS, full disks), so its result counts too.
    const bool flushed = ::fsync(_descriptor) == 0;
    const int flush_error = errno;
    const bool closed = ::close(_descriptor) == 0;
    const int close_error = errno;
    _descriptor = -1;
    if (!flushed || !closed) {
        discard();
        throw_system_error("write", _path, !flushed ? flush_error : close_error);
    }
    if (_in_place) {
        _committed = true;
        return;
    }
    if (::rename(_temporary.c_str(), _target.c_str()) != 0) {
        const int error = errno;
        discard();
        throw_system_error("replace", _path, error);
    }
    _committed = true;

    // Make the rename itself durable; the new file is complete either way, so a failure here is not an error.
    const std::filesystem::path folder = _target.has_parent_path() ? _target.parent_path() : ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) {
        ::fsync(directory.get());
    }
}

} // namespace korvel
