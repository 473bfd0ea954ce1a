/*
 * Checks how command-line arguments become a KelmoraOptions, what is refused, and that the help
 * text agrees with the parser and the documentation. Good arguments go through parseOk, while
 * refusals call parseCommandLine directly to inspect the error and the untouched options. Later
 * tests give the same arguments to the engine demo's parser and compare the host part field by
 * field. The last one reduces the usage and docs/kelmora.md to their option words and compares the
 * lists, so a new option has to be added to both, at the same position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "test_support.h"

namespace {

// Uses EXPECT because a fatal assertion can't be used in a function that returns a value. After a
// refused parse the caller goes on with whatever the options hold, and the parser's error is in
// the failure message.
KelmoraOptions parseOk(const std::vector<std::string>& args)
{
    KelmoraOptions o;
    std::string error;
    EXPECT_TRUE(parseCommandLine(args, &o, &error)) << error;
    return o;
}

}  // namespace

TEST(CommandLine, DefaultsWithoutArguments)
{
    KelmoraOptions o = parseOk({});
    EXPECT_FALSE(o.host.headless);
    EXPECT_FALSE(o.help);
    EXPECT_TRUE(o.launchDelay);
    EXPECT_TRUE(o.device.empty());
    // -1 can only mean that no count was given, since "--frames -1" is refused as an argument.
    EXPECT_EQ(o.host.frames, -1);
    EXPECT_DOUBLE_EQ(o.host.frameTime, 1.0 / 60);
    EXPECT_EQ(o.host.zoom, 1);
    // Whether a seed was given is kept apart from the seed, so no seed value has to be reserved to
    // mean "none".
    EXPECT_FALSE(o.hasSeed);
    EXPECT_TRUE(o.host.writablePath.empty());
}

TEST(CommandLine, EveryOptionInBothForms)
{
    // Mixes the two spellings, "--name value" as two arguments and "--name=value" as one. The seed
    // is 2^32 - 1, the largest that fits 32 bits; the refused cases below include the next number
    // up.
    KelmoraOptions o = parseOk({"--headless",        "--device",       "ipad1",
                                "--zoom=2",          "--frames",       "120",
                                "--dt=0.05",         "--script",       "in.txt",
                                "--capture=out.png", "--bundle",       "/b",
                                "--data=/d",         "--lang",         "de_DE",
                                "--seed=4294967295", "--time",         "2024-03-05 11:59",
                                "--platform-log",    "log.jsonl",      "--no-launch-delay",
                                "--audio-out=a.wav", "--strict-bundle"});
    EXPECT_TRUE(o.host.headless);
    EXPECT_EQ(o.device, "ipad1");
    EXPECT_EQ(o.host.zoom, 2);
    EXPECT_EQ(o.host.frames, 120);
    EXPECT_DOUBLE_EQ(o.host.frameTime, 0.05);
    EXPECT_EQ(o.host.scriptPath, "in.txt");
    EXPECT_EQ(o.host.capturePath, "out.png");
    EXPECT_EQ(o.host.resourcePath, "/b");
    EXPECT_EQ(o.host.writablePath, "/d");
    EXPECT_EQ(o.lang, "de_DE");
    EXPECT_TRUE(o.hasSeed);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.time, "2024-03-05 11:59");
    EXPECT_EQ(o.platformLog, "log.jsonl");
    EXPECT_EQ(o.audioOut, "a.wav");
    EXPECT_FALSE(o.launchDelay);
    EXPECT_TRUE(o.strictBundle);
    EXPECT_FALSE(parseOk({}).strictBundle);
    EXPECT_TRUE(parseOk({"--help"}).help);
    // An option's value may itself hold colons and slashes. Both http and https are accepted here,
    // while ftp and a plain path are refused below.
    EXPECT_EQ(parseOk({"--config-url", "http://127.0.0.1:8080/online.plist"}).configUrl,
              "http://127.0.0.1:8080/online.plist");
    EXPECT_EQ(parseOk({"--config-url=https://config.example/o.plist"}).configUrl, "https://config.example/o.plist");
    EXPECT_TRUE(parseOk({}).configUrl.empty());
    EXPECT_EQ("frames.txt", parseOk({"--frame-log", "frames.txt"}).frameLog);
    EXPECT_EQ("session.txt", parseOk({"--record-actions", "session.txt"}).recordActions);
    EXPECT_EQ("s.txt", parseOk({"--record-actions=s.txt"}).recordActions);
    EXPECT_TRUE(parseOk({}).recordActions.empty());
    EXPECT_EQ(1500, parseOk({"--community-timeout=1500"}).communityTimeoutMs);
    // Zero stands for "not given": passing 0 explicitly is an error.
    EXPECT_EQ(0, parseOk({}).communityTimeoutMs);
    EXPECT_EQ("mobile", parseOk({"--network", "mobile"}).network);
    EXPECT_EQ("none", parseOk({"--network=none"}).network);
    EXPECT_TRUE(parseOk({}).network.empty());
    // Plain http is accepted here with a numeric loopback address, IPv4 or bracketed IPv6. Other
    // hosts need https: the refused cases include http with a host name, even localhost, and also
    // a base address that ends in a slash or carries a query.
    EXPECT_EQ("http://127.0.0.1:8080", parseOk({"--publisher-server", "http://127.0.0.1:8080"}).publisherServer);
    EXPECT_EQ("http://[::1]:9", parseOk({"--publisher-server", "http://[::1]:9"}).publisherServer);
    EXPECT_EQ("https://api.example.invalid/base",
              parseOk({"--publisher-server=https://api.example.invalid/base"}).publisherServer);
    const KelmoraOptions online =
        parseOk({"--online-param", "BannerAd=off", "--online-param=FullScreenAd=", "--online-param", "k=a=b"});
    // Each parameter is split at its first '=', so "k=a=b" gives the name "k" and the value "a=b",
    // and "FullScreenAd=" gives an empty value. Repeated options add up in the order given,
    // whichever spelling each one uses.
    EXPECT_EQ(
        (std::vector<std::pair<std::string, std::string>>{{"BannerAd", "off"}, {"FullScreenAd", ""}, {"k", "a=b"}}),
        online.onlineParams);
}

TEST(CommandLine, AllSixDevices)
{
    for (const char* d : {"phone", "phone-hd", "phone5", "tablet", "ipad1", "ipod"}) {
        EXPECT_EQ(parseOk({"--device", d}).device, d);
    }
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheirName)
{
    // A refused argument list and a piece of text its error must contain, so that the user learns
    // which argument was wrong.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Many cases sit just past a limit or look almost right. 4294967296 is 2^32, one more than a
    // 32-bit seed can hold; "12x" and "15s" start with a valid number; 2023 has no 29 February.
    // "nan" compares false with every number, so a range check must be written to reject it. An
    // empty value, as in "--capture=", counts as a missing one.
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},
        {{"--device", "ipad3"}, "ipad3"},
        {{"--device"}, "--device needs a value"},
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "nan"}, "--dt"},
        {{"--dt", "2"}, "--dt"},
        {{"--zoom", "0"}, "--zoom"},
        {{"--zoom", "9"}, "--zoom"},
        {{"--frame-time", "0.05"}, "--frame-time"},
        {{"--resources", "/r"}, "--resources"},
        {{"--writable", "/w"}, "--writable"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "-3"}, "--seed"},
        {{"--config-url", "ftp://host/o.plist"}, "--config-url"},
        {{"--config-url", "/local/file.plist"}, "--config-url"},
        {{"--network", "wlan"}, "--network"},
        {{"--community-timeout", "0"}, "--community-timeout"},
        {{"--community-timeout", "15s"}, "--community-timeout"},
        {{"--community-timeout", "600001"}, "--community-timeout"},
        {{"--publisher-server", "http://api.example.invalid"}, "--publisher-server"},
        {{"--publisher-server", "http://localhost:80"}, "--publisher-server"},
        {{"--publisher-server", "https://api.example.invalid/"}, "--publisher-server"},
        {{"--publisher-server", "https://api.example.invalid?k=v"}, "--publisher-server"},
        {{"--publisher-server", "ftp://127.0.0.1"}, "--publisher-server"},
        {{"--online-param", "BannerAd"}, "--online-param"},
        {{"--online-param", "=off"}, "--online-param"},
        {{"--time", "2023-02-29 10:00"}, "--time"},
        {{"--time", "noon"}, "--time"},
        {{"--lang", "C"}, "--lang"},
        {{"--lang", "d3"}, "--lang"},
        {{"--capture="}, "--capture needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"stray"}, "stray"},
    };
    for (const Case& c : cases) {
        KelmoraOptions o;
        // 7 differs from the default of 1, so a parser that reset the options or stored a value
        // before it failed would be noticed. The two bad --zoom cases test this most directly.
        o.host.zoom = 7;
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, &o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(o.host.zoom, 7) << "options changed on failure";
    }
}

// The photo album is a folder: one that does not exist yet is made when a photo is saved, a
// file is refused.
TEST(CommandLine, TheAlbumIsAFolder)
{
    testsupport::TempDir dir;
    // A real file is needed, because the refusal depends on what is found at the path and not on
    // how the path is written.
    const std::string file = dir.write("photo.png", "not a folder");
    EXPECT_EQ(dir.path(), parseOk({"--album", dir.path()}).album);
    // Nothing exists at this path, and parsing accepts it as it stands.
    EXPECT_EQ(dir.file("new"), parseOk({"--album", dir.file("new")}).album);
    KelmoraOptions o;
    std::string error;
    EXPECT_FALSE(parseCommandLine({"--album", file}, &o, &error));
    EXPECT_NE(std::string::npos, error.find("--album")) << error;
    EXPECT_NE(std::string::npos, error.find("expected a folder")) << error;
}

TEST(CommandLine, UsageListsEveryOption)
{
    const std::string usage = kelmoraUsage("kelmora");
    // The search is for plain substrings, so it can check the device names in the help text along
    // with the options.
    for (const char* opt : {"--headless", "--device", "--zoom", "--frames", "--dt", "--script", "--capture", "--bundle",
                            "--data", "--lang", "--seed", "--time", "--platform-log", "--no-launch-delay",
                            "--audio-out", "--strict-bundle", "--help", "ipad1", "ipod"}) {
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    }
}

// The game and engine-demo share the host's options: the same arguments give the same host
// options through either parser.
TEST(CommandLine, HostOptionsMatchTheEngineDemo)
{
    // Only options that both parsers know may appear here. The lists mix the two spellings and
    // include relative and absolute paths.
    const std::vector<std::vector<std::string>> cases = {
        {"--dt", "0.05", "--bundle", "B", "--data", "D"},
        {"--headless", "--frames=7", "--zoom", "1.5", "--script", "s.txt", "--capture", "c.png"},
        {"--dt=1", "--data=/abs/d/"},
    };
    for (const auto& args : cases) {
        // The engine's parser takes a C-style argv whose first entry is the program name, while
        // parseCommandLine takes the arguments alone. The pointers added below stay valid because
        // the strings in cases aren't changed.
        std::vector<const char*> argv = {"engine-demo"};
        for (const auto& a : args) {
            argv.push_back(a.c_str());
        }
        cocos2d::CCHostOptions demo;
        std::string error;
        ASSERT_TRUE(cocos2d::ccParseHostOptions(static_cast<int>(argv.size()), argv.data(), demo, &error)) << error;
        const KelmoraOptions game = parseOk(args);
        EXPECT_EQ(game.host.headless, demo.headless) << args[0];
        EXPECT_EQ(game.host.frames, demo.frames) << args[0];
        EXPECT_DOUBLE_EQ(game.host.frameTime, demo.frameTime) << args[0];
        EXPECT_FLOAT_EQ(game.host.zoom, demo.zoom) << args[0];
        EXPECT_EQ(game.host.scriptPath, demo.scriptPath) << args[0];
        EXPECT_EQ(game.host.capturePath, demo.capturePath) << args[0];
        EXPECT_EQ(game.host.resourcePath, demo.resourcePath) << args[0];
        EXPECT_EQ(game.host.writablePath, demo.writablePath) << args[0];
    }
    // Each usage names the shared options the same way.
    const std::string gameUsage = kelmoraUsage("kelmora");
    const std::string demoUsage = cocos2d::ccHostUsage("engine-demo");
    // The space after each placeholder makes the whole placeholder match: "--data DIR " would not
    // be found in a text that says "--data DIRECTORY".
    for (const char* line :
         {"--dt S ", "--bundle DIR ", "--data DIR ", "--frames N ", "--capture FILE.png ", "--zoom Z "}) {
        EXPECT_NE(gameUsage.find(line), std::string::npos) << line;
        EXPECT_NE(demoUsage.find(line), std::string::npos) << line;
    }
}

namespace {

// The "--name" words of a text, in order of first appearance.
std::vector<std::string> optionWords(const std::string& text)
{
    std::vector<std::string> words;
    // The search resumes two characters on, inside a longer run of dashes if there is one. For
    // "----" it yields the word "----" and then "--"; the third-dash check drops the first and the
    // length check the second.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        // A word ends at the first character that is neither a lower-case letter nor a dash, so
        // "--zoom=2" and "--zoom Z" both give "--zoom". The cast is needed because islower is
        // undefined for negative char values, which UTF-8 text can produce.
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
            ++end;
        }
        const std::string word = text.substr(at, end - at);
        // "--x" names an option; a rule of dashes ("| --- |") does not.
        if (word.size() > 2 && word[2] != '-' && std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace

// docs/kelmora.md and `kelmora --help` name the same options: the document's option table
// lists exactly the usage's options, in its order, and no option the usage lacks is named
// anywhere in the document.
TEST(CommandLine, TheDocumentAndTheUsageNameTheSameOptions)
{
    const std::string doc = testsupport::readFile(KELMORA_SOURCE_DIR "/docs/kelmora.md");
    ASSERT_FALSE(doc.empty());
    const std::vector<std::string> usage = optionWords(kelmoraUsage("kelmora"));
    // An empty usage would match an empty table, so the comparison below needs this first.
    ASSERT_FALSE(usage.empty());

    // The table: rows that start with "| `--".
    std::vector<std::string> table;
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `--", 0) == 0) {
            // Only the first cell is read; the search for its closing bar starts at 1 to pass the
            // opening one. A row "| `--dt S` | see --frames |" gives just "--dt". Repeats are
            // dropped within a row but not between rows, so an option with two rows makes the
            // lists differ.
            const std::vector<std::string> words = optionWords(line.substr(0, line.find('|', 1)));
            table.insert(table.end(), words.begin(), words.end());
        }
    }
    EXPECT_EQ(usage, table) << "the option table of docs/kelmora.md and the usage differ";

    // Covers the prose and examples as well. The other direction needs no loop, since the table
    // has already been matched against the whole usage.
    for (const std::string& word : optionWords(doc)) {
        EXPECT_NE(std::find(usage.begin(), usage.end(), word), usage.end())
            << "docs/kelmora.md names " << word << ", which `kelmora --help` does not list";
    }
}
