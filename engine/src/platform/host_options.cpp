/*
 * Turns the host's command line into a CCHostOptions and tests the paths in it against the file
 * system. ccAddHostOptions ties each option to a lambda that writes into one options object;
 * ccParseHostOptions runs that table on a copy, while ccHostUsage builds the same table just for
 * its text. ccCheckHostFiles only inspects the script and capture paths, whereas
 * ccPrepareHostFolders rewrites the folder paths and may create the data folder, so both expect
 * options that are already parsed. The file checks report failure as false plus a message through
 * a pointer that may be null.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CCFileUtils.h"
#include "CCHost.h"

namespace cocos2d {

// Built once on the first call and const from then on, so references and pointers into the table
// stay valid while the program runs.
const std::vector<CCDeviceProfile>& ccDeviceProfiles()
{
    static const std::vector<CCDeviceProfile> profiles = {
        {"phone", 480.f, 320.f, 1.f, false, "iPhone2,1"},
        {"phone-hd", 480.f, 320.f, 2.f, false, "iPhone3,1"},
        {"phone5", 568.f, 320.f, 2.f, false, "iPhone5,1"},
        {"tablet", 1024.f, 768.f, 1.f, true, "iPad2,1"},
    };
    return profiles;
}

// Exact, case-sensitive match. The result points into the static table, so callers must not delete
// it; null means an unknown name, which is how the --device handler validates its value.
const CCDeviceProfile* ccFindDeviceProfile(const std::string& name)
{
    for (const CCDeviceProfile& p : ccDeviceProfiles()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// ---- the host's options

namespace {

std::string hostDeviceNames()
{
    std::string names;
    // The separator is added only once there is text before it, which gives
    // phone|phone-hd|phone5|tablet.
    for (const CCDeviceProfile& p : ccDeviceProfiles()) names += (names.empty() ? "" : "|") + std::string(p.name);
    return names;
}

}  // namespace

void ccAddHostOptions(CCCommandLine& line, CCHostOptions& options)
{
    // The lambdas keep this raw pointer, so the options object must still exist whenever the line
    // is parsed.
    CCHostOptions* o = &options;
    line.flag("--headless", "run off-screen (no display needed), with a fixed frame time", [o] { o->headless = true; });
    line.value("--device", "NAME", "device to act as: " + hostDeviceNames() + " (default phone)",
               [o](const std::string& v, std::string* why) {
                   if (!ccFindDeviceProfile(v)) {
                       *why = "unknown device (one of " + hostDeviceNames() + ")";
                       return false;
                   }
                   o->device = v;
                   return true;
               });
    line.decimal("--zoom", "Z", "window size over the device's pixels, above 0 and at most 8\n(keys + and - change it)",
                 0.0, 8.0, true, [o](double z) { o->zoom = static_cast<float>(z); });
    // The limit of 1000000000 fits a 32-bit int, so the cast in the handler loses nothing.
    line.whole("--frames", "N", "stop after N frames", 0, 1000000000LL,
               [o](long long n) { o->frames = static_cast<int>(n); });
    line.decimal("--dt", "S", "seconds per frame of a fixed clock (headless: default 1/60; at most 1)", 0.0, 1.0, true,
                 [o](double t) {
                     o->frameTime = t;
                     o->fixedFrameTime = true;
                 });
    line.value("--script", "FILE", "input script (see docs/input-script.md)", [o](const std::string& v, std::string*) {
        o->scriptPath = v;
        return true;
    });
    line.value("--capture", "FILE.png", "write the last frame as a PNG", [o](const std::string& v, std::string*) {
        o->capturePath = v;
        return true;
    });
    line.flag("--draw-only-read", "headless: draw only the frames a capture or view dump reads",
              [o] { o->drawOnlyRead = true; });
    line.value("--bundle", "DIR", "application bundle (default: Resources next to the binary)",
               [o](const std::string& v, std::string*) {
                   o->resourcePath = v;
                   return true;
               });
    line.value("--data", "DIR", "writable folder (default: $XDG_DATA_HOME/kelmora)",
               [o](const std::string& v, std::string*) {
                   o->writablePath = v;
                   return true;
               });
}

bool ccParseHostOptions(int argc, const char* const* argv, CCHostOptions& out, std::string* error,
                        std::vector<std::string>* rest)
{
    // Handlers write into this copy and out is assigned only after the whole line has parsed, so
    // an error in the third option does not leave the first two applied. Starting from out keeps
    // the caller's presets for options that are not given.
    CCHostOptions parsed = out;
    CCCommandLine line;
    ccAddHostOptions(line, parsed);
    if (!line.parse(argc, argv, error, rest)) return false;
    out = parsed;
    return true;
}

std::string ccHostUsage(const char* program)
{
    CCHostOptions unused;
    CCCommandLine line;
    ccAddHostOptions(line, unused);
    return line.usage(program ? program : "program", "");
}

// Judges by the path and its folder alone and creates nothing.
bool ccCanCreateFile(const std::string& path, std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    const size_t slash = path.rfind('/');
    // "shot.png" gives ".", "/shot.png" gives "/" and "out/shot.png" gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    // Without a slash, npos + 1 wraps to 0, which equals the size only for an empty path, so a
    // bare file name passes.
    if (path.empty() || slash + 1 == path.size()) return fail("no file name in \"" + path + "\"");
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(path + " is a folder");
    if (::stat(folder.c_str(), &st) != 0) return fail("no folder " + folder + " (" + std::strerror(errno) + ")");
    if (!S_ISDIR(st.st_mode)) return fail(folder + " is no folder");
    // Making an entry in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return fail("the folder " + folder + " cannot be written (" + std::strerror(errno) + ")");
    }
    return true;
}

// The script is parsed into a temporary and dropped, so a syntax error shows up here as well as an
// unreadable file. Empty paths mean the option is unused and are skipped.
bool ccCheckHostFiles(const CCHostOptions& options, std::string* error)
{
    std::string why;
    if (!options.scriptPath.empty()) {
        CCInputScript script;
        if (!script.loadFile(options.scriptPath, &why)) {
            if (error) *error = "the script " + why;
            return false;
        }
    }
    if (!options.capturePath.empty() && !ccCanCreateFile(options.capturePath, &why)) {
        if (error) *error = "the capture " + options.capturePath + " cannot be written: " + why;
        return false;
    }
    return true;
}

// Replaces each given folder path with its absolute form once it has passed its checks; an empty
// path stays empty.
bool ccPrepareHostFolders(CCHostOptions& options, std::string* error)
{
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    struct stat st;
    if (!options.resourcePath.empty()) {
        // Absolute, as the texture cache resolves its keys against it once more.
        const std::string bundle = CCFileUtils::absolutePath(options.resourcePath);
        if (::stat(bundle.c_str(), &st) != 0) {
            return fail("the bundle " + bundle + " cannot be read: " + std::strerror(errno));
        }
        if (!S_ISDIR(st.st_mode)) return fail("the bundle " + bundle + " is not a folder");
        options.resourcePath = bundle;
    }
    if (!options.writablePath.empty()) {
        const std::string data = CCFileUtils::absolutePath(options.writablePath);
        if (::stat(data.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail("the data folder " + data + " is not a folder");
        } else if (!CCFileUtils::createDirectories(data)) {
            return fail("the data folder " + data + " cannot be created: " + std::strerror(errno));
        }
        // Writable means a file can be made in it (permission bits alone say nothing for root).
        std::string probe = data + (data.back() == '/' ? "" : "/") + ".write-test-XXXXXX";
        // mkstemp overwrites the six X characters with a unique suffix, so it needs a mutable
        // buffer and cannot hit an existing file; afterwards probe holds the real name for unlink.
        const int fd = ::mkstemp(&probe[0]);
        if (fd < 0) return fail("the data folder " + data + " is not writable: " + std::strerror(errno));
        ::close(fd);
        ::unlink(probe.c_str());
        options.writablePath = data;
    }
    return true;
}

}  // namespace cocos2d
