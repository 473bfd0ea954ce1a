#pragma once
// Construction sites: a site building of the future building's size collects the building's
// construction costs in its material slots and is replaced by the finished building once
// every slot is full. The class object listens to every site building it makes.
#include <map>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"

namespace kelmora {

class ConstructionSite : public game::map::BuildingClass, public game::map::BuildingListener {
public:
    // The site of every ordinary building ("construction_site").
    ConstructionSite();

    // A site never makes a plain building: asserts.
    game::map::Building* createInstance() const override;
    game::map::Building* createInstance(std::string const& objectTypeId) const override;
    // The future class's locks.
    std::map<game::map::Coordinate, game::map::TileLockInfo> getTileLockFor(game::map::Building const* site,
                                                                            game::map::TileMap const* map, int x,
                                                                            int y) const override;
    // Assigns a free construction worker, or opens one no-worker ticket; drives animals off.
    void onBuildingPlaced(game::map::Building* site, game::map::TileMap* map, int x, int y) const override;
    void onBuildingRemoved(game::map::Building* site, game::map::TileMap* map, int x, int y) const override;
    // Ruins holding half of each delivered material (at least 1).
    void leaveRuin(game::map::Building* site, game::map::TileMap* map) const override;
    int getUpdateInterval(game::map::Building const* site) const override;
    // The future class's key and the site's slot amounts, the last slot first.
    void serializeBuilding(game::map::Building const* site, game::DataChunk* chunk,
                           std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    // A record naming an unknown class, one that builds no site here, or a material the site
    // lacks fails the map load.
    void deserializeBuilding(game::map::Building* site, game::DataChunk* chunk,
                             std::map<unsigned short, game::map::MapObject*> const& mapping) const override;

    // A site building of this class that will become a building of future.
    game::map::Building* createConstructionSite(game::map::BuildingClass const* future,
                                                std::string const& objectTypeId) const;
    // Completes the building when every material slot of the slot's site is full.
    void checkFinished(game::map::ResourceSlot const* slot) const;
    // One empty material slot per construction cost of future, in order.
    void createMaterialSlots(game::map::Building* site, game::map::BuildingClass const* future) const;

    // The owner class of the site's first material slot, or null.
    static game::map::BuildingClass const* getFutureBuildingClassOf(game::map::Building const* site);
    // 0.1 for coins, 1 for anything else.
    static float getResourceProgressWeight(game::eco::Resource const* resource);
    // 70 % the share of the material costs delivered, 30 % that of the coin costs; a share
    // whose costs are nothing counts as complete.
    static float getProgress(std::vector<game::eco::ResourceAmount> const& delivered,
                             game::map::BuildingClass const* future);
    // What the site's material slots hold.
    static std::vector<game::eco::ResourceAmount> getDelivered(game::map::Building const* site);

    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // The presentation's look named by the site's key ("construction_site", "const_fishing_lodge",
    // "const_mine").
    game::drawables::IDrawable* createDrawable(game::map::Building* site) const override;

protected:
    ConstructionSite(std::string const& key, int width, int height);

    // Half of each delivered material, for the sites that refund instead of leaving ruins.
    static void refundHalf(game::map::Building* site, game::map::TileMap* map);
};

// The sites of the buildings placed on special ground: they fit where their building fits and
// refund half of the delivered materials to the town's stock instead of leaving ruins.
class SpecialGroundConstructionSite : public ConstructionSite {
public:
    int getPossibleDirections() const override;
    bool canBePlacedAt(game::map::Building* site, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    void leaveRuin(game::map::Building* site, game::map::TileMap* map) const override;

protected:
    SpecialGroundConstructionSite(std::string const& key, game::map::BuildingClass const* future);

private:
    game::map::BuildingClass const* future;
};

// "const_fishing_lodge".
class ConstructionSiteFisherHut : public SpecialGroundConstructionSite {
public:
    ConstructionSiteFisherHut();
};

// "const_mine": carries the deposit of the vein or ruined mine it was placed on.
class ConstructionSiteMine : public SpecialGroundConstructionSite {
public:
    ConstructionSiteMine();
    // The deposit at the origin, as the first slot.
    void beforeBuildingPlaced(game::map::Building* site, game::map::TileMap* map, int x, int y) const override;
    // The refund, then a vein holding the deposit the site still carries.
    void onBuildingRemoved(game::map::Building* site, game::map::TileMap* map, int x, int y) const override;
};

}  // namespace kelmora
