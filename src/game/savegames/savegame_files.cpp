#include "game/savegames/savegame_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CCCommon.h"

namespace game {

namespace {

SaveGameFileWriter* installed = nullptr;

SaveGameFileWriter& plainWriter()
{
    static SaveGameFileWriter writer;
    return writer;
}

}  // namespace

bool SaveGameFileWriter::writeFile(std::string const& path, std::string const& bytes, int mode)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        cocos2d::CCLog("savegame: cannot create %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    int error = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        cocos2d::CCLog("savegame: cannot write %s: %s", path.c_str(), std::strerror(error));
    }
    return ok;
}

bool SaveGameFileWriter::renameFile(std::string const& from, std::string const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        cocos2d::CCLog("savegame: cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool SaveGameFileWriter::removeFile(std::string const& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool SaveGameFileWriter::syncFolder(std::string const& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

SaveGameFileWriter& saveGameFileWriter()
{
    return installed ? *installed : plainWriter();
}

void setSaveGameFileWriter(SaveGameFileWriter* writer)
{
    installed = writer;
}

}  // namespace game
