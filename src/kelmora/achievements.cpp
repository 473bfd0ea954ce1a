/*
 * Turns game events into progress reports for levelled achievements. A handler filters its event,
 * chooses a Levelled row and a property store, and passes an increment to count(), which adds it
 * to the stored integer and gives the new total to report(). Population skips the store and
 * reports a live figure, while play time keeps its own float of seconds. Some counters belong to
 * the profile and others to the running game, so the choice between profile() and gameOf() decides
 * whether a total survives into the next game.
 */
#include "kelmora/achievements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "CCCommon.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/quests/quest.h"
#include "game/quests/quest_tracker.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "zkutil/social_gaming.h"
#include "zkutil/strutil.h"

namespace kelmora {
namespace achievements {

const char* const kIdPrefix = "com.zk.kelmora7.";

namespace {

// A row with a null counterKey must go straight to report(), because count() uses that field as
// its store key.
struct Levelled {
    const char* name;
    const char* counterKey;
    // The position in this list is the level number: 150 is the second total of "quests", so it
    // belongs to "quests2". Inserting or reordering totals moves them to other identifiers.
    std::vector<int> totals;
};

const Levelled kQuests = {"quests", "achievement.quests", {50, 150, 250}};
const Levelled kPopulation = {"population", nullptr, {50, 100, 200, 300, 500}};
const Levelled kTaxes = {"taxes", "achievement.taxcoll", {1000, 10000, 50000, 100000, 1000000}};
const Levelled kBuildings = {"buildings", "achievement.buildings", {10, 25, 50, 75, 100}};
const Levelled kRepair = {"repair", "achievement.repaired", {50, 150, 500}};
const Levelled kBread = {"bread", "achievement.bread", {200, 500, 1000}};
const Levelled kTools = {"tools", "achievement.tools", {200, 500, 1000}};
// The name goes into the identifier and the key into the store. Changing the key would make
// existing counters start again from 0.
const Levelled kClothes = {"clothes", "achievement.clothes", {200, 500, 1000}};
const Levelled kJewels = {"jewels", "achievement.jewelry", {200, 500, 1000}};
const Levelled kPrestige = {"prestige", "achievement.prestige", {250, 750, 2500}};
// These totals are minutes, although the value under kPlayTimeKey is in seconds.
const Levelled kTime = {"time", nullptr, {60, 120, 300, 500, 1000}};
const char* const kPlayTimeKey = "achievement.playtime";

// Construction-site classes carry the context-menu flag; those placed finished also 0x40.
const int kCountedBuildingMask = game::map::Building_HasContextMenu | game::map::Building_PlacedFinished;
const int kCountedBuilding = game::map::Building_HasContextMenu;

// The value is sent uncapped for each level. With 60 finished quests the reports are 60 of 50, 60
// of 150 and 60 of 250.
void report(Levelled const& a, int value)
{
    zkutil::SocialGamingManager* manager = zkutil::SocialGamingManager::sharedInstance();
    for (size_t level = 0; level < a.totals.size(); ++level) {
        manager->reportAchievementProgress(kIdPrefix + std::string(a.name) + std::to_string(level + 1), value,
                                           a.totals[level]);
    }
}

// A whole part of a non-negative amount, within int (NaN and negatives add nothing).
int wholePart(float amount)
{
    // The negated test is what catches NaN, since a comparison with NaN is false; "amount <= 0"
    // would let it through to the cast.
    if (!(amount > 0.0f)) {
        return 0;
    }
    // The int maximum rounds up to 2147483648 as a float, so >= stops the values whose cast would
    // be undefined.
    return amount >= static_cast<float>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : static_cast<int>(amount);
}

void count(game::Properties& store, Levelled const& a, int increment)
{
    // The sum is formed in 64 bits and then capped, so a full counter stays at the int maximum
    // instead of overflowing.
    const long long sum = static_cast<long long>(store.get(a.counterKey, 0)) + increment;
    const int counter = static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max()));
    store.put(a.counterKey, counter);
    report(a, counter);
}

game::Properties& profile()
{
    return game::UserProfile::getInstance()->getProperties();
}

// Falls back to the current game when the object is null, is on no map, or its map has no game.
// The callers still test the result for null.
game::GameInstance* gameOf(game::map::MapObject const* object)
{
    game::map::TileMap* map = object ? object->getMap() : nullptr;
    return map && map->getGame() ? map->getGame() : game::GameInstance::getCurrent();
}

bool is(game::eco::Resource const* resource, game::eco::Resource const& wanted)
{
    return resource && *resource == wanted;
}

}  // namespace

