// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows virtual-key codes, spelled out so that the key tables compile and are tested on any system,
// without <windows.h>. The values are Windows' own (winuser.h).

#include <cstdint>

namespace korvel::platform::windows::vk {

constexpr std::uint8_t BACK = 0x08;
constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t CLEAR = 0x0C;
constexpr std::uint8_t RETURN = 0x0D;
constexpr std::uint8_t SHIFT = 0x10;
constexpr std::uint8_t CONTROL = 0x11;
constexpr std::uint8_t MENU = 0x12;
constexpr std::uint8_t PAUSE = 0x13;
constexpr std::uint8_t CAPITAL = 0x14;
constexpr std::uint8_t KANA = 0x15;
constexpr std::uint8_t JUNJA = 0x17;
constexpr std::uint8_t KANJI = 0x19;
constexpr std::uint8_t ESCAPE = 0x1B;
constexpr std::uint8_t CONVERT = 0x1C;
constexpr std::uint8_t NONCONVERT = 0x1D;
constexpr std::uint8_t MODECHANGE = 0x1F;
constexpr std::uint8_t SPACE = 0x20;
constexpr std::uint8_t PRIOR = 0x21;
constexpr std::uint8_t NEXT = 0x22;
constexpr std::uint8_t END = 0x23;
constexpr std::uint8_t HOME = 0x24;
constexpr std::uint8_t LEFT = 0x25;
constexpr std::uint8_t UP = 0x26;
constexpr std::uint8_t RIGHT = 0x27;
constexpr std::uint8_t DOWN = 0x28;
constexpr std::uint8_t SELECT = 0x29;
constexpr std::uint8_t EXECUTE = 0x2B;
constexpr std::uint8_t SNAPSHOT = 0x2C;
constexpr std::uint8_t INSERT = 0x2D;
constexpr std::uint8_t DELETE_ = 0x2E;
constexpr std::uint8_t HELP = 0x2F;
constexpr std::uint8_t LWIN = 0x5B;
constexpr std::uint8_t RWIN = 0x5C;
constexpr std::uint8_t APPS = 0x5D;
constexpr std::uint8_t SLEEP = 0x5F;
constexpr std::uint8_t NUMPAD0 = 0x60;
constexpr std::uint8_t MULTIPLY = 0x6A;
constexpr std::uint8_t ADD = 0x6B;
constexpr std::uint8_t SEPARATOR = 0x6C;
constexpr std::uint8_t SUBTRACT = 0x6D;
constexpr std::uint8_t DECIMAL = 0x6E;
constexpr std::uint8_t DIVIDE = 0x6F;
constexpr std::uint8_t F1 = 0x70;
constexpr std::uint8_t F8 = 0x77;
constexpr std::uint8_t F9 = 0x78;
constexpr std::uint8_t F10 = 0x79;
constexpr std::uint8_t F24 = 0x87;
constexpr std::uint8_t NUMLOCK = 0x90;
constexpr std::uint8_t SCROLL = 0x91;
constexpr std::uint8_t LSHIFT = 0xA0;
constexpr std::uint8_t RSHIFT = 0xA1;
constexpr std::uint8_t LCONTROL = 0xA2;
constexpr std::uint8_t RCONTROL = 0xA3;
constexpr std::uint8_t LMENU = 0xA4;
constexpr std::uint8_t RMENU = 0xA5;
constexpr std::uint8_t BROWSER_BACK = 0xA6;
constexpr std::uint8_t BROWSER_FORWARD = 0xA7;
constexpr std::uint8_t BROWSER_REFRESH = 0xA8;
constexpr std::uint8_t BROWSER_STOP = 0xA9;
constexpr std::uint8_t BROWSER_SEARCH = 0xAA;
constexpr std::uint8_t BROWSER_FAVORITES = 0xAB;
constexpr std::uint8_t BROWSER_HOME = 0xAC;
constexpr std::uint8_t VOLUME_MUTE = 0xAD;
constexpr std::uint8_t VOLUME_DOWN = 0xAE;
constexpr std::uint8_t VOLUME_UP = 0xAF;
constexpr std::uint8_t MEDIA_NEXT_TRACK = 0xB0;
constexpr std::uint8_t MEDIA_PREV_TRACK = 0xB1;
constexpr std::uint8_t MEDIA_STOP = 0xB2;
constexpr std::uint8_t MEDIA_PLAY_PAUSE = 0xB3;
constexpr std::uint8_t LAUNCH_MAIL = 0xB4;
constexpr std::uint8_t LAUNCH_MEDIA_SELECT = 0xB5;
constexpr std::uint8_t LAUNCH_APP1 = 0xB6;
constexpr std::uint8_t LAUNCH_APP2 = 0xB7;

} // namespace korvel::platform::windows::vk
