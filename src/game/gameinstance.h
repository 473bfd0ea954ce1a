#pragma once
// One running town: owns the tile map and the game-wide systems, keeps the game clock,
// switches seasons and themes, holds modifiers, unlock keys and hints, and tells its
// listeners what happens in the game. One instance lives at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include <boost/container/flat_set.hpp>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/game_listeners.h"
#include "game/map/respawn.h"
#include "game/quests/quest_handler.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "zkutil/listener_support.h"
#include "zkutil/properties.h"

namespace platform {
class IWallClock;
}

namespace game {

class DataChunk;
class SaveGame;
class Season;
class Theme;

namespace map {
class Building;
class BuildingClass;
class Path;
class StreetType;
class TileMap;
class Unit;
class UnitClass;
}  // namespace map

// State a layer above the model keeps for one game and not in its savegame (the church's bell
// clock, the census cache): made on first use (GameInstance::extension), deleted with the game.
class GameExtension {
public:
    virtual ~GameExtension() = default;
};

class GameInstance : public ITicketSender,
                     public zkutil::ListenerSupport<ConstructionListener>,
                     public zkutil::ListenerSupport<StreetConstructionListener>,
                     public zkutil::ListenerSupport<BuildingRepairedListener>,
                     public zkutil::ListenerSupport<BuildingAssignListener>,
                     public zkutil::ListenerSupport<ProductionListener>,
                     public zkutil::ListenerSupport<ScenarioListener>,
                     public zkutil::ListenerSupport<UnlockListener>,
                     public zkutil::ListenerSupport<TradeListener>,
                     public zkutil::ListenerSupport<GameListener> {
public:
    using zkutil::ListenerSupport<ConstructionListener>::addListener;
    using zkutil::ListenerSupport<StreetConstructionListener>::addListener;
    using zkutil::ListenerSupport<BuildingRepairedListener>::addListener;
    using zkutil::ListenerSupport<BuildingAssignListener>::addListener;
    using zkutil::ListenerSupport<ProductionListener>::addListener;
    using zkutil::ListenerSupport<ScenarioListener>::addListener;
    using zkutil::ListenerSupport<UnlockListener>::addListener;
    using zkutil::ListenerSupport<TradeListener>::addListener;
    using zkutil::ListenerSupport<GameListener>::addListener;
    using zkutil::ListenerSupport<ConstructionListener>::removeListener;
    using zkutil::ListenerSupport<StreetConstructionListener>::removeListener;
    using zkutil::ListenerSupport<BuildingRepairedListener>::removeListener;
    using zkutil::ListenerSupport<BuildingAssignListener>::removeListener;
    using zkutil::ListenerSupport<ProductionListener>::removeListener;
    using zkutil::ListenerSupport<ScenarioListener>::removeListener;
    using zkutil::ListenerSupport<UnlockListener>::removeListener;
    using zkutil::ListenerSupport<TradeListener>::removeListener;
    using zkutil::ListenerSupport<GameListener>::removeListener;
    using zkutil::ListenerSupport<ConstructionListener>::hasListener;
    using zkutil::ListenerSupport<StreetConstructionListener>::hasListener;
    using zkutil::ListenerSupport<BuildingRepairedListener>::hasListener;
    using zkutil::ListenerSupport<BuildingAssignListener>::hasListener;
    using zkutil::ListenerSupport<ProductionListener>::hasListener;
    using zkutil::ListenerSupport<ScenarioListener>::hasListener;
    using zkutil::ListenerSupport<UnlockListener>::hasListener;
    using zkutil::ListenerSupport<TradeListener>::hasListener;
    using zkutil::ListenerSupport<GameListener>::hasListener;

    // Hint ids the content uses.
    enum Hint {
        Hint_BuildMenu = 0,
        Hint_Happiness = 1,
        Hint_Wishes = 2,
        Hint_Taxes = 3,
        Hint_StockTab = 4,
    };

    // Builds the members, becomes the current instance and runs the content set-up last. The
    // game keeps its content for its whole life; without one it has no content hooks. Several
    // games may live at once, each with its own content.
    GameInstance();
    explicit GameInstance(std::shared_ptr<ContentHooks const> content);
    // Clears the quests, deletes the tile map, stops being current (the newest other live game
    // is current then), then the members go
    // (the ticket handler closes what is still open, then the merchant and the respawn
    // groups go).
    ~GameInstance() override;

    GameInstance(GameInstance const&) = delete;
    GameInstance& operator=(GameInstance const&) = delete;

    // The running game: the one whose frame or action runs now, else the newest live game, or
    // null. The process-wide entry points (the broker's, the search budget's) act on it.
    static GameInstance* current;
    static GameInstance* getCurrent() { return current; }

    // Makes a game the running one for its scope; the one before comes back at its end. A game's
    // own frames run in one; a caller that drives several games at once wraps what it does to
    // each game (actions, objects it makes) in one too.
    class Running {
    public:
        explicit Running(GameInstance* game) : before(current) { current = game; }
        ~Running() { current = before; }
        Running(Running const&) = delete;
        Running& operator=(Running const&) = delete;

    private:
        GameInstance* before;
    };

    // The content set-up; runs the content layer's hook.
    virtual void initializeContent();
    // The content the game was made with (every hook unset for a game without content).
    ContentHooks const& getContent() const { return *gameContent; }

    map::TileMap* getTileMap() const { return tileMap; }
    // Takes ownership (deleting a previous map) and makes the map belong to this game.
    void setTileMap(map::TileMap* map);
    // The same with a map the caller keeps: where the game would delete it, the game empties
    // it instead (TileMap::reset: it equals a fresh map of its tiles again) and lets go of it.
    void lendTileMap(map::TileMap* map);
    map::RespawnHandler& getRespawnHandler() { return respawnHandler; }
    eco::Economy& getEconomy() { return economy; }
    eco::Merchant& getMerchant() { return merchant; }
    eco::Merchant const& getMerchant() const { return merchant; }
    eco::GlobalStock& getGlobalStock() { return globalStock; }
    eco::GlobalStock const& getGlobalStock() const { return globalStock; }
    QuestHandler& getQuestHandler() { return questHandler; }
    TicketHandler& getTicketHandler() { return ticketHandler; }
    Properties& getProperties() { return properties; }
    Properties const& getProperties() const { return properties; }

    // The price an open placement took from the global stock when it began
    // (reservePlacementCosts); empty while none is open. Not saved: a save writes the stock
    // as if it had been given back.
    std::vector<eco::ResourceAmount> const& getPlacementReservation() const { return placementReservation; }
    void setPlacementReservation(std::vector<eco::ResourceAmount> const& taken) { placementReservation = taken; }

    // The wall clock the game reads (the church's bells); unset, the platform's.
    platform::IWallClock& getWallClock() const;
    // Not owned; null goes back to the platform's.
    void setWallClock(platform::IWallClock* clock) { wallClock = clock; }

    // The game's extension of type T (a GameExtension with a default constructor).
    template <class T>
    T& extension()
    {
        std::unique_ptr<GameExtension>& slot = extensions[std::type_index(typeid(T))];
        if (!slot) {
            slot.reset(new T());
        }
        return static_cast<T&>(*slot);
    }

    std::string const& getTownName() const { return townName; }
    void setTownName(std::string const& name) { townName = name; }
    // Where the game is saved: the savegame type (SaveGameType_Autosave or _Slot; _None while
    // it has no place yet) and the slot within that type (-1 for none).
    int getSaveGameSlot() const { return saveGameSlot; }
    int getSaveGameType() const { return saveGameType; }
    void setSaveGameSlot(int slot) { saveGameSlot = slot; }
    void setSaveGameLocation(int type, int slot)
    {
        saveGameType = type;
        saveGameSlot = slot;
    }
    // The "map" property; asserts that it is set.
    std::string getMapName() const;
    // The lower-cased map name contains "tutorial".
    bool isTutorial() const;
    bool getIsNewGame() const { return isNewGame; }
    int getRewardCounter() const { return rewardCounter; }
    void setRewardCounter(int counter) { rewardCounter = counter; }

    // Called once after the content is loaded: a new game from a scenario, or a continued one.
    void start(bool isNewGame);
    // The per-frame tick with the game time to advance.
    void update(float dt);

    void setFastForward(float seconds);
    void consumeFastForward(float dt);
    bool isFastForward() const { return fastForwardRemaining > 0.0f; }
    float getFastForward() const { return fastForwardRemaining; }
    // The part of the current game second already run (0 to 1).
    float getSecondAccumulator() const { return secondAccumulator; }

    // Seasons (null turns them off) and themes.
    void setSeason(Season const* season);
    void setSeason(std::string const& id);
    Season const* getSeason() const { return season; }
    float getSeasonCountdown() const { return seasonCountdown; }
    void setSeasonCountdown(float seconds) { seasonCountdown = seconds; }
    void setTheme(Theme const* theme);
    void setTheme(std::string const& id);
    Theme const* getTheme() const { return theme; }

    // "mod_" keys with a percent; the factor is percent / 100. Keys "mod_production_" + a
    // building class id set that class's production modifier. Unknown keys store nothing. A
    // percent outside 0..kMaxModifierPercent is clamped into it.
    static constexpr int kMaxModifierPercent = 10000;
    void setModifier(std::string const& key, int percent);
    // The class's modifier (1 when absent) times the current theme's factor for it.
    float getProductionModifier(map::BuildingClass const* c) const;

    // False when the key was unlocked already.
    bool unlockKey(std::string const& key);
    bool isKeyUnlocked(std::string const& key) const { return unlockedKeys.count(key) != 0; }
    template <class Iterator>
    bool areKeysUnlocked(Iterator first, Iterator last) const
    {
        for (; first != last; ++first) {
            if (!isKeyUnlocked(*first)) {
                return false;
            }
        }
        return true;
    }
    // In order, each once: a sorted array, which a load fills in one pass.
    typedef boost::container::flat_set<std::string> KeySet;
    KeySet const& getUnlockedKeys() const { return unlockedKeys; }
    void setKeyAllowed(std::string const& key, bool allowed);
    // True only when an entry exists and says allowed.
    bool isKeyAllowed(std::string const& key) const;
    // True only when an entry exists and says disallowed.
    bool isKeyDisallowed(std::string const& key) const;
    std::map<std::string, bool> const& getAllowedKeys() const { return allowedKeys; }

    // Bit id of the hint mask; ids of 32 and above address nothing.
    bool isHintEnabled(unsigned id) const;
    void enableHint(unsigned id);
    void disableHint(unsigned id);

    // Output amounts held in buildings outside the global stock of the resource: each
    // building's first output slot of it, available plus incoming, summed in the map's order.
    // The stocks summed are kept as buildings join and leave the map (listed again when a
    // building on it gains a slot).
    float getResourceAmountInBuildings(eco::Resource const* r) const;
    // The same by asking every building on the map (checks, tests).
    float scanResourceAmountInBuildings(eco::Resource const* r) const;
    // The global stock's available plus incoming amount, plus what buildings hold.
    float getTotalResourceAmount(eco::Resource const* r) const;

    // Homeless check: a ticket while an inhabitant has no home.
    void checkHomeless();

    void notifyBuildingConstructed(map::Building* building);
    void notifyBuildingConstructionStarted(map::Building* building, map::BuildingClass const* buildingClass);
    void notifyBuildingsChanged();
    void notifyStreetConstructed(map::Path const& path, map::StreetType const* streetType);
    void notifyBuildingRepaired(map::Building* building);
    void notifyUnitWillBeAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass);
    void notifyUnitWillBeDeassigned(map::Unit* unit, map::Building* building);
    void notifyUnitAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass);
    void notifyUnitDeassigned(map::Unit* unit, map::Building* building);
    void notifyResourceProduced(map::Unit* unit, eco::Resource const* resource, float amount);
    void notifyResourceProduced(map::Unit* unit, eco::ResourceAmount const& amount);
    void notifyCenterToCastle();
    void notifyScenarioFinished();
    void notifyTaxCollected(eco::ResourceAmount const& amount);
    void notifyTradeComitted(eco::ResourceAmount const& amount);

    // ---- Persistence (gameinstance_serialization.cpp) ----

    // First loading stage (main thread): a new game holding the savegame's settings
    // (properties, modifiers, season, theme); null when the savegame cannot be read.
    static GameInstance* loadGame(SaveGame* save, std::shared_ptr<ContentHooks const> content = nullptr);
    // Second stage (loader thread): the map and the state of every system. False when a
    // tree is missing, the map does not load or any chunk is rejected.
    bool loadContent(SaveGame* save);
    // The "data" tree, owned by the caller.
    DataChunk* serializeContent();
    // Puts the season countdown into "season.timeout".
    void storeSeasonTimeout();

    // Consumption-rate factors and the other modifiers, read directly by their users.
    float modConsumptionRateHome;
    float modConsumptionRateFood;
    float modConsumptionRateWater;
    float modConsumptionRateClothes;
    float modConsumptionRateJewels;
    float modConsumptionRateChurch;
    float modConsumptionRateTavern;
    float modConsumptionRateJousting;
    float modConsumptionRateMarket;
    float modConsumptionRateDecoration;
    float modConsumptionRateIdle;
    float modHappiness;
    float modTaxes;
    float modEffort;
    float modRest;

