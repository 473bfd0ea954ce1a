/*
 * Keeps a game as a folder of files, and lists, checks, loads and replaces such folders. A place
 * has a map file, a data file, a descriptor and perhaps a picture, with a second set under the
 * backup suffix. The descriptor holds the town name and save time and, except in older saves, the
 * sizes and checksums that tie map and data to it. Saving turns both trees into bytes, backs up an
 * intact previous save, writes temporary files and renames them, descriptor last. Listing tries a
 * place's own files, then its backups. An object needs setSlot() before its files are used.
 */
#include "game/savegames/savegame.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCPlatformMacros.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame_files.h"
#include "zklang/string_table.h"

namespace game {

namespace {

// Four characters without a terminator, so sizeof gives the 4 bytes that are written and compared.
const char kMagic[4] = {'Z', 'K', 'S', 'V'};
const char kBackupSuffix[] = ".bak";
const char kTempSuffix[] = ".tmp";
const int kFileMode = 0664;
const int kFolderMode = 0775;
// Marks the file checks that follow the name and time in the descriptor.
const uint8_t kDescriptorChecks = 1;
// The descriptor record's version: 1 (with or without the file checks).
const uint8_t kDescriptorVersion = 1;

uint32_t systemClock()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// Returns a reference, so that setClock() can replace the function that save times are taken from.
SaveGame::Clock& clockSource()
{
    static SaveGame::Clock clock = &systemClock;
    return clock;
}

// The checksum a descriptor records for a chunk file. A chunk file ends with the root
// record's own CRC, which would cancel out of a CRC over the whole file (files of equal
// length would all agree), so the CRC covers the bytes before it and those last four bytes
// are recorded as they are.
void fileChecksum(std::string const& bytes, uint32_t* crc, uint32_t* tail)
{
    // Of 10 bytes, the CRC covers bytes 0 to 5 and the tail holds bytes 6 to 9. With fewer than 4
    // bytes the CRC covers nothing and the tail takes what there is.
    const size_t n = bytes.size() >= 4 ? bytes.size() - 4 : 0;
    *crc = DataChunk::checksum(bytes.data(), n);
    *tail = 0;
    // Lowest byte first: the last four bytes 01 02 00 00 give a tail of 0x0201.
    for (size_t i = n; i < bytes.size(); ++i) {
        *tail |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - n));
    }
}

bool hasMagic(std::string const& bytes)
{
    return bytes.size() >= sizeof(kMagic) && std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) == 0;
}

bool readWhole(std::string const& path, std::string& out)
{
    out.clear();
    return cocos2d::CCFileUtils::getFileContents(path, out);
}

bool fileExists(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The bytes of a chunk file holding the tree; false when the tree cannot be stored.
bool chunkFileBytes(DataChunk* tree, std::string& out)
{
    // Built apart first, so that a tree that cannot be stored leaves the output as it was.
    std::string record;
    if (!tree->toBytes(record)) {
        return false;
    }
    out.assign(kMagic, sizeof(kMagic));
    out += record;
    return true;
}

// Writes the bytes beside the target and renames them over it.
bool replaceFile(SaveGameFileWriter& writer, std::string const& target, std::string const& bytes)
{
    const std::string tmp = target + kTempSuffix;
    if (!writer.writeFile(tmp, bytes, kFileMode)) {
        // A failed write may have left part of the temporary file. The target still has its old
        // bytes, as nothing but the rename replaces them.
        writer.removeFile(tmp);
        return false;
    }
    if (!writer.renameFile(tmp, target)) {
        writer.removeFile(tmp);
        return false;
    }
    return true;
}

// One place probed for the listing: its own files, else their backups.
SaveGame* probePlace(int type, int slot, bool includeCorrupt)
{
    std::unique_ptr<SaveGame> save(new SaveGame());
    save->setSlot(type, slot);
    save->readDescription();
    save->checkFiles();
    if (!save->isCorrupt()) {
        return save.release();
    }
    // A new object is needed because readDescription() must not run on one already marked corrupt.
    // The one returned goes on reading its trees and picture from the backup files.
    std::unique_ptr<SaveGame> backup(new SaveGame());
    backup->setSlot(type, slot);
    backup->setUsingBackup(true);
    backup->readDescription();
    backup->checkFiles();
    if (!backup->isCorrupt()) {
        return backup.release();
    }
    if (!includeCorrupt) {
        return nullptr;
    }
    // One of these six files makes the place corrupt rather than empty. With just a picture or a
    // temporary file left in the folder, the answer is null.
    static char const* const kNames[] = {"save", "map", "data", "save.bak", "map.bak", "data.bak"};
    for (char const* name : kNames) {
        if (fileExists(save->getStoragePath() + name)) {
            cocos2d::CCLog("savegame: %s holds no loadable game", save->getStoragePath().c_str());
            save->markCorrupt();
            return save.release();
        }
    }
    return nullptr;
}

}  // namespace

