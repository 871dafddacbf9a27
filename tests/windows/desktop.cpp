// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/desktop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace korvel::test::windows {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::wstring widen(const std::string& utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(const std::wstring& text) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

std::wstring wine_path(const std::string& unix_path) {
    std::wstring path = L"Z:" + widen(unix_path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

Process::Process(const std::wstring& executable, const std::wstring& arguments) {
    std::wstring command_line = L"\"" + executable + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &_info)) {
        throw std::runtime_error("cannot start " + narrow(executable) + ": error " + std::to_string(::GetLastError()));
    }
}

Process::Process(const std::wstring& executable, const std::wstring& arguments, const std::wstring& output_file) {
    std::wstring command_line = L"\"" + executable + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = ::CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create " + narrow(output_file));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    const BOOL started = ::CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &_info);
    const DWORD error = ::GetLastError();
    ::CloseHandle(output);
    if (!started) {
        throw std::runtime_error("cannot start " + narrow(executable) + ": error " + std::to_string(error));
    }
}

Process::~Process() {
    if (running()) {
        terminate();
    }
    ::CloseHandle(_info.hThread);
    ::CloseHandle(_info.hProcess);
}

bool Process::running() const {
    return ::WaitForSingleObject(_info.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::wait(std::chrono::milliseconds limit) {
    if (::WaitForSingleObject(_info.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(_info.hProcess, &code);
    return code;
}

void Process::terminate() {
    ::TerminateProcess(_info.hProcess, 99);
    ::WaitForSingleObject(_info.hProcess, 10000);
}

std::wstring window_title(HWND window) {
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    return title;
}

HWND find_window(DWORD process_id, const std::wstring& title) {
    struct Search {
        DWORD process_id;
        const std::wstring* title;
        HWND found;
    } search{process_id, &title, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s.process_id && ::IsWindowVisible(window) && window_title(window) == *s.title) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> child_windows(HWND parent, const std::wstring& class_name) {
    struct Search {
        const std::wstring* class_name;
        std::vector<HWND> found;
    } search{&class_name, {}};
    ::EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            wchar_t name[128] = {};
            ::GetClassNameW(window, name, 128);
            if (::IsWindowVisible(window) && *s.class_name == name) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RECT client_rect_on_screen(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

Screenshot::Screenshot(const RECT& area)
    : _width(std::max<LONG>(area.right - area.left, 0)), _height(std::max<LONG>(area.bottom - area.top, 0)),
      _pixels(static_cast<std::size_t>(_width) * _height) {
    if (_pixels.empty()) {
        return;
    }
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = _width;
    info.bmiHeader.biHeight = -_height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, _width, _height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
    ::GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < _pixels.size(); ++i) {
        _pixels[i] = source[i] & 0xFFFFFF;
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

int Screenshot::count(std::uint32_t colour, const RECT& within) const {
    int found = 0;
    for (int y = std::max<int>(within.top, 0); y < std::min<int>(within.bottom, _height); ++y) {
        for (int x = std::max<int>(within.left, 0); x < std::min<int>(within.right, _width); ++x) {
            found += at(x, y) == colour ? 1 : 0;
        }
    }
    return found;
}

void Screenshot::save_bmp(const std::wstring& path) const {
    const int row_bytes = (_width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = _width;
    header.biHeight = _height; // bottom-up rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(row_bytes * _height);
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    std::vector<char> row(static_cast<std::size_t>(row_bytes), 0);
    for (int y = _height - 1; y >= 0; --y) {
        for (int x = 0; x < _width; ++x) {
            const std::uint32_t pixel = at(x, y);
            row[static_cast<std::size_t>(x) * 3] = static_cast<char>(pixel & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>((pixel >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>((pixel >> 16) & 0xFF);
        }
        out.write(row.data(), row_bytes);
    }
}

namespace {

void send(INPUT input) {
    if (::SendInput(1, &input, sizeof input) != 1) {
        throw std::runtime_error("SendInput failed: error " + std::to_string(::GetLastError()));
    }
}

INPUT mouse(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

// Screen pixel to SendInput's 0..65535 scale, rounded up so that Windows' truncation lands on the pixel.
LONG normalized(int position, int origin, int extent) {
    const long long offset = position - origin;
    return static_cast<LONG>(std::min<long long>((offset * 65536 + extent - 1) / extent, 65535));
}

} // namespace

void move_pointer(int x, int y) {
    INPUT input = mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK);
    input.mi.dx = normalized(x, ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    input.mi.dy = normalized(y, ::GetSystemMetrics(SM_YVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    send(input);
}

void press_button(bool left, bool down) {
    send(mouse(left ? (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                    : (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)));
}

void wheel_notches(int notches) {
    send(mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA)));
}

void key(WORD virtual_key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    send(input);
}

void tap(WORD virtual_key) {
    key(virtual_key, true);
    key(virtual_key, false);
}

void click_at(int x, int y) {
    move_pointer(x, y);
    press_button(true, true);
    press_button(true, false);
}

} // namespace korvel::test::windows
