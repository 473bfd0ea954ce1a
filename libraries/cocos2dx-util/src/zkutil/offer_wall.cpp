/*
 * Shows the offer wall, turns its points into calls of an installed sink and answers online
 * feature switches. The manager forwards to the wrapper, which reaches the service through wall()
 * so that it is started before use. Closing the wall redeems points through costScore, as
 * checkPoints does.
 */
#include "zkutil/offer_wall.h"

#include "CCCommon.h"
#include "platform/online_parameters.h"
#include "platform/services.h"

namespace zkutil {

namespace {
std::function<void(int)>& pointsSink()
{
    static std::function<void(int)> sink;
    return sink;
}
}  // namespace

AdOfferWallWrapper* AdOfferWallWrapper::sharedInstance()
{
    static AdOfferWallWrapper wrapper;
    return &wrapper;
}

void AdOfferWallWrapper::setPointsSink(std::function<void(int points)> sink)
{
    pointsSink() = std::move(sink);
}

platform::OfferWall& AdOfferWallWrapper::wall()
{
    // The service of this run; a fresh one (after a platform reset) is started again.
    platform::OfferWall& wall = platform::OfferWall::shared();
    // Passing this makes the wrapper the delegate that hears when the wall closes.
    if (!wall.started()) wall.start(kKey, this);
    return wall;
}

void AdOfferWallWrapper::showOfferWall()
{
    wall().showOfferWall();
}

void AdOfferWallWrapper::costScore()
{
    platform::OfferWall& service = wall();
    const int points = service.queryPoints();
    if (points <= 0) return;
    // Checked before consuming, since points consumed without a sink would be lost.
    if (!pointsSink()) {
        cocos2d::CCLog("AdOfferWallWrapper: %d points wait at the service (nothing redeems them)", points);
        return;
    }
    // The sink is called only after the service has consumed the points, so a failed attempt
    // credits nothing and they can be redeemed later.
    if (service.consumePoints(points)) pointsSink()(points);
}

const char* AdOfferWallManager::switchKey(int type)
{
    switch (type) {
    case Switch_PromotionSpread: return "PromotionSpread";
    case Switch_OfferWallPartner: return "OfferWallPartner";
    case Switch_FullScreenAd: return "FullScreenAd";
    case Switch_Community: return "Nubo4Community";
    default: return nullptr;
    }
}

AdOfferWallManager* AdOfferWallManager::sharedInstance()
{
    static AdOfferWallManager instance;
    return &instance;
}

void AdOfferWallManager::showOfferWall()
{
    AdOfferWallWrapper::sharedInstance()->showOfferWall();
}

void AdOfferWallManager::checkPoints()
{
    AdOfferWallWrapper::sharedInstance()->costScore();
}

bool AdOfferWallManager::isSwitchOn(int type)
{
    const char* key = switchKey(type);
    if (!key) return true;
    std::string value;
    // Without a value the feature stays on; a present value must match exactly, so "On" switches
    // it off.
    if (!platform::service<platform::IOnlineParameters>().get(key, &value)) return true;
    return value == "on";
}

}  // namespace zkutil
