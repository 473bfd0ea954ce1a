#pragma once
// The one process-wide instance of a community service: made on first use under a lock and
// handed back for deletion when the service goes.
#include <mutex>

namespace qp {

template <class T>
class SharedInstance {
public:
    // The instance; `make` makes it when there is none.
    template <class Make>
    T* get(Make make)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_instance) m_instance = make();
        return m_instance;
    }
    // Forgets the instance and hands it over (null when there is none).
    T* take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        T* instance = m_instance;
        m_instance = nullptr;
        return instance;
    }

private:
    std::mutex m_mutex;
    T* m_instance = nullptr;
};

}  // namespace qp
