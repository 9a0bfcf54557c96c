; Tandrel's Windows installer, for makensis (tools/package-windows.sh calls it):
;   makensis -DVERSION=0.1.0 -DSTAGE=<program folder> -DFILES=<files.nsh> -DOUTFILE=<setup.exe>
; Per user, without administrator rights, into %LOCALAPPDATA%\Programs\Tandrel; a Start-menu
; shortcut and an entry in "Apps and features". The uninstaller removes every file and key it
; made; the program's settings stay unless the user ticks the box. /S runs either silently.
; FILES defines the macros InstallFiles and RemoveFiles, written from the program folder, so
; that what is removed is exactly what was installed. While Tandrel runs, the uninstaller asks
; for it to be closed and removes nothing until it is; a file it still cannot remove keeps the
; uninstaller and its "Apps and features" entry, so that nothing is left orphaned.

Unicode true
; A 64-bit installer for a 64-bit program: Wine without its 32-bit half runs it, too.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel"
!define SETTINGS_KEY "Software\Pelmora\Tandrel"

Name "Tandrel"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tandrel"
BrandingText "Tandrel ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tandrel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tandrel ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Pelmora"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Tandrel developers. MIT licence."

!define MUI_ICON "${STAGE}/icons/tandrel.ico"
!define MUI_UNICON "${STAGE}/icons/tandrel.ico"
; The program's own pictures (tools/make-pictures.sh draws them), not NSIS's.
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${__FILEDIR__}\header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\wizard.bmp"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tandrel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tandrel"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tick the box to remove your Tandrel settings (the \
    destination folder and copy mode it remembers) as well."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tandrel" Install
    SectionIn RO
    !insertmacro InstallFiles
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The shortcut starts the program in the user's documents, where the folders to join are;
    ; CreateShortcut takes the output folder as the start folder.
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\Tandrel.lnk" "$INSTDIR\tandrel.exe" "" "$INSTDIR\tandrel.exe" 0
    SetOutPath "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tandrel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Pelmora"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tandrel.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.pelmora.example/"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

!define RUNNING "Tandrel is running. Close it, then choose Retry."
!define NOT_REMOVED "Some of Tandrel's files could not be removed. They stay in $INSTDIR, with the uninstaller: run it again once they are free."

; A running program cannot be opened for writing: until it ends, nothing is removed. Silently
; (/S) the uninstall stops with exit status 2.
Function un.WaitUntilClosed
retry:
    IfFileExists "$INSTDIR\tandrel.exe" 0 closed
    ClearErrors
    FileOpen $0 "$INSTDIR\tandrel.exe" a
    IfErrors 0 opened
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${RUNNING}" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "Tandrel is running: nothing was removed."
opened:
    FileClose $0
closed:
FunctionEnd

Section "un.Tandrel" UninstallProgram
    SectionIn RO
    Call un.WaitUntilClosed
    ClearErrors
    !insertmacro RemoveFiles
    IfErrors 0 removed
    MessageBox MB_OK|MB_ICONEXCLAMATION "${NOT_REMOVED}" /SD IDOK
    SetErrorLevel 2
    Abort "Some files could not be removed; the uninstaller stays."
removed:
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tandrel.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless ticked, so a silent uninstall keeps the settings.
Section /o "un.Remove my settings" UninstallSettings
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Pelmora"
SectionEnd