private:
    friend struct GameInstanceSerializer;

    void updateSecond();
    void assignFreeWorkers();
    // Deletes the tile map, or resets and lets go of a lent one.
    void dropTileMap();

    // Never null (a game made without content holds an empty one); first made, last gone.
    std::shared_ptr<ContentHooks const> gameContent;
    float secondAccumulator;
    float tenSecondCounter;
    float fastForwardRemaining;
    KeySet unlockedKeys;
    std::map<std::string, bool> allowedKeys;
    uint32_t hintMask;
    int saveGameSlot;
    int saveGameType;
    std::string townName;
    map::TileMap* tileMap;
    // The caller keeps tileMap (lendTileMap).
    bool tileMapLent = false;
    map::RespawnHandler respawnHandler;
    eco::Economy economy;
    eco::Merchant merchant;
    eco::GlobalStock globalStock;
    QuestHandler questHandler;
    TicketHandler ticketHandler;
    Properties properties;
    Theme const* theme;
    Season const* season;
    float seasonCountdown;
    std::map<map::BuildingClass const*, float> productionModifiers;
    bool isNewGame;
    int rewardCounter;
    platform::IWallClock* wallClock = nullptr;
    std::vector<eco::ResourceAmount> placementReservation;
    std::map<std::type_index, std::unique_ptr<GameExtension>> extensions;
};

}  // namespace game
