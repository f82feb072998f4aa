# The Windows installer: makensis -DVERSION=1.0.0 -DSTAGE=DIR -DOUTFILE=FILE ostrel.nsi
# (cmake/OstrelWindowsPackage.cmake runs it). STAGE holds what the portable zip holds: Ostrel.exe,
# ostrel-render.exe, the Ostrel.vst3 bundle, manual.html with its pictures in manual\, and the
# licence files.
#
# The VST3 bundle goes where every VST3 host looks (%CommonProgramFiles%\VST3), the rest to
# %ProgramFiles%\Larkfen Audio\Ostrel. Installing there needs administrator rights, and the
# uninstaller removes exactly what was installed (no recursive removal of the chosen folder).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "Ostrel"
!define PUBLISHER "Larkfen Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel"
!define BUNDLE_DIR "$COMMONFILES64\VST3\Ostrel.vst3"
!define MENU_DIR "$SMPROGRAMS\Ostrel"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_FINISHPAGE_RUN "$INSTDIR\Ostrel.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\manual.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the manual"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

# The GPL asks for no acceptance to use the program: the licence page informs, and "Next" goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Ostrel is free software under the GNU General Public License, version 3 (GPL-3.txt)."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "This text and the licences it names are installed beside the programs."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\copyright.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

# A standard user cannot write to Program Files or HKLM; say so instead of failing half way.
!macro REQUIRE_ADMIN
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_ICONSTOP|MB_OK "Installing and removing ${PRODUCT} needs administrator rights." /SD IDOK
        SetErrorLevel 740
        Quit
    ${EndIf}
!macroend

Function .onInit
    !insertmacro REQUIRE_ADMIN
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    !insertmacro REQUIRE_ADMIN
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Ostrel" SecMain
    SectionIn RO

    # A bundle left by an earlier version is replaced whole, so none of its files outlive it.
    RMDir /r "${BUNDLE_DIR}"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\Ostrel.vst3"

    SetOutPath "$INSTDIR"
    File "${STAGE}\Ostrel.exe"
    File "${STAGE}\ostrel-render.exe"
    File "${STAGE}\manual.html"
    File "${STAGE}\copyright.txt"
    File "${STAGE}\GPL-3.txt"
    File "${STAGE}\embedded-font-licence.txt"
    File "${STAGE}\third-party-licences.txt"
    SetOutPath "$INSTDIR\manual"
    File "${STAGE}\manual\*.png"
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_DIR}"
    CreateShortCut "${MENU_DIR}\Ostrel.lnk" "$INSTDIR\Ostrel.exe"
    CreateShortCut "${MENU_DIR}\Ostrel Manual.lnk" "$INSTDIR\manual.html"
    CreateShortCut "${MENU_DIR}\Uninstall Ostrel.lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Ostrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    # Settings > Apps shows this size, in KiB.
    SectionGetSize ${SecMain} $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    RMDir /r "${BUNDLE_DIR}"
    # The VST3 folder is shared with other plug-ins: removed only when nothing else is in it.
    RMDir "$COMMONFILES64\VST3"

    Delete "${MENU_DIR}\Ostrel.lnk"
    Delete "${MENU_DIR}\Ostrel Manual.lnk"
    Delete "${MENU_DIR}\Uninstall Ostrel.lnk"
    RMDir "${MENU_DIR}"

    Delete "$INSTDIR\Ostrel.exe"
    Delete "$INSTDIR\ostrel-render.exe"
    Delete "$INSTDIR\manual.html"
    Delete "$INSTDIR\copyright.txt"
    Delete "$INSTDIR\GPL-3.txt"
    Delete "$INSTDIR\third-party-licences.txt"
    Delete "$INSTDIR\embedded-font-licence.txt"
    Delete "$INSTDIR\manual\*.png"
    RMDir "$INSTDIR\manual"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    # The publisher's folder of the default location, when no other program of ours is left in it.
    RMDir "$PROGRAMFILES64\${PUBLISHER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
