// tandrel-bench-walk: lists every visible subfolder below one folder with the engine's walker
// and prints how many it found. Timed against `find ROOT -type d` by bench/run.

#include "join/copy/FolderWalker.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrel-bench-walk FOLDER\n");
        return 2;
    }
    try {
        tandrel::FolderList list{tandrel::fs::path(argv[1])};
        tandrel::AddSubfolders(list);
        std::printf("%lu\n", static_cast<unsigned long>(list.size() - 1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tandrel-bench-walk: %s\n", e.what());
        return 1;
    }
    return 0;
}
