/*
 * Obtains a screenshot from a supplier, at once or after a wait. getScreenShotImgAys asks the
 * supplier first and completes on the caller's thread if it gets an image; otherwise it queues a
 * ScreenshotWait, which polls a shared slot that setLastScreenshot fills. The slot owns one
 * reference to its image, and a mutex guards it together with the replaceable clock and sleep.
 */
#include "qp/qp_utils.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "CCObject.h"
#include "platform/nubo4_community.h"
#include "qp_utils_internal.h"

namespace qp {

namespace {

std::mutex s_screenshotMutex;
cocos2d::CCObject* s_lastScreenshot = nullptr;
std::function<double()> s_waitNow;
std::function<void(double)> s_waitSleep;

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace {

class ScreenshotWait : public QPOperation {
public:
    explicit ScreenshotWait(QPUtils::ScreenshotCompletion completion) : m_completion(std::move(completion)) {}

    void main() override
    {
        std::function<double()> now;
        std::function<void(double)> sleep;
        {
            // Copied under the lock and called without it, so that setLastScreenshot can get in
            // while the wait sleeps.
            std::lock_guard<std::mutex> lock(s_screenshotMutex);
            now = s_waitNow ? s_waitNow : steadySeconds;
            sleep = s_waitSleep ? s_waitSleep : [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            };
        }
        const long long start = static_cast<long long>(now());
        cocos2d::CCObject* image = nullptr;
        // Sleeping comes first, so an image or a cancellation is noticed at the end of a
        // one-second step.
        while (!isCancelled()) {
            sleep(1.0);
            {
                // Taken, so that no other thread touches its count while the wait has it.
                std::lock_guard<std::mutex> lock(s_screenshotMutex);
                image = s_lastScreenshot;
                s_lastScreenshot = nullptr;
            }
            if (image || static_cast<long long>(now()) - start >= QPUtils::kScreenshotWaitSeconds) {
                break;
            }
        }
        // After a timeout the completion still runs, with null; after a cancellation it does not
        // run.
        if (!isCancelled()) {
            m_completion(image);  // borrowed, as on the immediate path
        }
        if (image) {
            image->release();
        }
    }

private:
    QPUtils::ScreenshotCompletion m_completion;
};

}  // namespace

void QPUtils::getScreenShotImgAys(platform::Nubo4CommunityScreenshotDelegate* supplier, QPOperationQueue& queue,
                                  ScreenshotCompletion completion)
{
    if (!supplier || !completion) {
        return;
    }
    // Emptied before the supplier is asked, so the wait cannot pick up an older image, while one
    // stored from here on is kept.
    setLastScreenshot(nullptr);
    cocos2d::CCObject* image = supplier->nubo4CommuntiyScreenshot();  // one reference, ours
    if (image) {
        completion(image);  // borrowed, as from the wait
        image->release();
        return;
    }
    queue.addOperation(std::make_shared<ScreenshotWait>(std::move(completion)));
}

void QPUtils::setScreenshotWaitClock(std::function<double()> now, std::function<void(double)> sleep)
{
    std::lock_guard<std::mutex> lock(s_screenshotMutex);
    s_waitNow = std::move(now);
    s_waitSleep = std::move(sleep);
}

void QPUtils::setLastScreenshot(cocos2d::CCObject* image)
{
    // Retained before the old one is released, in case both are the same object.
    if (image) {
        image->retain();
    }
    std::lock_guard<std::mutex> lock(s_screenshotMutex);
    if (s_lastScreenshot) {
        s_lastScreenshot->release();
    }
    s_lastScreenshot = image;
}

void purgeScreenshot()
{
    QPUtils::setLastScreenshot(nullptr);
    QPUtils::setScreenshotWaitClock(nullptr, nullptr);
}

}  // namespace qp
