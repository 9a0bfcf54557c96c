/*
 * Writes the program's text to standard output or standard error. On Windows, when the stream is a
 * console, the stdio buffer is flushed first and the text goes out as UTF-16 through
 * WriteConsoleW. Otherwise the bytes are written with fwrite and flushed. Any short write or
 * failed flush sets the shared lost_ flag, which stays set. setUp is meant to run before any write
 * so that Windows translates no line ends.
 */
#include "cli/Console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace tandrel::cli {

bool Console::lost_ = false;

namespace {

std::FILE* fileOf(Stream stream) {
    return stream == Stream::Out ? stdout : stderr;
}

#ifdef _WIN32
HANDLE handleOf(Stream stream) {
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Invalid UTF-8 (there is none in what this program makes) becomes U+FFFD.
bool writeConsole(HANDLE handle, const std::string& text) {
    const int size = static_cast<int>(text.size());
    // With no output buffer this only measures the length; a result of 0 (empty text or failed
    // conversion) leaves wide empty, and that counts as written.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    DWORD written = 0;
    return wide.empty() ||
           ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
#endif

} // namespace

void Console::setUp() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

void Console::write(Stream stream, const std::string& text) {
    std::FILE* file = fileOf(stream);
#ifdef _WIN32
    const HANDLE handle = handleOf(stream);
    if (isConsole(handle)) {
        // Flushing first sends anything earlier fwrite buffered ahead of this text, so output
        // keeps its order.
        std::fflush(file);
        lost_ = lost_ || !writeConsole(handle, text);
        return;
    }
#endif
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Once set, lost_ is never cleared: a later good write does not hide an earlier loss.
    lost_ = lost_ || !written || std::fflush(file) != 0;
}

} // namespace tandrel::cli
