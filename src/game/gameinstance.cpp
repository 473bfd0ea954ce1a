/*
 * Drives a town's clock and passes its events on. The frame time goes to the map at once and
 * gathers until a full second is reached; then the quests, stock, merchant, respawns, map and
 * season advance by one second, and on each tenth such step the map gets its ten-second update.
 * Season, theme and key setters ignore an unchanged value and otherwise store it before telling
 * the listeners. Some events also reach a hook of the content, after the listeners. The static
 * current pointer tells process-wide code which game to act on, so starting, updating and
 * destroying a game set it first.
 */
#include "game/gameinstance.h"

#include <algorithm>
#include <vector>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/game_hooks.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/mapobject.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unittickets.h"
#include "game/season.h"
#include "game/theme.h"
#include "platform/platform.h"
#include "zkutil/strutil.h"

namespace game {

// Null until the first game is built. The constructor, the destructor and the Running scopes move
// it.
GameInstance* GameInstance::current = nullptr;

namespace {

// Every live game, oldest first.
std::vector<GameInstance*>& liveGames()
{
    // Built at the first call, so a game constructed during static initialisation still finds a
    // usable list.
    static std::vector<GameInstance*> games;
    return games;
}

}  // namespace

namespace {

// setModifier cuts this off by its length, so the rest of the key must be exactly a building class
// id.
const char* const kProductionModifierPrefix = "mod_production_";
// In seconds; start grants it to new games only.
const float kNewGameFastForward = 60.0f;

// The modifier keys and their factors.
struct ModifierKey {
    const char* key;
    // A pointer to member names a field of the class and not of one object, so this one table
    // serves every game.
    float GameInstance::*factor;
};

// The map's buildings in the order of its objects; and by resource, the stocks that the goods
// in buildings sum (each building's first output slot of the resource, unless it holds the
// global stock), in the same order. A building joining the map goes last, as it does among the
// map's objects, and one leaving it leaves the lists; a building on the map gaining a slot or
// a new global stock lists the stocks again.
class BuildingRoll : public GameExtension, public map::TileMapListener {
public:
    // Appending keeps the map's order, on which the exact float sum depends.
    void onObjectAdded(map::MapObject const* object) override
    {
        map::Building* building = const_cast<map::MapObject*>(object)->asBuilding();
        // A stale roll is rebuilt whole by the next call of of, so single changes need not be
        // followed until then.
        if (!building || stale) {
            return;
        }
        buildings.push_back(building);
        for (Outputs& outputs : outputsById) {
            // An unlisted entry is skipped because outputStocksOf will fill it from the roll,
            // which holds this building by now.
            if (outputs.listed) {
                if (eco::Stock const* stock = outputStock(building, outputs.resource, outputs.global)) {
                    outputs.stocks.push_back(stock);
                }
            }
        }
    }
    void onObjectRemoved(map::MapObject const* object) override
    {
        map::Building* building = const_cast<map::MapObject*>(object)->asBuilding();
        if (!building || stale) {
            return;
        }
        const auto found = std::find(buildings.begin(), buildings.end(), building);
        if (found == buildings.end()) {
            return;
        }
        // erase closes the gap and keeps the order of the rest; swapping in the last building
        // would be quicker but would change the order of the sum.
        buildings.erase(found);
        for (Outputs& outputs : outputsById) {
            if (outputs.listed) {
                // Asks the building for its slot once more, so it must still have its slots and
                // stocks when the map reports the removal.
                eco::Stock const* stock = outputStock(building, outputs.resource, outputs.global);
                const auto listed = std::find(outputs.stocks.begin(), outputs.stocks.end(), stock);
                if (stock && listed != outputs.stocks.end()) {
                    outputs.stocks.erase(listed);
                }
            }
        }
    }

    // Returns the roll, rebuilding it when it cannot be relied on. The map must not be null.
    std::vector<map::Building*> const& of(map::TileMap* m)
    {
        // Comparing addresses is not enough, because a new map can be given the address of a
        // deleted one. A map that does not have this listener cannot have reported its changes, so
        // the roll is rebuilt then as well.
        if (stale || m != onMap || !m->hasListener(this)) {
            if (!m->hasListener(this)) {
                m->addListener(this);
            }
            onMap = m;
            stale = false;
            buildings.clear();
            for (map::MapObject* object : m->getObjects()) {
                if (map::Building* building = object->asBuilding()) {
                    buildings.push_back(building);
                }
            }
            // The listed stocks may belong to buildings of the former map, so every resource must
            // be listed again before use.
            unlistAll();
        }
        return buildings;
    }

