/*
 * Runs one request at a time and remembers a single follow-up: a newer one replaces it, and
 * answered() starts it or returns it when it is no longer wanted.
 */
#include "qp/qp_list_requests.h"

namespace qp {

void QPListRequests::request(Kind which)
{
    if (which == None || m_running == which) return;
    if (m_running != None) {
        m_waiting = which;
        return;
    }
    m_running = which;
    if (m_send) m_send(which);
}

QPListRequests::Kind QPListRequests::answered(const std::function<bool(Kind)>& wanted)
{
    m_running = None;
    const Kind next = m_waiting;
    m_waiting = None;
    if (next == None) return None;
    if (wanted && !wanted(next)) return next;
    request(next);
    return None;
}

}  // namespace qp
