#pragma once
// A FAT file system, mounted for a test's life: no modes, no links, no nameless files, and
// names that differ only in case are one name.

#ifndef _WIN32

#include "tests/support/TempTree.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tandrel::test {

struct FatImage {
    // Through FUSE (fusefat), as a phone or a camera's card is often reached; or by the
    // kernel's own driver where it can mount one, which is faster (through FUSE if not); or by
    // the kernel's driver alone, a loop device detached again at the end.
    enum class Driver { Fuse, KernelFirst, Kernel };

    fs::path mount;
    std::string why; // when it could not be mounted

    explicit FatImage(const TempTree& t, Driver driver = Driver::Fuse) {
        if (::geteuid() != 0 || std::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) {
            why = "needs root and mkfs.vfat to mount a FAT image";
            return;
        }
        const std::string image = "'" + (t / "fat.img").string() + "'";
        const std::string at = "'" + (t / "fat").string() + "'";
        fs::create_directory(t / "fat");
        if (std::system(("truncate -s 64M " + image + " && mkfs.vfat -n T " + image + " >/dev/null")
                            .c_str()) != 0) {
            why = "the FAT image could not be made";
            return;
        }
        if (driver != Driver::Fuse &&
            std::system(("mount -o loop " + image + " " + at + " 2>/dev/null").c_str()) == 0)
            unmount_ = "umount -d " + at + " 2>/dev/null || umount -l " + at;
        else if (driver == Driver::Kernel)
            why = "the kernel cannot mount a FAT image here (mount -o loop failed)";
        else if (std::system(("command -v fusefat >/dev/null && fusefat -o rw+ " + image + " " +
                              at + " 2>/dev/null")
                                 .c_str()) == 0)
            unmount_ = "fusermount -u " + at;
        else
            why = "the FAT image could not be mounted (no FUSE here)";
        if (!unmount_.empty())
            mount = t / "fat";
    }
    ~FatImage() {
        if (!unmount_.empty()) [[maybe_unused]]
            const int done = std::system(unmount_.c_str());
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;
    bool mounted() const { return !mount.empty(); }

private:
    std::string unmount_;
};

} // namespace tandrel::test

#endif
