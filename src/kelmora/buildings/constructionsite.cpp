/*
 * Carries a building from its placement to its completion. createConstructionSite makes a site of
 * the future building's size with an empty slot for each material; the class object listens to its
 * sites, so a change in a slot leads to checkFinished, which swaps a full site for the finished
 * building on the same tiles. The future class is not stored in the site but read back from its
 * material slots, so these must exist before anything asks for it. Loading rebuilds the slots from
 * the saved class id, and the special-ground variants borrow the placement rules of their future
 * building.
 */
#include "kelmora/buildings/constructionsite.h"

#include <algorithm>

#include "CCCommon.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/buildingtickets.h"
#include "game/map/idrawable.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "kelmora/analytics.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/buildings/orevein.h"
#include "kelmora/buildings/ruin.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::map::TileMap;
using game::map::Unit;

namespace {

// Separates the construction materials from other slots a site may carry, such as the deposit of a
// mine site.
bool isMaterialSlot(ResourceSlot const* slot)
{
    return slot->getClass()->hasType(game::map::ResourceSlot_Material);
}

}  // namespace

game::drawables::IDrawable* ConstructionSite::createDrawable(Building* site) const
{
    return game::drawables::makeDrawable(getTypeId(), site);
}

// The general site has no size of its own; createConstructionSite and loading give each instance
// that of its future building.
ConstructionSite::ConstructionSite() : ConstructionSite("construction_site", 0, 0)
{
    setVisitorSlotSelection(1);
}

ConstructionSite::ConstructionSite(std::string const& key, int width_, int height_)
    : BuildingClass(key, width_, height_, 0)
{
    setFlags(getFlags() | game::map::Building_HasContextMenu | game::map::Building_Demolishable);
    setNameTextKey("T_GAME_BUILDING_CONSTRUCTIONSITE");
    // The same worker object is the site's job and the unit class admitted to its slot;
    // onBuildingPlaced counts on at least one worker class being there.
    ConstructionWorker* worker = new ConstructionWorker();
    add(worker);
    setPassableEdges(255, 255, 255, 255);
    game::map::VisitorSlotClass* slot = new game::map::VisitorSlotClass("worker1");
    slot->addUnitClass(worker);
    addVisitorSlot(slot);
}

// A site needs a future class to build, so plain creation asserts, and returns null where asserts
// are off; createConstructionSite is the way to make one.
Building* ConstructionSite::createInstance() const
{
    CCAssert(false, "false");
    return nullptr;
}

Building* ConstructionSite::createInstance(std::string const&) const
{
    return createInstance();
}

std::map<game::map::Coordinate, game::map::TileLockInfo> ConstructionSite::getTileLockFor(Building const* site,
                                                                                          TileMap const* map, int x,
                                                                                          int y) const
{
    // The site locks the tiles its finished building will lock, which lets checkFinished put the
    // building down without a placement check.
    BuildingClass const* future = getFutureBuildingClassOf(site);
    if (!future) {
        return BuildingClass::getTileLockFor(site, map, x, y);
    }
    return future->getTileLockFor(site, map, x, y);
}

void ConstructionSite::onBuildingPlaced(Building* site, TileMap* map, int x, int y) const
{
    game::map::UnitClass const* workerClass = getWorkerUnitClasses().front();
    if (Unit* worker = map->findFreeWorker(workerClass)) {
        site->tryAssignWorker(worker);
    } else if (game::GameInstance* game = map->getGame()) {
        game::TicketHandler& tickets = game->getTicketHandler();
        if (!tickets.findTicket(game::TicketType_BuildingHasNoWorker, site, nullptr)) {
            tickets.openTicket(new game::map::BuildingHasNoWorkerTicket(site));
        }
    }
    driveOffAnimals(site, map);
}

void ConstructionSite::onBuildingRemoved(Building* site, TileMap* map, int, int) const
{
    leaveRuin(site, map);
}

