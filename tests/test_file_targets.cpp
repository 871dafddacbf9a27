// SPDX-License-Identifier: GPL-3.0-or-later
// Saving onto and loading from files that are not plain writable files: the mode a new file gets and an old one
// keeps, targets a save must refuse, links planted in shared folders, folders that refuse a temporary file,
// leftovers of killed saves, and loads of pipes, devices and huge files, which must neither hang nor fill memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifdef _WIN32
#include "app/base/windows_api.h"
#else
#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/document/errors.h"
#include "app/document/load_report.h"
#include "app/document/macro_schema.h"
#include "app/document/temporary_files.h"
#include "app/document/text_file.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;
using test::TempDir;

MacroDocument document_of(int events) {
    std::vector<MacroEvent> list;
    for (int i = 0; i < events; ++i) {
        list.push_back({{"timestamp_ms", i}, {"type", "key_press"}, {"key", "a"}});
    }
    return create_macro("Typed", 1920, 1080, list, "2026-01-02T03:04:05+00:00");
}

// "saved", or the text of the FileSystemError the save threw.
std::string save_result(const std::filesystem::path& path, const MacroDocument& document) {
    try {
        save_macro(path, document);
        return "saved";
    } catch (const FileSystemError& error) {
        return error.what();
    }
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

#ifndef _WIN32

constexpr uid_t NOBODY = 65534;

bool running_as_root() {
    return ::geteuid() == 0;
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A folder that a process dropped to NOBODY can enter.
void open_to_everyone(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0755);
}

// Runs body in a child process and returns the text it reports. A child that hangs is killed once a generous
// limit passes and reported as "hung": the outcome is the answer, never the time taken. With as_nobody, a
// child of root first drops to the unprivileged user, since root may write into any folder.
std::string in_child(const std::function<std::string()>& body, bool as_nobody = false) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        if (as_nobody && running_as_root() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
            answer = "cannot drop to nobody";
        } else {
            try {
                answer = body();
            } catch (const std::exception& error) {
                answer = std::string("exception: ") + error.what();
            }
        }
        [[maybe_unused]] const ssize_t ignored = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    bool hung = true;
    for (int waited = 0; waited < 60; ++waited) {
        pollfd ready{channel[0], POLLIN, 0};
        if (::poll(&ready, 1, 1000) == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count <= 0) {
            hung = false;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    if (hung) {
        ::kill(child, SIGKILL);
        answer = "hung";
    }
    ::waitpid(child, nullptr, 0);
    return answer;
}

struct SaveTargetCase {
    const char* label;
    // Makes the target in the folder and returns the path a save names, or an empty path when it cannot be
    // made here (a device node needs root).
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    std::string refusal; // empty: the save succeeds; otherwise the end of its message
    mode_t mode;         // the target's type and mode afterwards
};

class SaveTargets : public ::testing::TestWithParam<SaveTargetCase> {};

TEST_P(SaveTargets, GetTheRightModeOrAreRefusedUntouched) {
    const SaveTargetCase& c = GetParam();
    TempDir dir;
    const mode_t old_mask = ::umask(022);
    const std::filesystem::path path = c.make(dir.path());
    if (path.empty()) {
        ::umask(old_mask);
        GTEST_SKIP() << "cannot make this kind of file here";
    }
    const std::string listing_before = test::list_folder(dir.path());
    const bool regular_before = std::filesystem::is_regular_file(path);
    const std::string bytes_before = regular_before ? test::read_bytes(path) : "";
    const MacroDocument document = document_of(3);

    const std::string result = save_result(path, document);
    ::umask(old_mask);

    if (c.refusal.empty()) {
        EXPECT_EQ(result, "saved");
        EXPECT_EQ(load_macro(path), document);
        EXPECT_EQ(test::list_folder(dir.path()), path.filename().string()); // no temporary file left behind
    } else {
        EXPECT_TRUE(ends_with(result, c.refusal)) << result;
        EXPECT_NE(result.find(path.filename().string()), std::string::npos) << result;
        EXPECT_EQ(test::list_folder(dir.path()), listing_before);
        if (regular_before) {
            EXPECT_EQ(test::read_bytes(path), bytes_before);
        }
    }
    EXPECT_EQ(mode_of(path), c.mode) << std::oct << mode_of(path);
}

std::filesystem::path existing(const std::filesystem::path& folder, mode_t mode) {
    const auto path = folder / "macro.json";
    test::write_bytes(path, "the old text");
    ::chmod(path.c_str(), mode);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SaveTargets,
    ::testing::Values(
        // A recording can hold typed passwords: a new file is for its owner only, whatever the umask.
        SaveTargetCase{"new_file", [](const auto& folder) { return folder / "new.json"; }, "", S_IFREG | 0600},
        SaveTargetCase{"existing_group_readable", [](const auto& folder) { return existing(folder, 0640); }, "",
                       S_IFREG | 0640},
        SaveTargetCase{"existing_world_readable", [](const auto& folder) { return existing(folder, 0644); }, "",
                       S_IFREG | 0644},
        SaveTargetCase{"read_only", [](const auto& folder) { return existing(folder, 0444); },
                       ": the file is read-only", S_IFREG | 0444},
        SaveTargetCase{"named_pipe",
                       [](const auto& folder) {
                           const auto path = folder / "pipe.json";
                           ::mkfifo(path.c_str(), 0666);
                           ::chmod(path.c_str(), 0666);
                           return path;
                       },
                       ": it is a named pipe, not a regular file", S_IFIFO | 0666},
        SaveTargetCase{"device",
                       [](const auto& folder) {
                           // The same device as /dev/null, made here so that a save that replaced it could
                           // never damage the system's own.
                           const auto path = folder / "null.json";
                           if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                               return std::filesystem::path();
                           }
                           ::chmod(path.c_str(), 0666);
                           return path;
                       },
                       ": it is a device, not a regular file", S_IFCHR | 0666},
        // The longest names a file system takes leave no room for a temporary name built from them.
        SaveTargetCase{"name_of_250_characters",
                       [](const auto& folder) { return folder / (std::string(245, 'n') + ".json"); }, "",
                       S_IFREG | 0600}),
    test::ByLabel());

// A child process that has begun saving path: its temporary file is written in part, and it waits. A case that
// ends early still kills it.
class UnfinishedSave {
public:
    explicit UnfinishedSave(const std::filesystem::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        _child = ::fork();
        if (_child == 0) {
            ::close(ready[0]);
            try {
                AtomicFileWriter writer(path);
                writer.write("{\"metadata\": ");
                [[maybe_unused]] const ssize_t ignored = ::write(ready[1], "r", 1);
                for (;;) {
                    ::pause();
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(ready[0], &byte, 1); // or the end, should the child fail
        ::close(ready[0]);
    }
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;
    ~UnfinishedSave() { kill(); }

    void kill() {
        if (_child > 0) {
            ::kill(_child, SIGKILL);
            ::waitpid(_child, nullptr, 0);
            _child = -1;
        }
    }

private:
    pid_t _child = -1;
};

long entries_of(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

TEST(SaveTemporaries, AKilledSavesLeftoverGoesWithTheNextSaveButALiveSavesStays) {
    TempDir dir;
    const auto target = dir / "macro.json";
    const auto other = dir / "other.json";
    save_macro(target, document_of(1));
    save_macro(other, document_of(1));

    UnfinishedSave live(target);
    UnfinishedSave(target).kill();
    UnfinishedSave(other).kill();
    ASSERT_EQ(entries_of(dir.path()), 5) << test::list_folder(dir.path()); // two targets, three temporary files

    const MacroDocument document = document_of(2);
    save_macro(target, document);
    EXPECT_EQ(load_macro(target), document);
    // The killed save's leftover is gone; the live save's and the other target's stay.
    EXPECT_EQ(entries_of(dir.path()), 4) << test::list_folder(dir.path());

    live.kill();
    save_macro(target, document);
    save_macro(other, document);
    EXPECT_EQ(test::list_folder(dir.path()), "macro.json other.json");
}

struct LinkCase {
    const char* label;
    uid_t link_owner; // NOBODY or the user running the test
    uid_t folder_owner;
    mode_t folder_mode;
    bool followed;
};

class LinksInSharedFolders : public ::testing::TestWithParam<LinkCase> {};

// Another user plants a link to the victim's own file in /tmp, hoping the victim saves there.
TEST_P(LinksInSharedFolders, AreFollowedOnlyWhenTheKernelRuleAllows) {
    const LinkCase& c = GetParam();
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    TempDir dir;
    const auto victim = dir / "own.json";
    test::write_bytes(victim, "the victim's own file");
    const auto shared = dir / "shared";
    std::filesystem::create_directory(shared);
    const auto link = shared / "macro.json";
    std::filesystem::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);

    const MacroDocument document = document_of(2);
    const std::string result = save_result(link, document);

    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(test::list_folder(shared), "macro.json");
    if (c.followed) {
        EXPECT_EQ(result, "saved");
        EXPECT_EQ(load_macro(victim), document);
    } else {
        EXPECT_EQ(result, "cannot write " + link.string() +
                              ": it is a symbolic link that another user owns in a folder that everyone can write "
                              "to, so it is not followed");
        EXPECT_EQ(test::read_bytes(victim), "the victim's own file");
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, LinksInSharedFolders,
                         ::testing::Values(LinkCase{"another_users_link_in_sticky_shared_folder", NOBODY, 0, 01777,
                                                    false},
                                           LinkCase{"link_of_the_folders_owner", NOBODY, NOBODY, 01777, true},
                                           LinkCase{"own_link_in_someone_elses_folder", 0, NOBODY, 01777, true},
                                           LinkCase{"folder_not_sticky", NOBODY, 0, 0777, true},
                                           LinkCase{"sticky_folder_not_writable_by_all", NOBODY, 0, 01775, true}),
                         test::ByLabel());

TEST(SaveInPlace, AFolderThatRefusesTheTemporaryFileStillLetsAWritableFileBeSaved) {
    TempDir dir;
    open_to_everyone(dir.path());
    const auto folder = dir / "locked";
    std::filesystem::create_directory(folder);
    const auto target = folder / "macro.json";
    // Longer than the new text, so what is left of it past the new end would break the file.
    test::write_bytes(target, std::string(100000, ' ') + "old");
    ::chmod(target.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);

    const MacroDocument document = document_of(5);
    const std::string result = in_child([&] { return save_result(target, document); }, true);
    ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(result, "saved");
    EXPECT_EQ(load_macro(target), document);
    EXPECT_EQ(test::list_folder(folder), "macro.json");
    EXPECT_EQ(mode_of(target), S_IFREG | 0666);
}

TEST(SaveInPlace, AFileTheUserMayNotWriteIsRefusedEvenInAWritableFolder) {
    TempDir dir;
    open_to_everyone(dir.path());
    const auto folder = dir / "open";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    const auto target = folder / "macro.json";
    test::write_bytes(target, "someone else's file");
    // As root the child runs as nobody, for whom a file of root's with 0644 is read-only.
    ::chmod(target.c_str(), running_as_root() ? 0644 : 0444);

    const std::string result = in_child([&] { return save_result(target, document_of(1)); }, true);

    EXPECT_EQ(result, "cannot write " + target.string() + ": the file is read-only");
    EXPECT_EQ(test::read_bytes(target), "someone else's file");
    EXPECT_EQ(test::list_folder(folder), "macro.json");
}

struct LoadTargetCase {
    const char* label;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    std::string reason; // the end of the message
};

class LoadTargets : public ::testing::TestWithParam<LoadTargetCase> {};

// Each load runs in a child, so that one that hangs or fills memory fails the case instead of the run.
TEST_P(LoadTargets, AreRefusedAtOnceAsUnreadable) {
    TempDir dir;
    const std::filesystem::path path = GetParam().make(dir.path());
    const std::string result = in_child([&] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Reading without a bound fails here instead of taking the machine's memory (the sanitizers reserve
        // more address space than any such limit allows).
        const rlim_t limit = rlim_t{2} << 30;
        const rlimit memory{limit, limit};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        const LoadReport report = load_macro_report(path);
        return (report.problem == LoadProblem::unreadable_file ? "unreadable: " : "other: ") + report.message;
    });
    EXPECT_EQ(result, "unreadable: cannot read " + path.string() + ": " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    SpecialFiles, LoadTargets,
    ::testing::Values(LoadTargetCase{"named_pipe_without_writer",
                                     [](const auto& folder) {
                                         const auto path = folder / "pipe.json";
                                         ::mkfifo(path.c_str(), 0600);
                                         return path;
                                     },
                                     "it is a named pipe, not a regular file"},
                      LoadTargetCase{"endless_device", [](const auto&) { return std::filesystem::path("/dev/zero"); },
                                     "it is a device, not a regular file"},
                      LoadTargetCase{"file_past_the_bound",
                                     [](const auto& folder) {
                                         // Sparse: takes no disk space.
                                         const auto path = folder / "huge.json";
                                         test::write_bytes(path, "");
                                         std::filesystem::resize_file(path, MAX_READ_BYTES + 1);
                                         return path;
                                     },
                                     "the file is larger than the limit of 1 GiB"}),
    test::ByLabel());

TEST(ReadFileBytes, TheBoundHoldsWhileReadingAFileThatReportsNoSize) {
    TempDir dir;
    const auto exact = dir / "exact.txt";
    test::write_bytes(exact, std::string(100, 'x'));
    EXPECT_EQ(read_file_bytes(exact, 100), std::string(100, 'x'));
    try {
        read_file_bytes(exact, 99);
        ADD_FAILURE() << "read past the bound";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read " + exact.string() + ": the file is larger than the limit of 99 bytes");
    }
#ifdef __linux__
    // Files under /proc say they are empty, yet hold text.
    try {
        read_file_bytes("/proc/self/maps", 100);
        ADD_FAILURE() << "read past the bound";
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(ends_with(error.what(), ": the file is larger than the limit of 100 bytes")) << error.what();
    }
#endif
}

#else // _WIN32

TEST(SaveTargets, AReadOnlyFileIsRefusedUntouched) {
    TempDir dir;
    const auto path = dir / "macro.json";
    test::write_bytes(path, "the old text");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(save_result(path, document_of(1)), "cannot write " + path.string() + ": the file is read-only");
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::read_bytes(path), "the old text");
    EXPECT_EQ(test::list_folder(dir.path()), "macro.json");
}

TEST(SaveTargets, ADeviceIsRefusedForSavingAndLoading) {
    EXPECT_TRUE(ends_with(save_result("NUL", document_of(1)), ": it is a device, not a regular file"));
    const LoadReport report = load_macro_report("NUL");
    EXPECT_EQ(report.problem, LoadProblem::unreadable_file);
    EXPECT_TRUE(ends_with(report.message, ": it is a device, not a regular file")) << report.message;
}

TEST(SaveTargets, ANameOf250CharactersSaves) {
    TempDir dir;
    const auto path = dir / (std::string(245, 'n') + ".json");
    EXPECT_EQ(save_result(path, document_of(2)), "saved");
    EXPECT_EQ(load_macro(path), document_of(2));
}

TEST(SaveTemporaries, ALeftoverOfAGoneProcessGoesWithTheNextSave) {
    TempDir dir;
    const auto target = dir / "macro.json";
    // Windows numbers processes in steps of four: no process has the number 3.
    const std::string leftover = temporary_files::new_name(temporary_files::prefix_for(target), 3);
    test::write_bytes(dir / leftover, "{\"metadata\": ");
    save_macro(target, document_of(1));
    EXPECT_EQ(test::list_folder(dir.path()), "macro.json");
}

TEST(ReadFileBytes, TheBoundHolds) {
    TempDir dir;
    const auto exact = dir / "exact.txt";
    test::write_bytes(exact, std::string(100, 'x'));
    EXPECT_EQ(read_file_bytes(exact, 100), std::string(100, 'x'));
    EXPECT_THROW(read_file_bytes(exact, 99), FileSystemError);
}

#endif

} // namespace
} // namespace korvel
