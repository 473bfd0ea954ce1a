#pragma once
// Runs a completion queue's tasks (anything with drain()) until a condition holds. Header only.
#include <chrono>
#include <thread>

namespace testsupport {

// Drains every 2 ms until the predicate holds; false when timeoutMs passed first.
template <class Queue, class Predicate>
bool drainUntil(Queue& queue, Predicate predicate, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queue.drain();
    }
    return true;
}

}  // namespace testsupport
