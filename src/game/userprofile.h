#pragma once
// The player's state across games: settings, progress, prompt timers and the profile stocks
// (prestige). One process-wide instance, stored as the chunk file "savegames/profile".
#include <functional>
#include <map>
#include <string>
#include <type_traits>

#include "game/eco/stock.h"
#include "zkutil/properties.h"

namespace game {

class UserProfile : public eco::StockListener {
public:
    // The one profile; loaded (or created with defaults) on first use.
    static UserProfile* getInstance();
    // The profile when it was loaded, else null (nothing is loaded or made).
    static UserProfile* loadedInstance();
    // Drops the instance so the next getInstance() loads again (tests).
    static void purgeInstance();

    // <writable folder>/savegames/profile; creates the folders on the way.
    static std::string getProfilePath();

    // Tells the ad layer about setHasAds (installed by the ad manager).
    static void setHasAdsHandler(std::function<void(bool)> handler);
    // The one profile from now on is kept in memory alone: never read, never written, its saves
    // succeed at once. For programs that build towns but play no game (the map tool).
    static void keepInMemory();

    explicit UserProfile(const std::string& path);
    virtual ~UserProfile();

    UserProfile(const UserProfile&) = delete;
    UserProfile& operator=(const UserProfile&) = delete;

    // Reads the chunk file, or an older plain-text profile (rewritten at once as a chunk file).
    // A damaged chunk file is renamed aside and false is answered.
    bool load();
    // True when the file was written.
    bool save();
    // Some save of this instance failed (it was logged then): a program that must not end
    // silently after losing the profile asks this at its end.
    bool hasFailedSave() const { return failedSave; }
    // The latest save failed: what changed since the last written one lives in memory alone
    // until a later save succeeds.
    bool lastSaveFailed() const { return lastFailed; }
    // Brings values of older profiles up to date; the next save stores "v" = 1.
    void migrate();
    void setDefaults();

    // A stock of unlimited capacity for r, kept in "resource.<name>" and saved on every change.
    void createProfileStock(const eco::Resource* r);
    eco::Stock* getStockFor(const eco::Resource* r);

    Properties& getProperties() { return properties; }
    const Properties& getProperties() const { return properties; }
    const std::string& getPath() const { return path; }
    bool getEditionFlag() const { return false; }

    bool hasAds() const;
    void setHasAds(bool value);
    bool hasFinishedTutorial() const;
    void setFinishedTutorial(bool value);
    bool hasPlayed(const std::string& map) const;
    void setPlayed(const std::string& map);
    bool hasBoughtScenario(const std::string& map) const;
    // The scenario of that map file was played to its end ("played on" or not).
    bool hasFinishedScenario(const std::string& map) const;
    void setFinishedScenario(const std::string& map);
    void setBoughtScenario(const std::string& map);

    // Buildings bought in the build menu, by unlock name (unlock group, else type id).
    static std::string unlockNameOf(const std::string& unlockGroup, const std::string& typeId);
    bool hasBoughtBuilding(const std::string& unlockName) const;
    void setBoughtBuilding(const std::string& unlockName);
    // A class without unlock costs counts as bought.
    template <class BuildingClassT, std::enable_if_t<std::is_class<BuildingClassT>::value, int> = 0>
    bool hasBoughtBuilding(const BuildingClassT* c) const
    {
        return c->getUnlockCosts().empty() || hasBoughtBuilding(unlockNameOf(c->getUnlockGroup(), c->getTypeId()));
    }
    template <class BuildingClassT, std::enable_if_t<std::is_class<BuildingClassT>::value, int> = 0>
    void setBoughtBuilding(const BuildingClassT* c)
    {
        setBoughtBuilding(unlockNameOf(c->getUnlockGroup(), c->getTypeId()));
    }

    float getVolumeMusic() const;
    void setVolumeMusic(float value);
    float getVolumeSfx() const;
    void setVolumeSfx(float value);
    float getVolumeChatter() const;
    void setVolumeChatter(float value);

    int getQuestsSolved() const;
    void incQuestsSolved();

    int getRateMeFirstCheck() const;
    void setRateMeFirstCheck(float value);
    int getRateMeCheckInterval() const;
    void setRateMeCheckInterval(float value);
    int getInterstitialRefreshTime() const;
    void setInterstitialRefreshTime(int value);
    void setRateMeTime(float value);
    int getRateMeFirst() const;
    int getRateMeNormal() const;

    void onResourceAmountChanged(const eco::Stock* stock, float oldAmount, float newAmount) override;

private:
    // Reads a stored float as int (values written as floats, read as whole numbers).
    int getTruncated(const std::string& key, int defaultValue) const;
    void keepDamagedFile(const std::string& reason);

    std::string path;
    Properties properties;
    std::map<const eco::Resource*, eco::Stock*> stocks;
    bool failedSave = false;
    bool lastFailed = false;
};

}  // namespace game
