#pragma once
// The command line of the game binary: the host's options (shared with engine-demo) and
// the game's own.
#include <string>
#include <utility>
#include <vector>

#include "CCHost.h"

struct KelmoraOptions {
    bool help = false;
    // --headless, --zoom, --frames, --dt, --script, --capture, --bundle, --data. The host's
    // device is chosen from `device` when the run starts.
    cocos2d::CCHostOptions host;
    std::string device;  // a device profile name; empty: the default profile
    std::string lang;    // "xx" or "xx_YY"
    bool hasSeed = false;
    unsigned int seed = 0;
    std::string time;           // "YYYY-MM-DD HH:MM"
    std::string platformLog;    // JSON lines of the platform calls
    std::string frameLog;       // one line per frame: its number and its wall time in milliseconds
    std::string recordActions;  // run-town's command file of the player's actions
    std::string audioOut;       // WAV file of the mixed sound (recorded instead of played)
    bool launchDelay = true;
    bool strictBundle = false;      // exit 1 listing what the bundle lacked
    std::string play;               // a game to open after the splash screen
    std::string configUrl;          // remote configuration URL; empty: the one in config.plist
    std::string network;            // "wifi", "mobile" or "none"; empty: wifi
    std::string publisherServer;    // the publisher SDK's server (environment 1); empty: production
    std::string communityHost;      // the community's API server; empty: the built-in one
    std::string communityTestHost;  // the community's test server; empty: the built-in one
    long communityTimeoutMs = 0;    // the community's request time-out; 0: the built-in 15 s
    std::string album;              // the photo album's folder (groups are its subfolders); empty: default
    std::string carrier;            // the cellular provider's codes the platform reports; empty: none
    // Online parameters of the analytics service ("BannerAd", "FullScreenAd", ...), in order given.
    std::vector<std::pair<std::string, std::string>> onlineParams;
    std::string exchangePromoters;  // the exchange stand-in's promoter pages (JSON file); empty: none
};

// Parses the arguments after the program name. "--name value" and "--name=value" both work.
// False with a message naming the bad argument; *options is then unchanged.
bool parseCommandLine(const std::vector<std::string>& args, KelmoraOptions* options, std::string* error);

// The --help text.
std::string kelmoraUsage(const std::string& programName);
