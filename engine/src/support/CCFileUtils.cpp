/*
 * Finds, reads and writes files for the engine on a POSIX system. Relative names are resolved
 * against a resource folder, with a preference for "-hd" files at a content scale of 2, and then
 * loaded into memory. Writes end in one helper that writes, sets the mode, syncs and closes; the
 * atomic variant adds a temporary file, a rename and a folder sync around it. The resource folder,
 * the writable folder and the message switch sit in one process-wide state behind a mutex, and an
 * empty folder there means "derive the default at the next request".
 */
#include "CCFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <vector>

namespace cocos2d {

namespace {

// The mutex is not recursive: a method that holds it must not call another that locks it, so path
// helpers that lock are called before or outside the guarded block.
struct FileUtilsState {
    std::mutex mutex;
    std::string resourcePath;
    std::string writeablePath;
    bool popupNotify = true;
};

FileUtilsState& state()
{
    // A local static is built at the first call, so the state can also be used from the
    // constructors of other global objects, whatever their order.
    static FileUtilsState s;
    return s;
}

// An empty path stays empty instead of turning into "/", because empty is the mark for "not set"
// in the shared state. "/data" becomes "/data/" and "/data/" is left alone.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

std::string defaultResourcePath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink does not add a terminating zero, so the string is built from the returned length.
    // "/opt/game/bin" gives "/opt/game/Resources/"; if the link cannot be read, the folder is
    // relative to the working directory.
    if (n <= 0) {
        return "Resources/";
    }
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return exe.substr(0, slash + 1) + "Resources/";
}

std::string defaultWritablePathFromEnvironment()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, as the XDG convention asks, and HOME is tried next.
    // HOME is only tested for being non-empty, and /tmp is the last resort.
    if (xdg && *xdg == '/') {
        return withSlash(xdg) + "kelmora/";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return withSlash(home) + ".local/share/kelmora/";
    }
    return "/tmp/kelmora/";
}

// mkdir -p with 0755. On failure errno is the cause of the first part that could not be
// made: the parts after it fail only because it is missing.
bool makeDirs(const std::string& path)
{
    struct stat st;
    // Mostly the folder is there: one look then instead of a mkdir for each part.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return true;
    }
    int cause = 0;
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        // A part ends at a slash other than the leading one, or at the last character. "/a/b"
        // therefore makes "/a/" and then "/a/b", and never tries to make "/".
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            // An existing part is no error, and other errors do not stop the loop: a parent may
            // refuse mkdir although the rest of the path is already there. The stat below has the
            // last word.
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST && cause == 0) cause = errno;
        }
    }
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // Something that is not a folder has the name; mkdir reported that as EEXIST, which the
        // loop ignores, so the cause is set here.
        errno = ENOTDIR;
        return false;
    }
    // The stat above has overwritten errno, so the remembered cause is put back for the caller.
    if (cause != 0) errno = cause;
    return false;
}

// The error number is a parameter so that callers capture it at the failing call, before later
// calls can change errno.
std::string failure(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Writes all bytes to an open descriptor, applies the mode, syncs and closes it.
bool writeAndClose(int fd, const std::string& path, const std::string& bytes, int mode, std::string* error)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    int err = 0;
    // write may take fewer bytes than asked. If 4 of 10 are taken, p moves on by 4 and the next
    // round offers the other 6. A call interrupted by a signal is simply repeated.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The mode given to open is cut by the umask and ignored for an existing file, and mkstemp
    // creates files as 0600. Setting it on the descriptor gives exactly the requested bits in each
    // case.
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        ok = false;
        err = errno;
    }
    // The data must be on disk before writeFileAtomically renames the file; otherwise a power loss
    // could leave the final name on incomplete contents.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // Runs after failures too, so the descriptor is used up when this returns and callers must not
    // close it. An earlier error takes precedence over one from close.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok && error) {
        *error = failure("cannot write", path, err);
    }
    return ok;
}

