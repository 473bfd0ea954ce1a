#pragma once
// The game's listeners of the ad and rate-me services: a failed ad shows the spot's house
// banner until an ad arrives; choosing to rate the game is rewarded with prestige. The
// start-up hands one of each to its manager, which keeps it for the process.
#include "CCObject.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

namespace kelmora {

class GlobalAdListener : public zkutil::AdListener, public cocos2d::CCObject {
public:
    // Autoreleased.
    static GlobalAdListener* create();

    // Hides the spot's house banner.
    void onAdReceived(zkutil::AdSpot spot) override;
    // Logs "Ad Failed: <code>" and shows the spot's house banner.
    void onAdFailed(zkutil::AdSpot spot, int errorCode) override;

private:
    GlobalAdListener() = default;
};

class GlobalRateMeListener : public zkutil::RateMeListener, public cocos2d::CCObject {
public:
    // The prestige the player gets for choosing to rate.
    static const int kRatingReward = 50;

    // Autoreleased.
    static GlobalRateMeListener* create();

    // 1 (rate): adds the reward to the profile's prestige; anything else: nothing.
    void onRateMeButtonClicked(int buttonIndex) override;

private:
    GlobalRateMeListener() = default;
};

// Offer-wall points redeemed: added to the profile's prestige (its capacity applies); 0 or
// less changes nothing.
void creditOfferWallPoints(int points);

}  // namespace kelmora
