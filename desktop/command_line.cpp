/*
 * Turns the program's arguments into a KelmoraOptions and builds the usage text from the same set
 * of options. addOptions registers each option with its help and a callback that stores the value;
 * a callback that refuses a value returns false and leaves the reason in its second argument. The
 * callbacks write through a reference to the options struct, so that struct must live as long as
 * the parser; both public functions therefore declare it first.
 */
#include "command_line.h"

#include <filesystem>

#include "game_launcher.h"
#include "http/http.h"
#include "platform/device_info.h"
#include "platform/locale_info.h"
#include "platform/reachability.h"
#include "platform/wall_clock.h"
#include "qp/qp_http_helper.h"

namespace {

// Joins the profile names with a bar between them and none at the ends: profiles a, b and c give
// "a|b|c". The help text and the refusal message both use it, so a new profile shows up in both.
std::string deviceNames()
{
    std::string names;
    for (const auto& p : platform::deviceProfiles()) {
        names += names.empty() ? p.name : "|" + p.name;
    }
    return names;
}

// The host's options, then the game's own, one call each, in the order of the usage.
void addOptions(cocos2d::CCCommandLine& line, KelmoraOptions& o)
{
    cocos2d::ccAddHostOptions(line, o.host);
    // The game acts as any of the platform's devices; the host shows its screen.
    line.value("--device", "NAME",
               "device to act as: " + deviceNames() + "\n(default " + platform::kDefaultDeviceProfile + ")",
               [&o](const std::string& v, std::string* why) {
                   // The profile found here only proves that the name is known; the name itself is
                   // what the options keep.
                   if (!platform::findDeviceProfile(v)) {
                       *why = "unknown device (one of " + deviceNames() + ")";
                       return false;
                   }
                   o.device = v;
                   return true;
               });
    line.value("--lang", "xx[_YY]", "device language and country, e.g. de or de_DE",
               [&o](const std::string& v, std::string* why) {
                   // Both parts are parsed just to test the form and are then dropped. The options
                   // keep the text as typed, so "de_DE" has to be parsed again by whoever uses it.
                   std::string language, country;
                   if (!platform::parseLocaleName(v, &language, &country, why)) {
                       return false;
                   }
                   o.lang = v;
                   return true;
               });
    // The upper limit is 2^32 - 1, the largest value of a 32-bit unsigned int, so the cast loses
    // nothing. hasSeed is kept apart from the value because 0 is a valid seed: "--seed 0" must
    // differ from giving no seed.
    line.whole("--seed", "N", "seed of the process-wide random generator", 0, 4294967295LL, [&o](long long n) {
        o.hasSeed = true;
        o.seed = static_cast<unsigned int>(n);
    });
    line.value("--time", "\"YYYY-MM-DD HH:MM\"", "start the wall clock there (local time)",
               [&o](const std::string& v, std::string* why) {
                   // Serves the check alone; the text is stored unparsed, as with --lang.
                   platform::LocalDateTime t;
                   if (!platform::parseLocalDateTime(v, &t, why)) {
                       return false;
                   }
                   o.time = v;
                   return true;
               });
    line.value("--platform-log", "FILE", "write every platform call as one JSON object per line",
               [&o](const std::string& v, std::string*) {
                   o.platformLog = v;
                   return true;
               });
    line.value("--record-actions", "FILE",
               "write every player action the game carries out, with its game time, as a command file\n"
               "of run-town (with the saves, loads and speed changes) that replays the session",
               [&o](const std::string& v, std::string* why) {
                   // An empty name is refused here, at the command line, whereas --platform-log
                   // and --frame-log take their text unchecked.
                   if (v.empty()) {
                       *why = "needs a file";
                       return false;
                   }
                   o.recordActions = v;
                   return true;
               });
    line.value("--frame-log", "FILE",
               "write each frame's number, wall time and time asleep in milliseconds, one frame a line",
               [&o](const std::string& v, std::string*) {
                   o.frameLog = v;
                   return true;
               });
    line.value(
        "--config-url", "URL",
        "remote configuration to download at start-up (default: the url of the\nonline.plist feature in config.plist)",
        [&o](const std::string& v, std::string* why) {
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test. It is case-sensitive, so a scheme in capitals is refused.
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                *why = "expected an http:// or https:// URL";
                return false;
            }
            o.configUrl = v;
            return true;
        });
    line.value("--network", "wifi|mobile|none", "the internet connection the platform reports (default: wifi)",
               [&o](const std::string& v, std::string* why) {
                   platform::NetworkStatus status;
                   // The parser fills in the reason itself, so the callback only passes the
                   // failure on; the status it yields is not kept.
                   if (!platform::parseNetworkStatus(v, &status, why)) {
                       return false;
                   }
                   o.network = v;
                   return true;
               });
    line.value(
        "--publisher-server", "URL",
        "the publisher's API and portal server (the SDK's environment 1):\nhttps, or http to 127.0.0.1 or "
        "[::1]",
        [&o](const std::string& v, std::string* why) {
            // The order matters: back() may not be called on an empty text, so the URL test stands
            // in front of it. A path is allowed as long as it does not end in a slash: "/api"
            // passes and "/api/" is refused.
            if (!http::isSecureOrLoopbackUrl(v) || v.find_first_of("?#") != std::string::npos || v.back() == '/') {
                *why =
                    "expected an https:// URL, or http:// to 127.0.0.1 or [::1], without a path ending "
                    "in /, a query or a fragment";
                return false;
            }
            o.publisherServer = v;
            return true;
        });
    line.value("--community-host", "URL", "the player community's server: https, or http to 127.0.0.1 or [::1]",
               [&o](const std::string& v, std::string* why) {
                   // The community's own HTTP helper decides and words the reason, so this option
                   // and --community-test-host follow one rule.
                   if (!qp::QPHttpHelper::isAcceptableHost(v, why)) {
                       return false;
                   }
                   o.communityHost = v;
                   return true;
               });
    line.value("--community-test-host", "URL",
               "the player community's test server (used in its test mode):\nhttps, or http to 127.0.0.1 or [::1]",
               [&o](const std::string& v, std::string* why) {
                   if (!qp::QPHttpHelper::isAcceptableHost(v, why)) {
                       return false;
                   }
                   o.communityTestHost = v;
                   return true;
               });
    // The range starts at 1, so a time-out of 0 is refused. The limit of 600000 ms is ten minutes
    // and fits a long of 32 bits, which makes the cast lossless.
    line.whole("--community-timeout", "MS", "the community's request time-out in milliseconds (default: 15000)", 1,
               600000, [&o](long long ms) { o.communityTimeoutMs = static_cast<long>(ms); });
    line.value(
        "--album", "DIR",
        "the photo album's folder: its photos, and one album group per subfolder\n(default: album/ in the "
        "writable folder)",
        [&o](const std::string& v, std::string* why) {
            // A missing folder is made when a photo is saved; a file is no album.
            std::error_code ignored;
            // Only a path that exists and is not a folder is refused, along with an empty text.
            // The error code keeps both file system calls from throwing while the arguments are
            // read.
            if (v.empty() || (std::filesystem::exists(v, ignored) && !std::filesystem::is_directory(v, ignored))) {
                *why = "expected a folder";
                return false;
            }
            o.album = v;
            return true;
        });
    line.value("--carrier", "CODE",
               "the cellular provider's country and network codes the platform reports\n(5 or 6 digits; default: none)",
               [&o](const std::string& v, std::string* why) {
                   // The two lengths follow from a country code of three digits and a network code
                   // of two or three: 26201 is 262 and 01. The second test refuses signs, spaces
                   // and separators, so "262-01" fails although it has six characters.
                   if ((v.size() != 5 && v.size() != 6) || v.find_first_not_of("0123456789") != std::string::npos) {
                       *why = "expected 5 or 6 digits";
                       return false;
                   }
                   o.carrier = v;
                   return true;
               });
    line.value("--online-param", "K=V",
               "an online parameter K of the analytics service with the value V, e.g.\nBannerAd=off (repeatable; "
               "absent parameters count as on)",
               [&o](const std::string& v, std::string* why) {
                   // The first equals sign divides the text, so the value may contain more of
                   // them: "A=b=c" gives the key "A" and the value "b=c". "A=" is accepted with an
                   // empty value, while "=off" is refused for want of a key.
                   const size_t eq = v.find('=');
                   if (eq == std::string::npos || eq == 0) {
                       *why = "expected KEY=VALUE";
                       return false;
                   }
                   // Appends instead of replacing, so a key given twice leaves two entries in the
                   // order typed.
                   o.onlineParams.emplace_back(v.substr(0, eq), v.substr(eq + 1));
                   return true;
               });
    line.value("--exchange-promoters", "FILE",
               "the promoter pages the cross-promotion exchange serves:\n{\"pages\": [[record, ...], ...]}",
               [&o](const std::string& v, std::string*) {
                   o.exchangePromoters = v;
                   return true;
               });
    line.value(
        "--audio-out", "FILE.wav",
        "record the sound (16-bit stereo WAV) instead of playing it;\nit moves on by the frame time of every frame",
        [&o](const std::string& v, std::string*) {
            o.audioOut = v;
            return true;
        });
    line.value("--play", "MAP|autosave|slot:N",
               "open a game after the splash screen: a scenario by its map file\n(e.g. sandbox_coast.tmm), the "
               "autosave or a numbered slot (0 to 11)",
               [&o](const std::string& v, std::string* why) {
                   // The request is kept whole, prefix included: "slot:3" is stored as "slot:3",
                   // not as a number.
                   if (!isValidPlayRequest(v)) {
                       *why = "expected a map file, autosave or slot:0 to slot:11";
                       return false;
                   }
                   o.play = v;
                   return true;
               });
    // A flag has no value to check, so its callback returns nothing and cannot refuse.
    line.flag("--no-launch-delay", "skip the 3 s pause at launch", [&o] { o.launchDelay = false; });
    line.flag("--strict-bundle",
              "exit with 1 listing every frame, text or sound the run asked for and\nthe bundle lacks",
              [&o] { o.strictBundle = true; });
}

}  // namespace

// Fills a local struct and copies it out at the end, so a failed parse leaves the caller's options
// untouched. A successful one replaces them whole, and values the caller had set beforehand are
// lost.
bool parseCommandLine(const std::vector<std::string>& args, KelmoraOptions* options, std::string* error)
{
    KelmoraOptions o;
    cocos2d::CCCommandLine line;
    addOptions(line, o);
    if (!line.parse(args, error)) {
        return false;
    }
    // The parser knows whether help was asked for only once it has read the arguments, so this has
    // to follow parse().
    o.help = line.helpAsked();
    *options = o;
    return true;
}

// The options must be registered before the parser can describe them. Nothing is parsed here, so
// no callback stores anything in the struct.
std::string kelmoraUsage(const std::string& programName)
{
    KelmoraOptions unused;
    cocos2d::CCCommandLine line;
    addOptions(line, unused);
    return line.usage(programName, "Starts Kelmora in a window, or with --headless without one.");
}