// Makes one ruin per material that has arrived, holding half of it in whole units but at least 1:
// 7 units leave 3, and 1 unit leaves 1. A material the ruin has no output slot for is dropped.
void ConstructionSite::leaveRuin(Building* site, TileMap* map) const
{
    std::vector<ResourceSlot*> delivered;
    for (ResourceSlot* slot : site->getResourceSlots()) {
        if (isMaterialSlot(slot) && slot->getStock()->getAmount() > 0.0f) {
            delivered.push_back(slot);
        }
    }
    std::vector<Building*> kept;
    for (size_t i = delivered.size(); i > 0; --i) {
        ResourceSlot const* material = delivered[i - 1];
        Building* ruin = buildings::ruins.createInstance(std::string());
        ResourceSlot* slot = ruin->getResourceSlot(material->getStock()->getResource(), game::map::ResourceSlot_Output);
        if (!slot) {
            delete ruin;
            continue;
        }
        const int half = static_cast<int>(material->getStock()->getAmount()) / 2;
        slot->getStock()->add(static_cast<float>(std::max(1, half)));
        kept.push_back(ruin);
    }
    placeRuins(kept, map, site->getTileX(), site->getTileY(), site->getWidth(), site->getHeight());
}

// Pays half of each delivered material into the global stock, cut to whole units but at least 1,
// so 5 give 2 and 1 gives 1. Other slots and empty ones are passed over, and without a game
// nothing is paid.
void ConstructionSite::refundHalf(Building* site, TileMap* map)
{
    game::GameInstance* game = map->getGame();
    if (!game) {
        return;
    }
    for (ResourceSlot* slot : site->getResourceSlots()) {
        const float amount = slot->getStock()->getAmount();
        if (isMaterialSlot(slot) && amount > 0.0f) {
            const int half = std::max(1, static_cast<int>(amount * 0.5f));
            game->getGlobalStock().add(ResourceAmount(slot->getStock()->getResource(), static_cast<float>(half)));
        }
    }
}

int ConstructionSite::getUpdateInterval(Building const*) const
{
    return game::map::UpdateInterval_EveryFrame;
}

// Writes the future class id, the slot count in one byte, then a resource id byte and an amount
// for each slot. deserializeBuilding reads in this order, so both must change together. All slots
// are written, not only the materials.
void ConstructionSite::serializeBuilding(Building const* site, game::DataChunk* chunk,
                                         std::map<game::map::MapObject const*, unsigned short> const&) const
{
    BuildingClass const* future = getFutureBuildingClassOf(site);
    chunk->writeString(future ? future->getTypeId() : std::string());
    Building::ResourceSlots const& slots = site->getResourceSlots();
    chunk->write(static_cast<uint8_t>(slots.size()));
    for (size_t i = slots.size(); i > 0; --i) {
        Resource const* resource = slots[i - 1]->getStock()->getResource();
        chunk->write(static_cast<uint8_t>(resource ? resource->getId() : 0));
        chunk->write(slots[i - 1]->getStock()->getAmount());
    }
}

void ConstructionSite::deserializeBuilding(Building* site, game::DataChunk* chunk,
                                           std::map<unsigned short, game::map::MapObject*> const&) const
{
    const std::string futureId = chunk->readString();
    BuildingClass const* future = BuildingClass::findInstance(futureId);
    if (!future) {
        game::map::failMapLoad("a construction site builds the unknown class \"%s\"", futureId.c_str());
        return;
    }
    if (future->getMaterialSlotClasses().empty()) {
        game::map::failMapLoad("a construction site builds \"%s\", which has no construction costs", futureId.c_str());
        return;
    }
    if (!site->getMap()) {
        site->resize(future->getWidth(), future->getHeight());
    }
    createMaterialSlots(site, future);
    // The first material slot decides the class, so a site that already held slots of another
    // class is caught here.
    if (getFutureBuildingClassOf(site) != future) {
        game::map::failMapLoad("a construction site for \"%s\" holds the materials of another class", futureId.c_str());
        return;
    }
    uint8_t count = 0;
    chunk->read(&count);
    for (int i = 0; i < count; ++i) {
        uint8_t id = 0;
        float amount = 0.0f;
        chunk->read(&id);
        chunk->read(&amount);
        if (chunk->hasReadError()) {
            game::map::failMapLoad("the materials of a \"%s\" site are truncated", futureId.c_str());
            return;
        }
        Resource const* resource = Resource::findInstance(static_cast<char>(id));
        if (!resource) {
            // The id and the amount are already consumed, so skipping an unknown resource leaves
            // the reader at the next entry.
            continue;
        }
        // The material slot is preferred when a resource has several slots; the mask ~0 then
        // accepts a slot of any type, since the saved list covers them all.
        ResourceSlot* slot = site->getResourceSlot(resource, game::map::ResourceSlot_Material);
        if (!slot) {
            slot = site->getResourceSlot(resource, ~0);
        }
        if (!slot) {
            game::map::failMapLoad("a \"%s\" site has no slot for %s", futureId.c_str(), resource->getName().c_str());
            return;
        }
        slot->getStock()->setAmount(amount);
    }
    // Attached last, so that restoring the amounts does not run checkFinished in the middle of
    // loading.
    site->addListener(const_cast<ConstructionSite*>(this));
}