// A new object has no place yet: fileName(), createFolder() and deleteFiles() assert on the empty
// path until setSlot() fills it in.
SaveGame::SaveGame()
    : type(SaveGameType_None), slot(-1), save_time(0), map_data(nullptr), content_data(nullptr), corrupt(false),
      using_backup(false)
{
}

SaveGame::~SaveGame()
{
    releaseData();
}

// ---- Places ----

std::string SaveGame::getStorageRoot()
{
    std::string writable_path = cocos2d::CCFileUtils::getWriteablePath();
    CCAssert(writable_path.empty() == false, "writable_path.empty() == false");
    if (writable_path[writable_path.size() - 1] != '/') {
        writable_path += "/";
    }
    return writable_path + "savegames/";
}

// Other types have no slots, so listing them gives nothing and findFreeSlot() answers -1.
int SaveGame::getSlotCount(int type)
{
    switch (type) {
    case SaveGameType_Autosave: return 1;
    case SaveGameType_Slot: return 12;
    default: return 0;
    }
}

void SaveGame::setSlot(int type_, int slot_)
{
    type = type_;
    slot = slot_;
    char number[16];
    // Slot 3 of the slot type becomes savegames/save03/ under the writable path. The last slash is
    // needed: file names are appended directly, and createFolder() makes a folder for the part
    // before it.
    std::snprintf(number, sizeof(number), "%02d", slot_);
    storage_path = getStorageRoot() + (type_ == SaveGameType_Autosave ? "autosave" : "save") + number + "/";
}

void SaveGame::setClock(Clock clock)
{
    // An empty clock puts the system time back, so that saving still has one to call.
    clockSource() = clock ? clock : Clock(&systemClock);
}

void SaveGame::resetClock()
{
    clockSource() = &systemClock;
}

// The suffix follows the whole name, as in thumbnail.jpg.bak. The flag is passed in because
// createBackup() needs both names of a file, whatever using_backup says.
std::string SaveGame::fileName(char const* name, bool backup) const
{
    CCAssert(storage_path.empty() == false, "storage_path.empty() == false");
    return storage_path + name + (backup ? kBackupSuffix : "");
}

std::string SaveGame::getFilenameOfDescriptor() const
{
    return fileName("save", using_backup);
}

std::string SaveGame::getFilenameOfTileMap() const
{
    return fileName("map", using_backup);
}

std::string SaveGame::getFilenameOfContent() const
{
    return fileName("data", using_backup);
}

std::string SaveGame::getFilenameOfThumbnail() const
{
    return fileName("thumbnail.jpg", using_backup);
}

// ---- Listing ----

std::vector<SaveGame*> SaveGame::getAvailableSaveGames(unsigned typeMask, bool includeCorrupt)
{
    // The caller owns the objects in the list. They come by type, autosave first, then by slot
    // number.
    std::vector<SaveGame*> result;
    // The mask's bits are the type values themselves (1 autosave, 2 slots).
    for (unsigned bit = 1; bit != 0 && bit <= typeMask; bit <<= 1) {
        // A mask of 3 visits bits 1 and 2 and ends at 4. With the top bit set in the mask, the
        // shift finally makes the bit 0, which is why the loop tests for that.
        if ((typeMask & bit) == 0) {
            continue;
        }
        const int type = static_cast<int>(bit);
        for (int slot = 0; slot < getSlotCount(type); ++slot) {
            if (SaveGame* save = probePlace(type, slot, includeCorrupt)) {
                CCAssert(includeCorrupt || !save->isCorrupt(), "!save->isCorrupt()");
                result.push_back(save);
            }
        }
    }
    return result;
}

