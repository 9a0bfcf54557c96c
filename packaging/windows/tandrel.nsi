; Tandrel's Windows installer, for makensis (tools/package-windows.sh calls it):
;   makensis -DVERSION=0.1.0 -DSTAGE=<program folder> -DFILES=<files.nsh>
;            -DUNINSTALLER=<uninstall.exe> -DOUTFILE=<setup.exe>
; Per user, without administrator rights, into %LOCALAPPDATA%\Programs\Tandrel; a Start-menu
; shortcut and an entry in "Apps and features". The uninstaller (uninstall.nsi, built first)
; removes every file and key it made; the program's settings stay unless the user ticks the
; box. /S runs either silently. FILES defines the macros InstallFiles and RemoveFiles, written
; from the program folder, so that what is removed is exactly what was installed. While
; Tandrel runs from the folder, the installer asks for it to be closed and writes nothing until
; it is: silently it stops with exit status 2, rather than leave a mix of two versions.

Unicode true
; A 64-bit installer for a 64-bit program: Wine without its 32-bit half runs it, too.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "${FILES}"
!include "${__FILEDIR__}\running.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel"

Name "Tandrel"
OutFile "${OUTFILE}"
; A file that cannot be written stops the install rather than being skipped.
AllowSkipFiles off
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tandrel"
BrandingText "Tandrel ${VERSION}"
ShowInstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tandrel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tandrel ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Pelmora"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Tandrel developers. MIT licence."

!define MUI_ICON "${STAGE}/icons/tandrel.ico"
; The program's own pictures (tools/make-pictures.sh draws them), not NSIS's.
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}\header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\wizard.bmp"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tandrel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tandrel"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

Section "Tandrel" Install
    SectionIn RO
    Push "nothing is changed"
    Call WaitUntilClosed
    !insertmacro InstallFiles
    SetOutPath "$INSTDIR"
    File "/oname=uninstall.exe" "${UNINSTALLER}"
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
