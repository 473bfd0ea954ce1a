/*
 * Runs the frame loop and keeps the scene stack. Scene calls only record the next scene, and
 * drawScene swaps it in through setNextScene, so a scene is not torn down in the middle of its own
 * callback. mainLoop purges the director if that was requested, or else draws a frame while
 * animating, and then pops the autorelease pool. A frame measures the delta time, runs queued
 * tasks and the scheduler unless paused, and visits the running scene. Window sizes are held in
 * points and pixels, linked by the content scale factor.
 */
#include "CCDirector.h"

#include <algorithm>

#include "CCActionManager.h"
#include "CCApplication.h"
#include "CCAutoreleasePool.h"
#include "CCEGLView.h"
#include "CCHost.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCTouchDispatcher.h"
#include "CCTransition.h"

namespace cocos2d {

std::mutex CCDirector::s_taskMutex;

namespace {
CCDirector* g_sharedDirector = nullptr;
// Gives 0.25 while paused, against the default interval of 1/60.
constexpr double kPausedInterval = 1 / 4.0;
// Upper limit for one step: after a stall of 2.5 seconds the game still advances by only 0.1.
constexpr ccTime kMaxDeltaTime = 0.1f;
}  // namespace

CCDirector* CCDirector::sharedDirector()
{
    if (!g_sharedDirector) {
        g_sharedDirector = new CCDirector();
        g_sharedDirector->init();
    }
    return g_sharedDirector;
}

void CCDirector::purgeSharedDirector()
{
    if (CCDirector* d = g_sharedDirector) {
        // The shared pointer stays set during the purge, so scene callbacks that ask for the
        // director get this one and do not create another.
        d->purgeDirector();
        g_sharedDirector = nullptr;
        d->release();
    }
}

CCDirector::CCDirector()
    : m_pRunningScene(nullptr), m_pNextScene(nullptr), m_pobScenesStack(nullptr), m_bSendCleanupToScene(false),
      m_bPurgeDirectorInNextLoop(false), m_bEnded(false), m_pNotificationNode(nullptr),
      m_fDeltaTime(0), m_tLastUpdate{0, 0}, m_bNextDeltaTimeZero(false), m_bPaused(false), m_bAnimating(false),
      m_dAnimationInterval(1 / 60.0), m_dOldAnimationInterval(1 / 60.0), m_uTotalFrames(0), m_pobOpenGLView(nullptr),
      m_eDeviceOrientation(CCDeviceOrientationPortrait), m_eProjection(kCCDirectorProjectionDefault),
      m_bDisplayFPS(false), m_fContentScaleFactor(1.0f), m_bRetinaDisplay(false), m_bContentScaleSupported(false),
      m_pCurrentTasks(&m_taskLists[0]), m_pPendingTasks(&m_taskLists[1])
{
}

bool CCDirector::init()
{
    m_pobScenesStack = new CCMutableArray<CCScene*>(10);
    CCSetContentScaleFactorValue(m_fContentScaleFactor);
    return true;
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNotificationNode);
    CC_SAFE_RELEASE(m_pobScenesStack);
    // Tasks still queued are dropped without running.
    std::vector<CCSelector*> dropped;
    {
        std::lock_guard<std::mutex> lock(s_taskMutex);
        for (auto& list : m_taskLists) {
            dropped.insert(dropped.end(), list.begin(), list.end());
            list.clear();
        }
    }
    // Released outside the lock, because a release may run a destructor that queues a task, which
    // would lock s_taskMutex again.
    for (CCSelector* task : dropped) {
        task->release();
    }
}

// ---- scenes ----

void CCDirector::runWithScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "running scene should not be null");
    CCAssert(m_pRunningScene == nullptr, "m_pRunningScene should be null");
    // The push only records the scene. It enters during the first drawn frame, which
    // startAnimation makes possible.
    pushScene(scene);
    startAnimation();
}

void CCDirector::replaceScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "the scene should not be null");
    const unsigned int count = m_pobScenesStack->count();
    // The replaced scene leaves the stack for good, so it gets cleanup as well as onExit. The
    // depth stays the same: A, B replaced with C becomes A, C.
    m_bSendCleanupToScene = true;
    if (count == 0) {
        m_pobScenesStack->addObject(scene);
    } else {
        m_pobScenesStack->replaceObjectAtIndex(count - 1, scene);
    }
    m_pNextScene = scene;
}

void CCDirector::pushScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "the scene should not null");
    // The covered scene stays on the stack and can come back, so it exits without cleanup.
    m_bSendCleanupToScene = false;
    m_pobScenesStack->addObject(scene);
    m_pNextScene = scene;
}

