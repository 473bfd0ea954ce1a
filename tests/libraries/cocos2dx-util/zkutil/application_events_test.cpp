/*
 * Checks that listeners are registered from construction to destruction and that a broadcast calls
 * the latest one first. Each Recorder appends itself to a common log, which gives the order of the
 * calls.
 */
#include "zkutil/application_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Recorder : public zkutil::ApplicationEventListener {
public:
    explicit Recorder(std::vector<Recorder*>* log) : m_log(log) {}
    void onApplicationEvent() override { m_log->push_back(this); }

private:
    std::vector<Recorder*>* m_log;
};

}  // namespace

TEST(ApplicationEventsTest, ListenersRegisterWhileTheyLive)
{
    zkutil::ApplicationEvents& events = zkutil::applicationEvents();
    // The registry is shared, so counts are compared with this starting value rather than with
    // zero.
    const size_t before = events.getListenerCount();
    std::vector<Recorder*> log;
    auto a = std::make_unique<Recorder>(&log);
    {
        Recorder b(&log);
        EXPECT_EQ(before + 2, events.getListenerCount());
        EXPECT_TRUE(events.hasListener(&b));
        events.addListener(&b);
        EXPECT_EQ(before + 2, events.getListenerCount()) << "duplicates are ignored";
        events.broadcast();
        EXPECT_EQ((std::vector<Recorder*>{&b, a.get()}), log) << "last registered first";
    }
    EXPECT_EQ(before + 1, events.getListenerCount());
    a.reset();
    EXPECT_EQ(before, events.getListenerCount());
}
