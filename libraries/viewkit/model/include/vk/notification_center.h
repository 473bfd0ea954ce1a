#pragma once
// Notifications by name: observers register for a name (or every name) and, optionally, one
// sender; posting calls them at once, in the order they registered. Observers are engine
// objects held weakly: one deleted without removing itself is dropped, one released inside a
// delivery lives until its call returned, and one removed during a delivery hears nothing more.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "CCObject.h"
#include "CCWeakRef.h"
#include "vk/geometry.h"

namespace vk {

using InfoValue = std::variant<bool, long long, double, std::string, Rect, Point>;
using UserInfo = std::map<std::string, InfoValue>;

struct Notification {
    std::string name;
    cocos2d::CCObject* object = nullptr;  // the sender, may be null
    UserInfo userInfo;

    // Typed reads: a missing key or another kind of value gives the fallback.
    Rect rect(std::string const& key, Rect fallback = Rect()) const;
    double number(std::string const& key, double fallback = 0) const;
    std::string text(std::string const& key, std::string const& fallback = "") const;
};

class NotificationCenter {
public:
    using Handler = void (cocos2d::CCObject::*)(Notification const& notification);

    static NotificationCenter& shared();

    // name "" hears every name; a sender hears only what that object posts.
    void addObserver(cocos2d::CCObject* observer, Handler handler, std::string const& name,
                     cocos2d::CCObject* sender = nullptr);
    // Every registration of the observer, or those for one name.
    void removeObserver(cocos2d::CCObject* observer);
    void removeObserver(cocos2d::CCObject* observer, std::string const& name);
    void post(Notification const& notification);
    void post(std::string const& name, cocos2d::CCObject* sender = nullptr, UserInfo const& info = UserInfo());
    size_t observerCount() const;
    // Forgets every observer (tests).
    void reset();

private:
    NotificationCenter() = default;
    struct Entry {
        unsigned id;
        cocos2d::CCWeakRef<cocos2d::CCObject> observer;
        Handler handler;
        std::string name;
        cocos2d::CCWeakRef<cocos2d::CCObject> sender;
        bool anySender;
    };
    void prune();

    std::vector<Entry> m_entries;
    unsigned m_nextId = 1;
};

}  // namespace vk

#define notification_selector(_SELECTOR) static_cast<::vk::NotificationCenter::Handler>(&_SELECTOR)