void CCDirector::popScene()
{
    CCAssert(m_pRunningScene != nullptr, "running scene should not null");
    // The popped scene survives this call because m_pRunningScene holds its own reference. With A,
    // B on the stack, B goes and A at index 0 becomes the next scene; popping the last one ends
    // the director.
    m_pobScenesStack->removeLastObject();
    const unsigned int count = m_pobScenesStack->count();
    if (count == 0) {
        end();
    } else {
        m_bSendCleanupToScene = true;
        m_pNextScene = m_pobScenesStack->getObjectAtIndex(count - 1);
    }
}

void CCDirector::end()
{
    // Only a request: the purge waits for the next mainLoop, so the current frame can finish with
    // its scene and managers in place.
    m_bPurgeDirectorInNextLoop = true;
}

void CCDirector::setNextScene()
{
    // Callers must check that m_pNextScene is not null, since it is used here without a test.
    CCScene* next = m_pNextScene;
    // Determined now, because m_pRunningScene is released and overwritten before the answer is
    // needed.
    const bool runningIsTransition = dynamic_cast<CCTransitionScene*>(m_pRunningScene) != nullptr;
    const bool newIsTransition = dynamic_cast<CCTransitionScene*>(next) != nullptr;

    // This reference becomes the one held by m_pRunningScene, separate from the stack's own.
    next->retain();
    // Cleared before the scene callbacks below, so a scene they request is kept for the next
    // switch and not wiped.
    m_pNextScene = nullptr;
    // A transition keeps the running scene going underneath it.
    if (!newIsTransition && m_pRunningScene) {
        m_pRunningScene->onExit();
        if (m_bSendCleanupToScene) {
            m_pRunningScene->cleanup();
        }
    }
    CC_SAFE_RELEASE(m_pRunningScene);
    m_pRunningScene = next;
    // A scene coming out of a transition already entered.
    if (!runningIsTransition) {
        m_pRunningScene->onEnter();
        m_pRunningScene->onEnterTransitionDidFinish();
    }
}

void CCDirector::purgeDirector()
{
    // Delegates would keep dead scenes alive.
    CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    if (m_pRunningScene) {
        CCScene* running = m_pRunningScene;
        // Cleared before the callbacks, so code run by onExit or cleanup no longer finds a running
        // scene; the local pointer carries the reference to the release.
        m_pRunningScene = nullptr;
        running->onExit();
        running->cleanup();
        running->release();
    }
    m_pNextScene = nullptr;
    m_pobScenesStack->removeAllObjects();
    stopAnimation();
    if (CCRenderer* r = CCRenderer::current()) {
        r->purgeCachedData();
    }
    // The managers go after the scene has exited and cleaned up. If the scheduler went first, a
    // scene asking for it during its exit would create a new one.
    CCActionManager::purgeSharedManager();
    CCScheduler::purgeSharedScheduler();
    m_bPurgeDirectorInNextLoop = false;
    m_bEnded = true;
}

// ---- frame loop ----

void CCDirector::mainLoop()
{
    if (m_bPurgeDirectorInNextLoop) {
        purgeDirector();
    } else if (m_bAnimating) {
        drawScene();
    }
    // Popped after the frame's work, so objects autoreleased during the frame stay usable until
    // its end.
    CCPoolManager::getInstance()->pop();
}

void CCDirector::runTasks()
{
    {
        std::lock_guard<std::mutex> lock(s_taskMutex);
        // Only the swap needs the lock; the tasks run without it and may queue more. A task that
        // queues itself again therefore runs once a frame and does not loop here.
        std::swap(m_pCurrentTasks, m_pPendingTasks);
    }
    // Posts from now on (also from the tasks) go to the other list.
    std::vector<CCSelector*>& tasks = *m_pCurrentTasks;
    for (CCSelector* task : tasks) {
        task->run();
        // Gives back the reference that queueSelector took or queueSelectorAdopting received.
        task->release();
    }
    // This list becomes the pending one at the next swap, so it must be empty by then.
    tasks.clear();
}

