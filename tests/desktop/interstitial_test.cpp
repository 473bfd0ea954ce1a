// The interstitial-ad scene and the shell: back in the foreground, a running interstitial scene
// is told it is finished and gives the screen back to the scene beneath it.
#include "kelmora/services/interstitial_scene.h"
#include "shell_test_support.h"

using namespace cocos2d;
using shelltest::ShellTest;

namespace {

class InterstitialShellTest : public ShellTest {
protected:
    // Frames until the predicate holds; whether it did within the bound.
    template <class Predicate>
    bool framesUntil(Predicate done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            frame();
        }
        return done();
    }
    // The platform's order of a trip to the background and back.
    void backgroundAndBack()
    {
        controller->applicationWillResignActive();
        controller->applicationDidEnterBackground();
        controller->applicationWillEnterForeground();
        controller->applicationDidBecomeActive();
    }
};

TEST_F(InterstitialShellTest, TheForegroundEndsAnInterstitialScene)
{
    launch();
    frame(0);
    CCScene* beneath = director->getRunningScene();
    ASSERT_NE(nullptr, beneath);
    kelmora::InterstitialScene* interstitial = kelmora::InterstitialScene::create();
    director->pushScene(interstitial);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == interstitial; }));
    interstitial->retain();

    backgroundAndBack();
    EXPECT_TRUE(interstitial->isFinished());
    EXPECT_TRUE(framesUntil([&] { return director->getRunningScene() == beneath; }));
    EXPECT_EQ(1u, director->getScenesStackCount());
    interstitial->release();
}

TEST_F(InterstitialShellTest, AnInterstitialSceneBeneathAnotherIsLeftAsItIs)
{
    launch();
    frame(0);
    kelmora::InterstitialScene* interstitial = kelmora::InterstitialScene::create();
    director->pushScene(interstitial);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == interstitial; }));
    interstitial->retain();
    CCScene* above = CCScene::node();
    director->pushScene(above);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == above; }));

    backgroundAndBack();
    frames(5);
    EXPECT_FALSE(interstitial->isFinished());
    EXPECT_EQ(above, director->getRunningScene());
    interstitial->release();
}

}  // namespace
