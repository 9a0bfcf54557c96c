// tandrel-hold-open FILE READY RELEASE: another program for the tests on Windows, one that holds
// FILE open without sharing it, as an editor or a virus scanner may. It makes the file READY once
// it holds FILE, and lets go when the file RELEASE appears, or after a minute at most.

#include <windows.h>

#include <shellapi.h>

namespace {

bool exists(const wchar_t* path) {
    return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count != 4)
        return 2;
    const HANDLE held = ::CreateFileW(args[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 3;
    const HANDLE ready = ::CreateFileW(args[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 4;
    ::CloseHandle(ready);
    for (int waited = 0; waited < 60000 && !exists(args[3]); waited += 20)
        ::Sleep(20);
    ::CloseHandle(held);
    return 0;
}
