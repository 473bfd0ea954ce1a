/*
 * Keeps the player's settings, unlock flags and prestige as keyed properties, stored in one
 * profile file. getInstance() builds the single profile on first use: it loads the file, or falls
 * back to saved defaults, and then creates the prestige stock from the properties. The profile
 * listens to its stocks, so a changed amount is written back and saved at once. The plain setters
 * change only the properties, which reach the file with the next save().
 */
#include "game/userprofile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCPlatformMacros.h"
#include "game/savegames/datachunk.h"

namespace game {

namespace {

const char* const kPrestige = "prestige";
const char* const kResourcePrefix = "resource.";

// The one owner of the profile. As a local static it is built on first use, so it does not depend
// on the order in which other statics are set up.
std::unique_ptr<UserProfile>& instanceSlot()
{
    static std::unique_ptr<UserProfile> instance;
    return instance;
}

// Held outside the profile, so a handler can be set before a profile exists and survives
// purgeInstance().
std::function<void(bool)>& hasAdsHandler()
{
    static std::function<void(bool)> handler;
    return handler;
}

// Creates every folder named by a prefix of the path that ends before a "/".
void createFoldersOf(const std::string& path)
{
    // For "/a/b/c" this makes "/a" and "/a/b" but not "c"; a path must end in "/" to have its last
    // folder made. The leading slash yields an empty name, which is skipped.
    for (size_t pos = path.find('/'); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (dir.empty() || dir == "/" || dir == "~") continue;
        ::mkdir(dir.c_str(), 0755);  // existing folders and errors are fine here
    }
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // A folder of the same name does not count as a file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fileIsEmpty(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

}  // namespace

UserProfile* UserProfile::getInstance()
{
    std::unique_ptr<UserProfile>& slot = instanceSlot();
    if (!slot) {
        // The slot is filled before loading starts, so a call to getInstance() made during the
        // load gets this same object.
        slot.reset(new UserProfile(getProfilePath()));
        UserProfile* profile = slot.get();
        // load() also fails for a damaged file, which it has tried to move aside by then, so
        // saving the defaults does not normally overwrite it.
        if (profile->load()) {
            profile->migrate();
        } else {
            profile->setDefaults();
            profile->save();
        }
        // Must follow loading or setDefaults(), because the stock takes its starting amount from
        // the properties.
        profile->createProfileStock(eco::Resource::findByName(kPrestige));
    }
    return slot.get();
}

UserProfile* UserProfile::loadedInstance()
{
    // Never creates a profile: the result is null before the first use and after a purge.
    return instanceSlot().get();
}

void UserProfile::purgeInstance()
{
    // Destroys the profile without saving, so unsaved settings are lost and pointers obtained
    // earlier become invalid.
    instanceSlot().reset();
}

std::string UserProfile::getProfilePath()
{
    std::string writable = cocos2d::CCFileUtils::getWriteablePath();
    CCAssert(writable.empty() == false, "writable_path.empty() == false");
    std::string path = writable;
    if (path[path.size() - 1] != '/') path += "/";
    // The slash at the end lets createFoldersOf() make the savegames folder itself.
    path += "savegames/";
    createFoldersOf(path);
    return path + "profile";
}

void UserProfile::setHasAdsHandler(std::function<void(bool)> handler)
{
    hasAdsHandler() = std::move(handler);
}

void UserProfile::keepInMemory()
{
    std::unique_ptr<UserProfile>& slot = instanceSlot();
    // The empty path marks a profile without a file: save() then reports success and writes
    // nothing. A profile already in the slot is destroyed.
    slot.reset(new UserProfile(std::string()));
    slot->setDefaults();
    slot->createProfileStock(eco::Resource::findByName(kPrestige));
}

UserProfile::UserProfile(const std::string& profilePath) : path(profilePath)
{
}

UserProfile::~UserProfile()
{
    for (auto& entry : stocks) {
        // The profile owns its stocks and stops listening to each one before deleting it.
        entry.second->removeListener(this);
        delete entry.second;
    }
    stocks.clear();
}

bool UserProfile::load()
{
    CCAssert(path.size(), "path.size()");
    // An empty file is treated like a missing one: there is nothing in it worth setting aside.
    if (!fileExists(path) || fileIsEmpty(path)) return false;

    if (DataChunk::isChunkFile(path)) {
        std::string error;
        std::unique_ptr<DataChunk> root(DataChunk::fromFile(path, &error));
        if (!root) {
            keepDamagedFile(error.empty() ? "unreadable chunk file" : error);
            return false;
        }
        if (root->getId() != SaveGameData_UserProfile || root->getType() != DataChunkType_Data) {
            keepDamagedFile("root chunk is not a profile");
            return false;
        }
        std::string payload = root->getPayload();
        // Reached only once the chunk has proved to be a profile, so a failed load leaves the
        // properties untouched.
        properties.clear();
        properties.parse(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
        return true;
    }

    // No magic: a plain-text profile of an older version.
    Properties legacy;
    if (!legacy.load(path)) {
        // Present but unreadable: keep it rather than overwrite it with defaults.
        keepDamagedFile("unreadable file");
        return false;
    }
    properties = legacy;
    cocos2d::CCLog("UserProfile: converting text profile %s", path.c_str());
    // Migrate before the rewrite: saving stamps "v" = 1, after which migrate() does nothing.
    migrate();
    save();
    return true;
}

void UserProfile::keepDamagedFile(const std::string& reason)
{
    std::string aside = path + ".damaged";
    // Tries ".damaged", then ".damaged1", ".damaged2" and so on, to keep earlier copies. The
    // search ends at ".damaged999", which is used even if it exists.
    for (int n = 1; fileExists(aside) && n < 1000; ++n) aside = path + ".damaged" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        cocos2d::CCLog("UserProfile: damaged profile (%s) kept as %s; starting from defaults", reason.c_str(),
                       aside.c_str());
    } else {
        cocos2d::CCLog("UserProfile: damaged profile (%s) could not be moved aside; starting from defaults",
                       reason.c_str());
    }
}

bool UserProfile::save()
{
    // Stamped before writing, so that migrate() passes over this profile from now on.
    properties.put("v", 1);
    if (path.empty()) {
        return true;  // kept in memory alone
    }
    DataChunk chunk(DataChunkType_Data, SaveGameData_UserProfile, 0);
    chunk.setCompressed(true);
    properties.save(*chunk.getOutputStream());
    createFoldersOf(path);
    bool written = chunk.toFile(path, 0664);
    // lastFailed follows the latest write, while failedSave is only ever set here and so remembers
    // an earlier failure.
    lastFailed = !written;
    if (!written) {
        cocos2d::CCLog("UserProfile: could not write %s", path.c_str());
        failedSave = true;
    }
    return written;
}

void UserProfile::migrate()
{
    // A profile without "v" reads as 0 and is migrated; any positive version is left alone.
    if (properties.get("v", 0) > 0) return;
    static const char* const kBuiltInMaps[] = {
        "Tutorial.tmm",      "scenario_tournament.tmm", "scenario_latefall.tmm", "scenario_economycrisis.tmm",
        "sandbox_coast.tmm", "sandbox_riverbank.tmm",   "sandbox_lakeview.tmm",  "sandbox_valley.tmm",
        "sandbox_delta.tmm", "sandbox_cliff.tmm",
    };
    for (const char* map : kBuiltInMaps) setPlayed(map);
}

void UserProfile::setDefaults()
{
    properties.put("hasAds", true);
    // Uses the key "resource.prestige", the same one createProfileStock() reads, so a new profile
    // starts with a stock of 525.
    properties.put(std::string(kResourcePrefix) + kPrestige, 525.0f);
}

void UserProfile::createProfileStock(const eco::Resource* r)
{
    // A resource that already has a stock is skipped; replacing the stock would leak it and break
    // pointers handed out by getStockFor().
    if (!r || stocks.count(r)) return;
    // Infinite capacity, so a profile stock has no upper limit of its own.
    eco::Stock* stock = new eco::Stock(r, std::numeric_limits<float>::infinity());
    stocks[r] = stock;
    // Set before the profile starts listening, so restoring the amount does not trigger a save.
    stock->setAmount(properties.get(kResourcePrefix + r->getName(), 0.0f));
    stock->addListener(this);
}

eco::Stock* UserProfile::getStockFor(const eco::Resource* r)
{
    auto it = stocks.find(r);
    if (it != stocks.end()) return it->second;
    // Prestige always has a profile stock, also when its resource was registered after the first use.
    if (r && r->getName() == kPrestige) {
        createProfileStock(r);
        return stocks[r];
    }
    return nullptr;
}

void UserProfile::onResourceAmountChanged(const eco::Stock* stock, float /*oldAmount*/, float /*newAmount*/)
{
    // The property must be updated first, as save() writes the properties and not the stocks.
    // Settings changed earlier but not yet saved are written along with it.
    properties.put(kResourcePrefix + stock->getResource()->getName(), stock->getAmount());
    save();
}

int UserProfile::getTruncated(const std::string& key, int defaultValue) const
{
    // Read as a float because the matching setters store floats; 7.9 comes back as 7.
    float v = properties.get(key, static_cast<float>(defaultValue));
    // Converting NaN or an out-of-range float to int is undefined, so these cases are settled
    // before the cast. 2147483520 is the largest float below 2 to the power of 31; from there on
    // the result is the largest int.
    if (std::isnan(v)) return defaultValue;
    if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

bool UserProfile::hasAds() const
{
    return properties.get("hasAds", true);
}

void UserProfile::setHasAds(bool value)
{
    properties.put("hasAds", value);
    // The handler is told on every call, even when the value stays the same, and after the
    // property has changed.
    if (hasAdsHandler()) hasAdsHandler()(value);
}

bool UserProfile::hasFinishedTutorial() const
{
    return properties.get("finishedTutorial", false);
}

void UserProfile::setFinishedTutorial(bool value)
{
    properties.put("finishedTutorial", value);
}

bool UserProfile::hasPlayed(const std::string& map) const
{
    // Each map has its own key, such as "played_Tutorial.tmm". Played, finished and bought use
    // different prefixes, so the three flags of a map are independent.
    return properties.get("played_" + map, false);
}

void UserProfile::setPlayed(const std::string& map)
{
    properties.put("played_" + map, true);
}

bool UserProfile::hasFinishedScenario(const std::string& map) const
{
    return properties.get("finishedScenario_" + map, false);
}

void UserProfile::setFinishedScenario(const std::string& map)
{
    properties.put("finishedScenario_" + map, true);
}

bool UserProfile::hasBoughtScenario(const std::string& map) const
{
    return properties.get("boughtScenario_" + map, false);
}

void UserProfile::setBoughtScenario(const std::string& map)
{
    properties.put("boughtScenario_" + map, true);
}

std::string UserProfile::unlockNameOf(const std::string& unlockGroup, const std::string& typeId)
{
    // Buildings of one group share a name, so a single bought flag covers them all: "pier" and
    // "dock" in the group "harbor" both give "harbor", while a "pier" without a group gives
    // "pier".
    return unlockGroup.empty() ? typeId : unlockGroup;
}

bool UserProfile::hasBoughtBuilding(const std::string& unlockName) const
{
    return properties.get("boughtBuilding_" + unlockName, false);
}

void UserProfile::setBoughtBuilding(const std::string& unlockName)
{
    properties.put("boughtBuilding_" + unlockName, true);
}

float UserProfile::getVolumeMusic() const
{
    // The default applies while the key is absent, since setDefaults() writes no volumes. The
    // setters store values as given, without limiting their range.
    return properties.get("volumeMusic", 0.7f);
}

void UserProfile::setVolumeMusic(float value)
{
    properties.put("volumeMusic", value);
}

float UserProfile::getVolumeSfx() const
{
    return properties.get("volumeSfx", 0.7f);
}

void UserProfile::setVolumeSfx(float value)
{
    properties.put("volumeSfx", value);
}

float UserProfile::getVolumeChatter() const
{
    return properties.get("volumeChatter", 1.0f);
}

void UserProfile::setVolumeChatter(float value)
{
    properties.put("volumeChatter", value);
}

int UserProfile::getQuestsSolved() const
{
    return properties.get("quests.solved", 0);
}

void UserProfile::incQuestsSolved()
{
    const int solved = getQuestsSolved();
    // Saturates: a damaged or edited profile may already hold the largest count.
    properties.put("quests.solved", solved < std::numeric_limits<int>::max() ? solved + 1 : solved);
}

int UserProfile::getRateMeFirstCheck() const
{
    // 5 is used when the key is missing and also when the stored value is NaN.
    return getTruncated("rm.first.check", 5);
}

void UserProfile::setRateMeFirstCheck(float value)
{
    // Stored with its fraction, which the getter cuts off.
    properties.put("rm.first.check", value);
}

int UserProfile::getRateMeCheckInterval() const
{
    return getTruncated("rm.check.interval", 10);
}

void UserProfile::setRateMeCheckInterval(float value)
{
    properties.put("rm.check.interval", value);
}

int UserProfile::getInterstitialRefreshTime() const
{
    return properties.get("interstitial.refresh.time", 3180);
}

void UserProfile::setInterstitialRefreshTime(int value)
{
    properties.put("interstitial.refresh.time", value);
}

void UserProfile::setRateMeTime(float value)
{
    properties.put("rateme.time", value);
}

int UserProfile::getRateMeFirst() const
{
    // No setter here writes this key or "rateme.normal", so the defaults hold unless the loaded
    // profile brings its own values.
    return properties.get("rateme.first", 1200);
}

int UserProfile::getRateMeNormal() const
{
    return properties.get("rateme.normal", 3600);
}

}  // namespace game
