#pragma once
// The scratch folder of a fuzz target. It lies below $TMPDIR when that is set, else in
// /dev/shm when there is a writable one: an input's files then live in memory, and its
// writes, renames and removals never wait for a disk (on a disk they cost several times the
// parsing they feed). Removed with everything in it when the object goes.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "scratch_folder.h"

namespace fuzzsupport {

inline std::string scratchBase()
{
    const char* tmp = ::getenv("TMPDIR");
    if (tmp && *tmp) {
        return tmp;
    }
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::string();
}

class ScratchFolder : public testsupport::ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) : testsupport::ScratchFolder(prefix, scratchBase()) {}
};

}  // namespace fuzzsupport
