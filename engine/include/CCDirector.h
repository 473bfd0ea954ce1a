#pragma once
#include <mutex>
#include <vector>

#include "CCGeometry.h"
#include "CCMutableArray.h"
#include "CCObject.h"
#include "CCRenderer.h"
#include "CCSelector.h"
#include "CCTime.h"

namespace cocos2d {

class CCEGLView;
class CCNode;
class CCScene;

// The frame loop: the scene stack, the frame clock, the task queue of other
// threads and the window in design units.
//
// One frame (drawScene): frame time (capped at 0.1 s); when not paused, run the
// posted tasks in posting order and tick the scheduler; switch to the next scene
// if one waits; draw the running scene through the renderer (CCRenderer.h).
// A host calls mainLoop() once per display refresh while isAnimating(), at
// getAnimationInterval(); mainLoop() also drains the main thread's autorelease pool.
class CCDirector : public CCObject {
public:
    static CCDirector* sharedDirector();
    // Deletes the director (running scene, stack and queued tasks go with it;
    // queued tasks are released without running). For tests and shutdown.
    static void purgeSharedDirector();
    ~CCDirector() override;

    // Scenes
    CCScene* getRunningScene() { return m_pRunningScene; }
    void runWithScene(CCScene* scene);
    void pushScene(CCScene* scene);
    void popScene();
    void replaceScene(CCScene* scene);
    // Ends the director in the next loop: the running scene exits and is cleaned
    // up, the stack is emptied and the animation stops.
    void end();
    bool isEnded() const { return m_bEnded; }
    bool isSendCleanupToScene() const { return m_bSendCleanupToScene; }
    unsigned int getScenesStackCount() const { return m_pobScenesStack->count(); }

    // Frame loop
    void mainLoop();
    void drawScene();
    void calculateDeltaTime();
    ccTime getDeltaTime() const { return m_fDeltaTime; }
    unsigned int getTotalFrames() const { return m_uTotalFrames; }
    void pause();
    void resume();
    bool isPaused() const { return m_bPaused; }
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return m_bAnimating; }
    double getAnimationInterval() const { return m_dAnimationInterval; }
    void setAnimationInterval(double interval);

    // Tasks from any thread (null is ignored).
    void queueSelector(CCSelector* task);
    // The same, taking over the caller's reference instead of adding one: a thread that
    // creates a task and posts it never touches its reference count again.
    void queueSelectorAdopting(CCSelector* task);
    // Tasks waiting for the next frame.
    size_t pendingTaskCount();

    // View and window
    CCEGLView* getOpenGLView() { return m_pobOpenGLView; }
    void setOpenGLView(CCEGLView* view);
    // Re-reads the window size from the GL view and sets the projection again.
    void reshapeProjection(const CCSize& newWindowSize);
    CCSize getWinSize();
    CCSize getWinSizeInPixels();
    CCSize getDisplaySizeInPixels() { return getWinSizeInPixels(); }
    CCPoint convertToGL(const CCPoint& uiPoint);
    CCPoint convertToUI(const CCPoint& glPoint);
    ccDeviceOrientation getDeviceOrientation() const { return m_eDeviceOrientation; }
    void setDeviceOrientation(ccDeviceOrientation orientation) { m_eDeviceOrientation = orientation; }
    ccDirectorProjection getProjection() const { return m_eProjection; }
    void setProjection(ccDirectorProjection projection);
    void setDepthTest(bool on);
    bool isDisplayFPS() const { return m_bDisplayFPS; }
    void setDisplayFPS(bool display) { m_bDisplayFPS = display; }
    CCNode* getNotificationNode() { return m_pNotificationNode; }
    void setNotificationNode(CCNode* node);
    void setGLDefaultValues();
    void purgeCachedData();

    // Content scale (1, or 2 for the high-definition art)
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setContentScaleFactor(float scale);
    // Switches the high-definition art on or off when the application allows it.
    bool enableRetinaDisplay(bool enabled);
    bool isRetinaDisplay() const { return m_bRetinaDisplay; }
    bool isContentScaleSupported() const { return m_bContentScaleSupported; }
    void updateContentScaleFactor();

private:
    CCDirector();
    bool init();
    void setNextScene();
    void purgeDirector();
    void runTasks();

    CCScene* m_pRunningScene;
    CCScene* m_pNextScene;
    CCMutableArray<CCScene*>* m_pobScenesStack;
    bool m_bSendCleanupToScene;
    bool m_bPurgeDirectorInNextLoop;
    bool m_bEnded;
    CCNode* m_pNotificationNode;

    ccTime m_fDeltaTime;
    cc_timeval m_tLastUpdate;
    bool m_bNextDeltaTimeZero;
    bool m_bPaused;
    bool m_bAnimating;
    double m_dAnimationInterval;
    double m_dOldAnimationInterval;
    unsigned int m_uTotalFrames;

    CCEGLView* m_pobOpenGLView;
    CCSize m_obWinSizeInPoints;
    CCSize m_obWinSizeInPixels;
    ccDeviceOrientation m_eDeviceOrientation;
    ccDirectorProjection m_eProjection;
    bool m_bDisplayFPS;
    float m_fContentScaleFactor;
    bool m_bRetinaDisplay;
    bool m_bContentScaleSupported;

    // The task lists: posts go to *m_pPendingTasks, the frame runs *m_pCurrentTasks.
    std::vector<CCSelector*> m_taskLists[2];
    std::vector<CCSelector*>* m_pCurrentTasks;
    std::vector<CCSelector*>* m_pPendingTasks;
    static std::mutex s_taskMutex;
};

}  // namespace cocos2d
