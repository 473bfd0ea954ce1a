#pragma once
// The interstitial-ad scene: a dark screen pushed over the scene an interstitial interrupts,
// up while the ad is. Told that it is finished (the ad was dismissed, failed or went out of
// sight, or the application came back to the foreground), it leaves on its next update: the
// scene beneath runs again.
#include "CCScene.h"

namespace kelmora {

class InterstitialScene : public cocos2d::CCScene {
public:
    // Autoreleased.
    static InterstitialScene* create();
    // The running scene when it is an interstitial scene, else null.
    static InterstitialScene* running();

    // Marks it done: it leaves on its next update.
    void setFinished() { finished = true; }
    bool isFinished() const { return finished; }

    bool init() override;
    void onEnter() override;
    void onExit() override;
    // Once finished: pops itself when a scene lies beneath it; alone on the director's stack it
    // has nowhere to go and stays (with a log line).
    void update(cocos2d::ccTime dt) override;

private:
    InterstitialScene() = default;

    bool finished = false;
    bool left = false;
};

}  // namespace kelmora
