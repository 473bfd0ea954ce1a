#pragma once
// The description and behaviour of one kind of building, registered under its type id.
// Content classes configure it once in their constructor and override the hooks.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/coordinate.h"
#include "game/map/direction.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/type_registry.h"

namespace game {
class DataChunk;

namespace audio {
class AudioBundle;
}
namespace drawables {
class IDrawable;
}

namespace map {

class Building;
class IPlacementFeedbackReceiver;
class MapObject;
class TileMap;
class UnitClass;
class VisitorSlotClass;

enum BuildingFlags {
    Building_Volatile = 0x1,
    Building_Walkable = 0x2,
    Building_JoinsStreets = 0x4,
    // A tap selects the building together with the connected buildings of its class.
    Building_SelectsConnected = 0x8,
    // No finishing effect is played when a building is finished.
    Building_NoFinishEffect = 0x10,
    // Placed finished, paid from the global stock at once; no construction site.
    Building_PlacedFinished = 0x40,
    Building_KeepsOutput = 0x80,
    // A tap opens the building's context menu.
    Building_HasContextMenu = 0x100,
    // The context menu's demolish button is enabled (unless the game disallows the key).
    Building_Demolishable = 0x200,
    // The deconstruction mode removes it together with the streets on the marked tiles.
    Building_Deconstructable = 0x400,
    // Several copies are laid in one placement.
    Building_PlacedInRows = 0x800,
    // Completing it for prestige costs at least 1 instead of at least 5.
    Building_CheapPrestige = 0x1000,
    Building_RemovedWhenDecayed = 0x2000,
};

// Sides of the passable-edge masks.
enum BuildingEdge {
    BuildingEdge_YMinus = 0,
    BuildingEdge_XPlus = 1,
    BuildingEdge_YPlus = 2,
    BuildingEdge_XMinus = 3,
};

class BuildingClass : public TypeRegistry<std::string, BuildingClass const> {
public:
    BuildingClass(std::string const& typeId, int width, int height, int flags);
    virtual ~BuildingClass();

    BuildingClass(BuildingClass const&) = delete;
    BuildingClass& operator=(BuildingClass const&) = delete;

    // ---- Configuration (constructors of subclasses) ----
    void setNameTextKey(std::string const& key) { nameTextKey = key; }
    void setInfoTextKey(std::string const& key) { infoTextKey = key; }
    void setAnalyticsName(std::string const& name) { analyticsName = name; }
    void setPlacementHintTextKey(std::string const& key) { placementHintTextKey = key; }
    void setIconFrameName(std::string const& name) { iconFrameName = name; }
    void setFlags(int f) { flags = f; }
    void setPassableEdges(uint16_t towardsYMinus, uint16_t towardsXPlus, uint16_t towardsYPlus, uint16_t towardsXMinus);
    // Only the side directions (northwest, southwest, southeast, northeast) are allowed.
    void requiresBorder(Direction d, bool required);
    void setRequiresBorder(Direction d, bool required) { requiresBorder(d, required); }
    void setMaxWorkers(int n) { maxWorkers = n; }
    void setVisitorSlotSelection(int selection) { visitorSlotSelection = selection; }
    void setExtraParameter(int p) { classParameter = p; }
    void setDecorationValue(int v) { decorationValue = v; }
    void setDecayRate(float rate) { decayRate = rate; }
    void setStockyardCapacity(float capacity) { stockyardCapacity = capacity; }
    void setDecayLevels(std::vector<float> const& thresholds) { decayThresholds = thresholds; }
    void addDecayLevel(float threshold) { decayThresholds.push_back(threshold); }
    void setRepairCost(eco::Resource const* resource, float amount);
    // Takes the slot class over (its owner becomes this class) and updates the icon.
    void addResourceSlot(ResourceSlotClass slotClass);
    // Owned from now on.
    void addVisitorSlot(VisitorSlotClass* slotClass);
    // Adds the cost and a material slot for it.
    void addConstructionCost(eco::Resource const* resource, float amount);
    void addUnlockCost(eco::Resource const* resource, float amount);
    void setUnlockGroup(std::string const& group) { unlockGroup = group; }
    void addRequiredKey(std::string const& key) { requiredKeys.insert(key); }
    void addUnlockKey(std::string const& key) { unlockKeys.insert(key); }
    // A worker job, owned from now on; the first one allows one worker.
    void add(UnitClass* unitClass);
    void setAudioBundle(audio::AudioBundle const* bundle) { audioBundle = bundle; }
    void setMapLayerParameter(int p) { mapLayerParameter = p; }

