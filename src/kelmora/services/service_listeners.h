#pragma once
// The game's listeners of the ad and rate-me services: a failed ad shows the spot's house
// banner until an ad arrives, and the end of the interstitial lets the interstitial scene
// go; choosing to rate the game is rewarded with prestige. The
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
    // Logs "Ad Failed: <code>" and shows the spot's house banner. An interstitial of spot 5
    // that failed to load (code 6) also finishes a running interstitial scene.
    void onAdFailed(zkutil::AdSpot spot, int errorCode) override;
    // Spot 5's interstitial dismissed, or out of sight: a running interstitial scene finishes.
    void onAdDismissed(zkutil::AdSpot spot) override;
    void onAdVisibilityChanged(zkutil::AdSpot spot, bool visible) override;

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
