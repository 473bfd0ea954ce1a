#pragma once
#include "CCScene.h"
#include "ccTypes.h"

namespace cocos2d {

// A scene that moves from the running scene (out) to a new one (in) over a
// duration and then replaces itself with the in scene.
//
// Lifecycle: the out scene keeps running under the transition; onEnter enters
// the in scene and switches touch dispatch off; at the end the director
// replaces the transition with the in scene, whose onEnterTransitionDidFinish
// comes with the transition's onExit, together with the out scene's onExit (and
// its cleanup when the director replaced rather than pushed).
class CCTransitionScene : public CCScene {
public:
    typedef enum {
        kOrientationLeftOver = 0,
        kOrientationRightOver = 1,
        kOrientationUpOver = 0,
        kOrientationDownOver = 1,
    } tOrientation;

    CCTransitionScene();
    ~CCTransitionScene() override;
    static CCTransitionScene* transitionWithDuration(ccTime t, CCScene* scene);
    virtual bool initWithDuration(ccTime t, CCScene* scene);

    void draw() override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    // Ends the transition (shows the in scene, then replaces itself with it next frame).
    void finish();
    void hideOutShowIn();

    CCScene* getInScene() { return m_pInScene; }
    CCScene* getOutScene() { return m_pOutScene; }
    ccTime getDuration() const { return m_fDuration; }

protected:
    virtual void sceneOrder();
    void setNewScene(ccTime dt);

    CCScene* m_pInScene;
    CCScene* m_pOutScene;
    ccTime m_fDuration;
    bool m_bIsInSceneOnTop;
    bool m_bIsSendCleanupToScene;
};

// Fades to a colour (black by default) over half the duration, swaps the
// scenes, and fades back over the other half.
class CCTransitionFade : public CCTransitionScene {
public:
    static CCTransitionFade* transitionWithDuration(ccTime duration, CCScene* scene);
    static CCTransitionFade* transitionWithDuration(ccTime duration, CCScene* scene, const ccColor3B& color);
    virtual bool initWithDuration(ccTime duration, CCScene* scene, const ccColor3B& color);
    bool initWithDuration(ccTime t, CCScene* scene) override;

    void onEnter() override;
    void onExit() override;

    static const int kSceneFade = static_cast<int>(0xFADEFADEu);

protected:
    ccColor4B m_tColor;
};

}  // namespace cocos2d
