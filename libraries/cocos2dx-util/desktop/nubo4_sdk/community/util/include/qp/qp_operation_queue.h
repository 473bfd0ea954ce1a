#pragma once
// The operation queue of the community: operations run one after another on a thread of the queue's own.
#include <atomic>
#include <memory>

namespace qp {

// An operation of the queue.
class QPOperation {
public:
    virtual ~QPOperation() = default;
    virtual void main() = 0;
    // An operation cancelled before it began does not run; main() may look at the flag.
    void cancel();
    bool isCancelled() const;

private:
    std::atomic<bool> m_cancelled{false};
};

class QPOperationQueue {
public:
    QPOperationQueue();
    // Cancels what has not begun and waits for the running operation.
    ~QPOperationQueue();
    QPOperationQueue(const QPOperationQueue&) = delete;
    QPOperationQueue& operator=(const QPOperationQueue&) = delete;

    void addOperation(std::shared_ptr<QPOperation> operation);
    void cancelAllOperations();
    // Waits until every operation added so far has ended (tests).
    void waitUntilAllOperationsAreFinished();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace qp
