// SPDX-License-Identifier: GPL-3.0-or-later
// What a Windows test program does on the desktop as a user would: starts a program, finds its window,
// reads the screen's pixels and injects input with SendInput. Independent of Korvel's own backend.
#pragma once

#include "app/base/windows_api.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::test::windows {

// Polls condition until it holds or limit passes; true when it held. Generous limits only: a result never
// depends on them while the program under test works.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// A Linux path as Wine's Z: drive shows it (the build passes Linux paths to the test programs).
std::wstring wine_path(const std::string& unix_path);
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);

// A program started with CreateProcessW; closed through its window, or ended, when destroyed.
class Process {
public:
    explicit Process(const std::wstring& executable, const std::wstring& arguments = L"");
    // With its standard output and error written to output_file, as a shell's redirection does.
    Process(const std::wstring& executable, const std::wstring& arguments, const std::wstring& output_file);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD id() const { return _info.dwProcessId; }
    bool running() const;
    // Waits for the exit; the exit code, or nothing when it still runs after limit.
    std::optional<DWORD> wait(std::chrono::milliseconds limit);
    void terminate();

private:
    PROCESS_INFORMATION _info{};
};

// The visible top-level window of a process with exactly this title, or null.
HWND find_window(DWORD process_id, const std::wstring& title);
std::wstring window_title(HWND window);
// Visible child windows of a window with this class name, in z-order.
std::vector<HWND> child_windows(HWND parent, const std::wstring& class_name);

// The client area of a window in screen coordinates.
RECT client_rect_on_screen(HWND window);

// Pixels of a screen rectangle as 0xRRGGBB, read back from the screen as a user sees it.
class Screenshot {
public:
    explicit Screenshot(const RECT& area);
    int width() const { return _width; }
    int height() const { return _height; }
    std::uint32_t at(int x, int y) const { return _pixels[static_cast<std::size_t>(y) * _width + x]; }
    int count(std::uint32_t colour, const RECT& within) const;
    // Writes a 24-bit BMP (for a look at a failure, or the user guide's pictures).
    void save_bmp(const std::wstring& path) const;

private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint32_t> _pixels;
};

// Input as SendInput delivers it: absolute moves in screen pixels, buttons where the pointer is, wheel
// notches, keys by virtual-key code.
void move_pointer(int x, int y);
void press_button(bool left, bool down);
void wheel_notches(int notches);
void key(WORD virtual_key, bool down);
void tap(WORD virtual_key);
void click_at(int x, int y);

} // namespace korvel::test::windows
