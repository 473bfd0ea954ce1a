/*
 * Delivers named notifications to observers that registered a member function. Observers and
 * senders are held weakly, so an observer that dies without unregistering is skipped and later
 * pruned. post first picks the matching registrations, then calls them one by one, which lets
 * handlers register, unregister or post again during a delivery.
 */
#include "vk/notification_center.h"

#include <algorithm>

#include "vk/weak.h"

namespace vk {

Rect Notification::rect(std::string const& key, Rect fallback) const
{
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return fallback;
    // A value of another type counts as missing, just like an absent key.
    if (auto const* r = std::get_if<Rect>(&it->second)) return *r;
    return fallback;
}

double Notification::number(std::string const& key, double fallback) const
{
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return fallback;
    if (auto const* d = std::get_if<double>(&it->second)) return *d;
    // Integers are accepted as numbers too; beyond 2^53 the conversion may round.
    if (auto const* n = std::get_if<long long>(&it->second)) return static_cast<double>(*n);
    return fallback;
}

std::string Notification::text(std::string const& key, std::string const& fallback) const
{
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return fallback;
    if (auto const* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

NotificationCenter& NotificationCenter::shared()
{
    // Never deleted, so it stays usable while other static objects are being destroyed at exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(cocos2d::CCObject* observer, Handler handler, std::string const& name,
                                     cocos2d::CCObject* sender)
{
    if (!observer || !handler) return;
    prune();
    Entry e;
    e.id = m_nextId++;
    e.observer.set(observer);
    e.handler = handler;
    e.name = name;
    e.sender.set(sender);
    // Recorded apart from the weak reference, because a sender that has died also reads as null.
    // Without the flag, such a registration would start to match every sender.
    e.anySender = sender == nullptr;
    // Duplicates are not looked for: an observer added twice is called twice.
    m_entries.push_back(e);
}

void NotificationCenter::removeObserver(cocos2d::CCObject* observer)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](Entry const& e) { return e.observer.get() == observer; }),
                    m_entries.end());
    prune();
}

void NotificationCenter::removeObserver(cocos2d::CCObject* observer, std::string const& name)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](Entry const& e) { return e.observer.get() == observer && e.name == name; }),
                    m_entries.end());
    prune();
}

void NotificationCenter::post(Notification const& notification)
{
    // The registrations of this moment, by id: one removed during the delivery is skipped.
    std::vector<unsigned> due;
    for (Entry const& e : m_entries) {
        // An empty name matches every notification.
        if (!e.name.empty() && e.name != notification.name) continue;
        if (!e.anySender && (!e.sender.get() || e.sender.get() != notification.object)) continue;
        due.push_back(e.id);
    }
    // A handler may release the sender, which later handlers still read from the notification.
    CallGuard keepSender(notification.object);
    for (unsigned id : due) {
        // Looked up afresh each time, since a handler can change m_entries and invalidate
        // positions in it. One added during the delivery is not in due and waits for the next
        // post.
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](Entry const& e) { return e.id == id; });
        if (it == m_entries.end()) continue;
        cocos2d::CCObject* observer = it->observer.get();
        if (!observer) continue;
        // Copied out, because the entry may move or vanish while the handler runs.
        Handler const handler = it->handler;
        CallGuard keep(observer);
        (observer->*handler)(notification);
    }
    prune();
}

void NotificationCenter::post(std::string const& name, cocos2d::CCObject* sender, UserInfo const& info)
{
    Notification n;
    n.name = name;
    n.object = sender;
    n.userInfo = info;
    post(n);
}

size_t NotificationCenter::observerCount() const
{
    size_t n = 0;
    // Entries whose observer has died may still be in the list and are not counted.
    for (Entry const& e : m_entries) n += e.observer.get() ? 1 : 0;
    return n;
}

void NotificationCenter::reset()
{
    // m_nextId is not set back, so a delivery still under way cannot mistake a new registration
    // for an old one.
    m_entries.clear();
}

void NotificationCenter::prune()
{
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [](Entry const& e) { return e.observer.get() == nullptr; }),
        m_entries.end());
}

}  // namespace vk
