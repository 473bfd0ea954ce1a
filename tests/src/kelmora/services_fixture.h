/*
 * Gives tests a base class, Services, that replaces process-wide singletons in its constructor and
 * clears them again in its destructor. What the tested code sends out arrives in two places:
 * social-gaming calls become lines in `reports`, through the pointer RecordingConnector holds, and
 * platform calls land in the call recorder, which calls() and events() read. Time moves only when
 * a test changes the clock's value. A test may call writeConfig() again for other parameters,
 * before the code that reads them runs.
 */
#pragma once
// The world of the content's service notices: a fresh user profile in a temporary writable
// folder, a wall clock the test sets, the recording platform with the analytics feature
// configured, and a social-gaming connector that writes down what it is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CCFileUtils.h"
#include "game/game_hooks.h"
#include "game/userprofile.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zklang/string_table.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/config.h"
#include "zkutil/social_gaming.h"

namespace servicetest {

// Reads what the test sets.
class SetClock : public platform::IWallClock {
public:
    double now() const override { return value; }
    int utcOffsetSeconds() const override { return 0; }
    double value = 1700000000.0;
};

// Writes "unlock ID" and "progress ID VALUE" lines.
class RecordingConnector : public zkutil::SocialGamingConnector {
public:
    // The log is borrowed, not owned: it must outlive the connector.
    explicit RecordingConnector(std::vector<std::string>* log) : m_log(log) {}
    int getConnectionState() override { return 1; }
    void unlockAchievement(const std::string& id) override { m_log->push_back("unlock " + id); }
    void reportAchievementProgress(const std::string& id, float fraction) override
    {
        char value[32];
        // Three decimals make the lines comparable as text: a fraction of 0.5 is written as 0.500.
        std::snprintf(value, sizeof value, "%.3f", fraction);
        m_log->push_back("progress " + id + " " + value);
    }
    void showFirstView() override {}
    void showSecondView() override {}
    void shutdown() override {}

private:
    std::vector<std::string>* m_log;
};

class Services : public ::testing::Test {
protected:
    Services()
    {
        platform::reset();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        // Set before writeConfig(), so that the file written into the bundle folder is the one
        // found when the configuration is next read.
        cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
        writeConfig("<key>publisher.id.tablet</key><string>town-key</string>");
        auto c = std::make_unique<SetClock>();
        // The bare pointer is taken before the platform becomes the owner; it lets the test move
        // the time later.
        clock = c.get();
        platform::installService<platform::IWallClock>(std::move(c));
        zkutil::SocialGamingManager::sharedInstance()->setConnector(std::make_unique<RecordingConnector>(&reports));
        zkutil::StringTable::purgeSharedTable();
    }
    ~Services() override
    {
        // The connector goes first, because it points to `reports`, which is destroyed right after
        // this body.
        zkutil::SocialGamingManager::sharedInstance()->setConnector(nullptr);
        zkutil::AnalyticsManager::purgeSharedInstance();
        zkutil::Config::destroy();
        zkutil::StringTable::purgeSharedTable();
        game::UserProfile::purgeInstance();
        platform::reset();
        testsupport::resetEngineCore();
    }

    // The analytics feature with these parameters.
    void writeConfig(const std::string& parameters)
    {
        bundle.write("config.plist",
                     "<plist version=\"1.0\"><dict><key>project.configuration</key><dict>"
                     "<key>config.key.analytics</key><string>analytics.x</string></dict>"
                     "<key>analytics.x</key><dict>" +
                         parameters + "</dict></dict></plist>");
        // Both singletons are dropped so that the next use builds them from the file just written
        // and not from the previous one.
        zkutil::Config::destroy();
        zkutil::AnalyticsManager::purgeSharedInstance();
    }

    game::Properties& profile() { return game::UserProfile::getInstance()->getProperties(); }

    std::vector<platform::CallRecord> calls(const std::string& service, const std::string& call = "") const
    {
        return platform::CallRecorder::shared().records(service, call);
    }

    // (name, parameters) of each analytics event.
    std::vector<std::pair<std::string, std::vector<std::string>>> events() const
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> found;
        for (platform::CallRecord const& c : calls("analytics", "logEvent")) {
            found.push_back({c.arguments.getString("name"), c.arguments.getList("parameters")});
        }
        return found;
    }

    testsupport::TempDir data;
    testsupport::TempDir bundle;
    // Not owned here; valid until platform::reset() in the destructor.
    SetClock* clock = nullptr;
    std::vector<std::string> reports;
};

}  // namespace servicetest
