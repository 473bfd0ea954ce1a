#include "publisher_setup.h"

#include <cstdio>
#include <random>

#include "http/http.h"
#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "platform/platform.h"
#include "qp/qp_engine.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_utils.h"
#include "zkutil/device.h"

const char* const kApplicationBundleId = "com.zk.kelmora7";

void configurePublisherSdk(const std::string& publisherServer, bool hasSeed, unsigned int seed)
{
    nubo4::ApplicationInfo info;
    info.displayName = "Kelmora";
    info.shortVersion = zkutil::CCDevice::sharedInstance()->getAppVersion();
    info.bundleIdentifier = kApplicationBundleId;
    nubo4::Nubo4SDKUtils::setApplicationInfo(info);
    if (!publisherServer.empty()) {
        nubo4::Nubo4SDKDynamicConfig& config = nubo4::Nubo4SDKDynamicConfig::defaultInstance();
        config.setApiServer(publisherServer, 1);
        config.setApiEnv(1);
    }
    nubo4::Nubo4SDK::setCrossPromotionPreload(nubo4::Nubo4BasicPromotionPreload);
    // More games shows the banner list of the promoted games.
    nubo4::installBannerList();
    // SNS requests without a token open the share interface's authorisation page.
    nubo4::Nubo4SnsUI::installStandaloneAuthorizer();
    if (hasSeed) {
        // Its own stream: the game's random numbers stay as they are.
        auto generator = std::make_shared<std::mt19937_64>(seed);
        nubo4::Nubo4SDKUtils::setUuidSource([generator] {
            const unsigned long long high = (*generator)();
            const unsigned long long low = (*generator)();
            char text[37];
            std::snprintf(text, sizeof text, "%08llX-%04llX-4%03llX-%04llX-%012llX", high >> 32, (high >> 16) & 0xFFFF,
                          high & 0xFFF, 0x8000 | ((low >> 48) & 0x3FFF), low & 0xFFFFFFFFFFFFULL);
            return std::string(text);
        });
        // The community's post keys draw from a stream of their own.
        std::seed_seq keySeed{seed, 0x706f7374u};
        auto keys = std::make_shared<std::mt19937_64>(keySeed);
        qp::QPUtils::setPostKeyRandom([keys] { return static_cast<unsigned long long>((*keys)()); });
    }
}

void configureCommunity(const std::string& host, const std::string& testHost)
{
    if (!host.empty()) {
        qp::QPHttpHelper::setCommunityHost(host);
    }
    if (!testHost.empty()) {
        qp::QPHttpHelper::setCommunityTestHost(testHost);
    }
}

bool startPublisherSdk(const std::string& appKey, const std::string& appSecret)
{
    // The second analytics SDK's configuration arrives in a later frame.
    if (auto* analytics = dynamic_cast<platform::DesktopSecondAnalyticsSdk*>(&platform::secondAnalyticsSdk())) {
        analytics->setPoster([](std::function<void()> task) { http::defaultQueue()->post(std::move(task)); });
    }
    // Registration starts the diagnostic log; the keys follow when the application becomes active.
    return nubo4::Nubo4SDK::setAppKey(appKey, appSecret);
}

void stopPublisherSdk()
{
    qp::QPEngine::destoryQPEngine();
    // The image pool's loading thread ends here: no thread of ours runs when the process exits.
    qp::QPImagePool::purge();
    qp::QPUtils::purge();
    qp::QPHttpHelper::purge();
    nubo4::Nubo4BasicPromotion::destroyInstance();
    nubo4::Nubo4MoreGames::destroyInstance();
    nubo4::Nubo4SnsUI::purge();
    nubo4::Nubo4SNSUtils::removeMadeContainerView();
    nubo4::Nubo4SnsHelper::purge();
    nubo4::Nubo4GameHelper::purge();
    nubo4::Nubo4ExchangeManager::defaultManager().resetAll();
    nubo4::Nubo4SDK::purge();
    nubo4::Nubo4SDKFeatureNotifier::purge();
    nubo4::Nubo4LogCenter::purge();
    nubo4::Nubo4SDKDynamicConfig::purge();
    nubo4::Nubo4SDKUtils::purge();
}
