; Whether Tandrel runs from $INSTDIR, for the installer and the uninstaller: a running program
; (and so each of the two) cannot be opened for writing, on Windows as under Wine. No plug-in
; and no process list: the file's own answer is the one that matters for replacing or removing it.

; Leaves in $R9 the name of the first of Tandrel's programs in $INSTDIR that runs, or "".
Function FindRunningProgram
    StrCpy $R9 ""
    Push "tandrel.exe"
    Call ProgramRuns
    StrCmp $R9 "" 0 found
    Push "tandrel-join.exe"
    Call ProgramRuns
found:
FunctionEnd

; ProgramRuns (on the stack: a program's name): sets $R9 to it when it runs.
Function ProgramRuns
    Exch $0
    Push $1
    ; "a" would make a missing file: only one that is there is tried.
    IfFileExists "$INSTDIR\$0" 0 done
    ClearErrors
    FileOpen $1 "$INSTDIR\$0" a
    IfErrors 0 opened
    StrCpy $R9 $0
    Goto done
opened:
    FileClose $1
done:
    Pop $1
    Pop $0
FunctionEnd

; WaitUntilClosed (on the stack: what stopping leaves, e.g. "nothing is removed"): asks
; for the running program to be closed; on Cancel, and silently (/S) at once, stops with
; exit status 2 before anything is changed.
Function WaitUntilClosed
    Exch $0
retry:
    Call FindRunningProgram
    StrCmp $R9 "" closed
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Tandrel is running ($R9 in $INSTDIR). Close it, then choose Retry; Cancel stops \
        here, and $0." \
        /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "Tandrel is running ($R9): $0."
closed:
    Pop $0
FunctionEnd
