/*
 * Checks whom the shared notification centre calls, in which order, and when it lets go. Observers
 * write into one log, so a single comparison shows both who heard a post and who did not. The
 * tests own their observers and release them by hand, because the centre does not keep them alive
 * between posts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/notification_center.h"

using vk::Notification;
using vk::NotificationCenter;

namespace {

class Notifications : public vktest::KitTest {};

// Writes its name into a shared log; may release itself or remove another observer on hearing.
class Observer : public cocos2d::CCObject {
public:
    // The log is held by reference, so it must outlive the observer.
    Observer(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    void heard(Notification const& n)
    {
        log.push_back(name + ":" + n.name);
        if (removeOther) NotificationCenter::shared().removeObserver(removeOther);
        if (releaseSelf) {
            // Cleared before the release, so that a later call cannot give up the same reference
            // twice.
            releaseSelf = false;
            release();
            log.push_back(name + " still here");  // the centre holds it for the call
        }
    }
    std::string name;
    std::vector<std::string>& log;
    cocos2d::CCObject* removeOther = nullptr;
    bool releaseSelf = false;
};

TEST_F(Notifications, NamesSendersAndOrder)
{
    std::vector<std::string> log;
    auto* a = new Observer("a", log);
    auto* b = new Observer("b", log);
    auto* c = new Observer("c", log);
    auto* sender = new cocos2d::CCObject();
    NotificationCenter& center = NotificationCenter::shared();
    center.addObserver(a, notification_selector(Observer::heard), "ping");
    // An empty name hears each post whatever its name, while c hears "ping" only from sender.
    // Calls follow the order of adding.
    center.addObserver(b, notification_selector(Observer::heard), "");
    center.addObserver(c, notification_selector(Observer::heard), "ping", sender);
    center.post("ping");
    center.post("pong", sender);
    center.post("ping", sender, {{"n", 3LL}});
    EXPECT_EQ((std::vector<std::string>{"a:ping", "b:ping", "b:pong", "a:ping", "b:ping", "c:ping"}), log);
    // b was added under the empty name, so removing it for "other" leaves it in place.
    center.removeObserver(b, "other");
    center.removeObserver(a);
    log.clear();
    center.post("ping", sender);
    EXPECT_EQ((std::vector<std::string>{"b:ping", "c:ping"}), log);
    // Deleted without removing itself: dropped, never called.
    c->release();
    log.clear();
    center.post("ping", sender);
    EXPECT_EQ((std::vector<std::string>{"b:ping"}), log);
    EXPECT_EQ(1u, center.observerCount());
    // A sender that is gone matches nothing any more.
    auto* d = new Observer("d", log);
    center.addObserver(d, notification_selector(Observer::heard), "x", sender);
    sender->release();
    log.clear();
    // A dead sender must not turn into "any sender": d stays silent.
    center.post("x");
    EXPECT_EQ((std::vector<std::string>{"b:x"}), log);
    a->release();
    b->release();
    d->release();
}

TEST_F(Notifications, ObserversReleasedOrRemovedDuringADelivery)
{
    std::vector<std::string> log;
    auto* first = new Observer("first", log);
    auto* second = new Observer("second", log);
    auto* third = new Observer("third", log);
    NotificationCenter& center = NotificationCenter::shared();
    for (Observer* o : {first, second, third}) center.addObserver(o, notification_selector(Observer::heard), "go");
    first->releaseSelf = true;  // its only reference
    // third comes after second, so it is removed before its turn and must be skipped in the same
    // delivery.
    second->removeOther = third;
    center.post("go");
    EXPECT_EQ((std::vector<std::string>{"first:go", "first still here", "second:go"}), log);
    log.clear();
    center.post("go");
    EXPECT_EQ((std::vector<std::string>{"second:go"}), log);
    second->release();
    // Removal from the centre did not release it; the test still holds its reference.
    third->release();
}

TEST_F(Notifications, UserInformationReads)
{
    Notification n;
    n.userInfo = {{"r", vk::Rect(1, 2, 3, 4)}, {"d", 0.25}, {"i", 7LL}, {"s", std::string("x")}};
    EXPECT_EQ(vk::Rect(1, 2, 3, 4), n.rect("r"));
    EXPECT_EQ(0.25, n.number("d"));
    EXPECT_EQ(7, n.number("i"));
    EXPECT_EQ("x", n.text("s"));
    // "d" holds a number, so rect ignores it and returns an empty rectangle.
    EXPECT_EQ(vk::Rect(), n.rect("d")) << "another kind gives the fallback";
    EXPECT_EQ(-1, n.number("missing", -1));
}

}  // namespace
