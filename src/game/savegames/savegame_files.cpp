/*
 * Carries out the disk steps of a save and reports each as a bool, logging the reason when a write
 * or rename fails. Callers reach them through saveGameFileWriter(), which hands out the installed
 * writer or, while none is set, one shared plain instance.
 */
#include "game/savegames/savegame_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CCCommon.h"
#include "CCFileUtils.h"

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
    std::string reason;
    if (!cocos2d::CCFileUtils::writeFileSynced(path, bytes, mode, &reason)) {
        cocos2d::CCLog("savegame: %s", reason.c_str());
        return false;
    }
    return true;
}

bool SaveGameFileWriter::renameFile(std::string const& from, std::string const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        cocos2d::CCLog("savegame: cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// A file that does not exist gives false too, and nothing is logged.
bool SaveGameFileWriter::removeFile(std::string const& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool SaveGameFileWriter::syncFolder(std::string const& folder)
{
    return cocos2d::CCFileUtils::syncFolder(folder);
}

SaveGameFileWriter& saveGameFileWriter()
{
    return installed ? *installed : plainWriter();
}

// Only the pointer is kept, so the writer must outlive its installation.
void setSaveGameFileWriter(SaveGameFileWriter* writer)
{
    installed = writer;
}

}  // namespace game
