// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

// The folder of session locks cannot be made or is not the user's own; the text says which and why.
class SessionFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder where the Korvel processes of one user find each other: $XDG_RUNTIME_DIR/korvel, or, without
// a runtime folder (unset, relative or missing), korvel-<uid> in the system's temporary folder. Created private (0700)
// when missing; an existing one must be a real folder owned by the user and closed to others, or another user could
// hold the locks or listen in place of the window. Throws SessionFolderError.
std::filesystem::path session_folder();

// A lock that one process of the session holds at a time, released when the object goes away or the
// process ends in any way (even killed), so a crash never leaves it taken. Two locks of the same name
// exclude each other inside one process too.
//
// Names are per display: Korvel on one X display never waits for Korvel on another (a second login, or
// a test's private server), since each display has its own pointer and keyboard.
class SessionLock {
public:
    // Takes the lock without waiting; null when another holder has it. Throws SessionFolderError when
    // the lock file cannot be opened.
    static std::unique_ptr<SessionLock> try_take(const std::filesystem::path& folder, std::string_view name);

    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ~SessionLock();

private:
    // The open lock file: a descriptor on POSIX systems, a HANDLE on Windows (a pointer, kept as one).
#ifdef _WIN32
    using File = void*;
#else
    using File = int;
#endif
    explicit SessionLock(File file) : _file(file) {}
    File _file;
};

// The file of the session's lock or socket called name in folder, for this display: "busy" gives
// "busy@:0.lock" with DISPLAY=:0, "busy.lock" without a display.
std::filesystem::path session_file(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension = ".lock");

// The lock that whoever plays or records holds: the window while it plays or records, korvel-cli while it
// plays. A second player would interleave its input with the first; a recorder would record it.
inline constexpr std::string_view BUSY_LOCK = "busy";
// The lock that the window holds for its whole life: one window per display.
inline constexpr std::string_view WINDOW_LOCK = "window";

} // namespace korvel
