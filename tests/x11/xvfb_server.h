#pragma once

#include <string>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace korvel::test {

// A private X server for one test process: Xvfb on a free display, with -noreset so that the keymap and
// the pointer survive clients coming and going. Stopped (killed if it hangs) when the object goes away.
class XvfbServer {
public:
    XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();
    // ":N", also exported as DISPLAY.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

// Gives every test of the program one private server, started before the first test.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    XvfbServer* _server = nullptr;
};

} // namespace korvel::test
