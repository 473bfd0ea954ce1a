#include <cerrno>
#include <cmath>
#include <cstdlib>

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

namespace {

bool parseInt(const std::string& s, long minValue, long& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < minValue || v > 1000000000L) return false;
    out = v;
    return true;
}

bool parsePositive(const std::string& s, double& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v <= 0) return false;
    out = v;
    return true;
}

}  // namespace

bool ccParseHostOptions(int argc, const char* const* argv, CCHostOptions& out, std::string* error,
                        std::vector<std::string>* rest)
{
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        auto value = [&](std::string& v) {
            if (i + 1 >= argc || !argv[i + 1]) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--device") {
            if (!value(v)) return fail("--device needs a name");
            if (!ccFindDeviceProfile(v)) return fail("unknown device '" + v + "' (phone, phone-hd, phone5, tablet)");
            out.device = v;
        } else if (arg == "--frames") {
            long n = 0;
            if (!value(v) || !parseInt(v, 0, n)) return fail("--frames needs a whole number >= 0");
            out.frames = static_cast<int>(n);
        } else if (arg == "--frame-time") {
            double t = 0;
            if (!value(v) || !parsePositive(v, t) || t > 1.0) return fail("--frame-time needs seconds in (0, 1]");
            out.frameTime = t;
        } else if (arg == "--script") {
            if (!value(v)) return fail("--script needs a file");
            out.scriptPath = v;
        } else if (arg == "--capture") {
            if (!value(v)) return fail("--capture needs a file");
            out.capturePath = v;
        } else if (arg == "--zoom") {
            double z = 0;
            if (!value(v) || !parsePositive(v, z) || z > 8.0) return fail("--zoom needs a factor in (0, 8]");
            out.zoom = static_cast<float>(z);
        } else if (arg == "--resources") {
            if (!value(v)) return fail("--resources needs a folder");
            out.resourcePath = v;
        } else if (arg == "--writable") {
            if (!value(v)) return fail("--writable needs a folder");
            out.writablePath = v;
        } else if (rest) {
            rest->push_back(arg);
        } else {
            return fail("unknown argument '" + arg + "'");
        }
    }
    return true;
}

std::string ccHostUsage(const char* program)
{
    std::string p = program ? program : "program";
    return "usage: " + p +
           " [--headless] [--device phone|phone-hd|phone5|tablet] [--frames N] [--frame-time S]\n"
           "       [--script FILE] [--capture FILE.png] [--zoom Z] [--resources DIR] [--writable DIR]\n"
           "  --headless     no window: an off-screen GL surface and a fixed frame time\n"
           "  --device       screen size and scale to pretend (default phone)\n"
           "  --frames N     stop after N frames\n"
           "  --frame-time S seconds per frame in headless runs (default 1/60)\n"
           "  --script FILE  input script (see docs/input-script.md)\n"
           "  --capture FILE write the last frame as PNG\n"
           "  --zoom Z       window size over the device's pixels (keys + and - change it)\n";
}

}  // namespace cocos2d
