// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's manual page and bash completion as users get them: the page rendered by groff, the completion
// run by bash.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/cli/command_help.h"
#include "tests/child_process.h"
#include "tests/test_support.h"

namespace korvel::cli {
namespace {

// Every word of the help reaches the reader of the page: no text was taken for a request or an escape, and groff
// has nothing to warn about.
TEST(CliDocs, TheManualPageRendersEveryTextOfTheHelp) {
    const test::TempDir dir;
    const auto page = dir / "korvel-cli.1";
    test::write_bytes(page, man_page("1.2.3"));

    const test::Finished warnings = test::run_to_end({"/usr/bin/groff", "-man", "-Tascii", "-ww", "-z", page.string()});
    EXPECT_EQ(warnings.exit_code, 0);
    EXPECT_EQ(warnings.err, "");
    // A wide page, so that no line needs a hyphen; the bold and underlining of the terminal left out.
    const test::Finished rendered = test::run_to_end(
        {"/usr/bin/groff", "-man", "-Tascii", "-rLL=400n", "-P-c", "-P-b", "-P-u", "-P-o", page.string()});
    ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
    const std::string text = test::flattened(rendered.out);

    std::vector<std::string> expected = {"korvel-cli 1.2.3", "korvel-cli - record, check, play and transform"};
    for (const CommandHelp& command : command_help()) {
        expected.push_back("korvel-cli " + std::string(command.name) + " " + std::string(command.synopsis));
        expected.emplace_back(command.heading);
        expected.emplace_back(command.text);
        for (const OptionHelp& option : command.options) {
            expected.emplace_back(option.name);
            expected.emplace_back(option.text);
        }
    }
    for (const SectionHelp& section : section_help()) {
        for (const std::string_view paragraph : section.paragraphs) {
            expected.emplace_back(paragraph);
        }
    }
    for (const ExitCodeHelp& code : exit_code_help()) {
        expected.push_back(std::to_string(code.code) + " " + std::string(code.text));
    }
    for (const std::string& words : expected) {
        EXPECT_NE(text.find(test::flattened(words)), std::string::npos) << words;
    }
}

struct CompletionCase {
    std::string line; // what is typed, the cursor at its end
    std::string offered;
};

// The completion as bash runs it on Tab: commands, each command's own options, the values an option takes, file
// names where a file goes, and nothing where a number goes.
TEST(CliDocs, TheBashCompletionOffersWhatEachCommandTakes) {
    const test::TempDir dir;
    const auto script = dir / "korvel-cli.bash";
    test::write_bytes(script, bash_completion());
    test::write_bytes(dir / "take.json", "{}");
    test::write_bytes(dir / "other.txt", "");
    const CompletionCase cases[] = {
        {"korvel-cli re", "record retime"},
        {"korvel-cli --v", "--version"},
        {"korvel-cli play --sp", "--speed"},
        {"korvel-cli play m.json --pass", "--pass-pause"},
        {"korvel-cli play m.json --speed ", ""},
        {"korvel-cli play ta", "take.json"},
        {"korvel-cli play m.json --report t", "take.json"},
        {"korvel-cli record --until", "--until-key"},
        {"korvel-cli record --out", "--output"},
        {"korvel-cli record -o ta", "take.json"},
        {"korvel-cli trim m.json --", "--lead-in --help"},
        {"korvel-cli scale m.json --like t", "take.json"},
        {"korvel-cli export m.json --to ", "xdotool"},
        {"korvel-cli frobnicate --", ""},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.line);
        const test::Finished run = test::run_to_end(
            {"/bin/bash", "-c",
             R"(cd "$2" && source "$1" && read -ra COMP_WORDS <<< "$3" && if [[ $3 == *" " ]]; then COMP_WORDS+=(""); fi
                COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _korvel_cli; echo "${COMPREPLY[*]}")",
             "bash", script.string(), dir.path().string(), c.line});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.offered + "\n");
    }
}

} // namespace
} // namespace korvel::cli
