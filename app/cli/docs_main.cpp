// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli-docs: writes korvel-cli's manual page and bash completion from the text its --help prints, at build
// time, for the package to install.

#include <fstream>
#include <iostream>
#include <string>

#include "app/cli/command_help.h"
#include "app/version.h"

namespace {

bool write_file(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "korvel-cli-docs: cannot write " << path << std::endl;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvel-cli-docs MAN_PAGE BASH_COMPLETION" << std::endl;
        return 2;
    }
    using namespace korvel::cli;
    return write_file(argv[1], man_page(korvel::VERSION)) && write_file(argv[2], bash_completion()) ? 0 : 1;
}
