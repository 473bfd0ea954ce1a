#pragma once
// The command line of the game binary.
#include <string>
#include <vector>

struct KelmoraOptions {
    bool help = false;
    bool headless = false;
    std::string device;         // a device profile name; empty: the default profile
    int zoom = 1;               // window pixels per screen pixel
    long long frames = -1;      // -1: no limit (windowed) or the host's default (headless)
    double dt = 0.0;            // fixed frame time in seconds; 0: real time (windowed), 1/60 (headless)
    std::string script;         // input script file
    std::string capture;        // PNG written at the end of the run
    std::string bundle;         // application bundle folder
    std::string data;           // writable folder; empty: the XDG default
    std::string lang;           // "xx" or "xx_YY"
    bool hasSeed = false;
    unsigned int seed = 0;
    std::string time;           // "YYYY-MM-DD HH:MM"
    std::string platformLog;    // JSON lines of the platform calls
    bool launchDelay = true;
    bool strictBundle = false;  // exit 1 listing what the bundle lacked
};

// Parses the arguments after the program name. "--name value" and "--name=value" both work.
// False with a message naming the bad argument.
bool parseCommandLine(const std::vector<std::string>& args, KelmoraOptions* options, std::string* error);

// The --help text.
std::string kelmoraUsage(const std::string& programName);