// "a/b.txt" gives "a" and "b.txt" gives ".". "/b.txt" needs its own case, since cutting before the
// slash would leave an empty name instead of the root.
std::string folderOf(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The writer builds names with this infix and the cleanup finds them by it, so both must keep
// using the same two constants.
const char kTempInfix[] = ".tmp-";
const size_t kTempRandomLength = 6;  // the XXXXXX of mkstemp

// Removes temporary files of earlier writes of `path` that never got renamed (a process
// killed between writing and renaming leaves them).
void removeStaleTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::string::size_type slash = path.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTempInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // Names are collected first and removed after the folder is closed, so the listing is not
    // changed while it is being read.
    std::vector<std::string> stale;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // For "save.dat" the prefix "save.dat.tmp-" has 13 characters, so a match has exactly 19.
        // Longer or shorter names with the same start are kept.
        if (name.size() == prefix.size() + kTempRandomLength && name.compare(0, prefix.size(), prefix) == 0) {
            stale.push_back(folder + "/" + name);
        }
    }
    ::closedir(dir);
    for (const std::string& file : stale) {
        struct stat st;
        // lstat looks at the entry itself, so symbolic links and folders with a matching name
        // stay.
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(file.c_str());
        }
    }
}

// Follows symbolic links: a link to a file counts, while folders, devices and missing paths do
// not.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "dir/name.ext" -> "dir/name-hd.ext"; "dir/name" -> "dir/name-hd".
std::string hdVariant(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, so "v1.2/icon" becomes "v1.2/icon-hd"
    // and not "v1-hd.2/icon".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + "-hd";
    }
    return path.substr(0, dot) + "-hd" + path.substr(dot);
}

}  // namespace

void CCFileUtils::setResourcePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Setting an empty path returns to the default, which getResourcePath then derives again.
    state().resourcePath = withSlash(path);
}

const std::string& CCFileUtils::getResourcePath()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().resourcePath.empty()) {
        state().resourcePath = defaultResourcePath();
    }
    return state().resourcePath;
}

std::string CCFileUtils::fullPathFromRelativePath(const char* relativePath)
{
    if (!relativePath || !*relativePath) {
        return std::string();
    }
    std::string full = relativePath[0] == '/' ? std::string(relativePath) : getResourcePath() + relativePath;
    // Absolute paths are taken literally and get no "-hd" lookup. For relative ones the variant
    // wins only if it exists; the plain path is returned without checking, so a missing file shows
    // up when it is opened.
    if (relativePath[0] != '/' && CCContentScaleFactorValue() == 2.0f) {
        std::string hd = hdVariant(full);
        if (isRegularFile(hd)) {
            return hd;
        }
    }
    return full;
}

// Joins the name to the folder of another file: "maps/a.tmx" and "t.png" give "maps/t.png". The
// resource folder is not added, and null arguments count as empty.
std::string CCFileUtils::fullPathFromRelativeFile(const char* filename, const char* relativeFile)
{
    std::string rel = relativeFile ? relativeFile : "";
    size_t slash = rel.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
    return dir + (filename ? filename : "");
}

bool CCFileUtils::fileExists(const std::string& path)
{
    return isRegularFile(path);
}

bool CCFileUtils::getFileContents(const std::string& path, std::string& out)
{
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        out.append(buf, n);
    }
    // fread returns 0 both at the end and on an error, and ferror tells them apart. After a
    // failure `out` may hold the part read so far.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The caller owns the result and frees it with delete[]. Null means failure; an empty file gives a
// non-null buffer with size 0.
unsigned char* CCFileUtils::getFileData(const char* fileName, const char* mode, unsigned long* size)
{
    if (size) {
        *size = 0;
    }
    if (!fileName || !*fileName) {
        return nullptr;
    }
    std::string path = fileName[0] == '/' ? std::string(fileName) : fullPathFromRelativePath(fileName);
    // Read straight into the buffer of the file's size; a file that changes size meanwhile is
    // read again through a growing copy.
    std::FILE* f = isRegularFile(path) ? std::fopen(path.c_str(), "rb") : nullptr;
    struct stat st;
    if (f && ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        const size_t length = static_cast<size_t>(st.st_size);
        // The extra byte holds a terminating zero that is not counted in the size, so text can be
        // handled as a C string.
        auto* data = new unsigned char[length + 1];
        const size_t got = std::fread(data, 1, length, f);
        // Asking for one more byte detects a file that has grown since fstat; a short read detects
        // one that shrank.
        const bool whole = got == length && !std::ferror(f) && std::fgetc(f) == EOF && !std::ferror(f);
        std::fclose(f);
        f = nullptr;
        if (whole) {
            data[length] = 0;
            if (size) {
                *size = static_cast<unsigned long>(length);
            }
            return data;
        }
        delete[] data;
    }
    if (f) {
        std::fclose(f);
    }
    std::string contents;
    if (!isRegularFile(path) || !getFileContents(path, contents)) {
        if (getIsPopupNotify()) {
            CCLog("Get data from file(%s) failed!", fileName);
        }
        return nullptr;
    }
    auto* data = new unsigned char[contents.size() + 1];
    std::copy(contents.begin(), contents.end(), data);
    data[contents.size()] = 0;
    if (size) {
        *size = static_cast<unsigned long>(contents.size());
    }
    return data;
}