void CCDirector::drawScene()
{
    retain();  // a task or a callback may purge the director
    calculateDeltaTime();
    // While paused, tasks stay queued and the scheduler stands still, but scenes can still change
    // and be drawn.
    if (!m_bPaused) {
        runTasks();
        CCScheduler::sharedScheduler()->tick(m_fDeltaTime);
    }

    // A host that skips drawing still gets scene switches and frame counts. This early return
    // needs its own release to balance the retain above.
    if (ccHostSkipsDrawing()) {
        if (m_pNextScene) {
            setNextScene();
        }
        ++m_uTotalFrames;
        release();
        return;
    }
    CCRenderer* renderer = CCRenderer::current();
    if (renderer) {
        renderer->clear();
    }
    // Placed after the tasks and the scheduler, so a scene they request is already shown in this
    // frame.
    if (m_pNextScene) {
        setNextScene();
    }
    if (renderer) {
        renderer->pushMatrix();
        renderer->applyOrientation(m_eDeviceOrientation);
        renderer->enableDefaultStates();
    }
    if (m_pRunningScene) {
        m_pRunningScene->visit();
    }
    if (m_pNotificationNode) {
        m_pNotificationNode->visit();
    }
    if (renderer) {
        renderer->disableDefaultStates();
        renderer->popMatrix();
    }
    ++m_uTotalFrames;
    if (m_pobOpenGLView) {
        m_pobOpenGLView->swapBuffers();
    }
    release();
}

void CCDirector::calculateDeltaTime()
{
    cc_timeval now;
    if (CCTime::gettimeofdayCocos2d(&now, nullptr) != 0) {
        CCLog("error in gettimeofday");
        // The last update time is left as it was, so the next successful reading covers the gap,
        // up to the limit.
        m_fDeltaTime = 0;
        return;
    }
    // One-shot flag: it suppresses a single delta and is then cleared.
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0;
        m_bNextDeltaTimeZero = false;
    } else {
        const double dt = CCTime::timersubCocos2d(&m_tLastUpdate, &now);
        // A clock that was set back gives a negative difference, which counts as 0.
        m_fDeltaTime = static_cast<ccTime>(std::max(0.0, dt));
    }
    m_fDeltaTime = std::min(m_fDeltaTime, kMaxDeltaTime);
    m_tLastUpdate = now;
}

void CCDirector::pause()
{
    if (m_bPaused) {
        return;
    }
    // Saved before the slower interval overwrites it. The early return above stops a second pause
    // from saving 0.25 as the interval to restore.
    m_dOldAnimationInterval = m_dAnimationInterval;
    setAnimationInterval(kPausedInterval);
    m_bPaused = true;
}

void CCDirector::resume()
{
    if (!m_bPaused) {
        return;
    }
    setAnimationInterval(m_dOldAnimationInterval);
    // Restarts the measurement here, so the next frame's delta begins at the moment of resuming.
    if (CCTime::gettimeofdayCocos2d(&m_tLastUpdate, nullptr) != 0) {
        CCLog("error in gettimeofday");
    }
    m_bPaused = false;
    m_fDeltaTime = 0;
}

void CCDirector::stopAnimation()
{
    m_bAnimating = false;
}

void CCDirector::startAnimation()
{
    // Without this, the first frame would also count the time before the animation started.
    if (CCTime::gettimeofdayCocos2d(&m_tLastUpdate, nullptr) != 0) {
        CCLog("error in gettimeofday");
    }
    m_bAnimating = true;
    m_bEnded = false;
}

void CCDirector::setAnimationInterval(double interval)
{
    m_dAnimationInterval = interval;
}

// ---- tasks ----

void CCDirector::queueSelector(CCSelector* task)
{
    if (!task) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_taskMutex);
    // The queue takes its own reference and the caller keeps its own.
    task->retain();
    m_pPendingTasks->push_back(task);
}

// Takes over the caller's reference without a retain, so the caller must not release the task
// afterwards. runTasks or the destructor does that.
void CCDirector::queueSelectorAdopting(CCSelector* task)
{
    if (!task) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_taskMutex);
    m_pPendingTasks->push_back(task);
}

size_t CCDirector::pendingTaskCount()
{
    std::lock_guard<std::mutex> lock(s_taskMutex);
    // Counts the tasks waiting for the next swap; the batch that runTasks is working through is
    // not included.
    return m_pPendingTasks->size();
}

// ---- view and window ----

void CCDirector::setOpenGLView(CCEGLView* view)
{
    CCAssert(view != nullptr, "opengl view should not be null");
    if (m_pobOpenGLView == view) {
        return;
    }
    // Stored without a retain, so the view has to stay alive as long as the director uses it.
    m_pobOpenGLView = view;
    m_obWinSizeInPoints = view->getSize();
    // At a scale of 2, a view of 480 x 320 points gives 960 x 640 pixels. The size must be known
    // before setGLDefaultValues, which passes it on through setProjection.
    m_obWinSizeInPixels =
        CCSize(m_obWinSizeInPoints.width * m_fContentScaleFactor, m_obWinSizeInPoints.height * m_fContentScaleFactor);
    setGLDefaultValues();
    if (m_fContentScaleFactor != 1) {
        updateContentScaleFactor();
    }
    view->setTouchDelegate(CCTouchDispatcher::sharedDispatcher());
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
}