    // Checks from the outside in: first the roll, then the map's slot generation, then the entry
    // of this one resource. Only what is out of date is rebuilt. The returned reference is to the
    // cached list itself, so it changes with later calls and with buildings joining or leaving.
    std::vector<eco::Stock const*> const& outputStocksOf(map::TileMap* m, eco::Resource const* r,
                                                         eco::Stock const* global)
    {
        std::vector<map::Building*> const& roll = of(m);
        // The add and remove callbacks do not cover a slot gained by a building already on the
        // map; the generation number does.
        if (slotsGeneration != m->getSlotsGeneration()) {
            slotsGeneration = m->getSlotsGeneration();
            unlistAll();
        }
        if (outputsById.empty()) {
            outputsById.resize(256);
        }
        // The cast keeps the index within the 256 entries; an id of -1, for example, gives 255.
        // Should two resources meet in one entry, the resource comparison below has it listed
        // again for the one asked for.
        Outputs& outputs = outputsById[static_cast<unsigned char>(r->getId())];
        // The global stock is part of the test because it decides which stocks are left out of the
        // list.
        if (!outputs.listed || outputs.global != global || outputs.resource != r) {
            outputs.stocks.clear();
            for (map::Building const* building : roll) {
                if (eco::Stock const* stock = outputStock(building, r, global)) {
                    outputs.stocks.push_back(stock);
                }
            }
            outputs.resource = r;
            outputs.global = global;
            outputs.listed = true;
        }
        return outputs.stocks;
    }

private:
    // One cached list together with the resource and global stock it was made for; both must match
    // before it is used.
    struct Outputs {
        bool listed = false;
        eco::Resource const* resource = nullptr;
        eco::Stock const* global = nullptr;
        std::vector<eco::Stock const*> stocks;
    };

    // The stock of the building's first output slot of the resource, unless it is global.
    static eco::Stock const* outputStock(map::Building const* building, eco::Resource const* r,
                                         eco::Stock const* global)
    {
        // Null when the building has no such slot, the slot has no stock, or it shares the global
        // stock. getTotalResourceAmount adds the global stock itself, so with 50 there and 8 in a
        // building the total is 58; a building sharing the global stock would otherwise count the
        // 50 twice.
        map::ResourceSlot* slot = building->getResourceSlot(r, map::ResourceSlot_Output);
        return slot && slot->getStock() && slot->getStock() != global ? slot->getStock() : nullptr;
    }
    // Only clears the flags, so the vectors keep their memory for the next listing.
    void unlistAll()
    {
        for (Outputs& outputs : outputsById) {
            outputs.listed = false;
        }
    }

