// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/command_help.h"

#include <algorithm>
#include <string>

namespace korvel::cli {

namespace {

constexpr std::string_view INTRO = "Command-line companion of Korvel, the macro recorder: records, checks, plays and "
                                   "transforms macro files with the same engine as the window.";

constexpr std::string_view TRANSFORMS =
    "The transforms (trim, thin, retime, scale, merge, cut) read FILE (- reads standard input) and write the "
    "changed macro on standard output, valid, with every member of other programs kept; redirect it to a file to "
    "keep it.";

constexpr std::size_t WIDTH = 100;
// Where option texts and command texts start in --help.
constexpr std::size_t TEXT_COLUMN = 14;

// prefix, then the words of text laid out in lines of at most WIDTH columns, each line after the first indented
// by indent.
std::string wrap(std::string prefix, std::string_view text, std::size_t indent) {
    std::string out = std::move(prefix);
    std::size_t column = out.size();
    bool line_empty = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::string_view word = text.substr(at, space == std::string_view::npos ? text.size() - at : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) {
            continue;
        }
        if (!line_empty && column + 1 + word.size() > WIDTH) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

// "--speed S", "-o FILE, --output FILE".
std::string option_label(const OptionHelp& option) {
    const auto with_value = [&](std::string_view name) {
        return std::string(name) + (option.value.empty() ? "" : " " + std::string(option.value));
    };
    std::string label = with_value(option.name);
    if (!option.alias.empty()) {
        label += ", " + with_value(option.alias);
    }
    return label;
}

// A label with its text: on the same line when the label leaves room, else on the lines below it.
std::string entry(std::string_view label, std::string_view text, std::size_t label_indent) {
    std::string out = std::string(label_indent, ' ') + std::string(label);
    if (out.size() < TEXT_COLUMN) {
        return wrap(out + std::string(TEXT_COLUMN - out.size(), ' '), text, TEXT_COLUMN);
    }
    return out + "\n" + wrap(std::string(TEXT_COLUMN, ' '), text, TEXT_COLUMN);
}

std::string command_section(const CommandHelp& command) {
    std::string out = entry(command.heading, command.text, 0);
    for (const OptionHelp& option : command.options) {
        out += entry(option_label(option), option.text, 2);
    }
    return out;
}

std::string exit_codes_text() {
    std::string out = "Exit codes:\n";
    for (const ExitCodeHelp& code : exit_code_help()) {
        out += wrap("  " + std::to_string(code.code) + "  ", code.text, 5);
    }
    return out;
}

// Text as roff reads it: a backslash written as \e, a minus sign as \-, and a line that starts with a dot or
// an apostrophe protected, so that no text can become a request.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// The option names in a bash word list: "--speed --loops ...".
std::string option_words(const CommandHelp& command) {
    std::string words;
    for (const OptionHelp& option : command.options) {
        for (const std::string_view name : {option.name, option.alias}) {
            const std::string listed = " " + words + " ";
            if (!name.empty() && listed.find(" " + std::string(name) + " ") == std::string::npos) {
                words += (words.empty() ? "" : " ") + std::string(name);
            }
        }
    }
    return words;
}

} // namespace

const std::vector<CommandHelp>& command_help() {
    static const std::vector<CommandHelp> commands = {
        {"check",
         "[--here] FILE",
         "check FILE",
         "Loads FILE as the window's LOAD does and prints \"ok\", or the message the window would show, on standard "
         "output.",
         {{"--here", "", "",
           "then tells how the file's positions land on this desktop's monitors: for a file that carries its monitor "
           "layout, which monitor answers to which, how many events move and how many would land outside every "
           "monitor; otherwise the recorded and the current screen size."}}},
        {"play",
         "FILE [--speed S] [--loops N | --infinite] [--scale] [--accept-missing-monitors] [--min-press MS] "
         "[--fixed-gap MS] [--pass-pause MS | MIN-MAX [--seed N]] [--stop-after HH:MM:SS] [--report FILE] "
         "[--timing | --json]",
         "play FILE",
         "Plays FILE on this desktop. Prints each pass (\"Playing loop 1\") and how it ended.",
         {{"--speed", "", "S", "from 0.1 to 20, such as 0.5, 2 or 7.3 (also written 0.5x, 2x, 7.3x); default 1"},
          {"--loops", "", "N", "play N times, 1 to 100000; default 1"},
          {"--infinite", "", "", "play again and again until stopped"},
          {"--scale", "", "",
           "scale positions from the recorded screen size to the current one (without it, a different screen size "
           "only gives a warning); a file that carries its monitor layout plays each position on the same spot of "
           "the monitor that now takes its monitor's place, whatever this option says"},
          {"--accept-missing-monitors", "", "",
           "when events lie on a recorded monitor this desktop lacks, play them on the primary monitor (without it, "
           "play refuses before any input)"},
          {"--min-press", "", "MS",
           "keep every key and button the playback presses down at least MS milliseconds, 0 to 1000, decimals "
           "allowed; 0 turns it off; default 5"},
          {"--fixed-gap", "", "MS",
           "play every gap between two events as MS milliseconds, 0 to 3600000, whatever was recorded and whatever "
           "the speed (0 plays a pass at once)"},
          {"--pass-pause", "", "MS", "wait MS milliseconds before each pass after the first, 0 to 3600000"},
          {"--pass-pause", "", "MIN-MAX",
           "wait a time drawn anew for each pass from MIN to MAX milliseconds; play prints \"Pause seed: N\" first, "
           "and --seed N repeats the same pauses"},
          {"--seed", "", "N", "the seed of a random --pass-pause, a whole number from 0 to 18446744073709551615"},
          {"--stop-after", "", "HH:MM:SS",
           "end the playback, as finished, once this long has passed since it started, time paused not counted "
           "(also MM:SS, or seconds alone); up to 999:59:59"},
          {"--report", "", "FILE",
           "after the playback, however it ended, write how it kept time as JSON to FILE, replacing it in one step: "
           "\"events\" played, \"lateness_ms\" with \"median\", \"p99\" and \"worst\", \"drift_ms\", "
           "\"achieved_speed\" (null when not measured), and with a random --pass-pause also \"pacing_seed\"; FILE is "
           "checked before anything is played; - writes it on one line to standard output, after the line that "
           "tells how the playback ended"},
          {"--timing", "", "",
           "print how the playback kept time, on one line after the line that tells how it ended, such as \"120 "
           "events: late by 0.08 ms median, 0.41 ms p99, 1.20 ms worst; drift 0.10 ms; speed 1.00x\""},
          {"--json", "", "",
           "print nothing while playing, and at the end one JSON object on one line: \"result\" (\"finished\", "
           "\"stopped\", \"failsafe\" or \"failed\"), \"message\" (the line play prints otherwise), \"exit_code\" and "
           "\"report\" (as --report writes it); errors before the playback starts go to standard error only"}}},
        {"record",
         "-o FILE [--duration S] [--keyboard] [--no-moves] [--until-key KEY]",
         "record -o FILE",
         "Records the pointer (and with --keyboard the keys) anywhere on this desktop, as the window's REC does, "
         "until --duration passes, --until-key is pressed, or Ctrl+C, SIGTERM, SIGHUP or SIGQUIT comes; then saves "
         "the macro to FILE, replacing it in one step (a new file is readable by its owner only). What it does is "
         "told on standard error. The keys of a Ctrl+C that ended it in a terminal are left out of the take.",
         {{"-o", "--output", "FILE",
           "where the macro goes; - writes it on standard output; its folder is checked before anything is "
           "recorded"},
          {"--duration", "", "S", "end the recording after S seconds, decimals allowed, such as 30 or 2.5"},
          {"--keyboard", "", "", "record the keys too (without it, only the pointer)"},
          {"--no-moves", "", "", "record clicks and scrolls without the pointer's moves"},
          {"--until-key", "", "KEY",
           "end the recording when KEY is pressed anywhere, with whatever else is held; KEY as the Shortcuts dialog "
           "names it (F12, Pause, Ctrl+Alt+S, MouseBack); it is not recorded, and the window's shortcuts mean "
           "nothing here and are recorded as any key"}}},
        {"info",
         "FILE [--json]",
         "info FILE",
         "Prints what FILE holds: its events by kind, how long it plays, its screen size and monitors, and the keys "
         "and buttons it uses with how often.",
         {{"--json", "", "", "the same as one JSON object on one line"}}},
        {"trim",
         "FILE [--lead-in MS]",
         "trim FILE",
         "Moves the macro to start --lead-in MS before its first event and drops the pointer moves after its last "
         "click, scroll or key.",
         {{"--lead-in", "", "MS", "the time before the first event; default 250"}}},
        {"thin",
         "FILE [--min-distance PX] [--min-interval MS]",
         "thin FILE",
         "Drops the pointer moves that come too close after the last move kept; a move just before a click or a "
         "scroll always stays.",
         {{"--min-distance", "", "PX", "drop a move closer than PX pixels to the last move kept, on both axes"},
          {"--min-interval", "", "MS", "drop a move sooner than MS milliseconds after the last move kept"}}},
        {"retime",
         "FILE [--factor K] [--fixed-gap MS | --max-gap MS]",
         "retime FILE",
         "Changes the times between events; times are rounded to whole milliseconds, half to even.",
         {{"--factor", "", "K", "multiply every time by K (0.5 plays twice as fast)"},
          {"--fixed-gap", "", "MS", "put MS milliseconds between every two events"},
          {"--max-gap", "", "MS", "shorten the gaps longer than MS milliseconds to MS"}}},
        {"scale",
         "FILE (--to WIDTHxHEIGHT | --like OTHER)",
         "scale FILE",
         "Moves every position where playing with --scale (or on a monitor layout) would put it, and records the "
         "new screen.",
         {{"--to", "", "WIDTHxHEIGHT", "a screen of that size, such as 1920x1080"},
          {"--like", "", "OTHER", "the monitor layout (or else the screen size) of the macro file OTHER"}}},
        {"merge",
         "FILE FILE... [--gap MS]",
         "merge FILE FILE...",
         "Plays the files one after the other. They must share their screen size and monitors.",
         {{"--gap", "", "MS", "each file starts MS milliseconds after the last event of the one before; default 0"}}},
        {"cut",
         "FILE [--from MS] [--to MS]",
         "cut FILE",
         "Keeps the events from --from MS to --to MS (both included), moved to start at 0. A release whose press "
         "was cut off goes; a press whose release was cut off gets one at the end, so the cut leaves nothing "
         "pressed.",
         {{"--from", "", "MS", "the first time kept; default 0"},
          {"--to", "", "MS", "the last time kept; default the end"}}},
        {"export",
         "FILE --to xdotool",
         "export FILE --to xdotool",
         "Writes a shell script of xdotool commands that plays FILE at its recorded pace (run it with sh on the X "
         "display); what it cannot carry over (a button recorded as unknown, a key X has no name for) is told on "
         "standard error.",
         {{"--to", "", "FORMAT", "the kind of script: xdotool"}},
         {{"--to", {"xdotool"}}}},
    };
    return commands;
}

const CommandHelp* find_command_help(std::string_view name) {
    const auto& commands = command_help();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const CommandHelp& command) { return command.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

const std::vector<SectionHelp>& section_help() {
    static const std::vector<SectionHelp> sections = {
        {"Pausing from outside",
         {"Pause and resume a playback from outside by sending it SIGUSR1 (kill -USR1 PID): the first signal pauses "
          "it between two events, holding what it holds, and prints \"Paused\"; the next resumes it with the rest "
          "of the interrupted gap and prints again what it was doing. A pause is not a stop: Ctrl+C and the other "
          "ways still stop a paused playback. Pausing from outside works on Linux and other POSIX systems only: "
          "Windows has no SIGUSR1."}},
        {"Stopping",
         {"A playback stops on Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT), on F10 or Esc pressed anywhere, when the "
          "pointer is pushed into the top-left screen corner (the failsafe), and when its standard output is closed "
          "(`| head`). Buttons and keys it pressed are released however it ends, except on SIGKILL, which no "
          "program can catch: the next start of play or of the window releases what was left held and says so. If "
          "the global keys cannot be watched, a warning says so and Ctrl+C still works.",
          "Only one Korvel plays or records on a display at a time: play and record refuse while the window or "
          "another korvel-cli plays or records."}},
    };
    return sections;
}

const std::vector<ExitCodeHelp>& exit_code_help() {
    static const std::vector<ExitCodeHelp> codes = {
        {0, "check: the file is a valid macro; play: finished every pass, or its --stop-after time; record: the take "
            "was saved, however it ended; info and the transforms: done"},
        {1, "play failed (no display, a key name that cannot be played, a --report file that cannot be written, "
            "...); record could not start or save, or lost the display (what it had is saved); a transform could "
            "not be made (merge of different screens, times beyond what a file holds)"},
        {2, "bad command line"},
        {3, "the file (or standard input) is not valid JSON (or not UTF-8 text)"},
        {4, "the file is JSON but not a valid macro"},
        {5, "the file cannot be read"},
        {6, "play was stopped: Ctrl+C or another signal, F10, Esc, or its output was closed; record was stopped "
            "before it started"},
        {7, "play hit the failsafe: the pointer was in the top-left corner"},
        {8, "play or record refused: another Korvel is playing or recording on this display"},
        {9, "check --here, play: events lie on a recorded monitor this desktop lacks"},
    };
    return codes;
}

std::string help_text() {
    std::string out = "Usage:\n";
    for (const CommandHelp& command : command_help()) {
        out += wrap("  korvel-cli " + std::string(command.name) + " ", command.synopsis, 18);
    }
    out += "  korvel-cli --help | --version | COMMAND --help\n\n";
    out += wrap("", INTRO, 0) + "\n";
    for (const CommandHelp& command : command_help()) {
        if (command.name == "trim") {
            out += "\n" + wrap("", TRANSFORMS, 0);
        }
        out += command_section(command);
    }
    for (const SectionHelp& section : section_help()) {
        for (const std::string_view paragraph : section.paragraphs) {
            out += "\n" + wrap("", paragraph, 0);
        }
    }
    return out + "\n" + exit_codes_text();
}

std::string command_help_text(const CommandHelp& command) {
    std::string out = wrap("Usage: korvel-cli " + std::string(command.name) + " ", command.synopsis, 18) + "\n";
    out += wrap("", command.text, 0);
    if (!command.options.empty()) {
        out += "\nOptions:\n";
        for (const OptionHelp& option : command.options) {
            out += entry(option_label(option), option.text, 2);
        }
    }
    return out + "\n" + exit_codes_text();
}

std::string man_page(std::string_view version) {
    std::string out = ".TH KORVEL\\-CLI 1 \"\" \"korvel\\-cli " + roff(version) + "\" \"User Commands\"\n";
    out += ".nh\n.SH NAME\nkorvel\\-cli \\- record, check, play and transform Korvel macro files\n";
    out += ".SH SYNOPSIS\n";
    for (const CommandHelp& command : command_help()) {
        out += ".B korvel\\-cli " + roff(command.name) + "\n" + roff(command.synopsis) + "\n.br\n";
    }
    out += ".B korvel\\-cli\n\\-\\-help | \\-\\-version | COMMAND \\-\\-help\n";
    out += ".SH DESCRIPTION\n" + roff(INTRO) + "\n.PP\n" + roff(TRANSFORMS) + "\n";
    out += ".SH COMMANDS\n";
    for (const CommandHelp& command : command_help()) {
        out += ".SS " + roff(command.heading) + "\n" + roff(command.text) + "\n";
        for (const OptionHelp& option : command.options) {
            out += ".TP\n.B " + roff(option_label(option)) + "\n" + roff(option.text) + "\n";
        }
    }
    for (const SectionHelp& section : section_help()) {
        std::string title(section.title);
        std::transform(title.begin(), title.end(), title.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        out += ".SH " + roff(title) + "\n";
        for (std::size_t i = 0; i < section.paragraphs.size(); ++i) {
            out += (i > 0 ? ".PP\n" : "") + roff(section.paragraphs[i]) + "\n";
        }
    }
    out += ".SH EXIT STATUS\n";
    for (const ExitCodeHelp& code : exit_code_help()) {
        out += ".TP\n.B " + std::to_string(code.code) + "\n" + roff(code.text) + "\n";
    }
    out += ".SH SEE ALSO\n.BR korvel (1),\n.BR xdotool (1)\n";
    return out;
}

std::string bash_completion() {
    std::string commands;
    std::string cases;
    for (const CommandHelp& command : command_help()) {
        commands += (commands.empty() ? "" : " ") + std::string(command.name);
        std::string values;
        std::string files;
        std::vector<std::string_view> done;
        for (const OptionHelp& option : command.options) {
            // --pass-pause is told twice, for its two forms.
            if (option.value.empty() || std::find(done.begin(), done.end(), option.name) != done.end()) {
                continue;
            }
            done.push_back(option.name);
            const auto choice = std::find_if(command.choices.begin(), command.choices.end(),
                                             [&](const auto& entry) { return entry.first == option.name; });
            std::string names(option.name);
            if (!option.alias.empty()) {
                names += "|" + std::string(option.alias);
            }
            if (choice != command.choices.end()) {
                std::string words;
                for (const std::string_view word : choice->second) {
                    words += (words.empty() ? "" : " ") + std::string(word);
                }
                values +=
                    "            " + names + ") COMPREPLY=($(compgen -W '" + words + "' -- \"$current\")); return ;;\n";
            } else if (option.value == "FILE" || option.value == "OTHER") {
                files += (files.empty() ? "" : "|") + names;
            } else {
                values += "            " + names + ") return ;;\n";
            }
        }
        if (!files.empty()) {
            values += "            " + files +
                      ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$current\")); "
                      "return ;;\n";
        }
        cases += "        " + std::string(command.name) + ")\n            options='" + option_words(command) +
                 " --help'\n            case $previous in\n" + values + "            esac ;;\n";
    }
    return "# bash completion for korvel-cli\n"
           "_korvel_cli() {\n"
           "    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]} options\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           commands +
           " --help --version' -- \"$current\"))\n"
           "        return\n"
           "    fi\n"
           "    case ${COMP_WORDS[1]} in\n" +
           cases +
           "        *) return ;;\n"
           "    esac\n"
           "    if [[ $current == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
           "    else\n"
           "        compopt -o filenames 2>/dev/null\n"
           "        COMPREPLY=($(compgen -f -- \"$current\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _korvel_cli korvel-cli\n";
}

} // namespace korvel::cli