int SaveGame::findFreeSlot(int type)
{
    for (int slot = 0; slot < getSlotCount(type); ++slot) {
        // Corrupt places are not asked for, so a slot with nothing but damaged files counts as
        // free. One whose backup still loads is taken.
        std::unique_ptr<SaveGame> save(probePlace(type, slot, false));
        if (!save) {
            return slot;
        }
    }
    return -1;
}

// ---- Descriptor and checks ----

std::string SaveGame::buildDescriptor(FileCheck const& mapCheck, FileCheck const& dataCheck) const
{
    // One byte stricter than writeString(): 65534 bytes pass, 65535 do not. An empty result means
    // failure, which callers can rely on because a good descriptor starts with the magic.
    if (town_name.size() >= 0xffff) {
        cocos2d::CCLog("savegame: the town name is too long to be saved");
        return std::string();
    }
    DataChunk descriptor(DataChunkType_Data, SaveGameData_Descriptor, kDescriptorVersion);
    descriptor.writeString(town_name);
    descriptor.write(save_time, 4);
    // The checks go in for both files or not at all, as parseDescriptor() accepts nothing between.
    // With the name Abc the payload is 2 + 3 + 4 bytes, and 25 more with the checks: 34 in all.
    if (mapCheck.present && dataCheck.present) {
        descriptor.write(kDescriptorChecks);
        for (FileCheck const* check : {&mapCheck, &dataCheck}) {
            descriptor.write(check->size, 4);
            descriptor.write(check->crc, 4);
            descriptor.write(check->tail, 4);
        }
    }
    std::string bytes;
    if (!chunkFileBytes(&descriptor, bytes)) {
        return std::string();
    }
    return bytes;
}

// Fills the outputs at the very end, so a refused descriptor leaves them as they were. The map and
// data files are not looked at here; filesIntact() compares them with the checks.
bool SaveGame::parseDescriptor(bool backup, std::string* name, uint32_t* time, FileCheck* mapCheck,
                               FileCheck* dataCheck) const
{
    const std::string path = fileName("save", backup);
    std::string file;
    if (!readWhole(path, file)) {
        return false;
    }
    std::unique_ptr<DataChunk> root(DataChunk::fromFileData(file.data(), file.size()));
    // This test must come before the size bytes are indexed below: a file that yielded a record is
    // long enough to have them.
    if (!root) {
        return false;
    }
    // The file is the magic and one record: its 9-byte header, the payload and the checksum.
    const size_t stored = static_cast<size_t>(static_cast<unsigned char>(file[9])) |
                          static_cast<size_t>(static_cast<unsigned char>(file[10])) << 8 |
                          static_cast<size_t>(static_cast<unsigned char>(file[11])) << 16 |
                          static_cast<size_t>(static_cast<unsigned char>(file[12])) << 24;
    // The payload size stands at offsets 9 to 12, behind the magic and five header bytes. A
    // payload of 34 bytes needs a file of 4 + 9 + 34 + 4 = 51 bytes.
    if (file.size() != 4 + 9 + stored + 4) {
        cocos2d::CCLog("savegame: %s: bytes after the descriptor record", path.c_str());
        return false;
    }
    // The record as every other: its type, id, known flags and a version this game reads.
    std::string reason;
    if (root->getType() != DataChunkType_Data || root->getId() != SaveGameData_Descriptor) {
        reason = "it is no descriptor record";
    } else if ((root->getFlags() & ~DataChunk::kFlagCompressed) != 0) {
        reason = "unknown record flags";
    } else {
        // Versions 0 and 1 pass. The answer can be dropped because a refusal puts its text in the
        // reason, which is tested next.
        root->hasReadableVersion(kDescriptorVersion, "the descriptor", &reason);
    }
    if (!reason.empty()) {
        cocos2d::CCLog("savegame: %s: %s", path.c_str(), reason.c_str());
        return false;
    }
    std::string townName = root->readString();
    uint32_t t = 0;
    root->read(&t, 4);
    // A read error stays set, so one test covers both the name and the time.
    if (root->hasReadError()) {
        return false;
    }
    // Then nothing (older saves), or the marker and the checks of both files: nothing after.
    FileCheck m, d;
    if (root->getReadRemaining() > 0) {
        uint8_t marker = 0;
        // 25 is the marker byte and two sets of three 4-byte numbers. Testing the length first
        // refuses a cut or longer tail before its values are used.
        if (root->getReadRemaining() != 25 || !root->read(&marker) || marker != kDescriptorChecks) {
            cocos2d::CCLog("savegame: %s: unknown bytes after the save time", path.c_str());
            return false;
        }
        // The order must stay that of buildDescriptor(): map before data, and in both the size,
        // the CRC and the tail.
        for (FileCheck* check : {&m, &d}) {
            check->present = true;
            root->read(&check->size, 4);
            root->read(&check->crc, 4);
            root->read(&check->tail, 4);
        }
        if (root->hasReadError()) {
            return false;
        }
    }
    *name = townName;
    *time = t;
    *mapCheck = m;
    *dataCheck = d;
    return true;
}

