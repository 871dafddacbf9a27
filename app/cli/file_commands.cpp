// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/file_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/xdotool_export.h"
#include "app/document/compact_writer.h"
#include "app/document/file_messages.h"
#include "app/document/load_report.h"
#include "app/document/monitor_layout.h"
#include "app/document/text_file.h"
#include "app/engine/macro_scaling.h"

namespace korvel::cli {

namespace {

struct FileCommand {
    std::string_view name;
    Command command;
    // The options it takes, each with a value but info's --json.
    std::vector<std::string_view> options;
};

const std::vector<FileCommand>& file_commands() {
    static const std::vector<FileCommand> commands = {
        {"info", Command::info, {"--json"}},
        {"trim", Command::trim, {"--lead-in"}},
        {"thin", Command::thin, {"--min-distance", "--min-interval"}},
        {"retime", Command::retime, {"--factor", "--fixed-gap", "--max-gap"}},
        {"scale", Command::scale, {"--to", "--like"}},
        {"merge", Command::merge, {"--gap"}},
        {"cut", Command::cut, {"--from", "--to"}},
        {"export", Command::export_script, {"--to"}},
    };
    return commands;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Whole milliseconds or pixels: digits only, within the type.
std::uint64_t whole_number(std::string_view option, std::string_view text, std::uint64_t most = UINT64_MAX) {
    std::uint64_t value = 0;
    const bool digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!digits || error != std::errc() || end != text.data() + text.size() || value > most) {
        throw UsageError("invalid " + std::string(option) + " " + quoted(text) + ": use a whole number from 0 to " +
                         std::to_string(most));
    }
    return value;
}

double factor_option(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size() || !(value > 0) || !std::isfinite(value)) {
        throw UsageError("invalid --factor " + quoted(text) + ": use a number above 0, such as 0.5 or 2");
    }
    return value;
}

std::pair<std::int64_t, std::int64_t> screen_option(std::string_view text) {
    const std::size_t x = text.find('x');
    constexpr std::uint64_t MOST = 1000000;
    const auto refuse = [&] {
        return UsageError("invalid --to " + quoted(text) + ": use WIDTHxHEIGHT in pixels, such as 1920x1080");
    };
    if (x == std::string_view::npos) {
        throw refuse();
    }
    try {
        const std::uint64_t width = whole_number("--to", text.substr(0, x), MOST);
        const std::uint64_t height = whole_number("--to", text.substr(x + 1), MOST);
        if (width == 0 || height == 0) {
            throw refuse();
        }
        return {static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
    } catch (const UsageError&) {
        throw refuse();
    }
}

// The bytes of standard input, bounded as a file's are.
std::string read_all(std::istream& in) {
    std::string bytes;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > MAX_READ_BYTES) {
            throw FileSystemError("cannot read standard input: " + file_messages::too_large(MAX_READ_BYTES));
        }
    }
    return bytes;
}

LoadReport load(const std::filesystem::path& file, std::istream& in) {
    if (file == "-") {
        try {
            return load_macro_report(read_all(in), "standard input");
        } catch (const FileSystemError& error) {
            return {std::nullopt, LoadProblem::unreadable_file, error.what()};
        }
    }
    return load_macro_report(file);
}

std::string summary_text(const MacroSummary& summary) {
    static const std::pair<const char*, const char*> kinds[] = {{"move", "moves"},
                                                                {"click", "clicks"},
                                                                {"scroll", "scrolls"},
                                                                {"key press", "key presses"},
                                                                {"key release", "key releases"}};
    std::string text = "Events: " + std::to_string(summary.events);
    std::string parts;
    for (std::size_t i = 0; i < summary.counts.size(); ++i) {
        if (const std::size_t count = summary.counts[i]; count > 0) {
            parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " +
                     (count == 1 ? kinds[i].first : kinds[i].second);
        }
    }
    text += parts.empty() ? "\n" : " (" + parts + ")\n";
    const std::uint64_t ms = summary.duration_ms;
    std::string millis = std::to_string(ms % 1000);
    text += "Duration: " + std::to_string(ms / 1000) + "." + std::string(3 - millis.size(), '0') + millis + " s\n";
    text += "Screen: " + std::to_string(summary.screen_width) + "x" + std::to_string(summary.screen_height);
    if (summary.monitors > 0) {
        text += " (" + std::to_string(summary.monitors) + (summary.monitors == 1 ? " monitor)" : " monitors)");
    }
    text += "\n";
    for (const auto& [label, names] : {std::pair{"Keys", &summary.keys}, std::pair{"Buttons", &summary.buttons}}) {
        text += std::string(label) + ":";
        for (const auto& [name, count] : *names) {
            text += " " + nlohmann::ordered_json(name).dump() + " (" + std::to_string(count) + ")";
        }
        text += names->empty() ? " none\n" : "\n";
    }
    return text;
}

