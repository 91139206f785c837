#pragma once
// How many descriptors this process holds open: a test that repeats an action many times checks
// that the count ends where it started.

#include <dirent.h>

inline int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}
