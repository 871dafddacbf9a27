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

// Closes a descriptor on every exit path; the success path closes explicitly to see close()'s own error.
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
    int release_and_close() {
        const int result = ::close(_fd);
        _fd = -1;
        return result;
    }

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

void write_all(int fd, std::string_view text, const std::filesystem::path& path) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_system_error("write", path, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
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

void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path target = resolve_links(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string base = target.filename().string();

    std::filesystem::path temporary;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        temporary = folder / ("." + base + ".tmp-" + random_suffix());
        // 0666 lets the umask decide, as for any newly created file.
        raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw_fd < 0 && errno != EEXIST) {
            throw_system_error("write", path, errno);
        }
    }
    if (raw_fd < 0) {
        throw_system_error("write", path, EEXIST);
    }
    FileDescriptor fd(raw_fd);

    try {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
            throw_system_error("write", path, errno);
        }
        write_all(fd.get(), text, path);
        if (::fsync(fd.get()) != 0) {
            throw_system_error("write", path, errno);
        }
        if (fd.release_and_close() != 0) {
            throw_system_error("write", path, errno);
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            throw_system_error("replace", path, errno);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }

    // Make the rename itself durable; the new file is complete either way, so a failure here is not an error.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) {
        ::fsync(directory.get());
    }
}

} // namespace korvel