    // Compared but never followed, so it may outlive the map it points to.
    map::TileMap const* onMap = nullptr;
    // Starts true so that the first call of of fills the roll.
    bool stale = true;
    std::vector<map::Building*> buildings;
    uint64_t slotsGeneration = 0;
    // By resource id.
    std::vector<Outputs> outputsById;
};

// A new modifier needs a row here, a field in GameInstance and a start value of 1 in the
// constructor; without the row setModifier does not know its key.
const ModifierKey kModifierKeys[] = {
    {"mod_consumption_rate_home", &GameInstance::modConsumptionRateHome},
    {"mod_consumption_rate_food", &GameInstance::modConsumptionRateFood},
    {"mod_consumption_rate_water", &GameInstance::modConsumptionRateWater},
    {"mod_consumption_rate_clothes", &GameInstance::modConsumptionRateClothes},
    {"mod_consumption_rate_jewels", &GameInstance::modConsumptionRateJewels},
    {"mod_consumption_rate_church", &GameInstance::modConsumptionRateChurch},
    {"mod_consumption_rate_tavern", &GameInstance::modConsumptionRateTavern},
    {"mod_consumption_rate_jousting", &GameInstance::modConsumptionRateJousting},
    {"mod_consumption_rate_market", &GameInstance::modConsumptionRateMarket},
    {"mod_consumption_rate_decoration", &GameInstance::modConsumptionRateDecoration},
    {"mod_consumption_rate_idle", &GameInstance::modConsumptionRateIdle},
    {"mod_happiness", &GameInstance::modHappiness},
    {"mod_taxes", &GameInstance::modTaxes},
    {"mod_effort", &GameInstance::modEffort},
    {"mod_rest", &GameInstance::modRest},
};

}  // namespace

GameInstance::GameInstance() : GameInstance(nullptr)
{
}

// Null content is replaced by an empty ContentHooks, so gameContent can be followed without a test
// and only the single hook has to be checked.
GameInstance::GameInstance(std::shared_ptr<ContentHooks const> content)
    : modConsumptionRateHome(1.0f), modConsumptionRateFood(1.0f), modConsumptionRateWater(1.0f),
      modConsumptionRateClothes(1.0f), modConsumptionRateJewels(1.0f), modConsumptionRateChurch(1.0f),
      modConsumptionRateTavern(1.0f), modConsumptionRateJousting(1.0f), modConsumptionRateMarket(1.0f),
      modConsumptionRateDecoration(1.0f), modConsumptionRateIdle(1.0f), modHappiness(1.0f), modTaxes(1.0f),
      modEffort(1.0f), modRest(1.0f),
      gameContent(content ? std::move(content) : std::make_shared<ContentHooks const>()), secondAccumulator(0.0f),
      tenSecondCounter(0.0f), fastForwardRemaining(0.0f), hintMask(0), saveGameSlot(-1), saveGameType(0),
      tileMap(nullptr), respawnHandler(this), economy(this), merchant(this), globalStock(this), questHandler(this),
      ticketHandler(this), theme(nullptr), season(nullptr), seasonCountdown(0.0f), isNewGame(false), rewardCounter(1)
{
    // The game is listed and made current before the content hook runs, so code called from the
    // hook can already reach it through getCurrent.
    liveGames().push_back(this);
    current = this;
    // A virtual call in a constructor stays in this class: an override in a derived class is not
    // reached from here.
    initializeContent();
}

GameInstance::~GameInstance()
{
    GameInstance* const before = current;
    // Whatever is torn down below must find this game through current, even if another one was
    // running.
    current = this;
    // Quests go while the map still exists.
    questHandler.clear();
    dropTileMap();
    std::vector<GameInstance*>& live = liveGames();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Destroying a game that was not current leaves the current one alone. With A and B live and B
    // current, destroying A keeps B, while destroying B falls back to A.
    if (before && before != this) {
        current = before;
    } else {
        current = live.empty() ? nullptr : live.back();
    }
}

platform::IWallClock& GameInstance::getWallClock() const
{
    return wallClock ? *wallClock : platform::wallClock();
}

void GameInstance::initializeContent()
{
    if (gameContent->initializeContent) {
        gameContent->initializeContent(this);
    }
}

void GameInstance::setTileMap(map::TileMap* map)
{
    if (map == tileMap) {
        // Setting the map already held only turns a loan into ownership; going on would delete the
        // very map being set.
        tileMapLent = false;
        return;
    }
    dropTileMap();
    tileMap = map;
    if (tileMap) {
        tileMap->setGame(this);
    }
}

void GameInstance::lendTileMap(map::TileMap* map)
{
    if (map != tileMap) {
        dropTileMap();
        tileMap = map;
        if (tileMap) {
            tileMap->setGame(this);
        }
    }
    // Also turns an owned map into a lent one when the same map is passed. A null map is never
    // marked as lent.
    tileMapLent = tileMap != nullptr;
}

void GameInstance::dropTileMap()
{
    if (tileMap && tileMapLent) {
        // Its objects still find this game (tickets, the broker) while they go.
        Running running(this);
        // The reset comes before setGame(nullptr), as the objects still need their game while they
        // are removed.
        tileMap->reset();
        tileMap->setGame(nullptr);
    } else {
        // Also reached without a map; deleting null does nothing.
        delete tileMap;
    }
    // Clearing both fields makes a second call harmless.
    tileMap = nullptr;
    tileMapLent = false;
}

std::string GameInstance::getMapName() const
{
    const std::string mapname = properties.get("map", std::string());
    // Callers must have a map name set; isTutorial reads the property itself to avoid this
    // assertion.
    CCAssert(mapname.empty() == false, "mapname.empty() == false");
    return mapname;
}

bool GameInstance::isTutorial() const
{
    // A game without a map name is no tutorial (no assertion here).
    const std::string mapname = zkutil::StrUtil::toLower(properties.get("map", std::string()));
    return mapname.find("tutorial") != std::string::npos;
}

// ---- Running ----

void GameInstance::start(bool isNewGame_)
{
    Running running(this);
    isNewGame = isNewGame_;
    // These three steps run for new and continued games alike; the block after them is for new
    // games only.
    questHandler.startInstantQuests();
    economy.recalculate();
    checkHomeless();
    if (isNewGame) {
        if (tileMap) {
            // Objects may add objects meanwhile; those are not part of this pass.
            const std::vector<map::MapObject*> objects = tileMap->getObjects();
            for (map::MapObject* object : objects) {
                object->initializeForNewGame();
            }
        }
        respawnHandler.initializeForNewGame();
        // Comes after the set-up of the objects and respawns, so that units added by them are
        // there to be assigned.
        assignFreeWorkers();
        setFastForward(kNewGameFastForward);
        if (gameContent->onGameStarted) {
            gameContent->onGameStarted(this);
        }
    }
    // Runs for continued games too, unlike onGameStarted, and after it in a new game.
    if (gameContent->startMapSession) {
        gameContent->startMapSession(this);
    }
}

void GameInstance::update(float dt)
{
    Running running(this);
    if (tileMap) {
        tileMap->updateFrame(dt);
    }
    secondAccumulator += dt;
    // At most one second step runs per call and the rest is carried over: 0.75 gathered plus a dt
    // of 0.5 makes 1.25, so one step runs and 0.25 stays.
    if (secondAccumulator >= 1.0f) {
        secondAccumulator -= 1.0f;
        updateSecond();
    }
}

void GameInstance::updateSecond()
{
    // Each system gets a fixed step of one second whatever the frame rate.
    questHandler.update(1.0f);
    globalStock.update(1.0f);
    merchant.update(1.0f);
    respawnHandler.update(1.0f);
    if (tileMap) {
        tileMap->updateSecond(1.0f);
    }
    if (season) {
        // A season with a duration of 90 ends on its 90th step; setSeason then loads the next
        // one's duration. If getNext gives null, seasons are turned off.
        seasonCountdown -= 1.0f;
        if (seasonCountdown <= 0.0f) {
            setSeason(season->getNext());
        }
    }
    // Counts second steps, so the tenth brings it from 9 to 10, runs the update and returns it to
    // 0.
    tenSecondCounter += 1.0f;
    if (tenSecondCounter >= 10.0f) {
        tenSecondCounter -= 10.0f;
        if (tileMap) {
            tileMap->updateTenSeconds(10.0f);
        }
    }
}

void GameInstance::setFastForward(float seconds)
{
    fastForwardRemaining = seconds;
    properties.put("fastforward", fastForwardRemaining);
}

void GameInstance::consumeFastForward(float dt)
{
    // Stops at zero: with 0.3 left and a dt of 0.5 the result is 0, and isFastForward turns false.
    fastForwardRemaining = std::max(0.0f, fastForwardRemaining - dt);
    properties.put("fastforward", fastForwardRemaining);
}

// ---- Seasons, themes, modifiers ----

void GameInstance::setSeason(Season const* newSeason)
{
    // Returning here also keeps the running countdown from starting afresh.
    if (newSeason == season) {
        return;
    }
    Season const* old = season;
    season = newSeason;
    if (season) {
        properties.put("season", season->getId());
        seasonCountdown = season->getDuration();
        // The theme follows the season only if no season was set before or the theme is still the
        // old season's own. A theme chosen separately therefore survives the change of season.
        if ((!old || theme == old->getTheme()) && season->getTheme()) {
            setTheme(season->getTheme());
        }
    } else {
        properties.remove("season");
        seasonCountdown = 0.0f;
    }
    // Listeners find the new season, countdown and theme in place. If the theme changed as well,
    // onThemeChanged has been sent before this.
    zkutil::ListenerSupport<GameListener>::notifyListeners(&GameListener::onSeasonChanged, old, newSeason);
}

void GameInstance::setSeason(std::string const& id)
{
    Season const* s = Season::find(id);
    CCAssert(s != nullptr, "season");
    setSeason(s);
}

void GameInstance::setTheme(Theme const* newTheme)
{
    CCAssert(newTheme != nullptr, "theme");
    if (newTheme == theme) {
        return;
    }
    Theme const* old = theme;
    theme = newTheme;
    properties.put("theme", theme->getId());
    zkutil::ListenerSupport<GameListener>::notifyListeners(&GameListener::onThemeChanged, old, newTheme);
}

void GameInstance::setTheme(std::string const& id)
{
    Theme const* t = Theme::find(id);
    CCAssert(t != nullptr, "theme");
    setTheme(t);
}

void GameInstance::setModifier(std::string const& key, int percent)
{
    // A factor is never negative (a rate, a tax, a production); a saved or scripted one out of
    // 0..kMaxModifierPercent is clamped.
    if (percent < 0 || percent > kMaxModifierPercent) {
        cocos2d::CCLog("game: modifier %s of %d %% is out of range; clamped", key.c_str(), percent);
        // For example -20 becomes 0, and 12000 becomes 10000, a factor of 100.
        percent = std::max(0, std::min(percent, kMaxModifierPercent));
    }
    // A percent of 150 gives a factor of 1.5.
    const float value = static_cast<float>(percent) / 100.0f;
    bool matched = false;
    for (ModifierKey const& m : kModifierKeys) {
        if (key == m.key) {
            this->*(m.factor) = value;
            matched = true;
        }
    }
    if (matched && key == "mod_taxes") {
        // Sets the same rate again so that the economy takes up the new modTaxes; it must
        // therefore follow the loop that writes the factor.
        economy.setTaxRate(economy.getTaxRate());
    }
    bool classFound = false;
    if (zkutil::StrUtil::startsWith(key, kProductionModifierPrefix)) {
        // The key "mod_production_mill" leaves "mill" as the class id.
        const std::string id = key.substr(std::char_traits<char>::length(kProductionModifierPrefix));
        if (map::BuildingClass const* c = map::BuildingClass::findInstance(id)) {
            productionModifiers[c] = value;
            classFound = true;
        }
    }
    if (matched || classFound) {
        // Keeps the clamped percent and not the factor, so the stored value can be given to
        // setModifier again.
        properties.put(key, percent);
    }
}

float GameInstance::getProductionModifier(map::BuildingClass const* c) const
{
    std::map<map::BuildingClass const*, float>::const_iterator it = productionModifiers.find(c);
    const float modifier = it == productionModifiers.end() ? 1.0f : it->second;
    // The two factors multiply: a modifier of 1.5 under a theme factor of 0.8 gives 1.2. Without a
    // theme only the modifier counts.
    return modifier * (theme ? theme->getProductionFactor(c) : 1.0f);
}

// ---- Keys and hints ----

bool GameInstance::unlockKey(std::string const& key)
{
    // insert reports whether the key was new, so one lookup both tests and stores it.
    if (!unlockedKeys.insert(key).second) {
        return false;
    }
    zkutil::ListenerSupport<UnlockListener>::notifyListeners(&UnlockListener::onKeyUnlocked, key);
    // A new key may be what a quest was waiting for. The listeners have heard of the key before
    // such a quest starts.
    questHandler.startInstantQuests();
    return true;
}

void GameInstance::setKeyAllowed(std::string const& key, bool allowed)
{
    std::map<std::string, bool>::iterator it = allowedKeys.find(key);
    // A key has three states: allowed, disallowed or no entry. Setting false on a key without an
    // entry is a change, so it is stored and reported.
    if (it != allowedKeys.end() && it->second == allowed) {
        return;
    }
    allowedKeys[key] = allowed;
    zkutil::ListenerSupport<UnlockListener>::notifyListeners(&UnlockListener::onKeyAllowedChanged, key, allowed);
}

bool GameInstance::isKeyAllowed(std::string const& key) const
{
    std::map<std::string, bool>::const_iterator it = allowedKeys.find(key);
    // False for a key without an entry, as is isKeyDisallowed; neither is simply the opposite of
    // the other.
    return it != allowedKeys.end() && it->second;
}

bool GameInstance::isKeyDisallowed(std::string const& key) const
{
    std::map<std::string, bool>::const_iterator it = allowedKeys.find(key);
    return it != allowedKeys.end() && !it->second;
}

bool GameInstance::isHintEnabled(unsigned id) const
{
    // The range test must come first, as shifting a 32-bit value by 32 or more is undefined. Id 3
    // tests the bit of value 8.
    return id < 32 && (hintMask & (1u << id)) != 0;
}

void GameInstance::enableHint(unsigned id)
{
    if (id < 32) {
        hintMask |= 1u << id;
    }
}

void GameInstance::disableHint(unsigned id)
{
    if (id < 32) {
        hintMask &= ~(1u << id);
    }
}

// ---- Resources ----

float GameInstance::getResourceAmountInBuildings(eco::Resource const* r) const
{
    // Does not change the game's state, yet may create or refresh the cached roll, which is why
    // the constness is cast away below.
    if (!tileMap || !r) {
        return 0.0f;
    }
    eco::Stock const* global = globalStock.findStockFor(r);
    float sum = 0.0f;
    // The same stocks in the same order as the scan: the same sum to the bit.
    for (eco::Stock const* stock :
         const_cast<GameInstance*>(this)->extension<BuildingRoll>().outputStocksOf(tileMap, r, global)) {
        sum += stock->getAvailableAmount() + stock->getIncomingAmount();
    }
#ifndef NDEBUG
    // Debug builds scan the whole map on every call to check the cache. The exact comparison holds
    // only because both sums add the same floats in the same order.
    const float scanned = scanResourceAmountInBuildings(r);
    CCAssert(sum == scanned, "the kept stocks of a resource differ from the buildings' slots");
#endif
    return sum;
}

float GameInstance::scanResourceAmountInBuildings(eco::Resource const* r) const
{
    if (!tileMap) {
        return 0.0f;
    }
    eco::Stock const* global = globalStock.findStockFor(r);
    float sum = 0.0f;
    for (map::MapObject* object : tileMap->getObjects()) {
        map::Building const* building = object->asBuilding();
        map::ResourceSlot* slot = building ? building->getResourceSlot(r, map::ResourceSlot_Output) : nullptr;
        // Must apply the same conditions as BuildingRoll::outputStock, or the debug check fails.
        if (slot && slot->getStock() && slot->getStock() != global) {
            sum += slot->getStock()->getAvailableAmount() + slot->getStock()->getIncomingAmount();
        }
    }
    return sum;
}

float GameInstance::getTotalResourceAmount(eco::Resource const* r) const
{
    float amount = 0.0f;
    // A resource without a global stock adds nothing here, and the buildings' amounts still count.
    if (eco::Stock const* stock = globalStock.findStockFor(r)) {
        amount = stock->getAvailableAmount() + stock->getIncomingAmount();
    }
    return amount + getResourceAmountInBuildings(r);
}

// ---- Start-up helpers ----

void GameInstance::checkHomeless()
{
    // There is one ticket for the whole game, however many inhabitants have no home.
    Ticket* open = ticketHandler.findTicket(TicketType_UnitHomeless, this, nullptr);
    if (tileMap) {
        for (map::MapObject* object : tileMap->getObjects()) {
            map::Unit const* unit = object->asUnit();
            if (unit && unit->isInhabitant() && !unit->getHome()) {
                // An open ticket is left as it is, so repeated checks do not pile up new ones.
                if (!open) {
                    ticketHandler.openTicket(new map::UnitHomelessTicket(this));
                }
                // One homeless inhabitant settles the matter, so the code after the loop runs only
                // when none was found or there is no map.
                return;
            }
        }
    }
    if (open) {
        ticketHandler.closeTicket(open);
    }
}

void GameInstance::assignFreeWorkers()
{
    if (!tileMap) {
        return;
    }
    // Walks a copy, since a change to the map's list during the assignments would break the
    // iteration.
    const std::vector<map::MapObject*> objects = tileMap->getObjects();
    for (map::MapObject* object : objects) {
        if (map::Building* building = object->asBuilding()) {
            building->assignFreeWorker();
        }
    }
}

// ---- Notifications ----

void GameInstance::notifyBuildingConstructed(map::Building* building)
{
    zkutil::ListenerSupport<ConstructionListener>::notifyListeners(&ConstructionListener::onBuildingConstructed,
                                                                   building);
    if (gameContent->onBuildingConstructed) {
        gameContent->onBuildingConstructed(building);
    }
}

void GameInstance::notifyBuildingConstructionStarted(map::Building* building, map::BuildingClass const* buildingClass)
{
    zkutil::ListenerSupport<ConstructionListener>::notifyListeners(&ConstructionListener::onBuildingConstructionStarted,
                                                                   building, buildingClass);
}

void GameInstance::notifyBuildingsChanged()
{
    zkutil::ListenerSupport<ConstructionListener>::notifyListeners(&ConstructionListener::onBuildingsChanged);
}

void GameInstance::notifyStreetConstructed(map::Path const& path, map::StreetType const* streetType)
{
    // The lambda captures the path by reference, so each listener is handed the caller's own
    // object.
    zkutil::ListenerSupport<StreetConstructionListener>::forEachListener(
        [&](StreetConstructionListener* l) { l->onStreetConstructed(path, streetType); });
}

void GameInstance::notifyBuildingRepaired(map::Building* building)
{
    zkutil::ListenerSupport<BuildingRepairedListener>::notifyListeners(&BuildingRepairedListener::onBuildingRepaired,
                                                                       building);
}

void GameInstance::notifyUnitWillBeAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass)
{
    zkutil::ListenerSupport<BuildingAssignListener>::notifyListeners(&BuildingAssignListener::onUnitWillBeAssigned,
                                                                     unit, building, unitClass);
}

