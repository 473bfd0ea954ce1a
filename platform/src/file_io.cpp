/*
 * Reads, writes and checks files for the rest of the library. Failures come back as false plus a
 * message in the optional error string, and the output string is assigned only once a read has
 * fully succeeded.
 */
#include "file_io.h"

#include "CCFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {
namespace detail {

namespace {

// Call it straight after the failing call, since a later library call may overwrite errno.
std::string reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error, int mode)
{
    std::filesystem::path target(path);
    // A bare name such as "save.json" has no parent path, so no folder is created for it.
    if (target.has_parent_path() && !cocos2d::CCFileUtils::createDirectories(target.parent_path().string())) {
        if (error) *error = "cannot create folder " + target.parent_path().string();
        return false;
    }
    return cocos2d::CCFileUtils::writeFileAtomically(path, data, mode, error);
}

bool readWholeFile(const std::string& path, std::string* out, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = reason("cannot open", path);
        return false;
    }
    std::string data;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
    // fread returns 0 both at end of file and on an error; only ferror tells them apart, and it
    // needs the stream still open.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    *out = std::move(data);
    return true;
}

// True for folders too. Any stat failure gives false, including a denied lookup or a dangling
// link.
bool pathExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace detail
}  // namespace platform
