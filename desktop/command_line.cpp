#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/device_info.h"
#include "platform/locale_info.h"
#include "platform/wall_clock.h"

namespace {

bool parseInteger(const std::string& text, long long min, long long max, long long* out)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < min || v > max) {
        return false;
    }
    *out = v;
    return true;
}

bool parseSeconds(const std::string& text, double* out)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0.0 || v > 1.0) {
        return false;
    }
    *out = v;
    return true;
}

std::string deviceNames()
{
    std::string names;
    for (const auto& p : platform::deviceProfiles()) {
        names += names.empty() ? p.name : "|" + p.name;
    }
    return names;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& args, KelmoraOptions* options, std::string* error)
{
    KelmoraOptions o;
    auto fail = [error](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };

    using Setter = std::function<bool(const std::string& value, std::string* why)>;
    const std::map<std::string, Setter> valued = {
        {"--device",
         [&](const std::string& v, std::string* why) {
             if (!platform::findDeviceProfile(v)) {
                 *why = "unknown device (one of " + deviceNames() + ")";
                 return false;
             }
             o.device = v;
             return true;
         }},
        {"--zoom",
         [&](const std::string& v, std::string* why) {
             long long n = 0;
             if (!parseInteger(v, 1, 8, &n)) {
                 *why = "expected a whole number from 1 to 8";
                 return false;
             }
             o.zoom = static_cast<int>(n);
             return true;
         }},
        {"--frames",
         [&](const std::string& v, std::string* why) {
             if (!parseInteger(v, 0, 1000000000LL, &o.frames)) {
                 *why = "expected a whole number of frames, 0 or more";
                 return false;
             }
             return true;
         }},
        {"--dt",
         [&](const std::string& v, std::string* why) {
             if (!parseSeconds(v, &o.dt)) {
                 *why = "expected seconds above 0 and at most 1";
                 return false;
             }
             return true;
         }},
        {"--script", [&](const std::string& v, std::string*) { o.script = v; return true; }},
        {"--capture", [&](const std::string& v, std::string*) { o.capture = v; return true; }},
        {"--bundle", [&](const std::string& v, std::string*) { o.bundle = v; return true; }},
        {"--data", [&](const std::string& v, std::string*) { o.data = v; return true; }},
        {"--lang",
         [&](const std::string& v, std::string* why) {
             std::string language, country;
             if (!platform::parseLocaleName(v, &language, &country, why)) {
                 return false;
             }
             o.lang = v;
             return true;
         }},
        {"--seed",
         [&](const std::string& v, std::string* why) {
             long long n = 0;
             if (!parseInteger(v, 0, 4294967295LL, &n)) {
                 *why = "expected a whole number from 0 to 4294967295";
                 return false;
             }
             o.hasSeed = true;
             o.seed = static_cast<unsigned int>(n);
             return true;
         }},
        {"--time",
         [&](const std::string& v, std::string* why) {
             platform::LocalDateTime t;
             if (!platform::parseLocalDateTime(v, &t, why)) {
                 return false;
             }
             o.time = v;
             return true;
         }},
        {"--platform-log", [&](const std::string& v, std::string*) { o.platformLog = v; return true; }},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "--help" || name == "-h" || name == "--headless" || name == "--no-launch-delay" ||
            name == "--strict-bundle") {
            if (hasValue) {
                return fail(name + " takes no value");
            }
            if (name == "--headless") {
                o.headless = true;
            } else if (name == "--no-launch-delay") {
                o.launchDelay = false;
            } else if (name == "--strict-bundle") {
                o.strictBundle = true;
            } else {
                o.help = true;
            }
            continue;
        }
        auto it = valued.find(name);
        if (it == valued.end()) {
            return fail("unknown option " + args[i]);
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                return fail(name + " needs a value");
            }
            value = args[++i];
        }
        if (value.empty()) {
            return fail(name + " needs a value");
        }
        std::string why;
        if (!it->second(value, &why)) {
            return fail("bad value \"" + value + "\" for " + name + (why.empty() ? "" : ": " + why));
        }
    }
    *options = o;
    return true;
}

std::string kelmoraUsage(const std::string& programName)
{
    return "Usage: " + programName + " [options]\n"
           "\n"
           "Starts Kelmora in a window, or with --headless without one.\n"
           "\n"
           "  --headless            run off-screen (no display needed)\n"
           "  --device NAME         device to act as: " + deviceNames() + " (default " +
           platform::kDefaultDeviceProfile + ")\n"
           "  --zoom N              window pixels per screen pixel, 1 to 8 (default 1)\n"
           "  --frames N            stop after N frames\n"
           "  --dt S                fixed frame time in seconds (headless default 1/60)\n"
           "  --script FILE         input script (tap, down, move, up, key, text, resign,\n"
           "                        activate, background, foreground, capture, quit)\n"
           "  --capture FILE.png    write the last frame as a PNG\n"
           "  --bundle DIR          application bundle (default: Resources next to the binary)\n"
           "  --data DIR            writable folder (default: $XDG_DATA_HOME/kelmora)\n"
           "  --lang xx[_YY]        device language and country, e.g. de or de_DE\n"
           "  --seed N              seed of the process-wide random generator\n"
           "  --time \"YYYY-MM-DD HH:MM\"  start the wall clock there (local time)\n"
           "  --platform-log FILE   write every platform call as one JSON object per line\n"
           "  --no-launch-delay     skip the 3 s pause at launch\n"
           "  --strict-bundle       exit 1 listing the frames (and other bundle items) the\n"
           "                        run asked for and the bundle lacks\n"
           "  --help                show this text\n";
}
