// SPDX-License-Identifier: GPL-3.0-or-later
// File reading and atomic replacement on Windows. Paths go to the wide-character API, so every file name
// the user can choose works, whatever the system's code page.
#include "app/document/text_file.h"

#include <string>
#include <vector>

#include "app/base/windows_api.h"

#include "app/base/windows_text.h"
#include "app/document/errors.h"
#include "app/document/file_messages.h"
#include "app/document/temporary_files.h"

namespace korvel {

namespace {

using windows_text::system_message;

[[noreturn]] void throw_system_error(const std::string& action, const std::filesystem::path& path, DWORD error) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + system_message(error));
}

[[noreturn]] void throw_refusal(const std::string& action, const std::filesystem::path& path,
                                const std::string& reason) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + reason);
}

// What a handle that is not a file on a disk leads to, for messages; nothing for a disk file.
const char* special_kind(HANDLE file) {
    switch (::GetFileType(file)) {
    case FILE_TYPE_DISK:
        return nullptr;
    case FILE_TYPE_PIPE:
        return "a named pipe";
    case FILE_TYPE_CHAR:
        return "a device";
    default:
        return "a special file";
    }
}

// Closes a handle on every exit path.
class Handle {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return _handle; }
    bool valid() const { return _handle != INVALID_HANDLE_VALUE && _handle != nullptr; }
    bool close() {
        const bool closed = !valid() || ::CloseHandle(_handle) != 0;
        _handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE _handle;
};

// The file that a symbolic link (or a chain of them) finally names, so that replacing it keeps the link a
// link. Ordinary files and paths that do not exist yet are used as they are.
std::filesystem::path resolve_links(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        // A dangling link: the save replaces the link itself.
        return path;
    }
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                                         static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            throw_system_error("follow the links of", path, ::GetLastError());
        }
        if (length < final_path.size()) {
            final_path.resize(length);
            return final_path;
        }
        final_path.resize(length + 1);
    }
}

// Writes all of text at the file's position; returns the error, or ERROR_SUCCESS.
DWORD write_all(HANDLE file, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left);
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) {
            return ::GetLastError();
        }
        data += written;
        left -= written;
    }
    return ERROR_SUCCESS;
}

bool set_end(HANDLE file, std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// Replaces the whole content of an open file with text. Growing the file first claims its space, so a full
// disk fails the save before a byte of the old text changes.
DWORD write_over(HANDLE file, std::string_view text) {
    LARGE_INTEGER old_size{};
    if (!::GetFileSizeEx(file, &old_size)) {
        return ::GetLastError();
    }
    if (text.size() > static_cast<std::uint64_t>(old_size.QuadPart) && !set_end(file, text.size())) {
        return ::GetLastError();
    }
    const LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return ::GetLastError();
    }
    if (const DWORD error = write_all(file, text); error != ERROR_SUCCESS) {
        return error;
    }
    return set_end(file, text.size()) ? ERROR_SUCCESS : ::GetLastError();
}

