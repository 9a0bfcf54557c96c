#pragma once
// Reaching a file through a descriptor that holds it, by /proc/self/fd: the one way to open for
// reading a file first looked at through an O_PATH descriptor (so nothing else can have been
// swapped in), and to name a nameless file where the direct way needs a privilege.

namespace tandrel::platform {

class ProcSelfFd {
public:
    // Opens the file that fd refers to; -1 with errno ENOENT where /proc is not mounted.
    static int open(int fd, int flags);
    // Gives the file that fd refers to the name in folder, as linkat does. Only the way to the
    // file is followed (the /proc entry is a link to it); the new name is made in the folder's
    // handle and is never followed: whatever stands there, a link too, makes it fail (EEXIST).
    static bool link(int fd, int folder, const char* name);

private:
    // /proc/self/fd itself, opened once: a lookup of one name in it then costs far less than a
    // walk of the whole path for every file (a tenth of a small file's copy on tmpfs).
    static int folder();
};

} // namespace tandrel::platform
