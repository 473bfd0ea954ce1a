#pragma once
// The SDK's tests: the shared small world (sdk_test_world.h) with a registered application key,
// online parameters and a console redirection that only records where it would go.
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
#include "sdk_test_world.h"
#include "vk/image.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace nubo4test {

constexpr double kNow = testsupport::SdkWorldTest::kNow;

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

class SdkTest : public testsupport::SdkWorldTest {
protected:
    void SetUp() override
    {
        SdkWorldTest::SetUp();
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        onlineParameters = online.get();
        platform::installService<platform::IOnlineParameters>(std::move(online));
        platform::publisherSdk().setAppKey("key-7", "s3cr3t-of-the-app");
        nubo4::Nubo4LogCenter::setOutputRedirect(std::make_unique<RecordingRedirect>(redirects));
        nubo4::Nubo4SDKUtils::setRequestTimeoutMs(3000);
    }

    void TearDown() override
    {
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKDynamicConfig::purge();
        vk::Window::clearKey();
        vk::NotificationCenter::shared().reset();
        SdkWorldTest::TearDown();
    }

    // Drains the completion queue until the predicate holds (at most about 5 s).
    template <class Predicate>
    bool drainUntil(Predicate predicate, int timeoutMs = 5000)
    {
        return SdkWorldTest::drainUntil(predicate, timeoutMs);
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

    platform::DesktopOnlineParameters* onlineParameters = nullptr;
    std::shared_ptr<std::vector<std::string>> redirects = std::make_shared<std::vector<std::string>>();
};

}  // namespace nubo4test