std::string scenarioAchievementId(std::string const& mapName)
{
    // Lower-casing first lets ".TMM" be cut too. Without that ending find() gives npos and the
    // whole name is kept.
    const std::string lower = zkutil::StrUtil::toLower(mapName);
    return lower.substr(0, lower.find(".tmm"));
}

void onScenarioFinished(game::GameInstance* game)
{
    const std::string name =
        game ? scenarioAchievementId(game->getProperties().get("map", std::string())) : std::string();
    if (name.empty()) {
        cocos2d::CCLog("achievements: the finished scenario's game has no map name");
        return;
    }
    zkutil::SocialGamingManager::sharedInstance()->unlockAchievement(kIdPrefix + name);
}

void onQuestFinished(game::QuestTracker const* tracker)
{
    if (tracker && tracker->getQuest() && tracker->getQuest()->visible) {
        count(profile(), kQuests, 1);
    }
}

void onPopulationChanged(game::GameInstance* game)
{
    if (game && game->getTileMap()) {
        report(kPopulation, game->getTileMap()->countInhabitants());
    }
}

void onTaxCollected(game::eco::ResourceAmount const& amount)
{
    if (is(amount.resource, resources::coins)) {
        count(profile(), kTaxes, wholePart(amount.amount));
    }
}

void onBuildingConstructed(game::map::Building const* building)
{
    // Masking with both flags and comparing with one demands that the context-menu flag is set and
    // the placed-finished flag is clear.
    if (!building || !building->getClass() ||
        (building->getClass()->getFlags() & kCountedBuildingMask) != kCountedBuilding) {
        return;
    }
    if (game::GameInstance* game = gameOf(building)) {
        count(game->getProperties(), kBuildings, 1);
    }
}

void onBuildingRepaired(game::map::Building const* /*building*/)
{
    count(profile(), kRepair, 1);
}

void onResourceProduced(game::map::Unit const* unit, game::eco::ResourceAmount const& amount)
{
    Levelled const* a = is(amount.resource, resources::bread)     ? &kBread
                        : is(amount.resource, resources::tools)   ? &kTools
                        : is(amount.resource, resources::cloths)  ? &kClothes
                        : is(amount.resource, resources::jewelry) ? &kJewels
                                                                  : nullptr;
    // Goods without a row leave here, before a game is looked up.
    if (!a) {
        return;
    }
    if (game::GameInstance* game = gameOf(unit)) {
        // Fractions are dropped on each call, not carried over: two batches of 2.5 add 4, not 5.
        count(game->getProperties(), *a, wholePart(amount.amount));
    }
}

void onResourceRewarded(game::eco::ResourceAmount const& amount)
{
    if (is(amount.resource, resources::prestige)) {
        count(profile(), kPrestige, wholePart(amount.amount));
    }
}

void addPlayTime(float seconds)
{
    game::Properties& store = profile();
    // Seconds stay a float so that short frames add up; wholePart() on each call would lose them.
    // Only the reported figure is cut: 3599 stored seconds plus 1 make 3600, reported as 60
    // minutes, which meets the first total.
    const float playtime = store.get(kPlayTimeKey, 0.0f) + seconds;
    store.put(kPlayTimeKey, playtime);
    report(kTime, wholePart(playtime / 60.0f));
}

}  // namespace achievements
}  // namespace kelmora