void CCDirector::reshapeProjection(const CCSize&)
{
    // The size argument is ignored; the view is asked for its current size, and without a view the
    // last known size stays.
    if (m_pobOpenGLView) {
        m_obWinSizeInPoints = m_pobOpenGLView->getSize();
    }
    m_obWinSizeInPixels =
        CCSize(m_obWinSizeInPoints.width * m_fContentScaleFactor, m_obWinSizeInPoints.height * m_fContentScaleFactor);
    setProjection(m_eProjection);
}

CCSize CCDirector::getWinSize()
{
    return m_obWinSizeInPoints;
}

CCSize CCDirector::getWinSizeInPixels()
{
    return m_obWinSizeInPixels;
}

CCPoint CCDirector::convertToGL(const CCPoint& uiPoint)
{
    // View coordinates have y down; GL has y up.
    return CCPoint(uiPoint.x, m_obWinSizeInPoints.height - uiPoint.y);
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint)
{
    // The same flip as convertToGL, which undoes itself: with a height of 320, y 20 becomes 300
    // and 300 becomes 20 again.
    return CCPoint(glPoint.x, m_obWinSizeInPoints.height - glPoint.y);
}

void CCDirector::setProjection(ccDirectorProjection projection)
{
    // Remembered even without a view or renderer, so setGLDefaultValues and reshapeProjection can
    // apply it later.
    m_eProjection = projection;
    if (m_pobOpenGLView) {
        m_pobOpenGLView->setViewPortInPoints(0, 0, m_obWinSizeInPixels.width, m_obWinSizeInPixels.height);
    }
    if (CCRenderer* r = CCRenderer::current()) {
        r->setProjection(projection, m_obWinSizeInPixels);
    }
}

void CCDirector::setDepthTest(bool on)
{
    if (CCRenderer* r = CCRenderer::current()) {
        r->setDepthTest(on);
    }
}

void CCDirector::setNotificationNode(CCNode* node)
{
    // Retained before the old node is released, so setting the same node again cannot delete it.
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pNotificationNode);
    m_pNotificationNode = node;
}

void CCDirector::setGLDefaultValues()
{
    if (CCRenderer* r = CCRenderer::current()) {
        r->setGLDefaultValues();
    }
    setProjection(m_eProjection);
}

void CCDirector::purgeCachedData()
{
    if (CCRenderer* r = CCRenderer::current()) {
        r->purgeCachedData();
    }
}

// ---- content scale ----

void CCDirector::setContentScaleFactor(float scale)
{
    if (scale == m_fContentScaleFactor) {
        return;
    }
    m_fContentScaleFactor = scale;
    CCSetContentScaleFactorValue(scale);
    // Recomputed before setProjection below, which hands the pixel size to the view and the
    // renderer.
    m_obWinSizeInPixels = CCSize(m_obWinSizeInPoints.width * scale, m_obWinSizeInPoints.height * scale);
    if (m_pobOpenGLView) {
        updateContentScaleFactor();
    }
    setProjection(m_eProjection);
}

void CCDirector::updateContentScaleFactor()
{
    // When HD assets are not in use, the view is not told about the new scale, although the
    // director's factor and pixel size have changed.
    if (!CCApplication::sharedApplication().shouldUseHDAssets()) {
        return;
    }
    if (m_pobOpenGLView) {
        m_pobOpenGLView->setContentScaleFactor(m_fContentScaleFactor);
    }
    m_bContentScaleSupported = true;
}

bool CCDirector::enableRetinaDisplay(bool enabled)
{
    // Returns true if the scale was switched in either direction or is already 2, and false if it
    // is already 1 or HD assets are not in use.
    if (enabled && m_fContentScaleFactor == 2) {
        return true;
    }
    if (!enabled && m_fContentScaleFactor == 1) {
        return false;
    }
    if (!CCApplication::sharedApplication().shouldUseHDAssets()) {
        return false;
    }
    const float newScale = enabled ? 2.f : 1.f;
    setContentScaleFactor(newScale);
    if (CCRenderer* r = CCRenderer::current()) {
        // Cached textures were loaded under the old scale, so they are dropped once the new one is
        // set.
        r->purgeTextureCache();
    }
    m_bRetinaDisplay = newScale == 2.f;
    return true;
}

}  // namespace cocos2d
