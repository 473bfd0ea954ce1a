#pragma once
// A clean platform for each test: fresh services and recorder, the writable
// folder in a temporary folder, and a wall clock the test drives by hand.
#include <gtest/gtest.h>

#include <memory>

#include "CCFileUtils.h"
#include "platform/platform.h"
#include "test_support.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        platform::reset();
        cocos2d::CCFileUtils::setWriteablePath(data.path());
        auto clock = std::make_unique<platform::DesktopWallClock>();
        clock->setUtcOffsetSeconds(0);
        clock->setTimeSource([this] { return elapsed; });
        clock->setNow(kStart);
        wall = clock.get();
        platform::installService<platform::IWallClock>(std::move(clock));
    }
    void TearDown() override
    {
        platform::reset();
        testsupport::resetEngineCore();
    }

    platform::CallRecorder& recorder() { return platform::CallRecorder::shared(); }

    // 2024-03-05 08:00:00 UTC
    static constexpr double kStart = 1709625600.0;

    testsupport::TempDir data;
    double elapsed = 0.0;
    platform::DesktopWallClock* wall = nullptr;
};
