/*
 * Supplies the sender, go-to target, wording and button of tickets about full storage, missing
 * resources or workers, and decay. The constructors keep raw pointers to the objects concerned and
 * nothing here frees them, so those objects must outlive the ticket. Texts are put together anew
 * on each getText call, so they follow the present state of the building and the game. The
 * building tickets fill in the name through getBuildingName, except the decay-down ticket, which
 * picks one of two fixed texts.
 */
#include "game/map/buildingtickets.h"

#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/unitclass.h"
#include "zklang/string_table.h"

namespace game {
namespace map {

GlobalStockFullTicket::GlobalStockFullTicket(eco::GlobalStock* stock_)
    : Ticket(TicketType_GlobalStockFull), stock(stock_)
{
}

ITicketSender* GlobalStockFullTicket::getSender() const
{
    return stock;
}

std::string GlobalStockFullTicket::getText() const
{
    // While no storage can be built, the ticket does not send the player to build one.
    GameInstance const* game = stock ? stock->getGame() : nullptr;
    // The content hook is optional, so it is tested before the call. Without a stock, a game or
    // the hook, the ordinary text is used.
    if (game && game->getContent().canBuildStorage && !game->getContent().canBuildStorage(game)) {
        return zkutil::localize("T_GAME_TICKET_GLOBALSTOCKFULL_LOCKED");
    }
    return zkutil::localize("T_GAME_TICKET_GLOBALSTOCKFULL");
}

std::string GlobalStockFullTicket::getButtonImage() const
{
    return "but_build_2.png";
}

TicketAction GlobalStockFullTicket::getButtonAction() const
{
    TicketAction action;
    action.kind = TicketAction::OpenBuildMenu;
    return action;
}

BuildingTicket::BuildingTicket(int type, Building* building_) : Ticket(type), building(building_)
{
}

ITicketSender* BuildingTicket::getSender() const
{
    return building ? static_cast<MapObject*>(building) : nullptr;
}

MapObject* BuildingTicket::getGotoTarget() const
{
    return building;
}

std::string BuildingTicket::getBuildingName() const
{
    // A missing building or class gives an empty name, so the callers can still produce their
    // text.
    if (!building || !building->getClass()) {
        return std::string();
    }
    return zkutil::localize(building->getClass()->getNameTextKey());
}

// The slot does not enter the text, which names the building only; it is handed out through
// getData.
BuildingStockFullTicket::BuildingStockFullTicket(Building* building_, ResourceSlot* slot_)
    : BuildingTicket(TicketType_BuildingStockFull, building_), slot(slot_)
{
}

std::string BuildingStockFullTicket::getText() const
{
    return zkutil::localizeWithParams(std::string("T_GAME_TICKET_BUILDINGSTOCKFULL"),
                                      {{"BUILDINGNAME", getBuildingName()}});
}

// Starts with the general text. setText can swap the key later, and getText passes the same two
// parameters to whichever key is set.
BuildingRequiresResourceTicket::BuildingRequiresResourceTicket(Building* building_, eco::Resource const* resource_,
                                                               int flags_)
    : BuildingTicket(TicketType_BuildingRequiresResource, building_), resource(resource_), flags(flags_),
      textKey("T_GAME_TICKET_BUILDINGREQUIRESRESSOURCE")
{
}

std::string BuildingRequiresResourceTicket::getText() const
{
    std::string name;
    if (resource) {
        // Only the 0x10 bit counts: flags 0x11 gives the harvest name, flags 0x01 the ordinary
        // one. Without a resource the name stays empty.
        name = (flags & Flag_HarvestName) ? resource->getLocalizedHarvestName() : resource->getLocalizedName();
    }
    return zkutil::localizeWithParams(textKey, {{"BUILDINGNAME", getBuildingName()}, {"RESSOURCE", name}});
}

BuildingHasNoWorkerTicket::BuildingHasNoWorkerTicket(Building* building_)
    : BuildingTicket(TicketType_BuildingHasNoWorker, building_)
{
}

std::string BuildingHasNoWorkerTicket::getText() const
{
    return zkutil::localizeWithParams(std::string("T_GAME_TICKET_NOWORKER"), {{"BUILDINGNAME", getBuildingName()}});
}

BuildingDecayTicket::BuildingDecayTicket(Building* building_) : BuildingTicket(TicketType_BuildingDecay, building_)
{
}

std::string BuildingDecayTicket::getText() const
{
    return zkutil::localizeWithParams(std::string("T_GAME_TICKET_BUILDINGDECAY"),
                                      {{"BUILDINGNAME", getBuildingName()}});
}

BuildingDecayDownTicket::BuildingDecayDownTicket(Building* building_)
    : BuildingTicket(TicketType_BuildingDecayDown, building_)
{
}

std::string BuildingDecayDownTicket::getText() const
{
    // One worker class in the list is enough for the building text. An empty list, or a missing
    // building or class, leaves this false and gives the townhouse text.
    bool workers = false;
    if (getBuilding() && getBuilding()->getClass()) {
        for (UnitClass const* uc : getBuilding()->getClass()->getWorkerUnitClasses()) {
            if (uc->isWorkerClass()) {
                workers = true;
                break;
            }
        }
    }
    return zkutil::localize(workers ? "T_GAME_TICKET_BUILDINGDOWN" : "T_GAME_TICKET_TOWNHOUSEDOWN");
}

}  // namespace map
}  // namespace game