void GameInstance::notifyUnitWillBeDeassigned(map::Unit* unit, map::Building* building)
{
    zkutil::ListenerSupport<BuildingAssignListener>::notifyListeners(&BuildingAssignListener::onUnitWillBeDeassigned,
                                                                     unit, building);
}

void GameInstance::notifyUnitAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass)
{
    zkutil::ListenerSupport<BuildingAssignListener>::notifyListeners(&BuildingAssignListener::onUnitAssigned, unit,
                                                                     building, unitClass);
}

void GameInstance::notifyUnitDeassigned(map::Unit* unit, map::Building* building)
{
    zkutil::ListenerSupport<BuildingAssignListener>::notifyListeners(&BuildingAssignListener::onUnitDeassigned, unit,
                                                                     building);
}

void GameInstance::notifyResourceProduced(map::Unit* unit, eco::Resource const* resource, float amount)
{
    zkutil::ListenerSupport<ProductionListener>::notifyListeners(&ProductionListener::onResourceProduced, unit,
                                                                 resource, amount);
    // The hook comes after the listeners, so the content sees the state they leave behind.
    if (gameContent->onResourceProduced) {
        gameContent->onResourceProduced(unit, resource, amount);
    }
}

void GameInstance::notifyResourceProduced(map::Unit* unit, eco::ResourceAmount const& amount)
{
    // Forwards to the other overload, so listeners and hook are each reached once for either form
    // of the call.
    notifyResourceProduced(unit, amount.resource, amount.amount);
}

void GameInstance::notifyCenterToCastle()
{
    zkutil::ListenerSupport<ScenarioListener>::notifyListeners(&ScenarioListener::onCenterToCastle);
}

void GameInstance::notifyScenarioFinished()
{
    zkutil::ListenerSupport<ScenarioListener>::notifyListeners(&ScenarioListener::onScenarioFinished);
    if (gameContent->onScenarioFinished) {
        gameContent->onScenarioFinished(this);
    }
}

void GameInstance::notifyTaxCollected(eco::ResourceAmount const& amount)
{
    zkutil::ListenerSupport<TradeListener>::forEachListener([&](TradeListener* l) { l->onTaxCollected(amount); });
    if (gameContent->onTaxCollected) {
        gameContent->onTaxCollected(amount);
    }
}

void GameInstance::notifyTradeComitted(eco::ResourceAmount const& amount)
{
    // Unlike a collected tax, a trade is told to the listeners only and has no content hook.
    zkutil::ListenerSupport<TradeListener>::forEachListener([&](TradeListener* l) { l->onTradeComitted(amount); });
}

}  // namespace game
