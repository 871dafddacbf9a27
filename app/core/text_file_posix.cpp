// File reading and atomic replacement on POSIX systems.
#include "app/core/text_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/errors.h"

namespace korvel {

namespace {

[[noreturn]] void throw_system_error(const std::string& action, const std::filesystem::path& path, int error) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + std::strerror(error));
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

// Follows a chain of symbolic links to the file they finally name, so that replacing that file keeps the
// links intact. A dangling link yields the path it points at, which the save then creates.
std::filesystem::path resolve_links(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            throw_system_error("read the link", current, error.value());
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw_system_error("follow the links of", path, ELOOP);
}

std::string random_suffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(10, '0');
    for (char& c : suffix) {
        c = digits[generator() % 36];
    }
    return suffix;
}

} // namespace

std::string read_file_bytes(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_system_error("read", path, errno);
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : _path(path), _target(resolve_links(path)) {
    const std::filesystem::path folder = _target.has_parent_path() ? _target.parent_path() : ".";
    const std::string base = _target.filename().string();
    for (int attempt = 0; attempt < 100 && _descriptor < 0; ++attempt) {
        _temporary = folder / ("." + base + ".tmp-" + random_suffix());
        // 0666 lets the umask decide, as for any newly created file.
        _descriptor = ::open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (_descriptor < 0 && errno != EEXIST) {
            throw_system_error("write", _path, errno);
        }
    }
    if (_descriptor < 0) {
        throw_system_error("write", _path, EEXIST);
    }
    struct stat existing {};
    if (::stat(_target.c_str(), &existing) == 0 && ::fchmod(_descriptor, existing.st_mode & 07777) != 0) {
        const int error = errno;
        discard();
        throw_system_error("write", _path, error);
    }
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