Building* ConstructionSite::createConstructionSite(BuildingClass const* future, std::string const& objectTypeId) const
{
    Building* site = new Building(objectTypeId, this);
    site->resize(future->getWidth(), future->getHeight());
    createMaterialSlots(site, future);
    site->addListener(const_cast<ConstructionSite*>(this));
    return site;
}

void ConstructionSite::createMaterialSlots(Building* site, BuildingClass const* future) const
{
    for (ResourceSlotClass const& material : future->getMaterialSlotClasses()) {
        // Built on the future class's own slot class, whose getBuildingClass later names the
        // future building.
        ResourceSlot* slot = new ResourceSlot(site, &material);
        slot->getStock()->setAmount(0.0f);
        site->addResourceSlot(slot, false);
    }
}

// Swaps the site for its building once the fill ratio reaches 1; before that, or off the map, it
// does nothing. The site is taken off the map but not deleted until the building stands, so that
// it can go back if the building does not fit.
void ConstructionSite::checkFinished(ResourceSlot const* slot) const
{
    Building* site = slot->getBuilding();
    TileMap* map = site ? site->getMap() : nullptr;
    if (!map) {
        return;
    }
    BuildingClass const* future = getFutureBuildingClassOf(site);
    if (!future || site->getMaterialFillRatio() < 1.0f) {
        return;
    }
    const int x = site->getTileX();
    const int y = site->getTileY();
    // A copy, because releasing the workers changes the site's own list and the same units are
    // offered to the new building below.
    const std::vector<Unit*> workers = site->getWorkers();
    for (size_t i = workers.size(); i > 0; --i) {
        workers[i - 1]->assignTo(nullptr, nullptr);
    }
    site->setState(game::map::BuildingState_Finished);
    map->remove(site);
    Building* building = future->createInstance(site->getObjectTypeId());
    // The site held the same tiles and locks, so the building goes down without the check,
    // facing where the check turned the site (the coast or cliff it stands on).
    if (future->getPossibleDirections() & (1 << site->getDirection())) {
        building->setDirection(site->getDirection());
    }
    if (!map->addWithoutCheck(x, y, building)) {
        cocos2d::CCLog("construction: a finished \"%s\" does not fit at (%d, %d), the site stays",
                       future->getTypeId().c_str(), x, y);
        delete building;
        map->addWithoutCheck(x, y, site);
        site->setState(game::map::BuildingState_Active);
        return;
    }
    building->setState(game::map::BuildingState_Finished);
    building->setState(game::map::BuildingState_Active);
    // Receives the site as well as the building, so it must run before the site is queued for
    // deletion.
    future->onConstructionFinished(site, building, map, x, y);
    future->onBuildingPlaced(building, map, x, y);
    if (!future->getWorkerUnitClasses().empty()) {
        for (size_t i = workers.size(); i > 0; --i) {
            building->tryAssignWorker(workers[i - 1]);
        }
    }
    // Queued rather than deleted at once, as this code runs in a callback from one of the site's
    // own slots.
    map->enqueueForDeletion(site);
    analytics::onBuildingConstructed(building);
    if (game::GameInstance* game = map->getGame()) {
        game->notifyBuildingConstructed(building);
    }
}

BuildingClass const* ConstructionSite::getFutureBuildingClassOf(Building const* site)
{
    for (ResourceSlot const* slot : site->getResourceSlots()) {
        if (isMaterialSlot(slot)) {
            return slot->getClass()->getBuildingClass();
        }
    }
    return nullptr;
}

float ConstructionSite::getResourceProgressWeight(Resource const* resource)
{
    CCAssert(resource, "resource");
    return resource && resource->getName() == "coins" ? 0.1f : 1.0f;
}

