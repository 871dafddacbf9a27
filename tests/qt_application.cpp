// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/qt_application.h"

#include <QStandardPaths>

namespace korvel::test {

void QtApplicationEnvironment::SetUp() {
    if (_always_offscreen || qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    _app = std::make_unique<QApplication>(_argc, _argv);
}

void QtApplicationEnvironment::TearDown() {
    _app.reset();
}

} // namespace korvel::test
