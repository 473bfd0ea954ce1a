#pragma once

// The kit host of the SNS screen captures: every SDK singleton, cookie and HTTP worker the
// screens touch goes at the end of a test.
#include "http/http.h"
#include "kit_host.h"
#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "vk/web_view.h"
#include "zkutil/analytics_manager.h"

class SnsCaptureHost : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        nubo4::Nubo4SnsUI::purge();
        nubo4::Nubo4SnsHelper::purge();
        nubo4::Nubo4SNSTheme::purge();
        nubo4::Nubo4AuthManager::purge();
        nubo4::Nubo4SDK::purge();
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKDynamicConfig::purge();
        nubo4::Nubo4SDKUtils::purge();
        zkutil::AnalyticsManager::purgeSharedInstance();
        vk::CookieStore::shared().deleteAll();
        http::shutdown();
        http::mainQueue().clear();
        KitHost::TearDown();
    }
};