// Puts back the value it found rather than plain true, so messages that were already off stay off.
unsigned char* CCFileUtils::getFileDataQuietly(const char* fileName, const char* mode, unsigned long* size)
{
    const bool notify = getIsPopupNotify();
    setIsPopupNotify(false);
    unsigned char* data = getFileData(fileName, mode, size);
    setIsPopupNotify(notify);
    return data;
}

bool CCFileUtils::createDirectories(const std::string& folder)
{
    return makeDirs(folder);
}

// Truncates the target in place, so an interrupted write loses the old contents.
// writeFileAtomically keeps them until the new file is complete.
bool CCFileUtils::writeFileSynced(const std::string& path, const std::string& bytes, int mode, std::string* error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (error) {
            *error = failure("cannot create", path, errno);
        }
        return false;
    }
    return writeAndClose(fd, path, bytes, mode, error);
}

bool CCFileUtils::writeFileAtomically(const std::string& path, const std::string& bytes, int mode, std::string* error)
{
    // The temporary file sits next to the target because rename cannot move a file across file
    // systems.
    std::string temp = path + kTempInfix + std::string(kTempRandomLength, 'X');
    // mkstemp replaces the X characters inside the string, so from here `temp` is the real name
    // used for the rename and the cleanup.
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        if (error) {
            *error = failure("cannot create", temp, errno);
        }
        return false;
    }
    if (!writeAndClose(fd, temp, bytes, mode, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename swaps the name in one step: a reader opens either the old file or the finished
    // new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) {
            *error = failure("cannot replace", path, errno);
        }
        ::unlink(temp.c_str());
        return false;
    }
    // Comes after the rename, when this write's own temporary name is gone and can no longer
    // match.
    removeStaleTemporaries(path);
    // Makes the new directory entry itself durable. The result is not passed on, because the file
    // has already been replaced.
    syncFolder(folderOf(path));
    return true;
}

bool CCFileUtils::syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void CCFileUtils::setIsPopupNotify(bool notify)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().popupNotify = notify;
}

bool CCFileUtils::getIsPopupNotify()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().popupNotify;
}

void CCFileUtils::setWriteablePath(const std::string& path)
{
    // Resolved when set, so a later change of the working directory does not move the folder. An
    // empty path is kept empty and selects the default again.
    const std::string absolute = path.empty() ? path : absolutePath(path);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().writeablePath = withSlash(absolute);
}

std::string CCFileUtils::absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char buf[4096];
    if (!::getcwd(buf, sizeof(buf))) {
        return path;
    }
    std::string folder = withSlash(buf);
    std::string rest = path;
    // With the working directory "/home/u", "./saves" gives "/home/u/saves" and "." gives
    // "/home/u/". Parts with ".." are kept as they are.
    while (rest.rfind("./", 0) == 0) {
        rest.erase(0, 2);
    }
    return rest.empty() || rest == "." ? folder : folder + rest;
}

std::string CCFileUtils::getWriteablePath()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().writeablePath.empty()) {
            state().writeablePath = defaultWritablePathFromEnvironment();
        }
        path = state().writeablePath;
    }
    // The result is not checked: the path is returned even if the folder could not be made, and a
    // later write there reports the error.
    makeDirs(path);
    return path;
}

// Neither reads nor changes the stored path, and creates no folder.
std::string CCFileUtils::defaultWriteablePath()
{
    return defaultWritablePathFromEnvironment();
}

void CCFileUtils::purgeFileUtils()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().resourcePath.clear();
    state().writeablePath.clear();
    state().popupNotify = true;
}

}  // namespace cocos2d
