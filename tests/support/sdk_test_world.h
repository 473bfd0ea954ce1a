#pragma once
// The small world the publisher SDK's and the community's tests share, without GL: a writable
// folder, the source tree's resources, a wall clock pinned at kNow in UTC that `seconds` moves
// on, English as the language, reachability, user defaults in a file of the writable folder,
// the application's identity, and the HTTP package's completions on a queue the test drains.
// Header only; the test links nubo4_core.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "http/http.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "queue_drain.h"
#include "test_support.h"

namespace testsupport {

class SdkWorldTest : public ::testing::Test {
public:
    // 2024-03-05 09:30:00 UTC.
    static constexpr double kNow = 1709631000.0;

protected:
    void SetUp() override
    {
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_SOURCE_DIR) + "/Resources/");
        auto wall = std::make_unique<platform::DesktopWallClock>();
        wall->setUtcOffsetSeconds(0);
        wall->setTimeSource([this] { return seconds; });
        wall->setNow(kNow);
        wallClock = wall.get();
        platform::installService<platform::IWallClock>(std::move(wall));
        installDefaults();
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages({"en"});
        localeInfo = locale.get();
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        auto reach = std::make_unique<platform::DesktopReachability>();
        reachability = reach.get();
        platform::installService<platform::IReachability>(std::move(reach));
        nubo4::Nubo4SDKUtils::setApplicationInfo({"Kelmora", "1.2.3", "com.zk.kelmora7"});
        http::setDefaultQueue(nullptr);
        http::mainQueue().clear();
    }

    // After the test's own teardown: no exchange, service or engine object outlives the test.
    void TearDown() override
    {
        nubo4::Nubo4SDKUtils::purge();
        http::shutdown();
        http::mainQueue().clear();
        platform::reset();
        resetEngineCore();
    }

    // User defaults stored in the writable folder (again: as a new process reads them).
    void installDefaults()
    {
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(data.file("user_defaults.json")));
    }

    // Drains the completion queue until the predicate holds.
    template <class Predicate>
    bool drainUntil(Predicate predicate, int timeoutMs = 8000)
    {
        return testsupport::drainUntil(http::mainQueue(), predicate, timeoutMs);
    }

    TempDir data;
    double seconds = 0;  // the wall clock's source: moves the clock on from kNow
    platform::DesktopWallClock* wallClock = nullptr;
    platform::DesktopLocaleInfo* localeInfo = nullptr;
    platform::DesktopReachability* reachability = nullptr;
};

}  // namespace testsupport