namespace {

struct WeightedSums {
    float coins = 0.0f;
    float materials = 0.0f;
};

WeightedSums weigh(std::vector<ResourceAmount> const& amounts)
{
    WeightedSums sums;
    for (ResourceAmount const& a : amounts) {
        const float weighted = a.amount * ConstructionSite::getResourceProgressWeight(a.resource);
        (a.resource->getName() == "coins" ? sums.coins : sums.materials) += weighted;
    }
    return sums;
}

// A share of nothing is complete.
float share(float delivered, float cost)
{
    return cost > 0.0f ? delivered / cost : 1.0f;
}

}  // namespace

// Goods make up 0.7 of the progress and coins 0.3. With 12 of 24 goods and all 130 coins delivered
// this gives 0.5 * 0.7 + 1 * 0.3 = 0.65; the coin weight stands in both sums of its share, so it
// cancels out here.
float ConstructionSite::getProgress(std::vector<ResourceAmount> const& delivered, BuildingClass const* future)
{
    const WeightedSums got = weigh(delivered);
    const WeightedSums costs = weigh(future->getConstructionCosts());
    return share(got.materials, costs.materials) * 0.7f + share(got.coins, costs.coins) * 0.3f;
}

std::vector<ResourceAmount> ConstructionSite::getDelivered(Building const* site)
{
    std::vector<ResourceAmount> delivered;
    for (ResourceSlot const* slot : site->getResourceSlots()) {
        if (isMaterialSlot(slot)) {
            delivered.push_back(ResourceAmount(slot->getStock()->getResource(), slot->getStock()->getAmount()));
        }
    }
    return delivered;
}

void ConstructionSite::onResourceAmountChanged(ResourceSlot const* slot, float, float)
{
    checkFinished(slot);
}

// Reads the size from the future class at once, so that class object must be constructed earlier.
SpecialGroundConstructionSite::SpecialGroundConstructionSite(std::string const& key, BuildingClass const* future_)
    : ConstructionSite(key, future_->getWidth(), future_->getHeight()), future(future_)
{
}

int SpecialGroundConstructionSite::getPossibleDirections() const
{
    return future->getPossibleDirections();
}

// Asks the future class, so the site is accepted only where the finished building could stand.
bool SpecialGroundConstructionSite::canBePlacedAt(Building* site, TileMap const* map, int x, int y,
                                                  game::map::IPlacementFeedbackReceiver* receiver) const
{
    return future->canBePlacedAt(site, map, x, y, receiver);
}

// Replaces the ruins of the general site with a refund; the inherited onBuildingRemoved reaches
// this method as a virtual call.
void SpecialGroundConstructionSite::leaveRuin(Building* site, TileMap* map) const
{
    refundHalf(site, map);
}

ConstructionSiteFisherHut::ConstructionSiteFisherHut()
    : SpecialGroundConstructionSite("const_fishing_lodge", &buildings::fisherHut)
{
}

ConstructionSiteMine::ConstructionSiteMine() : SpecialGroundConstructionSite("const_mine", &buildings::mine)
{
    setPassableEdges(0, 255, 255, 0);
}

// Hands the deposit at the spot over to the site, where onBuildingRemoved finds it again to
// restore the vein.
void ConstructionSiteMine::beforeBuildingPlaced(Building* site, TileMap* map, int x, int y) const
{
    SpecialGroundConstructionSite::beforeBuildingPlaced(site, map, x, y);
    takeOverDepositAt(map, x, y, site, true, true);
}

void ConstructionSiteMine::onBuildingRemoved(Building* site, TileMap* map, int x, int y) const
{
    leaveRuin(site, map);
    ResourceSlot const* deposit = findDeposit(site);
    OreVein const* veinClass = deposit ? OreVein::forResource(deposit->getStock()->getResource()) : nullptr;
    // No vein comes back for a site without a deposit or for a resource that has no vein class.
    if (!veinClass) {
        return;
    }
    // The vein gets back what the site carried, not a new deposit.
    Building* vein = veinClass->createInstance(std::string());
    vein->getResourceSlots().front()->getStock()->setAmount(deposit->getStock()->getAmount());
    if (!map->add(x, y, vein)) {
        delete vein;
    }
}

}  // namespace kelmora