namespace {

// Without recorded checks, the file just has to be readable and start with the magic. With them,
// size, CRC and tail must all agree, so a sound map from another save is still refused. No tree is
// built, so damage inside an unchecked file shows up when it is loaded.
bool fileMatches(std::string const& path, bool checked, uint32_t size, uint32_t crc, uint32_t tail)
{
    std::string bytes;
    if (!readWhole(path, bytes) || !hasMagic(bytes)) {
        cocos2d::CCLog("savegame: %s is missing or no chunk file", path.c_str());
        return false;
    }
    uint32_t actualCrc = 0;
    uint32_t actualTail = 0;
    fileChecksum(bytes, &actualCrc, &actualTail);
    if (checked && (bytes.size() != size || actualCrc != crc || actualTail != tail)) {
        cocos2d::CCLog("savegame: %s does not belong to its descriptor", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Reads the descriptor from disk again rather than using this object's fields, so the answer is
// about the files as they are now. The picture has no part in it.
bool SaveGame::filesIntact(bool backup) const
{
    std::string name;
    uint32_t time = 0;
    FileCheck m, d;
    if (!parseDescriptor(backup, &name, &time, &m, &d)) {
        return false;
    }
    return fileMatches(fileName("map", backup), m.present, m.size, m.crc, m.tail) &&
           fileMatches(fileName("data", backup), d.present, d.size, d.crc, d.tail);
}

// Looks at the descriptor alone; checkFiles() has to follow to test the map and data. On failure
// the town name and time keep their former values.
void SaveGame::readDescription()
{
    CCAssert(!corrupt, "!corrupt");
    std::string name;
    uint32_t time = 0;
    FileCheck m, d;
    if (parseDescriptor(using_backup, &name, &time, &m, &d)) {
        // Older town runners stored the key of a scenario's town name; a control character
        // (from a game that let one in) is shown, and saved again, as a space.
        town_name = safeTownName(zkutil::localizeOptional(name));
        save_time = time;
        corrupt = false;
    } else {
        corrupt = true;
    }
}

// Can set the corrupt mark but does not clear it. After a failed descriptor the two large files
// are not read at all.
void SaveGame::checkFiles()
{
    if (!corrupt && !filesIntact(using_backup)) {
        corrupt = true;
    }
}

// ---- Trees ----

DataChunk* SaveGame::loadTree(DataChunk** tree, std::string const& path)
{
    // A loaded tree is kept and handed out again. After a failure the pointer is still null, so
    // the next call tries the file once more, though the save stays marked corrupt.
    if (*tree) {
        return *tree;
    }
    std::string error;
    *tree = DataChunk::fromFile(path, &error);
    if (!*tree) {
        cocos2d::CCLog("savegame: cannot load %s: %s", path.c_str(), error.c_str());
        corrupt = true;
    }
    return *tree;
}

// The tree belongs to this object: a pointer to it is dead after setTileMapData() with another
// tree, releaseData() or a successful save().
DataChunk* SaveGame::getTileMapData()
{
    return map_data ? map_data : loadTree(&map_data, getFilenameOfTileMap());
}

DataChunk* SaveGame::getContentData()
{
    return content_data ? content_data : loadTree(&content_data, getFilenameOfContent());
}

bool SaveGame::load()
{
    // Both trees are fetched before the test, so that the log names both files when both fail.
    DataChunk* m = getTileMapData();
    DataChunk* d = getContentData();
    if (!m || !d) {
        corrupt = true;
        return false;
    }
    return true;
}

void SaveGame::setTileMapData(DataChunk* data)
{
    // Setting the tree already held must not delete it. Another one, or null, replaces it, and
    // this object then owns it.
    if (data != map_data) {
        delete map_data;
        map_data = data;
    }
}

void SaveGame::setContentData(DataChunk* data)
{
    if (data != content_data) {
        delete content_data;
        content_data = data;
    }
}

void SaveGame::releaseData()
{
    // With the pointers null again, the getters read the trees anew from the files.
    delete map_data;
    map_data = nullptr;
    delete content_data;
    content_data = nullptr;
}

bool SaveGame::loadThumbnail(unsigned char** data, unsigned long* size)
{
    *data = nullptr;
    *size = 0;
    const std::string path = getFilenameOfThumbnail();
    bool notify = cocos2d::CCFileUtils::getIsPopupNotify();
    // A save may have no picture, so the message for unreadable files is turned off for this read,
    // then put back as it was.
    cocos2d::CCFileUtils::setIsPopupNotify(false);
    unsigned long n = 0;
    unsigned char* bytes = cocos2d::CCFileUtils::getFileData(path.c_str(), "rb", &n);
    cocos2d::CCFileUtils::setIsPopupNotify(notify);
    // An empty file counts as no picture. On success the caller gets the buffer and must free it
    // with delete[].
    if (!bytes || n == 0) {
        delete[] bytes;
        return false;
    }
    *data = bytes;
    *size = n;
    return true;
}

// ---- Files ----

bool SaveGame::createFolder()
{
    CCAssert(storage_path.empty() == false, "storage_path.empty() == false");
    // errno tells the cause of the first part that could not be made, not of the parts after it.
    int cause = 0;
    // For /a/b/ the slashes give an empty part, which is skipped, then /a and /a/b. EEXIST is no
    // failure, as most parents are there already.
    for (std::string::size_type pos = storage_path.find('/'); pos != std::string::npos;
         pos = storage_path.find('/', pos + 1)) {
        const std::string part = storage_path.substr(0, pos);
        if (part.empty() || part == "/" || part == "~") {
            continue;
        }
        if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST && cause == 0) {
            cause = errno;
        }
    }
    // The folder decides, not the mkdir results: an existing parent may refuse with another error
    // than EEXIST. The check may change errno, so the first cause is put back for the message in
    // writeFiles().
    const bool made = isFolder(storage_path);
    if (!made && cause != 0) {
        errno = cause;
    }
    return made;
}

bool SaveGame::deleteFiles()
{
    CCAssert(storage_path.empty() == false, "storage_path.empty() == false");
    if (DIR* dir = ::opendir(storage_path.c_str())) {
        while (struct dirent* entry = ::readdir(dir)) {
            const std::string path = storage_path + entry->d_name;
            struct stat st;
            // lstat() does not follow links, so links, subfolders and the two dot entries are
            // passed over. A link or subfolder that stays makes rmdir() fail, and the answer is
            // false.
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                cocos2d::CCLog("remove %s", path.c_str());
                ::unlink(path.c_str());
            }
        }
        ::closedir(dir);
    }
    return ::rmdir(storage_path.c_str()) == 0;
}

bool SaveGame::createBackup()
{
    CCAssert(getType() == SaveGameType_Slot || getType() == SaveGameType_Autosave,
             "getType() == SaveGameType_Slot || getType() == SaveGameType_Autosave");
    // Only a complete save that belongs together replaces the backup.
    if (!filesIntact(false)) {
        // Having nothing intact to copy is no failure: a first save, or one over damaged files,
        // goes on, and an older backup stays as it is.
        return true;
    }
    SaveGameFileWriter& writer = saveGameFileWriter();
    // The descriptor goes last, so the backup is never taken for complete before it is.
    static char const* const kFiles[] = {"map", "data", "thumbnail.jpg", "save"};
    for (char const* name : kFiles) {
        const std::string source = fileName(name, false);
        const std::string target = fileName(name, true);
        std::string bytes;
        if (!readWhole(source, bytes)) {
            // The picture is the one file that may be missing. For the others an unreadable source
            // ends the backup, and with it the save.
            if (std::strcmp(name, "thumbnail.jpg") == 0) {
                // A stale backup picture would show with the wrong game.
                writer.removeFile(target);
                continue;
            }
            cocos2d::CCLog("savegame: cannot read %s for the backup", source.c_str());
            return false;
        }
        if (!replaceFile(writer, target, bytes)) {
            cocos2d::CCLog("savegame: cannot back up %s", source.c_str());
            return false;
        }
    }
    return true;
}

namespace {

SaveGame::Outcomes& outcomes()
{
    // Callers must hold outcomesMutex() for as long as they use this reference.
    static SaveGame::Outcomes tally;
    return tally;
}

std::mutex& outcomesMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

SaveGame::Outcomes SaveGame::getOutcomes()
{
    std::lock_guard<std::mutex> lock(outcomesMutex());
    return outcomes();
}

void SaveGame::resetOutcomes()
{
    std::lock_guard<std::mutex> lock(outcomesMutex());
    outcomes() = Outcomes();
}

bool SaveGame::save()
{
    // The files are written before the lock is taken, so other threads can read the tally
    // meanwhile. A save refused for want of a tree counts as failed too.
    const bool ok = writeFiles();
    std::lock_guard<std::mutex> lock(outcomesMutex());
    Outcomes& tally = outcomes();
    if (ok) {
        ++tally.written;
    } else {
        ++tally.failed;
        tally.lastFailed = storage_path;
    }
    return ok;
}

bool SaveGame::writeFiles()
{
    CCAssert(storage_path.empty() == false, "storage_path.empty() == false");
    // The trees are not loaded here; they must have been set or fetched before. A successful save
    // releases them, so a second one in a row without new trees ends here.
    if (!map_data || !content_data) {
        cocos2d::CCLog("savegame: nothing to save in %s", storage_path.c_str());
        return false;
    }
    std::string mapBytes;
    std::string dataBytes;
    // Both trees become bytes before the disk is touched, so one that cannot be stored leaves the
    // previous save and its backup alone.
    if (!chunkFileBytes(map_data, mapBytes) || !chunkFileBytes(content_data, dataBytes)) {
        cocos2d::CCLog("savegame: the game cannot be stored");
        return false;
    }
    if (!createFolder()) {
        cocos2d::CCLog("savegame: cannot create %s: %s", storage_path.c_str(), std::strerror(errno));
        return false;
    }
    if ((type == SaveGameType_Slot || type == SaveGameType_Autosave) && !createBackup()) {
        // Without a backup a failure below could lose the previous save.
        return false;
    }

    // buildDescriptor() stores save_time, so the new time must be set before it. The old one is
    // kept for the failures below.
    const uint32_t previousTime = save_time;
    save_time = clockSource()();
    FileCheck mapCheck;
    mapCheck.present = true;
    mapCheck.size = static_cast<uint32_t>(mapBytes.size());
    fileChecksum(mapBytes, &mapCheck.crc, &mapCheck.tail);
    FileCheck dataCheck;
    dataCheck.present = true;
    dataCheck.size = static_cast<uint32_t>(dataBytes.size());
    fileChecksum(dataBytes, &dataCheck.crc, &dataCheck.tail);
    const std::string descriptor = buildDescriptor(mapCheck, dataCheck);
    if (descriptor.empty()) {
        save_time = previousTime;
        return false;
    }

    struct Item {
        std::string target;
        std::string const* bytes;
    };
    std::vector<Item> items;
    // The renames follow this order, and the descriptor must stay last. If they stop after the new
    // map is in place, the old descriptor's checks no longer match it, and listing turns to the
    // backup.
    items.push_back({fileName("map", false), &mapBytes});
    items.push_back({fileName("data", false), &dataBytes});
    // Without a new picture the one in the folder stays.
    if (!thumbnail.empty()) {
        items.push_back({fileName("thumbnail.jpg", false), &thumbnail});
    }
    items.push_back({fileName("save", false), &descriptor});

    SaveGameFileWriter& writer = saveGameFileWriter();
    size_t written = 0;
    bool ok = true;
    // Renaming starts when all the temporary files are written, so a full disk shows itself before
    // a target has changed.
    for (; written < items.size(); ++written) {
        const std::string tmp = items[written].target + kTempSuffix;
        if (!writer.writeFile(tmp, *items[written].bytes, kFileMode)) {
            ok = false;
            writer.removeFile(tmp);
            break;
        }
    }
    size_t renamed = 0;
    if (ok) {
        for (; renamed < items.size(); ++renamed) {
            if (!writer.renameFile(items[renamed].target + kTempSuffix, items[renamed].target)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        // From renamed up to written, temporary files are left over. If the third of 4 renames
        // fails, renamed is 2 and written 4, so items 2 and 3 are removed. After a failed write
        // renamed is 0.
        for (size_t i = renamed; i < written; ++i) {
            writer.removeFile(items[i].target + kTempSuffix);
        }
        save_time = previousTime;
        cocos2d::CCLog("savegame: saving to %s failed", storage_path.c_str());
        return false;
    }
    writer.syncFolder(storage_path);

    // A save loaded from its backup now has files of its own again, so the getters must turn to
    // those.
    using_backup = false;
    thumbnail.clear();
    releaseData();
    corrupt = false;
    return true;
}

bool SaveGame::writeDescription()
{
    // Only files that the present descriptor vouches for (sizes and checksums, as save()
    // writes them) are described again: a half-replaced place would otherwise be listed as
    // a mix of two saves.
    std::string name;
    uint32_t time = 0;
    FileCheck checks[2];
    if (!parseDescriptor(false, &name, &time, &checks[0], &checks[1]) || !filesIntact(false)) {
        cocos2d::CCLog("savegame: the files in %s do not match their descriptor; it is left as it is",
                       storage_path.c_str());
        return false;
    }
    const uint32_t previousTime = save_time;
    save_time = clockSource()();
    // Map and data are unchanged, so their checks go into the new descriptor as they were read.
    // The town name and the time come from this object.
    const std::string descriptor = buildDescriptor(checks[0], checks[1]);
    if (descriptor.empty() || !replaceFile(saveGameFileWriter(), fileName("save", false), descriptor)) {
        save_time = previousTime;
        return false;
    }
    return true;
}

bool SaveGame::writeThumbnail(std::string const& jpeg)
{
    if (!createFolder()) {
        return false;
    }
    // The descriptor records no check of the picture, so replacing it alone leaves the save
    // intact.
    return replaceFile(saveGameFileWriter(), fileName("thumbnail.jpg", false), jpeg);
}

// ---- Creation ----

SaveGame* SaveGame::create(GameInstance* game)
{
    CCAssert(game != nullptr, "game");
    game->storeSeasonTimeout();
    SaveGame* save = new SaveGame();
    save->town_name = game->getTownName();
    // Without a tile map the tree stays null and save() will refuse. The caller owns the new
    // object and must give it a place with setSlot() first.
    if (game->getTileMap()) {
        save->map_data = mapSerializer().write(*game->getTileMap());
    }
    save->content_data = game->serializeContent();
    return save;
}

}  // namespace game
