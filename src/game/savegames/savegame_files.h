#pragma once
// The file operations a save is made of. Tests install a writer that fails on purpose.
#include <string>

namespace game {

class SaveGameFileWriter {
public:
    virtual ~SaveGameFileWriter() {}
    // Creates or replaces the file with the bytes, flushed to the disk, with the permission
    // bits `mode`. False when any step fails (a partial file may be left behind).
    virtual bool writeFile(std::string const& path, std::string const& bytes, int mode);
    // Moves the file over the target in one step.
    virtual bool renameFile(std::string const& from, std::string const& to);
    virtual bool removeFile(std::string const& path);
    // Makes finished renames in the folder durable.
    virtual bool syncFolder(std::string const& folder);
};

// The installed writer (the plain one until another is set).
SaveGameFileWriter& saveGameFileWriter();
// Not owned; null puts the plain one back.
void setSaveGameFileWriter(SaveGameFileWriter* writer);

}  // namespace game
