// SPDX-License-Identifier: GPL-3.0-or-later
// Session locks on Windows: a file opened without sharing, so a second open fails until the holder
// closes it, which Windows does when the process ends in any way.
#include "app/session/session_lock.h"

#include <string>
#include <system_error>

#include "app/base/windows_api.h"

#include "app/base/windows_text.h"

namespace korvel {

std::filesystem::path session_folder() {
    // The temporary folder is the user's own on Windows.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error) / "korvel";
    if (error) {
        throw SessionFolderError("cannot find the temporary folder: " + error.message());
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw SessionFolderError("cannot create the folder " + windows_text::utf8_of(folder.native()) + ": " +
                                 error.message());
    }
    return folder;
}

// One desktop per Windows session: there is no display to tell apart.
std::filesystem::path session_file(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension) {
    return folder / (std::string(name) + std::string(extension));
}

std::unique_ptr<SessionLock> SessionLock::try_take(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path path = session_file(folder, name);
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return nullptr;
        }
        throw SessionFolderError("cannot open the lock file " + windows_text::utf8_of(path.native()) + ": " +
                                 windows_text::system_message(error));
    }
    return std::unique_ptr<SessionLock>(new SessionLock(file));
}

SessionLock::~SessionLock() {
    ::CloseHandle(_file);
}

} // namespace korvel
