// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>

namespace korvel::test {

// One QApplication for a whole test program, made before any test builds a widget. It runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another, or always when the test asks for it (a test whose
// display is the backend's own, and may die, must not have Qt on it). QSettings and the file dialog's
// remembered state stay out of the user's configuration.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(bool always_offscreen = false) : _always_offscreen(always_offscreen) {}
    void SetUp() override;
    void TearDown() override;

private:
    bool _always_offscreen;
    int _argc = 1;
    char _name[16] = "korvel-test";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _app;
};

} // namespace korvel::test
