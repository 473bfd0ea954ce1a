#pragma once
// A list of listener pointers mixed into event sources. Listeners are not owned.
#include <algorithm>
#include <vector>

namespace zkutil {

// `List` holds the pointers: a vector, or a vector-like container with room for a few in
// place for sources that are made often and mostly have one listener.
template <class T, class List = std::vector<T*>>
class ListenerSupport {
public:
    typedef List Listeners;

    // Adding a listener that is already in the list (or null) does nothing.
    void addListener(T* listener)
    {
        if (listener && !hasListener(listener)) {
            m_listeners.push_back(listener);
        }
    }

    void removeListener(T* listener)
    {
        typename Listeners::iterator it = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (it != m_listeners.end()) {
            m_listeners.erase(it);
        }
    }

    bool hasListener(T* listener) const
    {
        return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
    }

    // The live list, in registration order.
    Listeners const& getListeners() const { return m_listeners; }
    size_t getListenerCount() const { return m_listeners.size(); }

    // Calls fn(listener) on a copy of the list, from the last listener to the first.
    // Listeners added during the walk are not called by it; listeners removed during the
    // walk are skipped, so a listener may remove (and delete) another or itself.
    template <class Fn>
    void forEachListener(Fn&& fn) const
    {
        const Listeners snapshot = m_listeners;
        for (typename Listeners::const_reverse_iterator it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (hasListener(*it)) {
                fn(*it);
            }
        }
    }

    // notifyListeners(&Listener::onSomething, a, b) calls onSomething(a, b) on every listener
    // as forEachListener does.
    template <class... Params, class... Args>
    void notifyListeners(void (T::*method)(Params...), Args const&... args) const
    {
        forEachListener([&](T* listener) { (listener->*method)(args...); });
    }

private:
    Listeners m_listeners;
};

}  // namespace zkutil
