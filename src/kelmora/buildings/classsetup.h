#pragma once
// Shorthands for the constructors of the content building classes.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/buildingclass.h"
#include "game/map/coordinate.h"
#include "game/map/resourceslot.h"
#include "game/map/visitorslot.h"
#include "kelmora/units/jobs.h"

namespace kelmora {
namespace setup {

const int kInput = game::map::ResourceSlot_Input;
const int kOutput = game::map::ResourceSlot_Output;

inline void addSlot(game::map::BuildingClass* c, game::eco::Resource const& resource, float capacity, int type)
{
    c->addResourceSlot(game::map::ResourceSlotClass(capacity, &resource, type));
}

inline void addCosts(game::map::BuildingClass* c, std::initializer_list<game::eco::ResourceAmount> costs)
{
    for (game::eco::ResourceAmount const& cost : costs) {
        c->addConstructionCost(cost.resource, cost.amount);
    }
}

// A visitor slot class of the name, not yet added to a building class.
inline game::map::VisitorSlotClass* makeVisitorSlot(std::string const& name,
                                                    std::initializer_list<game::map::Coordinate> positions,
                                                    std::initializer_list<game::map::UnitClass*> admitted)
{
    game::map::VisitorSlotClass* slot = new game::map::VisitorSlotClass(name);
    for (game::map::Coordinate const& p : positions) {
        slot->addPosition(p);
    }
    for (game::map::UnitClass* u : admitted) {
        slot->addUnitClass(u);
    }
    return slot;
}

// As above, added to the class.
inline game::map::VisitorSlotClass* newVisitorSlot(game::map::BuildingClass* c, std::string const& name,
                                                   std::initializer_list<game::map::Coordinate> positions,
                                                   std::initializer_list<game::map::UnitClass*> admitted)
{
    game::map::VisitorSlotClass* slot = makeVisitorSlot(name, positions, admitted);
    c->addVisitorSlot(slot);
    return slot;
}

// Takes the job over and hands it back for the visitor slots.
template <class Job>
Job* addJob(game::map::BuildingClass* c, Job* job)
{
    c->add(job);
    return job;
}

inline ProductionUnit* production(std::string const& skin, std::vector<game::eco::ResourceAmount> const& inputs,
                                  game::eco::ResourceAmount const& output, float workTime)
{
    ProductionUnit* job = new ProductionUnit(skin, inputs, output);
    job->setWorkTime(workTime);
    return job;
}

inline void setTexts(game::map::BuildingClass* c, std::string const& name)
{
    c->setNameTextKey("T_GAME_BUILDING_" + name);
    c->setInfoTextKey("T_GAME_BUILDING_INFO_" + name);
}

// Front, then the right, then the back, then the left side.
inline void setEdges(game::map::BuildingClass* c, uint16_t yMinus, uint16_t xPlus, uint16_t yPlus, uint16_t xMinus)
{
    c->setPassableEdges(yMinus, xPlus, yPlus, xMinus);
}

// Puts the "carpenter" visitor slot of the base class on the one tile.
inline void moveCarpenterSlot(game::map::BuildingClass* c, game::map::Coordinate const& at)
{
    game::map::VisitorSlotClass* carpenter = c->getVisitorSlotClass("carpenter");
    carpenter->clearPositions();
    carpenter->addPosition(at);
}

}  // namespace setup
}  // namespace kelmora
