#include <gtest/gtest.h>

#include "command_line.h"

namespace {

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
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.help);
    EXPECT_TRUE(o.launchDelay);
    EXPECT_TRUE(o.device.empty());
    EXPECT_EQ(o.frames, -1);
    EXPECT_EQ(o.dt, 0.0);
    EXPECT_EQ(o.zoom, 1);
    EXPECT_FALSE(o.hasSeed);
    EXPECT_TRUE(o.data.empty());
}

TEST(CommandLine, EveryOptionInBothForms)
{
    KelmoraOptions o = parseOk({"--headless", "--device", "ipad1", "--zoom=2", "--frames", "120", "--dt=0.05",
                                "--script", "in.txt", "--capture=out.png", "--bundle", "/b", "--data=/d",
                                "--lang", "de_DE", "--seed=4294967295", "--time", "2024-03-05 11:59",
                                "--platform-log", "log.jsonl", "--no-launch-delay"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.device, "ipad1");
    EXPECT_EQ(o.zoom, 2);
    EXPECT_EQ(o.frames, 120);
    EXPECT_DOUBLE_EQ(o.dt, 0.05);
    EXPECT_EQ(o.script, "in.txt");
    EXPECT_EQ(o.capture, "out.png");
    EXPECT_EQ(o.bundle, "/b");
    EXPECT_EQ(o.data, "/d");
    EXPECT_EQ(o.lang, "de_DE");
    EXPECT_TRUE(o.hasSeed);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.time, "2024-03-05 11:59");
    EXPECT_EQ(o.platformLog, "log.jsonl");
    EXPECT_FALSE(o.launchDelay);
    EXPECT_TRUE(parseOk({"--help"}).help);
}

TEST(CommandLine, AllSixDevices)
{
    for (const char* d : {"phone", "phone-hd", "phone5", "tablet", "ipad1", "ipod"}) {
        EXPECT_EQ(parseOk({"--device", d}).device, d);
    }
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheirName)
{
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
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
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "-3"}, "--seed"},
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
        o.zoom = 7;
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, &o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(o.zoom, 7) << "options changed on failure";
    }
}

TEST(CommandLine, UsageListsEveryOption)
{
    const std::string usage = kelmoraUsage("kelmora");
    for (const char* opt : {"--headless", "--device", "--zoom", "--frames", "--dt", "--script", "--capture",
                            "--bundle", "--data", "--lang", "--seed", "--time", "--platform-log",
                            "--no-launch-delay", "--help", "ipad1", "ipod"}) {
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    }
}
