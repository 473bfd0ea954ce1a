#pragma once
// Achievements and leaderboards on the platform's social-gaming service, through an
// optional connector. Without one the state is 0 (not signed in) and every call is dropped.
#include <memory>
#include <string>

namespace zkutil {

class SocialGamingConnector {
public:
    virtual ~SocialGamingConnector() = default;
    virtual int getConnectionState() = 0;
    virtual void unlockAchievement(const std::string& id) = 0;
    // fraction in [0, 1]
    virtual void reportAchievementProgress(const std::string& id, float fraction) = 0;
    virtual void showFirstView() = 0;
    virtual void showSecondView() = 0;
    virtual void shutdown() = 0;
};

class SocialGamingManager {
public:
    static SocialGamingManager* sharedInstance();
    virtual ~SocialGamingManager();

    // 1 means signed in; 0 without a connector.
    int getConnectionState();
    void unlockAchievement(const std::string& id);
    // value / total clamped to [0, 1]; 0 / 0 forwards 0.
    void reportAchievementProgress(const std::string& id, int value, int total);
    void showLeaderboards();
    void showAchievements();

    // Replaces the connector (null: none); the previous one is shut down first.
    void setConnector(std::unique_ptr<SocialGamingConnector> connector);

    static float progressFraction(int value, int total);

private:
    SocialGamingManager() = default;
    std::unique_ptr<SocialGamingConnector> m_connector;
};

}  // namespace zkutil
