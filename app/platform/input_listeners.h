// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/shortcut.h"

namespace korvel::platform {

// A key as the keyboard listener reports it. These texts reach macro files: never rename, only add.
struct KeyReport {
    // The text the key produced under the current layout and modifiers ("a", "A", "é"); never a control
    // character. Empty for keys that produce no text and for named keys.
    std::optional<std::string> character;
    // "Key." and a name for named keys ("Key.shift", "Key.enter", "Key.f8"); for other keys the character;
    // "<N>" as a last resort: N in decimal is the X keysym on X11, the virtual key on Windows.
    std::string text;
    // The text the key reports when pressed alone, with no modifier held and Caps Lock off (the keypad as Num
    // Lock has it): "p" for a "P" typed with Shift or for a Ctrl+Alt+P that the layout gives no character, "5"
    // for "%", the name for named keys. What a Shortcut calls the key. Empty when the listener cannot tell.
    std::string alone = {};
};

// Callbacks of the pointer listener. They run on the listener's own thread, one at a time, in the order
// the input happened; they must return quickly and must not call stop() of their own listener.
struct PointerCallbacks {
    // Screen position in physical pixels.
    std::function<void(double x, double y)> on_move;
    // button is a text form ending in ".left", ".right", ".middle", ".back" or ".forward" (the side buttons:
    // X buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2) or another name ("Button.left", "Button.button10");
    // pressed is true on press, false on release.
    std::function<void(double x, double y, std::string_view button, bool pressed)> on_click;
    // One wheel notch is 1.0; dy positive up, dx positive right.
    std::function<void(double x, double y, double dx, double dy)> on_scroll;
    // Optional: the listener lost its source of input (the display went away). Called at most once, on the
    // listener's thread; no report follows it.
    std::function<void(const std::string& message)> on_failure;
};

struct KeyboardCallbacks {
    std::function<void(const KeyReport& key)> on_press;
    // A release reports the same text as its press, even when a modifier changed in between.
    std::function<void(const KeyReport& key)> on_release;
    std::function<void(const std::string& message)> on_failure;
};

struct HotkeyBinding {
    Shortcut shortcut;
    // Called on the hotkey listener's thread once per press of the shortcut's key: auto-repeat does not fire it
    // again. Keys that this process's own input synthesizer sends never fire it (a macro may type Esc); keys
    // that other programs inject count as the user's.
    std::function<void()> action;
    // False: fires only with exactly the shortcut's modifiers held, and no AltGr. True: fires whenever the
    // shortcut's modifiers are held, whatever else is held too, the user's or a playback's, as a key that
    // stops a playback must.
    bool with_any_modifiers = false;
};

// The four keys the global shortcuts always had before they could be chosen (F8 record, F9 play, F10 stop,
// Esc emergency stop). Tests and the fake platform still press them by these names.
enum class HotkeyKey { F8, F9, F10, Esc };

// The key pressed alone: HotkeyKey::F8 is the shortcut {"Key.f8"} with no modifier.
inline Shortcut key_alone(HotkeyKey key) {
    switch (key) {
    case HotkeyKey::F8:
        return {std::string(key_text(NamedKey::F8))};
    case HotkeyKey::F9:
        return {std::string(key_text(NamedKey::F9))};
    case HotkeyKey::F10:
        return {std::string(key_text(NamedKey::F10))};
    case HotkeyKey::Esc:
        break;
    }
    return {std::string(key_text(NamedKey::Esc))};
}

// The three listeners share one life cycle. Each is created with its callbacks and started once.
//
// start(): called on the owner's thread (the GUI thread in the application). Blocks until the listener is
//   live, so that input from that moment on is reported, and throws PlatformError with a clear text when it
//   cannot be started; after a failed start nothing runs.
// stop(): callable from any thread but the listener's own. Blocks until the report in progress, if any, has
//   returned; afterwards no callback is called again. Never depends on the display answering. Does nothing
//   when not running. The destructor stops a running listener.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class PointerListener : public Listener {};
class KeyboardListener : public Listener {};
class HotkeyListener : public Listener {};

} // namespace korvel::platform