// Removes the temporary files that killed saves of the same target left behind: those whose writing process is
// gone. A live save holds its file open without sharing deletion, so even a misjudged one cannot be deleted.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& prefix, const std::string& own) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / (std::wstring(prefix.begin(), prefix.end()) + L"*")).wstring();
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::wstring> stale;
    do {
        const std::wstring wide = found.cFileName;
        if (wide.find_first_not_of(L"0123456789abcdefghijklmnopqrstuvwxyz.") != std::wstring::npos) {
            continue; // not a name of ours
        }
        const std::string name(wide.begin(), wide.end());
        const auto writer = temporary_files::writer_of(name, prefix);
        if (!writer || name == own || *writer > 0xffffffffu ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*writer));
        if (process != nullptr) {
            ::CloseHandle(process);
            continue;
        }
        if (::GetLastError() != ERROR_INVALID_PARAMETER) {
            continue; // the process exists, under someone else
        }
        stale.push_back(wide);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& name : stale) {
        ::DeleteFileW((folder / name).c_str());
    }
}

} // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        throw_system_error("open", path, ::GetLastError());
    }
    // A pipe may never end and a device may never do.
    if (const char* kind = special_kind(file.get())) {
        throw_refusal("read", path, file_messages::not_regular(kind));
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
            throw_refusal("read", path, file_messages::too_large(max_bytes));
        }
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    // The size can grow while the file is read: the bound holds in the loop.
    char buffer[1 << 16];
    for (;;) {
        const std::uint64_t room = max_bytes - bytes.size();
        const DWORD wanted = room >= sizeof buffer ? static_cast<DWORD>(sizeof buffer) : static_cast<DWORD>(room) + 1;
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, wanted, &count, nullptr)) {
            throw_system_error("read", path, ::GetLastError());
        }
        if (count == 0) {
            break;
        }
        if (count > room) {
            throw_refusal("read", path, file_messages::too_large(max_bytes));
        }
        bytes.append(buffer, count);
    }
    return bytes;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : _path(path), _target(resolve_links(path)) {
    // Refuses what a save must not replace: a rename would turn a pipe or a device name into a file, and
    // replace a file the user marked read-only.
    const DWORD attributes = ::GetFileAttributesW(_target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw_refusal("write", _path, file_messages::not_regular("a folder"));
    }
    {
        // Asking no access opens even a device, without reading or writing it.
        Handle probe(::CreateFileW(_target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.valid()) {
            if (const char* kind = special_kind(probe.get())) {
                throw_refusal("write", _path, file_messages::not_regular(kind));
            }
        }
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw_refusal("write", _path, file_messages::read_only());
    }

    const std::filesystem::path folder = _target.has_parent_path() ? _target.parent_path() : ".";
    const std::string prefix = temporary_files::prefix_for(_target);
    std::string name;
    for (int attempt = 0; attempt < 100 && _file == nullptr; ++attempt) {
        name = temporary_files::new_name(prefix, ::GetCurrentProcessId());
        _temporary = folder / std::wstring(name.begin(), name.end());
        // The new file takes the folder's inherited permissions, as any file created there would; under the
        // user's profile those already keep other users out. Not shared, so no other save can delete it.
        const HANDLE file =
            ::CreateFileW(_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            _temporary.clear();
            if (exists && error == ERROR_ACCESS_DENIED) {
                // The folder takes no new file, but the target may still be writable: save in place.
                const HANDLE target = ::CreateFileW(_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (target != INVALID_HANDLE_VALUE) {
                    _file = target;
                    _in_place = true;
                    return;
                }
            }
            throw_system_error("write", _path, error);
        }
        _file = file;
    }
    if (_file == nullptr) {
        _temporary.clear();
        throw_system_error("write", _path, ERROR_FILE_EXISTS);
    }
    remove_stale_temporaries(folder, prefix, name);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (_file != nullptr) {
        ::CloseHandle(_file);
        _file = nullptr;
    }
    if (!_committed && !_temporary.empty()) {
        ::DeleteFileW(_temporary.c_str());
        _temporary.clear();
    }
}

void AtomicFileWriter::write(std::string_view text) {
    if (_in_place) {
        // Nothing touches the target before commit, so a failure while the text is made leaves it as it was.
        _pending.append(text);
        return;
    }
    const DWORD error = write_all(_file, text);
    if (error != ERROR_SUCCESS) {
        discard();
        throw_system_error("write", _path, error);
    }
}

void AtomicFileWriter::commit() {
    const HANDLE file = _file;
    if (_in_place) {
        const DWORD error = write_over(file, _pending);
        _pending = std::string();
        if (error != ERROR_SUCCESS) {
            discard();
            throw_system_error("write", _path, error);
        }
    }
    const bool flushed = ::FlushFileBuffers(file) != 0;
    const DWORD flush_error = ::GetLastError();
    const bool closed = ::CloseHandle(file) != 0;
    const DWORD close_error = ::GetLastError();
    _file = nullptr;
    if (!flushed || !closed) {
        discard();
        throw_system_error("write", _path, !flushed ? flush_error : close_error);
    }
    if (_in_place) {
        _committed = true;
        return;
    }
    // WRITE_THROUGH returns only once the rename is on disk.
    if (!::MoveFileExW(_temporary.c_str(), _target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        discard();
        throw_system_error("replace", _path, error);
    }
    _committed = true;
}

} // namespace korvel
