/*
 * Checks how achievement progress becomes a fraction and how the social gaming manager passes
 * calls to a connector. The connector here writes each call to a log, so both the forwarding and
 * its order can be compared. The manager is a singleton, so the test takes its connector out again
 * at the end.
 */
#include "zkutil/social_gaming.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zkutil::SocialGamingManager;

namespace {

class Connector : public zkutil::SocialGamingConnector {
public:
    // The log is borrowed and has to outlive the connector, because shutdown() still writes to it.
    explicit Connector(std::vector<std::string>* log) : m_log(log) {}
    // Differs from the 0 that the manager reports without a connector.
    int getConnectionState() override { return 1; }
    void unlockAchievement(const std::string& id) override { m_log->push_back("unlock " + id); }
    void reportAchievementProgress(const std::string& id, float f) override
    {
        m_log->push_back("progress " + id + " " + std::to_string(f));
    }
    void showFirstView() override { m_log->push_back("first"); }
    void showSecondView() override { m_log->push_back("second"); }
    void shutdown() override { m_log->push_back("shutdown"); }

private:
    std::vector<std::string>* m_log;
};

}  // namespace

TEST(SocialGamingTest, ProgressFractionTable)
{
    // A value of zero or less gives 0 whatever the total, so 0/0 is 0. A positive value with a
    // total of 0 counts as complete, and 5/4 is capped at 1.
    const struct {
        int value, total;
        float expected;
    } cases[] = {
        {3, 4, 0.75f}, {5, 4, 1.0f}, {1, 0, 1.0f}, {-1, 4, 0.0f}, {0, 0, 0.0f}, {-1, 0, 0.0f}, {0, 5, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.expected, SocialGamingManager::progressFraction(c.value, c.total))
            << c.value << "/" << c.total;
    }
}

TEST(SocialGamingTest, WithoutAConnectorEverythingIsDroppedWithOneItIsForwarded)
{
    SocialGamingManager* m = SocialGamingManager::sharedInstance();
    EXPECT_EQ(0, m->getConnectionState());
    // These calls have no connector to go to and must simply return.
    m->unlockAchievement("a");
    m->reportAchievementProgress("a", 1, 2);
    m->showLeaderboards();
    m->showAchievements();

    std::vector<std::string> log;
    m->setConnector(std::make_unique<Connector>(&log));
    EXPECT_EQ(1, m->getConnectionState());
    m->unlockAchievement("builder");
    // 0 of 0 becomes the fraction 0, which std::to_string prints with six decimals.
    m->reportAchievementProgress("builder", 0, 0);
    m->showLeaderboards();
    m->showAchievements();
    // Removing the connector has to shut it down, which adds the last log entry, and it happens
    // while the log still exists.
    m->setConnector(nullptr);
    EXPECT_EQ((std::vector<std::string>{"unlock builder", "progress builder 0.000000", "first", "second", "shutdown"}),
              log);
}
