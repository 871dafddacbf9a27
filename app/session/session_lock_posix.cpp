// SPDX-License-Identifier: GPL-3.0-or-later
// Session locks on POSIX systems: flock on files of a private folder.
#include "app/session/session_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw SessionFolderError("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// Makes the folder if missing, then checks with lstat (a link is refused, not followed) that it is a folder
// of this user that nobody else may enter.
std::filesystem::path private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail("create the folder", folder, errno);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        fail("use the folder", folder, errno);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        throw SessionFolderError("cannot use the folder " + folder.string() +
                                 ": it must be a folder of this user that only this user may enter");
    }
    return folder;
}

// The display's name as part of a file name: ":0.0" and ":0" are the same display (the screen number
// does not matter: every screen of a display shares its pointer and keyboard).
std::string display_part() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return {};
    }
    std::string name(display);
    if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        if (const auto dot = name.find('.', colon); dot != std::string::npos) {
            name.erase(dot);
        }
    }
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '.' || c == '-' || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    return "@" + name;
}

} // namespace

std::filesystem::path session_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder must be absolute (a relative one would depend on where Korvel was started) and
    // exist: a session started with su or sudo can name one that belongs to no running session.
    std::error_code ignored;
    if (runtime != nullptr && runtime[0] == '/' && std::filesystem::is_directory(runtime, ignored)) {
        return private_folder(std::filesystem::path(runtime) / "korvel");
    }
    return private_folder(std::filesystem::temp_directory_path() / ("korvel-" + std::to_string(::geteuid())));
}

std::filesystem::path session_file(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension) {
    return folder / (std::string(name) + display_part() + std::string(extension));
}

std::unique_ptr<SessionLock> SessionLock::try_take(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path path = session_file(folder, name);
    // The file stays when the lock is released: removing it would race with a process that has just opened
    // it. O_NOFOLLOW: a link planted in its place is refused.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("open the lock file", path, errno);
    }
    // flock belongs to the open file, so a second open in this same process conflicts too, and the kernel
    // drops it when the process ends, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return nullptr;
        }
        fail("lock", path, error);
    }
    return std::unique_ptr<SessionLock>(new SessionLock(fd));
}

SessionLock::~SessionLock() {
    ::close(_file);
}

} // namespace korvel
