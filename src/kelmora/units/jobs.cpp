#include "kelmora/units/jobs.h"

#include "game/map/buildingtickets.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/ticket.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::Unit;

namespace {

const float kChangeOfClothesSeconds = 2.5f;

// A building-requires-resource ticket naming the resource.
bool isMissingResourceTicket(game::Ticket const* ticket, Resource const* resource)
{
    game::map::BuildingRequiresResourceTicket const* missing =
        dynamic_cast<game::map::BuildingRequiresResourceTicket const*>(ticket);
    return missing && resource && missing->getResource() == resource;
}

}  // namespace

bool TownieUnitClass::acceptsUnit(Unit const* unit) const
{
    return unit && unit->getUnitController() && unit->getUnitController()->getTypeId() == "townie";
}

void DressedUnitClass::onUnitAssigned(Unit* unit)
{
    TownieUnitClass::onUnitAssigned(unit);
    unit->changeSkin(skin, kChangeOfClothesSeconds);
}

ProductionUnit::ProductionUnit(std::string const& skin_, std::vector<ResourceAmount> const& inputs_,
                               ResourceAmount const& output_)
    : DressedUnitClass(skin_), inputs(inputs_), output(output_), workTime(1.0f)
{
}

bool ProductionUnit::producesResource(Unit const*, Resource const* resource) const
{
    return output.resource == resource;
}

bool ProductionUnit::resolvesTicket(game::Ticket const* ticket) const
{
    for (ResourceAmount const& input : inputs) {
        if (isMissingResourceTicket(ticket, input.resource)) {
            return true;
        }
    }
    return false;
}

std::string ProductionUnit::getOutputIcon() const { return output.resource->getName(); }

std::vector<std::string> ProductionUnit::getOutputIconFiles() const
{
    std::vector<std::string> files;
    for (ResourceAmount const& input : inputs) {
        files.push_back("res_" + input.resource->getName() + ".png");
    }
    return files;
}

HarvesterUnit::HarvesterUnit(std::string const& skin_, ResourceAmount const& harvest_)
    : DressedUnitClass(skin_), harvest(harvest_), harvestTime(15.0f)
{
}

bool HarvesterUnit::producesResource(Unit const*, Resource const* resource) const
{
    return harvest.resource == resource;
}

bool HarvesterUnit::resolvesTicket(game::Ticket const* ticket) const
{
    return isMissingResourceTicket(ticket, harvest.resource);
}

std::string HarvesterUnit::getOutputIcon() const { return harvest.resource->getName(); }

WinemakerUnit::WinemakerUnit(std::string const& skin_, ResourceAmount const& input_, ResourceAmount const& output_)
    : DressedUnitClass(skin_), input(input_), output(output_)
{
}

bool WinemakerUnit::producesResource(Unit const*, Resource const* resource) const
{
    return output.resource == resource;
}

std::string WinemakerUnit::getOutputIcon() const { return output.resource->getName(); }

MinerUnit::MinerUnit(std::string const& skin_, Resource const* resource) : DressedUnitClass(skin_), mined(resource) {}

std::string MinerUnit::getOutputIcon() const { return mined->getName(); }

bool HunterUnit::resolvesTicket(game::Ticket const* ticket) const
{
    game::map::BuildingRequiresResourceTicket const* missing =
        dynamic_cast<game::map::BuildingRequiresResourceTicket const*>(ticket);
    return missing && missing->getResource() && missing->getResource()->getName() == "meat";
}

}  // namespace kelmora
