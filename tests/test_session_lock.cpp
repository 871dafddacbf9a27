// SPDX-License-Identifier: GPL-3.0-or-later
// The folder and the locks by which Korvel processes of one user keep out of each other's way: made private,
// refused when another user could reach them, per display, and free again when their holder dies, however.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/session/session_lock.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { _old ? ::setenv(_name, _old->c_str(), 1) : ::unsetenv(_name); }

private:
    const char* _name;
    std::optional<std::string> _old;
};

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode;
}

TEST(SessionFolder, IsMadePrivateInTheRuntimeFolder) {
    const test::TempDir runtime;
    const ScopedVariable variable("XDG_RUNTIME_DIR", runtime.path().string());
    const std::filesystem::path folder = session_folder();
    EXPECT_EQ(folder, runtime / "korvel");
    EXPECT_TRUE(S_ISDIR(mode_of(folder)));
    EXPECT_EQ(mode_of(folder) & 0777, 0700u);
    EXPECT_EQ(session_folder(), folder) << "found again";
}

TEST(SessionFolder, WithoutAUsableRuntimeFolderUsesOneOfTheUserInTheTemporaryFolder) {
    const std::filesystem::path expected =
        std::filesystem::temp_directory_path() / ("korvel-" + std::to_string(::geteuid()));
    for (const std::optional<std::string>& runtime :
         {std::optional<std::string>(), std::optional<std::string>("relative/run"),
          std::optional<std::string>("/nonexistent/korvel-test-run")}) {
        SCOPED_TRACE(runtime.value_or("(unset)"));
        const ScopedVariable variable("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(session_folder(), expected);
        EXPECT_EQ(mode_of(expected) & 077, 0u);
    }
}

// Another user could take the locks, or listen on the window's socket, in a folder open to others.
TEST(SessionFolder, AFolderOthersCanEnterOrALinkIsRefused) {
    const test::TempDir runtime;
    const ScopedVariable variable("XDG_RUNTIME_DIR", runtime.path().string());

    std::filesystem::create_directory(runtime / "korvel");
    ::chmod((runtime / "korvel").c_str(), 0755);
    EXPECT_THROW(session_folder(), SessionFolderError);

    std::filesystem::remove(runtime / "korvel");
    std::filesystem::create_directory(runtime / "elsewhere");
    ::chmod((runtime / "elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(runtime / "elsewhere", runtime / "korvel");
    EXPECT_THROW(session_folder(), SessionFolderError);
}

TEST(SessionLock, OneHolderPerNameAndDisplayUntilItGoes) {
    const test::TempDir folder;
    const ScopedVariable display("DISPLAY", std::string(":7"));
    std::unique_ptr<SessionLock> first = SessionLock::try_take(folder.path(), BUSY_LOCK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "taken, also within one process";
    EXPECT_NE(SessionLock::try_take(folder.path(), WINDOW_LOCK), nullptr) << "another name is another lock";
    {
        const ScopedVariable screen("DISPLAY", std::string(":7.1"));
        EXPECT_EQ(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "another screen, the same display";
    }
    {
        const ScopedVariable other("DISPLAY", std::string(":8"));
        EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "another display";
    }
    first.reset();
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "free once let go";
}

// A holder killed with SIGKILL runs no code at all: the lock must still come free.
TEST(SessionLock, ComesFreeWhenItsHolderIsKilled) {
    const test::TempDir folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const std::unique_ptr<SessionLock> lock = SessionLock::try_take(folder.path(), BUSY_LOCK);
        const char taken = lock ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr) << "held by the other process";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_NE(SessionLock::try_take(folder.path(), BUSY_LOCK), nullptr);
}

TEST(SessionLock, APlantedLinkIsNotFollowed) {
    const test::TempDir folder;
    const ScopedVariable display("DISPLAY", std::string(":7"));
    const test::TempDir elsewhere;
    std::filesystem::create_symlink(elsewhere / "target", session_file(folder.path(), BUSY_LOCK));
    EXPECT_THROW(SessionLock::try_take(folder.path(), BUSY_LOCK), SessionFolderError);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "target")) << "nothing was created through the link";
}

} // namespace
} // namespace korvel
