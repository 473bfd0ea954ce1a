#pragma once
// The small world the SDK's tests need, without GL: a writable folder, the SDK's bundle, a
// wall clock at a fixed second, user defaults in a file, a registered application, online
// parameters, the HTTP package's completions on a queue the test drains, and a console
// redirection that only records where it would go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "CCFileUtils.h"
#include "http/http.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "queue_drain.h"
#include "test_support.h"
#include "vk/image.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace nubo4test {

// 2024-03-05 09:30:00 UTC.
constexpr double kNow = 1709631000.0;

// The PNG file of a picture of one grey level.
inline std::string pngBytes(int width, int height, unsigned char level)
{
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(width * height * 4, level), width, height);
    std::vector<unsigned char> png;
    EXPECT_TRUE(image && image->encodePNG(png));
    return std::string(png.begin(), png.end());
}

class RecordingRedirect : public nubo4::OutputRedirect {
public:
    explicit RecordingRedirect(std::shared_ptr<std::vector<std::string>> paths) : m_paths(std::move(paths)) {}
    bool redirect(const std::string& path) override
    {
        m_paths->push_back(path);
        return true;
    }

private:
    std::shared_ptr<std::vector<std::string>> m_paths;
};

class SdkTest : public ::testing::Test {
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
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        onlineParameters = online.get();
        platform::installService<platform::IOnlineParameters>(std::move(online));
        auto reach = std::make_unique<platform::DesktopReachability>();
        reachability = reach.get();
        platform::installService<platform::IReachability>(std::move(reach));
        platform::publisherSdk().setAppKey("key-7", "s3cr3t-of-the-app");
        nubo4::Nubo4SDKUtils::setApplicationInfo({"Kelmora", "1.2.3", "com.zk.kelmora7"});
        nubo4::Nubo4LogCenter::setOutputRedirect(std::make_unique<RecordingRedirect>(redirects));
        nubo4::Nubo4SDKUtils::setRequestTimeoutMs(3000);
        http::setDefaultQueue(nullptr);
        http::mainQueue().clear();
    }

    void TearDown() override
    {
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKDynamicConfig::purge();
        nubo4::Nubo4SDKUtils::purge();
        http::shutdown();
        http::mainQueue().clear();
        vk::Window::clearKey();
        vk::NotificationCenter::shared().reset();
        platform::reset();
        testsupport::resetEngineCore();
    }

    // User defaults stored in the writable folder (again: as a new process reads them).
    void installDefaults()
    {
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(data.file("user_defaults.json")));
    }

    // Drains the completion queue until the predicate holds (at most about 5 s).
    template <class Predicate>
    bool drainUntil(Predicate predicate, int timeoutMs = 5000)
    {
        return testsupport::drainUntil(http::mainQueue(), predicate, timeoutMs);
    }

    static Json::Value parse(const std::string& text)
    {
        Json::Value value;
        EXPECT_TRUE(nubo4::parseJson(text, &value)) << text;
        return value;
    }

    // Slot 0 of the diagnostic log: expiry in seconds and the upload URL.
    void writeLogSlot(long long expiry, const std::string& url)
    {
        Json::Value slot(Json::objectValue);
        slot[nubo4::Nubo4LogCenter::kExpireTimeKey] = static_cast<Json::Int64>(expiry);
        slot[nubo4::Nubo4LogCenter::kUploadUrlKey] = url;
        ASSERT_TRUE(nubo4::Nubo4SDKUtils::saveDictToPasteBoard(slot, 0));
    }

    testsupport::TempDir data;
    double seconds = 0;  // the wall clock's source: moves the clock on from kNow
    platform::DesktopWallClock* wallClock = nullptr;
    platform::DesktopOnlineParameters* onlineParameters = nullptr;
    platform::DesktopReachability* reachability = nullptr;
    std::shared_ptr<std::vector<std::string>> redirects = std::make_shared<std::vector<std::string>>();
};

}  // namespace nubo4test
