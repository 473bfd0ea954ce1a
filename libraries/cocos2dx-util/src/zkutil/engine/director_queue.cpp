#include "zkutil/engine/director_queue.h"

#include "CCDirector.h"
#include "CCHost.h"
#include "CCPendingWork.h"
#include "CCSelector.h"

using namespace cocos2d;

namespace zkutil {

namespace {

// Pending work for a script's settle from the post until it has run (or is dropped).
class FunctionTask : public CCSelector {
public:
    explicit FunctionTask(std::function<void()> task) : m_task(std::move(task)) {}
    void run() override
    {
        std::function<void()> task = std::move(m_task);
        if (task) {
            task();
        }
        m_work.reset();
    }

private:
    std::function<void()> m_task;
    std::unique_ptr<CCPendingWork> m_work = std::make_unique<CCPendingWork>();
};

}  // namespace

DirectorQueue::DirectorQueue(CCDirector* director) : m_director(director)
{
    m_director->retain();
}

DirectorQueue::~DirectorQueue()
{
    m_director->release();
}

void DirectorQueue::post(std::function<void()> task)
{
    // Made on the posting thread and handed over: its reference count is not touched here again.
    m_director->queueSelectorAdopting(new FunctionTask(std::move(task)));
}

std::shared_ptr<DirectorQueue> DirectorQueue::forSharedDirector()
{
    return std::make_shared<DirectorQueue>(CCDirector::sharedDirector());
}

void installDirectorQueueAsDefault()
{
    http::setDefaultQueue(DirectorQueue::forSharedDirector());
    // A script's settle waits until every reply has been handled.
    ccSetHostBusyProbe([] { return http::pendingExchanges() > 0; });
}

void uninstallDirectorQueueAsDefault()
{
    ccSetHostBusyProbe(nullptr);
    http::setDefaultQueue(nullptr);
}

}  // namespace zkutil
