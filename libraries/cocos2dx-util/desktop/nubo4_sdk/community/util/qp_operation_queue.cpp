/*
 * Runs operations one at a time, in the order added, on a thread that each queue owns.
 * addOperation appends and wakes the worker, and run takes the front entry and calls its main with
 * the mutex released. Cancelling drops what is pending and flags what is running, which must look
 * at the flag itself. The destructor cancels, stops and joins.
 */
#include "qp/qp_operation_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "CCPendingWork.h"

namespace qp {

void QPOperation::cancel()
{
    m_cancelled = true;
}

bool QPOperation::isCancelled() const
{
    return m_cancelled;
}

struct QPOperationQueue::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // Each operation is the host's pending work (a script's settle waits for it) from its
    // addition until it has run or was dropped; what it hands to the main thread counts there.
    struct Entry {
        std::shared_ptr<QPOperation> operation;
        std::unique_ptr<cocos2d::CCPendingWork> work;
    };
    std::deque<Entry> pending;
    std::shared_ptr<QPOperation> running;
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            // Reached with nothing pending only when stopping is set, so the thread ends here.
            if (pending.empty()) {
                return;
            }
            Entry next = std::move(pending.front());
            pending.pop_front();
            running = std::move(next.operation);
            if (!running->isCancelled()) {
                // Released during main, so that others can add, cancel or wait meanwhile.
                lock.unlock();
                running->main();
                lock.lock();
            }
            running.reset();
            // The work ends before idle is signalled and under the same lock, so a finished wait
            // means it no longer counts.
            next.work.reset();
            idle.notify_all();
        }
    }
};

QPOperationQueue::QPOperationQueue() : m(std::make_unique<Impl>())
{
    m->thread = std::thread([this] { m->run(); });
}

QPOperationQueue::~QPOperationQueue()
{
    // Without this the worker would still run what is pending before it stopped.
    cancelAllOperations();
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stopping = true;
    }
    m->wake.notify_all();
    m->thread.join();
}

void QPOperationQueue::addOperation(std::shared_ptr<QPOperation> operation)
{
    if (!operation) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->pending.push_back({std::move(operation), std::make_unique<cocos2d::CCPendingWork>()});
    }
    m->wake.notify_all();
}

void QPOperationQueue::cancelAllOperations()
{
    std::lock_guard<std::mutex> lock(m->mutex);
    for (Impl::Entry& entry : m->pending) {
        entry.operation->cancel();
    }
    m->pending.clear();
    if (m->running) {
        m->running->cancel();
    }
    m->idle.notify_all();
}

void QPOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m->mutex);
    // An operation must not call this from its own main: running stays set until main returns.
    m->idle.wait(lock, [this] { return m->pending.empty() && !m->running; });
}

}  // namespace qp
