#pragma once
// One stored game: a folder "savegames/autosave00" or "savegames/saveNN" in the writable
// folder holding the descriptor "save", the "map" and "data" trees and "thumbnail.jpg",
// each with a ".bak" twin that keeps the previous save.
//
// A save never touches the files in place: every file is first written to a temporary
// name and then renamed over the old one, the descriptor last. The descriptor records the
// size and checksum of the map and data files it belongs to, so a folder left half-renamed
// by a crash is recognised and the ".bak" twins are used instead.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game {

class DataChunk;
class GameInstance;

enum SaveGameType {
    SaveGameType_None = 0,
    SaveGameType_Autosave = 1,
    SaveGameType_Slot = 2,
    SaveGameType_Scenario = 3,
};

class SaveGame {
public:
    SaveGame();
    virtual ~SaveGame();

    SaveGame(SaveGame const&) = delete;
    SaveGame& operator=(SaveGame const&) = delete;

    // Marks the savegame corrupt unless the descriptor, map and data files all start with
    // the chunk magic and match the sizes and checksums the descriptor records.
    virtual void checkFiles();
    // Town name and save time from the descriptor; corrupt when it cannot be read.
    virtual void readDescription();
    // Loads both trees; false (and corrupt) when either is missing.
    virtual bool load();
    // The trees, loaded on first use; null (and corrupt) when the file does not load.
    virtual DataChunk* getTileMapData();
    virtual DataChunk* getContentData();
    // The thumbnail bytes (new[], the caller deletes them); false when there are none.
    virtual bool loadThumbnail(unsigned char** data, unsigned long* size);
    // Removes the files and the folder; answers whether the folder is gone.
    virtual bool deleteFiles();
    // Copies a complete, intact save to the ".bak" twins. False only when such a save was
    // there and could not be copied.
    virtual bool createBackup();
    virtual void releaseData();
    // Creates the storage folder and its parents; answers whether the folder exists.
    virtual bool createFolder();

    // "<writable folder>/savegames/".
    static std::string getStorageRoot();
    static int getSlotCount(int type);
    // Loadable savegames of the types in the mask (bit 1 autosave, bit 2 slots), autosave
    // first, then by slot; the caller owns them. With includeCorrupt, a place whose files
    // exist but hold no loadable game is listed as well, marked corrupt.
    static std::vector<SaveGame*> getAvailableSaveGames(unsigned typeMask, bool includeCorrupt = false);
    // The first slot that holds no loadable game (neither its files nor their backups),
    // -1 when all do.
    static int findFreeSlot(int type);
    // A new savegame with the game's town name and both trees; it has no place yet.
    static SaveGame* create(GameInstance* game);

    // Seconds since 1970 used as save time; tests make it fixed.
    typedef std::function<uint32_t()> Clock;
    static void setClock(Clock clock);
    static void resetClock();

    void setSlot(int type, int slot);
    int getType() const { return type; }
    int getSlot() const { return slot; }
    std::string const& getStoragePath() const { return storage_path; }
    std::string const& getTownName() const { return town_name; }
    void setTownName(std::string const& name) { town_name = name; }
    uint32_t getTime() const { return save_time; }
    bool isCorrupt() const { return corrupt; }
    // Loading code marks a savegame whose trees the game rejected.
    void markCorrupt() { corrupt = true; }
    bool isUsingBackup() const { return using_backup; }
    void setUsingBackup(bool backup) { using_backup = backup; }

    // Take ownership of a tree, replacing what was held.
    void setTileMapData(DataChunk* data);
    void setContentData(DataChunk* data);
    // JPEG bytes written together with the next save.
    void setThumbnail(std::string const& jpeg) { thumbnail = jpeg; }

    // Writes the whole savegame to its place. False when anything could not be written;
    // the previous save in that place is then still loadable (its files or their
    // backups), the trees are kept and the corrupt flag is left as it was.
    bool save();
    // What the saves of this process did (each call of save() counts once): a program can tell
    // at its end that every save failed.
    struct Outcomes {
        int written = 0;
        int failed = 0;
        std::string lastFailed;  // the storage folder of the last save that failed
    };
    static Outcomes getOutcomes();
    static void resetOutcomes();
    // Writes the descriptor alone (time = now, the town name held), in place through a
    // temporary file. Only when the map and data files match the present descriptor; false
    // (and nothing written) otherwise.
    bool writeDescription();
    // Replaces the thumbnail of a saved game.
    bool writeThumbnail(std::string const& jpeg);

    std::string getFilenameOfDescriptor() const;
    std::string getFilenameOfTileMap() const;
    std::string getFilenameOfContent() const;
    std::string getFilenameOfThumbnail() const;

protected:
    // Size and checksum of a map or data file, as the descriptor records them: the CRC of
    // all but the last four bytes, and those four bytes.
    struct FileCheck {
        bool present = false;
        uint32_t size = 0;
        uint32_t crc = 0;
        uint32_t tail = 0;
    };

    std::string fileName(char const* name, bool backup) const;
    // The descriptor file bytes for the current name and time (empty when the name is too
    // long).
    std::string buildDescriptor(FileCheck const& mapCheck, FileCheck const& dataCheck) const;
    // Reads a descriptor of the given twin; false when it is missing or damaged.
    bool parseDescriptor(bool backup, std::string* name, uint32_t* time, FileCheck* mapCheck,
                         FileCheck* dataCheck) const;
    // Descriptor, map and data of the twin are present, well-formed and belong together.
    bool filesIntact(bool backup) const;
    DataChunk* loadTree(DataChunk** slot, std::string const& path);
    // save() without the count.
    bool writeFiles();

    std::string storage_path;
    int type;
    int slot;
    std::string town_name;
    uint32_t save_time;
    DataChunk* map_data;
    DataChunk* content_data;
    bool corrupt;
    bool using_backup;
    std::string thumbnail;
};

}  // namespace game
