/*
 * Connects the community panel to the running map through one shared delegate. Once
 * installCommunityHooks has filled the HUD's hooks, attaching a HUD stores its map scene in the
 * delegate and may put the panel on the key window. The panel then calls back into the delegate,
 * which switches the banners and turns the stored scene into a picture by way of a file.
 */
#include "game/scenes/mapscene/parlo_view_delegate.h"

#include "CCFileUtils.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/userprofile.h"
#include "platform/device_info.h"
#include "platform/services.h"
#include "qp/nubo4_community.h"
#include "vk/image.h"
#include "vk/window.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/offer_wall.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Phones show the meta banner over the panel; tablets have room for both.
bool onPhone()
{
    return platform::service<platform::IDeviceInfo>().idiom() != platform::DeviceIdiomTablet;
}

void showBanner(bool visible)
{
    // The ad and its offline banner share the spot, so both get the same state; switching one
    // alone could leave the other over the panel.
    zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
    ads->setAdVisibility(zkutil::AdSpotMetaBanner, visible);
    ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, visible);
}

}  // namespace

ParloViewDelegate* ParloViewDelegate::sharedInstance()
{
    // Lives for the process; never destroyed, so its weak scene never outlives the engine's table.
    static ParloViewDelegate* delegate = new ParloViewDelegate();
    return delegate;
}

void ParloViewDelegate::setMapScene(MapScene* scene)
{
    m_mapScene.set(scene);
}

MapScene* ParloViewDelegate::getMapScene() const
{
    return m_mapScene.get();
}

void ParloViewDelegate::nubo4CommunityViewExpanded()
{
    if (onPhone()) showBanner(false);
}

void ParloViewDelegate::nubo4CommunityViewCollapsed()
{
    // Asks for the ad state at the moment of collapsing, so a profile that has no ads by then does
    // not get the banner back.
    if (onPhone()) showBanner(UserProfile::getInstance()->hasAds());
}

CCObject* ParloViewDelegate::nubo4CommuntiyScreenshot()
{
    // The save and the path built below must use the same file name.
    if (!HudLayer::saveMapScreenshot(getMapScene(), kScreenshotFile)) {
        return nullptr;
    }
    std::string path = CCFileUtils::getWriteablePath();
    if (path.back() != '/') path += '/';
    path += kScreenshotFile;
    unsigned long size = 0;
    unsigned char* bytes = CCFileUtils::getFileDataQuietly(path.c_str(), "rb", &size);
    // A failed read skips the decoding, and delete[] on null does nothing, so an unreadable and an
    // undecodable file both end in the null check below.
    vk::Image* image = bytes ? vk::Image::withData(bytes, size) : nullptr;
    delete[] bytes;
    if (!image) {
        CCLog("ParloViewDelegate: cannot read back %s", path.c_str());
        return nullptr;
    }
    image->retain();
    return image;
}

void installCommunityHooks()
{
    HudHooks& hooks = hudHooks();
    hooks.attachCommunity = [](HudLayer* hud) {
        ParloViewDelegate* delegate = ParloViewDelegate::sharedInstance();
        // Stored before the switch is tested, so the delegate knows the current scene even when no
        // panel is added.
        delegate->setMapScene(hud->getMapScene());
        if (!zkutil::AdOfferWallManager::sharedInstance()->isSwitchOn(zkutil::AdOfferWallManager::Switch_Community)) {
            return;
        }
        qp::Nubo4Community::addToParentView(vk::Window::key(), delegate);
        qp::Nubo4Community::registerScreenshotDelegate(delegate);
    };
    // The panel hangs on the window, not on the HUD, so it has to be taken off explicitly when the
    // HUD goes.
    hooks.detachCommunity = [](HudLayer*) { qp::Nubo4Community::removeFromParentView(); };
    hooks.showCommunity = [](HudLayer*, bool shown) {
        if (shown) {
            qp::Nubo4Community::show();
        } else {
            qp::Nubo4Community::hide();
        }
    };
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
