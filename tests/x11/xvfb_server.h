// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace korvel::test {

// A private X server: Xvfb on a free display, with -noreset so that the keymap and the pointer survive
// clients coming and going, plus the options given. Stopped (killed if it hangs) when the object goes away.
class XvfbServer {
public:
    explicit XvfbServer(const std::vector<std::string>& options = {"-screen", "0", "1280x1024x24"});
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();
    // ":N".
    const std::string& display() const { return _display; }
    // Kills the server at once, as a crash would.
    void kill();

private:
    pid_t _pid = -1;
    std::string _display;
};

} // namespace korvel::test
