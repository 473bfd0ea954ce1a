#pragma once
// A list page's two requests, page 1 (a refresh) and the next page, one at a time: the one
// asked while the other runs waits for its answer, so the store's one page index serves one
// request. Asking again for the kind that runs changes nothing; a later ask replaces the
// waiting one. Main thread only. GL-free.
#include <functional>

namespace qp {

class QPListRequests {
public:
    enum Kind { None, FirstPage, NextPage };
    // `send` makes the request of a kind (the page's own call).
    explicit QPListRequests(std::function<void(Kind)> send) : m_send(std::move(send)) {}

    // Sends the request, or keeps it for when the running one has answered.
    void request(Kind which);
    // The running request answered: the waiting one goes out, unless `wanted` (when given) says
    // it is no longer needed; then it is dropped and returned. None otherwise.
    Kind answered(const std::function<bool(Kind)>& wanted = {});
    Kind running() const { return m_running; }
    Kind waiting() const { return m_waiting; }

private:
    std::function<void(Kind)> m_send;
    Kind m_running = None;
    Kind m_waiting = None;
};

}  // namespace qp
