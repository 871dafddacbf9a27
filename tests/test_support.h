// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace korvel::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(std::string_view name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

#ifndef _WIN32
// Points XDG_RUNTIME_DIR at a folder of the test program's own for all its tests, so that the programs'
// session locks stay away from the user's Korvel.
class PrivateRuntimeFolder : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempDir> _folder;
};
#endif

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);
// Names of the entries of a folder, sorted.
std::string list_folder(const std::filesystem::path& folder);
// Text as a reader sees it, whatever its line breaks: each run of spaces, tabs and newlines as one space.
std::string flattened(std::string_view text);
// Names parameterised cases after their param's label member.
struct ByLabel {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& case_info) const {
        return case_info.param.label;
    }
};

// Prints a parameterised case as its label in test listings and failures, instead of its raw bytes.
// Bring it in with `using test::PrintTo;` in the namespace of the case type.
template <class Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

// A file of the committed test data.
std::filesystem::path data_file(std::string_view name);

} // namespace korvel::test
