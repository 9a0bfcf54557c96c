; Tandrel's uninstaller, uninstall.exe, for makensis (tools/package-windows.sh calls it before the
; installer, which installs it beside the program):
;   makensis -DVERSION=0.1.0 -DSTAGE=<program folder> -DFILES=<files.nsh> -DOUTFILE=<uninstall.exe>
; Built as a program of its own rather than with WriteUninstaller: NSIS's uninstaller hands off
; to a copy of itself in the temporary folder and ends at once with status 0, so that whoever runs
; it (`uninstall.exe /S`, the QuietUninstallString) never learns how the uninstall went. This one
; runs in place and ends with the uninstall's own status: 0 when Tandrel is gone, 2 when nothing
; or not all was removed. It removes nothing while tandrel.exe or tandrel-join.exe runs. A file
; that is not Tandrel's stays, and the user is told; the rest is removed with the entry and the
; shortcut. A Tandrel file it cannot remove keeps the entry and the uninstaller, for another run.
; A running program cannot remove its own file: a copy of it in the temporary folder waits for
; it to end, then removes uninstall.exe and the folder (NSIS's own uninstaller leaves such a
; copy there, too). /S runs it silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${FILES}"
!include "${__FILEDIR__}\running.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel"
!define SETTINGS_KEY "Software\Pelmora\Tandrel"

Name "Tandrel"
Caption "Uninstall Tandrel"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ShowInstDetails nevershow
InstallButtonText "Uninstall"
BrandingText "Tandrel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tandrel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tandrel ${VERSION} uninstaller"
VIAddVersionKey /LANG=1033 "CompanyName" "Pelmora"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Tandrel developers. MIT licence."

!define MUI_ICON "${STAGE}/icons/tandrel.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}\header.bmp"
!define MUI_PAGE_HEADER_TEXT "Uninstall Tandrel"
!define MUI_PAGE_HEADER_SUBTEXT "Remove Tandrel from this computer."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tick the box to remove your Tandrel settings (the \
    destination folder and copy mode it remembers) as well."
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_TEXT "Uninstalling"
!define MUI_PAGE_HEADER_SUBTEXT "Tandrel is being removed."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Uninstalled"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Tandrel was removed from this computer."
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Not uninstalled"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Tandrel was not removed."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var notRemoved ; the first of Tandrel's files that is still there, or ""
Var kept ; the user's own files left in the folder, one a line (the first ten)
Var keptCount
Var ownsEntry ; "yes" when the entry is this folder's, or there is none: only then are it and
              ; the shortcut removed (a stray copy of the uninstaller leaves another's alone)

; For RemoveFiles (files.nsh): removes one of Tandrel's files and notes it if it stays.
!macro RemoveFile FILE
    Delete "${FILE}"
    IfFileExists "${FILE}" 0 +3
    StrCmp $notRemoved "" 0 +2
    StrCpy $notRemoved "${FILE}"
!macroend

Function .onInit
    ; The uninstaller acts on the folder it lies in.
    StrCpy $INSTDIR $EXEDIR
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/FINISH=" $1
    IfErrors uninstall
    StrCpy $INSTDIR $1
    Call RemoveUninstaller
    Quit
uninstall:
    StrCpy $ownsEntry "yes"
    ClearErrors
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    IfErrors done
    GetFullPathName $0 $0
    GetFullPathName $1 $INSTDIR
    StrCmp $0 $1 done
    StrCpy $ownsEntry "no"
done:
FunctionEnd

; The copy's work (/FINISH=<folder>): once the uninstaller there has ended, its file can go,
; and then the folder, if nothing else is in it. Bounded: it gives up after a minute.
Function RemoveUninstaller
    StrCpy $0 0
again:
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 gone
    IntOp $0 $0 + 1
    IntCmp $0 600 gone
    Sleep 100
    Goto again
gone:
    RMDir "$INSTDIR"
FunctionEnd

; For Locate: notes a file left in the folder, other than the uninstaller itself.
Function NoteKeptFile
    StrCmp $R9 "$INSTDIR\uninstall.exe" next
    IntOp $keptCount $keptCount + 1
    IntCmp $keptCount 10 0 0 next
    StrLen $0 "$INSTDIR\"
    StrCpy $0 $R9 "" $0
    StrCpy $kept "$kept$\r$\n    $0"
next:
    Push "LocateNext"
FunctionEnd

Function TellKeptFiles
    StrCpy $kept ""
    StrCpy $keptCount 0
    ${Locate} "$INSTDIR" "/L=F /M=*.*" "NoteKeptFile"
    StrCmp $keptCount 0 done
    IntCmp $keptCount 10 +3 +3
    IntOp $0 $keptCount - 10
    StrCpy $kept "$kept$\r$\n    and $0 more"
    MessageBox MB_OK|MB_ICONINFORMATION "Tandrel is uninstalled. These files are not \
        Tandrel's and stay in $INSTDIR:$kept" /SD IDOK
    DetailPrint "Not Tandrel's, kept in $INSTDIR:$kept"
done:
FunctionEnd

Function RemoveUninstallerOnceEnded
    GetTempFileName $0
    StrCmp $0 "" 0 +3
    DetailPrint "uninstall.exe stays in $INSTDIR: no temporary file could be made."
    Return
    Delete $0
    ClearErrors
    CreateDirectory $0
    CopyFiles /SILENT "$EXEPATH" "$0\uninstall.exe"
    IfErrors 0 +3
    DetailPrint "uninstall.exe stays in $INSTDIR: no copy of it could be made in $TEMP."
    Return
    Exec '"$0\uninstall.exe" /FINISH="$INSTDIR"'
FunctionEnd

Section "Tandrel" Program
    SectionIn RO
    Push "nothing is removed"
    Call WaitUntilClosed
    StrCpy $notRemoved ""
    !insertmacro RemoveFiles
    ; The shortcut goes with the program it starts, whatever else stays.
    StrCmp $ownsEntry "yes" 0 +3
    IfFileExists "$INSTDIR\tandrel.exe" +2
    Delete "$SMPROGRAMS\Tandrel.lnk"
    StrCmp $notRemoved "" removed
    MessageBox MB_OK|MB_ICONEXCLAMATION "$notRemoved could not be removed. Tandrel's files \
        that remain stay in $INSTDIR, with the uninstaller: run it again once they are free." \
        /SD IDOK
    SetErrorLevel 2
    Abort "$notRemoved could not be removed; the uninstaller stays."
removed:
    StrCmp $ownsEntry "yes" 0 +2
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Call TellKeptFiles
    Call RemoveUninstallerOnceEnded
SectionEnd

; Off unless ticked, so a silent uninstall keeps the settings.
Section /o "Remove my settings" Settings
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Pelmora"
SectionEnd