nlohmann::ordered_json summary_json(const MacroSummary& summary) {
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < summary.counts.size(); ++i) {
        counts[std::string(EVENT_TYPES[i])] = summary.counts[i];
    }
    return {{"events", summary.events},
            {"counts", counts},
            {"duration_ms", summary.duration_ms},
            {"screen_width", summary.screen_width},
            {"screen_height", summary.screen_height},
            {"monitors", summary.monitors},
            {"keys", summary.keys},
            {"buttons", summary.buttons}};
}

} // namespace

bool is_file_command(std::string_view name) {
    const auto& commands = file_commands();
    return std::any_of(commands.begin(), commands.end(), [&](const FileCommand& c) { return c.name == name; });
}

CommandLine parse_file_command(const std::vector<std::string_view>& arguments) {
    const auto& commands = file_commands();
    const FileCommand& command = *std::find_if(commands.begin(), commands.end(),
                                               [&](const FileCommand& c) { return c.name == arguments.front(); });
    CommandLine line;
    line.command = command.command;
    TransformOptions& options = line.transform;
    std::vector<std::string_view> seen;
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        if (options_ended || !argument.starts_with('-') || argument == "-") {
            line.files.emplace_back(std::string(argument));
            continue;
        }
        const auto [name, value] = split_option(argument);
        if (std::find(command.options.begin(), command.options.end(), name) == command.options.end()) {
            throw UsageError(quoted(name) + " is not an option of " + std::string(command.name));
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw UsageError(std::string(name) + " given twice");
        }
        seen.push_back(name);
        if (name == "--json") {
            if (value) {
                throw UsageError("--json takes no value");
            }
            line.json = true;
            continue;
        }
        const std::string_view given = option_value(arguments, i, name, value);
        constexpr std::uint64_t MOST_MS = 1ULL << 53; // whole milliseconds a double still holds exactly
        if (name == "--lead-in") {
            options.lead_in_ms = static_cast<std::int64_t>(whole_number(name, given, MOST_MS));
        } else if (name == "--min-distance") {
            options.min_pixels = static_cast<std::int64_t>(whole_number(name, given, 1000000));
        } else if (name == "--min-interval") {
            options.min_ms = static_cast<std::int64_t>(whole_number(name, given, MOST_MS));
        } else if (name == "--factor") {
            options.retime.factor = factor_option(given);
        } else if (name == "--fixed-gap") {
            options.retime.fixed_gap_ms = whole_number(name, given, MOST_MS);
        } else if (name == "--max-gap") {
            options.retime.max_gap_ms = whole_number(name, given, MOST_MS);
        } else if (name == "--to" && command.command == Command::scale) {
            options.screen = screen_option(given);
        } else if (name == "--to" && command.command == Command::export_script) {
            if (given != "xdotool") {
                throw UsageError("invalid --to " + quoted(given) + ": export writes xdotool scripts (--to xdotool)");
            }
        } else if (name == "--like") {
            options.like = std::filesystem::path(std::string(given));
        } else if (name == "--gap") {
            options.gap_ms = whole_number(name, given, MOST_MS);
        } else if (name == "--from") {
            options.from_ms = whole_number(name, given);
        } else {
            options.to_ms = whole_number(name, given);
        }
    }

    const std::string name(command.name);
    const std::size_t inputs = line.files.size();
    if (command.command == Command::merge ? inputs < 2 : inputs != 1) {
        throw UsageError(command.command == Command::merge ? "merge needs two FILEs or more"
                                                           : name + " needs one FILE");
    }
    if (std::count(line.files.begin(), line.files.end(), "-") + (options.like == "-" ? 1 : 0) > 1) {
        throw UsageError("standard input (-) can be read only once");
    }
    const auto given = [&](std::string_view option) {
        return std::find(seen.begin(), seen.end(), option) != seen.end();
    };
    if (command.command == Command::thin && !given("--min-distance") && !given("--min-interval")) {
        throw UsageError("thin needs --min-distance PX, --min-interval MS or both");
    }
    if (command.command == Command::retime) {
        if (!given("--factor") && !given("--fixed-gap") && !given("--max-gap")) {
            throw UsageError("retime needs --factor K, --fixed-gap MS or --max-gap MS");
        }
        if (given("--fixed-gap") && given("--max-gap")) {
            throw UsageError("--fixed-gap and --max-gap cannot be used together");
        }
    }
    if (command.command == Command::scale && given("--to") == given("--like")) {
        throw UsageError("scale needs either --to WIDTHxHEIGHT or --like FILE");
    }
    if (command.command == Command::export_script && !given("--to")) {
        throw UsageError("export needs --to xdotool");
    }
    if (command.command == Command::cut) {
        if (!given("--from") && !given("--to")) {
            throw UsageError("cut needs --from MS, --to MS or both");
        }
        if (options.from_ms > options.to_ms) {
            throw UsageError("--from comes after --to");
        }
    }
    return line;
}

