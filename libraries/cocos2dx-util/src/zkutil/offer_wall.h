#pragma once
// The offer wall and the online switches of the publisher's features. The wall's points are
// the player's prestige: the wrapper hands what the service reports to a sink the game
// installs and consumes them there. Main thread only.
#include <functional>
#include <string>

#include "CCObject.h"
#include "platform/offer_wall.h"

namespace zkutil {

// The wall's side: starts the service with the key on first use and redeems points.
class AdOfferWallWrapper : public platform::OfferWallDelegate {
public:
    static constexpr const char* kKey = "QRT29384756102938475vk7m2xq9pd4s";

    static AdOfferWallWrapper* sharedInstance();
    // Where redeemed points go (the game: the profile's prestige). Unset: points stay at the
    // service.
    static void setPointsSink(std::function<void(int points)> sink);

    void showOfferWall();
    // Points above 0 are consumed at the service and handed to the sink.
    void costScore();

    void offerWallDidClose() override { costScore(); }
    bool offerWallShouldRunInTestMode() override { return false; }
    bool offerWallShouldLog() override { return true; }
    void offerWallAdsTurnedOff() override {}

private:
    AdOfferWallWrapper() = default;
    platform::OfferWall& wall();
};

class AdOfferWallManager : public cocos2d::CCObject {
public:
    // Switches of isSwitchOn.
    enum Switch {
        Switch_PromotionSpread = 0,
        Switch_OfferWallPartner = 1,
        Switch_FullScreenAd = 3,
        Switch_Community = 4,
    };
    // The online keys of the switches; null for a type without one.
    static const char* switchKey(int type);

    static AdOfferWallManager* sharedInstance();
    void showOfferWall();
    void checkPoints();
    // An online switch: on when its value is absent or exactly "on"; types without a key are on.
    bool isSwitchOn(int type);

private:
    AdOfferWallManager() = default;
};

}  // namespace zkutil
