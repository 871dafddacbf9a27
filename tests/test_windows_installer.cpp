// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows installer under Wine (scripts/windows-check.sh): it installs silently for the current user
// without asking for administrator rights, the files, the Start-menu entry and the uninstall entry land,
// korvel.exe starts from the installed place, and the uninstaller takes everything away again.
#include <gtest/gtest.h>

#include "app/base/windows_api.h"

#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/windows/desktop.h"

namespace korvel::test::windows {
namespace {

using namespace std::chrono_literals;

const wchar_t* const UNINSTALL_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvel";

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        return {};
    }
    std::filesystem::path folder(path);
    ::CoTaskMemFree(path);
    return folder;
}

bool uninstall_entry_exists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

std::string manifest_of(const std::wstring& executable) {
    HMODULE image = ::LoadLibraryExW(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr) {
        return "";
    }
    std::string text;
    if (HRSRC resource = ::FindResourceW(image, L"#1", L"#24"); resource != nullptr) {
        text.assign(static_cast<const char*>(::LockResource(::LoadResource(image, resource))),
                    ::SizeofResource(image, resource));
    }
    ::FreeLibrary(image);
    return text;
}

TEST(WindowsInstaller, InstallsForTheUserStartsAndUninstallsCleanly) {
    const std::wstring installer = wine_path(KORVEL_INSTALLER);
    // It asks for no more rights than the user has.
    EXPECT_NE(manifest_of(installer).find("level=\"asInvoker\""), std::string::npos) << manifest_of(installer);

    const auto folder = known_folder(FOLDERID_LocalAppData) / "Programs" / "Korvel";
    const auto shortcut = known_folder(FOLDERID_Programs) / "Korvel" / "Korvel.lnk";
    {
        Process install(installer, L"/S");
        ASSERT_EQ(install.wait(300s), std::optional<DWORD>(0));
    }
    for (const char* file :
         {"korvel.exe", "korvel-cli.exe", "README.md", "LICENSE.txt", "Uninstall.exe", "licenses/Qt-LGPL-3.txt",
          "licenses/Qt-qtbase-copyright.txt", "licenses/mingw-w64-runtime-copyright.txt"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << (folder / file).string();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(shortcut)) << shortcut.string();
    EXPECT_TRUE(uninstall_entry_exists());

    {
        Process korvel((folder / "korvel.exe").wstring());
        HWND window = nullptr;
        EXPECT_TRUE(wait_until([&] { return (window = find_window(korvel.id(), L"Korvel")) != nullptr; }))
            << "the installed korvel.exe showed no window";
        if (window != nullptr) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(korvel.wait(60s), std::optional<DWORD>(0));
        }
    }
    {
        Process cli((folder / "korvel-cli.exe").wstring(), L"--version");
        EXPECT_EQ(cli.wait(60s), std::optional<DWORD>(0));
    }

    {
        // The uninstaller copies itself elsewhere and returns at once; the copy does the work.
        Process uninstall((folder / "Uninstall.exe").wstring(), L"/S");
        ASSERT_TRUE(uninstall.wait(300s).has_value());
    }
    wait_until([&] {
        return !std::filesystem::exists(folder) && !std::filesystem::exists(shortcut.parent_path()) &&
               !uninstall_entry_exists();
    });
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder.string();
    EXPECT_FALSE(std::filesystem::exists(shortcut.parent_path())) << shortcut.string();
    EXPECT_FALSE(uninstall_entry_exists());
}

} // namespace
} // namespace korvel::test::windows
