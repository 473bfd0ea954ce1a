/*
 * Forwards achievement and leaderboard calls to the one connector it owns and drops them while
 * there is none. Both replacing the connector and destroying the manager go through setConnector,
 * so shutdown runs on a connector before it is deleted. Progress is turned into a fraction here,
 * so connectors receive a value already in range.
 */
#include "zkutil/social_gaming.h"

#include <algorithm>
#include <cmath>

namespace zkutil {

SocialGamingManager* SocialGamingManager::sharedInstance()
{
    static SocialGamingManager instance;
    return &instance;
}

SocialGamingManager::~SocialGamingManager()
{
    setConnector(nullptr);
}

void SocialGamingManager::setConnector(std::unique_ptr<SocialGamingConnector> connector)
{
    if (m_connector) {
        m_connector->shutdown();
    }
    m_connector = std::move(connector);
}

int SocialGamingManager::getConnectionState()
{
    return m_connector ? m_connector->getConnectionState() : 0;
}

void SocialGamingManager::unlockAchievement(const std::string& id)
{
    if (m_connector) m_connector->unlockAchievement(id);
}

float SocialGamingManager::progressFraction(int value, int total)
{
    const double fraction = static_cast<double>(value) / static_cast<double>(total);
    // Only 0 / 0 gives NaN. 5 / 0 is infinite and ends as 1, -5 / 0 ends as 0, and 3 / 4 stays
    // 0.75.
    if (std::isnan(fraction)) {
        return 0.f;
    }
    return static_cast<float>(std::min(1.0, std::max(0.0, fraction)));
}

void SocialGamingManager::reportAchievementProgress(const std::string& id, int value, int total)
{
    if (m_connector) m_connector->reportAchievementProgress(id, progressFraction(value, total));
}

void SocialGamingManager::showLeaderboards()
{
    if (m_connector) m_connector->showFirstView();
}

void SocialGamingManager::showAchievements()
{
    if (m_connector) m_connector->showSecondView();
}

}  // namespace zkutil
