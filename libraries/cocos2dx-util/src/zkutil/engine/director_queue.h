#pragma once
// Completions of the HTTP package through the director's task queue: each runs on the main
// thread at the start of the next frame that is not paused (CCDirector::queueSelector). A task
// posted is the host's pending work until it has run: a script's `settle` waits for it.
#include <functional>
#include <memory>

#include "http/http.h"

namespace cocos2d {
class CCDirector;
}

namespace zkutil {

class DirectorQueue : public http::CompletionQueue {
public:
    // Holds the director (retained) until it goes, so a worker can always post to it, even
    // when the shared director is purged meanwhile (its tasks then never run). Main thread.
    explicit DirectorQueue(cocos2d::CCDirector* director);
    ~DirectorQueue() override;
    DirectorQueue(const DirectorQueue&) = delete;
    DirectorQueue& operator=(const DirectorQueue&) = delete;

    void post(std::function<void()> task) override;

    // A queue for the shared director.
    static std::shared_ptr<DirectorQueue> forSharedDirector();

private:
    cocos2d::CCDirector* m_director;
};

// Makes the shared director's queue the HTTP package's default (the shell at launch), and a
// host script's `settle` wait on the package's exchanges; uninstall puts the package's own
// default back (before the director goes).
void installDirectorQueueAsDefault();
void uninstallDirectorQueueAsDefault();

}  // namespace zkutil
