#pragma once
// A clean platform for the service managers: fresh services and call recorder, a bundle
// and a writable folder in temporary folders, and a wall clock the test moves by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zkutil/config.h"

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        platform::reset();
        zkutil::Config::destroy();
        cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        auto clock = std::make_unique<platform::DesktopWallClock>();
        clock->setUtcOffsetSeconds(0);
        clock->setTimeSource([this] { return elapsed; });
        clock->setNow(kStart);
        platform::installService<platform::IWallClock>(std::move(clock));
    }
    void TearDown() override
    {
        zkutil::Config::destroy();
        platform::reset();
        testsupport::resetEngineCore();
    }

    // Writes config.plist with the root dictionary's XML body (loaded on next use).
    void configure(const std::string& body)
    {
        bundle.write("config.plist", "<plist version=\"1.0\"><dict>" + body + "</dict></plist>");
        zkutil::Config::destroy();
    }
    platform::CallRecorder& recorder() { return platform::CallRecorder::shared(); }
    std::string stateFile(const std::string& name) { return data.file(name); }

    // 2024-03-05 08:00:00 UTC
    static constexpr double kStart = 1709625600.0;

    testsupport::TempDir bundle;
    testsupport::TempDir data;
    double elapsed = 0.0;
};