    // ---- Accessors ----
    std::string const& getNameTextKey() const { return nameTextKey; }
    std::string const& getInfoTextKey() const { return infoTextKey; }
    std::string const& getAnalyticsName() const { return analyticsName; }
    std::string const& getPlacementHintTextKey() const { return placementHintTextKey; }
    std::string const& getIconFrameName() const { return iconFrameName; }
    std::string const& getTypeId() const { return typeId; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getFlags() const { return flags; }
    bool hasFlag(int flag) const { return (flags & flag) != 0; }
    uint16_t getPassableEdge(int edge) const { return passableEdges[edge & 3]; }
    // Bit d set for each side direction d that needs a free border row.
    int getRequiredBorderMask() const { return requiredBorderMask; }
    bool isBorderRequired(Direction d) const;
    int getMaxWorkers() const { return maxWorkers; }
    int getExtraParameter() const { return classParameter; }
    int getDecorationValue() const { return decorationValue; }
    int getVisitorSlotSelection() const { return visitorSlotSelection; }
    std::vector<VisitorSlotClass*> const& getVisitorSlotClasses() const { return visitorSlotClasses; }
    VisitorSlotClass* getVisitorSlotClass(std::string const& name) const;
    std::vector<ResourceSlotClass> const& getResourceSlotClasses() const { return resourceSlotClasses; }
    std::vector<UnitClass*> const& getWorkerUnitClasses() const { return workerUnitClasses; }
    std::vector<eco::ResourceAmount> const& getConstructionCosts() const { return constructionCosts; }
    std::vector<ResourceSlotClass> const& getMaterialSlotClasses() const { return materialSlotClasses; }
    std::vector<eco::ResourceAmount> const& getUnlockCosts() const { return unlock_costs; }
    std::string const& getUnlockGroup() const { return unlockGroup; }
    std::set<std::string> const& getRequiredKeys() const { return requiredKeys; }
    std::set<std::string> const& getUnlockKeys() const { return unlockKeys; }
    float getStockyardCapacity() const { return stockyardCapacity; }
    std::vector<float> const& getDecayLevels() const { return decayThresholds; }
    std::vector<eco::ResourceAmount> const& getRepairCosts() const { return repairCosts; }
    float getDecayRate() const { return decayRate; }
    int getMapLayerParameter() const { return mapLayerParameter; }

    // ---- Hooks ----
    // A new building of this class with the class's type id as object type id.
    virtual Building* createInstance() const;
    // As above; a non-empty objectTypeId replaces the type id.
    virtual Building* createInstance(std::string const& objectTypeId) const;
    // As above, in state inactive (6): a preview, whose making leaves the global generator as it was.
    virtual Building* createInactiveInstance(std::string const& objectTypeId) const;
    // The building put down while this class is under construction; classes that are
    // built override it.
    virtual Building* createInstanceForConstruction(std::string const& objectTypeId) const;
    virtual void initializeForNewGame(Building* building) const {}
    // Bit d set for each direction a building may face.
    virtual int getPossibleDirections() const { return 1 << northeast; }
    // The locks a building of this class puts on the tiles around (x, y).
    virtual std::map<Coordinate, TileLockInfo> getTileLockFor(Building const* building, TileMap const* map, int x,
                                                              int y) const;
    virtual bool checkBorderTiles(Building* building, TileMap const* map, int x, int y,
                                  IPlacementFeedbackReceiver* receiver) const;
    virtual void clearBorderTiles(Building* building, TileMap* map, int x, int y) const;
    virtual bool canBePlacedAt(Building* building, TileMap const* map, int x, int y,
                               IPlacementFeedbackReceiver* receiver) const;
    // Called by the tile map before it puts the building down.
    virtual void beforeBuildingPlaced(Building* building, TileMap* map, int x, int y) const {}
    // After the building was added to the map: clears the border tiles.
    virtual void onBuildingPlaced(Building* building, TileMap* map, int x, int y) const;
    // The site was replaced by the finished building: clears the border tiles.
    virtual void onConstructionFinished(Building* site, Building* building, TileMap* map, int x, int y) const;
    // After the building was demolished and left the map.
    virtual void onBuildingRemoved(Building* building, TileMap* map, int x, int y) const {}
    virtual void leaveRuin(Building* building, TileMap* map) const {}
    // Every building update.
    virtual void update(Building* building, float dt) const {}
    // Autoreleased: the default look from the presentation's factory, else an empty look.
    virtual drawables::IDrawable* createDrawable(Building* building) const;
    // Makes the look of buildings whose class has none of its own; null gives an empty look.
    typedef std::function<drawables::IDrawable*(Building* building)> DrawableFactory;
    static void setDrawableFactory(DrawableFactory factory);
    virtual audio::AudioBundle const* getAudioBundle(Building const* building) const { return audioBundle; }
    // Every second while a slot grows, every ten seconds while it decays, else never.
    virtual int getUpdateInterval(Building const* building) const;
    // Class data at the end of a building record.
    virtual void serializeBuilding(Building const* building, DataChunk* chunk,
                                   std::map<MapObject const*, unsigned short> const& mapping) const
    {
    }
    virtual void deserializeBuilding(Building* building, DataChunk* chunk,
                                     std::map<unsigned short, MapObject*> const& mapping) const
    {
    }

private:
    std::string nameTextKey;
    std::string infoTextKey;
    std::string analyticsName;
    std::string placementHintTextKey;
    std::string iconFrameName;
    std::string typeId;
    int width;
    int height;
    int flags;
    uint16_t passableEdges[4];
    bool requiredBorders[4];
    int requiredBorderMask;
    int maxWorkers;
    int classParameter;
    int decorationValue;
    int visitorSlotSelection;
    std::vector<VisitorSlotClass*> visitorSlotClasses;
    std::vector<ResourceSlotClass> resourceSlotClasses;
    std::vector<UnitClass*> workerUnitClasses;
    std::vector<eco::ResourceAmount> constructionCosts;
    std::vector<ResourceSlotClass> materialSlotClasses;
    std::vector<eco::ResourceAmount> unlock_costs;
    std::string unlockGroup;
    std::set<std::string> requiredKeys;
    std::set<std::string> unlockKeys;
    float stockyardCapacity;
    std::vector<float> decayThresholds;
    std::vector<eco::ResourceAmount> repairCosts;
    float decayRate;
    audio::AudioBundle const* audioBundle;
    // Read only by the map layer.
    int mapLayerParameter;
};

}  // namespace map
}  // namespace game
