; SPDX-License-Identifier: GPL-3.0-or-later
; The Korvel installer for Windows, built by makensis from cmake/KorvelWindowsPackage.cmake with
; VERSION, VERSION_QUAD, STAGE (the folder that the portable zip holds), ICON and OUTFILE defined.
; It installs for the current user without administrator rights: into %LOCALAPPDATA%\Programs\Korvel, a
; Start-menu entry, and an uninstaller listed under the user's installed programs. /S installs silently.
; 64-bit, like korvel.exe: it installs into the 64-bit views of the registry and folders.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel"

Name "Korvel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "Korvel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Korvel ${VERSION} installer"
VIAddVersionKey "CompanyName" "Korvel"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\korvel.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Korvel"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\korvel.exe"
    File "${STAGE}\korvel-cli.exe"
    File "${STAGE}\README.md"
    File "${STAGE}\LICENSE.txt"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}\licenses\*.txt"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "$SMPROGRAMS\Korvel"
    CreateShortcut "$SMPROGRAMS\Korvel\Korvel.lnk" "$INSTDIR\korvel.exe" "" "$INSTDIR\korvel.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Korvel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only what the installer put there: a folder chosen by the user may hold other files.
    Delete "$INSTDIR\korvel.exe"
    Delete "$INSTDIR\korvel-cli.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\licenses\*.txt"
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Korvel\Korvel.lnk"
    RMDir "$SMPROGRAMS\Korvel"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
