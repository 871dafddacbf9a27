// File reading and atomic replacement on Windows. Paths go to the wide-character API, so every file name
// the user can choose works, whatever the system's code page.
#include "app/core/text_file.h"

#include <random>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "app/core/errors.h"
#include "app/core/windows_text.h"

namespace korvel {

namespace {

using windows_text::system_message;

[[noreturn]] void throw_system_error(const std::string& action, const std::filesystem::path& path, DWORD error) {
    throw FileSystemError("cannot " + action + " " + display_path(path) + ": " + system_message(error));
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

std::string random_suffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(10, '0');
    for (char& c : suffix) {
        c = digits[generator() % 36];
    }
    return suffix;
}

// The header keeps an int. Windows documents that only the low 32 bits of a kernel handle are significant, so
// truncating one and sign-extending it back is safe (and INVALID_HANDLE_VALUE stays -1).
HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
}

} // namespace

std::string read_file_bytes(const std::filesystem::path& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        throw_system_error("open", path, ::GetLastError());
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[1 << 16];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            throw_system_error("read", path, ::GetLastError());
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    return bytes;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : _path(path), _target(resolve_links(path)) {
    const std::filesystem::path folder = _target.has_parent_path() ? _target.parent_path() : ".";
    const std::wstring base = _target.filename().wstring();
    for (int attempt = 0; attempt < 100 && _descriptor < 0; ++attempt) {
        const std::string suffix = random_suffix();
        _temporary = folder / (L"." + base + L".tmp-" + std::wstring(suffix.begin(), suffix.end()));
        // The new file takes the folder's inherited permissions, as any file created there would.
        const HANDLE file =
            ::CreateFileW(_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                _temporary.clear();
                throw_system_error("write", _path, error);
            }
            continue;
        }
        _descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(file));
    }
    if (_descriptor < 0) {
        _temporary.clear();
        throw_system_error("write", _path, ERROR_FILE_EXISTS);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (_descriptor >= 0) {
        ::CloseHandle(handle_of(_descriptor));
        _descriptor = -1;
    }
    if (!_committed && !_temporary.empty()) {
        ::DeleteFileW(_temporary.c_str());
        _temporary.clear();
    }
}

void AtomicFileWriter::write(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left);
        DWORD written = 0;
        if (!::WriteFile(handle_of(_descriptor), data, chunk, &written, nullptr)) {
            const DWORD error = ::GetLastError();
            discard();
            throw_system_error("write", _path, error);
        }
        data += written;
        left -= written;
    }
}

void AtomicFileWriter::commit() {
    const HANDLE file = handle_of(_descriptor);
    const bool flushed = ::FlushFileBuffers(file) != 0;
    const DWORD flush_error = ::GetLastError();
    const bool closed = ::CloseHandle(file) != 0;
    const DWORD close_error = ::GetLastError();
    _descriptor = -1;
    if (!flushed || !closed) {
        discard();
        throw_system_error("write", _path, !flushed ? flush_error : close_error);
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
