// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace korvel {

// The application's `app` directory (the one holding assets/korvel-logo.png) for an executable in
// executable_dir: beside the executable in a build tree (CMake copies the assets there), or
// <prefix>/share/korvel/app for an executable installed in <prefix>/bin. The first candidate that
// holds the logo wins; when none does, the first candidate is returned, so callers always get an
// absolute path.
QString find_app_directory(const QString& executable_dir);

// find_app_directory for the running executable; ":/app" (the program's Qt resources) when no folder holds
// the logo but the program carries it.
QString app_directory();

// assets/korvel-logo.png inside the given `app` directory.
QString logo_file_in(const QString& app_dir);

} // namespace korvel
