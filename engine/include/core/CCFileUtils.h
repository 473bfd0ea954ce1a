#pragma once
#include <string>

#include "CCMutableDictionary.h"

namespace cocos2d {

// Bundle and writable-folder file access. All functions are safe to call from worker threads.
class CCFileUtils {
public:
    // The bundle root ends with "/". Default: "Resources/" next to the running binary.
    static void setResourcePath(const std::string& path);
    static const std::string& getResourcePath();

    // Relative names resolve under the bundle root, absolute paths stay as they are.
    // At content scale 2 "name.ext" becomes "name-hd.ext" when that file exists.
    static std::string fullPathFromRelativePath(const char* relativePath);
    // A file beside another file.
    static std::string fullPathFromRelativeFile(const char* filename, const char* relativeFile);

    // Reads a whole file into a new[] buffer (caller deletes[]); null when missing or unreadable.
    // A missing file logs one line while the popup notice is on.
    static unsigned char* getFileData(const char* fileName, const char* mode, unsigned long* size);
    // The same with the missing-file notice off for the read (and restored after it).
    static unsigned char* getFileDataQuietly(const char* fileName, const char* mode, unsigned long* size);
    // The same into a string; false when missing or unreadable.
    static bool getFileContents(const std::string& path, std::string& out);
    static bool fileExists(const std::string& path);

    // Creates a folder and its parents (mode 0755); true when it exists afterwards. On
    // failure errno holds the cause of the first part that could not be made (EACCES for a
    // parent that may not be written, ENOTDIR for a file in the way, ...).
    static bool createDirectories(const std::string& folder);
    // Writes the bytes to the file (created or truncated), applies the mode and flushes them
    // to disk. False, with a reason, on any failure.
    static bool writeFileSynced(const std::string& path, const std::string& bytes, int mode,
                                std::string* error = nullptr);
    // Writes through a temporary file beside the target that is renamed over it (and the
    // folder synced), so the previous contents survive any failure. The folder must exist.
    static bool writeFileAtomically(const std::string& path, const std::string& bytes, int mode = 0644,
                                    std::string* error = nullptr);
    // Flushes a folder's entries (renames, new files) to disk.
    static bool syncFolder(const std::string& folder);

    static void setIsPopupNotify(bool notify);
    static bool getIsPopupNotify();

    // The writable folder, absolute and ending with "/". A relative path is taken from the
    // current folder when set (readers would otherwise look for it in the bundle). Default:
    // $XDG_DATA_HOME/kelmora/ (or ~/.local/share/kelmora/).
    static void setWriteablePath(const std::string& path);
    static std::string getWriteablePath();
    // The default writable folder from the environment, ending with "/" (not created).
    static std::string defaultWriteablePath();
    // `path` taken from the current folder when it is relative; absolute paths unchanged.
    static std::string absolutePath(const std::string& path);

    // Property lists (XML or binary) to an autoreleased dictionary; missing or
    // malformed input gives an empty dictionary, never null.
    static CCDictionary* dictionaryWithContentsOfFile(const char* fileName);
    static CCDictionary* dictionaryWithData(const void* bytes, int length);

    // Back to defaults (bundle, writable folder, popup notice on).
    static void purgeFileUtils();
};

}  // namespace cocos2d
