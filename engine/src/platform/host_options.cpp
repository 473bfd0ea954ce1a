#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CCFileUtils.h"
#include "CCHost.h"

namespace cocos2d {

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

const CCDeviceProfile* ccFindDeviceProfile(const std::string& name)
{
    for (const CCDeviceProfile& p : ccDeviceProfiles()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// ---- the command line

void CCCommandLine::add(Option option)
{
    for (Option& o : m_options) {
        if (o.name == option.name) {
            o = std::move(option);
            return;
        }
    }
    m_options.push_back(std::move(option));
}

void CCCommandLine::flag(const std::string& name, const std::string& help, std::function<void()> apply)
{
    add(Option{name, std::string(), help, std::move(apply), Apply()});
}

void CCCommandLine::value(const std::string& name, const std::string& valueName, const std::string& help, Apply apply)
{
    add(Option{name, valueName.empty() ? "VALUE" : valueName, help, std::function<void()>(), std::move(apply)});
}

bool CCCommandLine::parse(int argc, const char* const* argv, std::string* error, std::vector<std::string>* rest)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parse(args, error, rest);
}

bool CCCommandLine::parse(const std::vector<std::string>& args, std::string* error, std::vector<std::string>* rest)
{
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    m_help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            if (inlineValue) return fail(name + " takes no value");
            m_help = true;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& o : m_options) {
            if (o.name == name) option = &o;
        }
        if (!option) {
            if (!rest) return fail("unknown option " + args[i]);
            rest->push_back(args[i]);
            continue;
        }
        if (option->valueName.empty()) {
            if (inlineValue) return fail(name + " takes no value");
            if (option->set) option->set();
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (value.empty()) return fail(name + " needs a value");
        std::string why;
        if (option->apply && !option->apply(value, &why)) {
            return fail("bad value \"" + value + "\" for " + name + (why.empty() ? "" : ": " + why));
        }
    }
    return true;
}

std::string CCCommandLine::usage(const std::string& program, const std::string& description) const
{
    std::string text = "usage: " + program + " [options]\n";
    if (!description.empty()) text += "\n" + description + "\n";
    text += "\n";
    const size_t column = 24;
    auto line = [&](const std::string& head, const std::string& help) {
        std::string first = "  " + head;
        first += first.size() + 1 < column ? std::string(column - first.size(), ' ') : std::string(" ");
        // Help lines after the first are indented to the column.
        std::string body;
        for (char c : help) {
            body += c;
            if (c == '\n') body += std::string(column, ' ');
        }
        text += first + body + "\n";
    };
    for (const Option& o : m_options) {
        line(o.valueName.empty() ? o.name : o.name + " " + o.valueName, o.help);
    }
    line("--help", "show this text");
    return text;
}

// ---- the host's options

namespace {

bool parseWhole(const std::string& s, long minValue, long maxValue, long& out)
{
    if (s.empty() || s.size() > 20) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < minValue || v > maxValue) return false;
    out = v;
    return true;
}

// Above 0 and at most `maxValue`.
bool parsePositive(const std::string& s, double maxValue, double& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > maxValue) return false;
    out = v;
    return true;
}

std::string hostDeviceNames()
{
    std::string names;
    for (const CCDeviceProfile& p : ccDeviceProfiles()) names += (names.empty() ? "" : "|") + std::string(p.name);
    return names;
}

}  // namespace

void ccAddHostOptions(CCCommandLine& line, CCHostOptions& options)
{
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
    line.value("--zoom", "Z", "window size over the device's pixels, above 0 and at most 8\n(keys + and - change it)",
               [o](const std::string& v, std::string* why) {
                   double z = 0;
                   if (!parsePositive(v, 8.0, z)) {
                       *why = "expected a factor above 0 and at most 8";
                       return false;
                   }
                   o->zoom = static_cast<float>(z);
                   return true;
               });
    line.value("--frames", "N", "stop after N frames", [o](const std::string& v, std::string* why) {
        long n = 0;
        if (!parseWhole(v, 0, 1000000000L, n)) {
            *why = "expected a whole number of frames, 0 or more";
            return false;
        }
        o->frames = static_cast<int>(n);
        return true;
    });
    line.value("--dt", "S", "seconds per frame of a fixed clock (headless: default 1/60; at most 1)",
               [o](const std::string& v, std::string* why) {
                   double t = 0;
                   if (!parsePositive(v, 1.0, t)) {
                       *why = "expected seconds above 0 and at most 1";
                       return false;
                   }
                   o->frameTime = t;
                   o->fixedFrameTime = true;
                   return true;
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
        const int fd = ::mkstemp(&probe[0]);
        if (fd < 0) return fail("the data folder " + data + " is not writable: " + std::strerror(errno));
        ::close(fd);
        ::unlink(probe.c_str());
        options.writablePath = data;
    }
    return true;
}

}  // namespace cocos2d
