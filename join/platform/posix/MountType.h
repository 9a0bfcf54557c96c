#pragma once
// The mount table's word for a folder's file system, beyond what its magic number tells.

#include <string>

namespace tandrel::platform {

// The type the mount table gives the mount that holds the folder fd ("ext4", "fuse.sshfs",
// "fuse"); empty where there is no mount table to read.
std::string mountType(int fd);

} // namespace tandrel::platform
