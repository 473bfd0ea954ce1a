/*
 * Runs a change of scene as a scene of its own, holding the incoming and outgoing scenes and
 * drawing both until the effect ends. The two are not children, so enter, exit, cleanup and
 * drawing are passed to them by hand. The fade covers the outgoing scene with a coloured layer,
 * swaps visibility behind it and uncovers the incoming scene. finish then resets both scenes and
 * schedules setNewScene, which hands the incoming scene to the director.
 */
#include "CCTransition.h"

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLayer.h"
#include "CCTouchDispatcher.h"

namespace cocos2d {

// ---- CCTransitionScene ----

CCTransitionScene::CCTransitionScene()
    : m_pInScene(nullptr), m_pOutScene(nullptr), m_fDuration(0), m_bIsInSceneOnTop(false),
      m_bIsSendCleanupToScene(false)
{
}

CCTransitionScene::~CCTransitionScene()
{
    // Matches the references taken in initWithDuration.
    CC_SAFE_RELEASE(m_pInScene);
    CC_SAFE_RELEASE(m_pOutScene);
}

CCTransitionScene* CCTransitionScene::transitionWithDuration(ccTime t, CCScene* scene)
{
    CCTransitionScene* s = new CCTransitionScene();
    if (s->initWithDuration(t, scene)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

bool CCTransitionScene::initWithDuration(ccTime t, CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument scene must be non-nil");
    if (!CCScene::init()) {
        return false;
    }
    m_fDuration = t;
    // Retained before the old value is released, in case both are the same scene.
    scene->retain();
    CC_SAFE_RELEASE(m_pInScene);
    m_pInScene = scene;
    CCScene* out = CCDirector::sharedDirector()->getRunningScene();
    if (!out) {
        // Nothing runs yet: fade from an empty scene.
        out = new CCScene();
        out->init();
    } else {
        out->retain();
    }
    CC_SAFE_RELEASE(m_pOutScene);
    m_pOutScene = out;
    CCAssert(m_pInScene != m_pOutScene, "Incoming scene must be different from the outgoing scene");
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder()
{
    m_bIsInSceneOnTop = true;
}

void CCTransitionScene::draw()
{
    CCScene::draw();
    if (m_bIsInSceneOnTop) {
        // The scene visited last is drawn on top.
        m_pOutScene->visit();
        m_pInScene->visit();
    } else {
        m_pInScene->visit();
        m_pOutScene->visit();
    }
}

void CCTransitionScene::finish()
{
    // Clears whatever the effect did to either scene, so the incoming one starts at its normal
    // place and size.
    m_pInScene->setIsVisible(true);
    m_pInScene->setPosition(CCPointZero);
    m_pInScene->setScale(1.0f);
    m_pInScene->setRotation(0.0f);

    m_pOutScene->setIsVisible(false);
    m_pOutScene->setPosition(CCPointZero);
    m_pOutScene->setScale(1.0f);
    m_pOutScene->setRotation(0.0f);

    // Replace from a scheduled call, outside the action that called this.
    schedule(schedule_selector(CCTransitionScene::setNewScene), 0);
}

void CCTransitionScene::setNewScene(ccTime)
{
    // Unscheduled at once so that the replacement happens a single time.
    unschedule(schedule_selector(CCTransitionScene::setNewScene));
    CCDirector* director = CCDirector::sharedDirector();
    // Whether the out scene gets cleaned up: yes after a replace, no after a push.
    m_bIsSendCleanupToScene = director->isSendCleanupToScene();
    director->replaceScene(m_pInScene);
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
    // Undoes the hiding done in finish, so the outgoing scene can be shown again later.
    m_pOutScene->setIsVisible(true);
}

void CCTransitionScene::hideOutShowIn()
{
    m_pInScene->setIsVisible(true);
    m_pOutScene->setIsVisible(false);
}

void CCTransitionScene::onEnter()
{
    CCScene::onEnter();
    // Touches stay off for the whole transition; setNewScene and onExit both turn them on again.
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(false);
    // Only the incoming scene is entered here, as the outgoing one was already the running scene.
    m_pInScene->onEnter();
}

void CCTransitionScene::onExit()
{
    CCScene::onExit();
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
    // The outgoing scene keeps running until this point, and the incoming one is now told that the
    // transition is over.
    m_pOutScene->onExit();
    m_pInScene->onEnterTransitionDidFinish();
}

void CCTransitionScene::cleanup()
{
    CCScene::cleanup();
    if (m_bIsSendCleanupToScene) {
        m_pOutScene->cleanup();
    }
}

// ---- CCTransitionFade ----

CCTransitionFade* CCTransitionFade::transitionWithDuration(ccTime duration, CCScene* scene)
{
    return transitionWithDuration(duration, scene, ccBLACK);
}

CCTransitionFade* CCTransitionFade::transitionWithDuration(ccTime duration, CCScene* scene, const ccColor3B& color)
{
    CCTransitionFade* t = new CCTransitionFade();
    if (t->initWithDuration(duration, scene, color)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool CCTransitionFade::initWithDuration(ccTime duration, CCScene* scene, const ccColor3B& color)
{
    if (!CCTransitionScene::initWithDuration(duration, scene)) {
        return false;
    }
    // Alpha starts at 0, so the layer is invisible until the fade begins.
    m_tColor = ccc4(color.r, color.g, color.b, 0);
    return true;
}

bool CCTransitionFade::initWithDuration(ccTime t, CCScene* scene)
{
    return initWithDuration(t, scene, ccBLACK);
}

void CCTransitionFade::onEnter()
{
    CCTransitionScene::onEnter();
    CCLayerColor* layer = CCLayerColor::layerWithColor(m_tColor);
    // draw visits both scenes, so the incoming one must be hidden until the halfway point.
    m_pInScene->setIsVisible(false);
    // A z order of 0 or more is visited after draw, which puts the layer above both scenes.
    addChild(layer, 2, kSceneFade);
    CCNode* f = getChildByTag(kSceneFade);
    // For a duration of 1 second the layer fades in for 0.5, the scenes swap while it covers them,
    // it fades out for 0.5, and finish runs. The closing nullptr ends the argument list.
    CCFiniteTimeAction* fade =
        CCSequence::actions(CCFadeIn::actionWithDuration(m_fDuration / 2),
                            CCCallFunc::actionWithTarget(this, callfunc_selector(CCTransitionScene::hideOutShowIn)),
                            CCFadeOut::actionWithDuration(m_fDuration / 2),
                            CCCallFunc::actionWithTarget(this, callfunc_selector(CCTransitionScene::finish)), nullptr);
    f->runAction(fade);
}

void CCTransitionFade::onExit()
{
    CCTransitionScene::onExit();
    removeChildByTag(kSceneFade, false);
}

}  // namespace cocos2d
