// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/check_command.h"

#include <optional>
#include <string>

#include "app/cli/exit_codes.h"
#include "app/engine/monitor_preflight.h"

namespace korvel::cli {

int exit_code_for(LoadProblem problem) {
    switch (problem) {
    case LoadProblem::none:
        return EXIT_OK;
    case LoadProblem::unreadable_file:
        return EXIT_UNREADABLE;
    case LoadProblem::not_utf8: // JSON text is UTF-8 by definition
    case LoadProblem::invalid_json:
        return EXIT_INVALID_JSON;
    case LoadProblem::invalid_macro:
        return EXIT_INVALID_MACRO;
    case LoadProblem::other:
        break;
    }
    return EXIT_ERROR;
}

int run_check(const std::filesystem::path& file, std::ostream& out) {
    const LoadReport report = load_macro_report(file);
    out << (report.macro ? "ok" : report.message) << std::endl;
    return exit_code_for(report.problem);
}

int run_check_here(const std::filesystem::path& file, platform::Platform& platform, std::ostream& out,
                   std::ostream& err) {
    const LoadReport report = load_macro_report(file);
    out << (report.macro ? "ok" : report.message) << std::endl;
    if (!report.macro) {
        return exit_code_for(report.problem);
    }
    MonitorLayout current;
    try {
        current = platform.monitors();
    } catch (const std::exception& error) {
        err << "korvel-cli: cannot read this desktop's monitors: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    const std::optional<MonitorPreflight> preflight = plan_monitor_preflight(*report.macro, current);
    if (!preflight) {
        const ScreenSize recorded = recorded_screen_size(report.macro->skeleton());
        std::int64_t width = 0;
        std::int64_t height = 0;
        for (const Monitor& monitor : current) {
            if (monitor.primary || (width == 0 && height == 0)) {
                width = monitor.width;
                height = monitor.height;
            }
        }
        out << "No monitor layout in the file: recorded at " << recorded.width() << "x" << recorded.height()
            << ", the primary monitor here is " << width << "x" << height << "." << std::endl;
        return EXIT_OK;
    }
    for (const std::string& line : preflight_lines(*preflight)) {
        out << line << std::endl;
    }
    return preflight->needs_fallback() ? EXIT_MISSING_MONITOR : EXIT_OK;
}

} // namespace korvel::cli