int run_file_command(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto refuse = [&err](const std::string& message, int code) {
        err << "korvel-cli: " << message << std::endl;
        return code;
    };
    std::vector<CompactMacro> macros;
    for (const std::filesystem::path& file : line.files) {
        LoadReport report = load(file, in);
        if (!report.macro) {
            return refuse(report.message, exit_code_for(report.problem));
        }
        macros.push_back(std::move(*report.macro));
    }
    CompactMacro& macro = macros.front();
    const TransformOptions& options = line.transform;
    try {
        switch (line.command) {
        case Command::info: {
            const MacroSummary summary = summarize(macro);
            out << (line.json ? summary_json(summary).dump() + "\n" : summary_text(summary)) << std::flush;
            return out ? EXIT_OK : EXIT_ERROR;
        }
        case Command::trim:
            trim_idle(macro, options.lead_in_ms);
            break;
        case Command::thin:
            thin_moves(macro, options.min_pixels, options.min_ms);
            break;
        case Command::retime:
            retime(macro, options.retime);
            break;
        case Command::scale:
            if (options.screen) {
                scale_to_screen(macro, options.screen->first, options.screen->second);
            } else {
                LoadReport like = load(*options.like, in);
                if (!like.macro) {
                    return refuse(like.message, exit_code_for(like.problem));
                }
                if (const std::optional<MonitorLayout> layout = recorded_monitor_layout(like.macro->skeleton())) {
                    if (const std::size_t fallen = scale_to_layout(macro, *layout); fallen > 0) {
                        err << "korvel-cli: " << fallen << (fallen == 1 ? " event lay" : " events lay")
                            << " on a monitor the other layout lacks: moved to its primary monitor" << std::endl;
                    }
                } else {
                    const ScreenSize size = recorded_screen_size(like.macro->skeleton());
                    scale_to_screen(macro, size.width(), size.height());
                }
            }
            break;
        case Command::merge:
            for (std::size_t i = 1; i < macros.size(); ++i) {
                merge(macro, macros[i], options.gap_ms);
            }
            break;
        case Command::cut:
            cut(macro, options.from_ms, options.to_ms);
            break;
        case Command::export_script: {
            const XdotoolExport exported = export_xdotool(macro);
            for (const std::string& lost : exported.left_out) {
                err << "korvel-cli: left out: " << lost << std::endl;
            }
            out << exported.script << std::flush;
            return out ? EXIT_OK : EXIT_ERROR;
        }
        default:
            return refuse("not a file command", EXIT_USAGE);
        }
    } catch (const std::invalid_argument& error) {
        return refuse(error.what(), EXIT_ERROR);
    } catch (const std::range_error& error) {
        return refuse(error.what(), EXIT_ERROR);
    }
    write_compact_macro(
        macro, [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); },
        "\n");
    out.flush();
    return out ? EXIT_OK : EXIT_ERROR;
}

} // namespace korvel::cli
