/*
 * Turns a work house's inputs into its output through the worker assigned to it. When asked for a
 * task, the controller sends the worker to fetch a missing input or, once all are in stock, hands
 * out a ProductionTask. That task walks the worker to its place, swaps inputs for cargo in one
 * step, books the delivery and waits until the work is over. Progress is held in two flags,
 * produced and finished, and in the unit's own state, cargo and transaction, so saving, loading
 * and cancelling must keep all of these in agreement.
 */
#include "kelmora/units/production.h"

#include <algorithm>
#include <typeinfo>

#include "game/eco/broker.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/eco/transaction.h"
#include "game/map/buildingclass.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/task_support.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::Building;
using game::map::MapObject;
using game::map::ResourceSlot;
using game::map::Unit;
using game::map::UnitTask;

const std::string ProductionTask::factoryKey = "production";

namespace {

const float kWeight = 1.0f;
const float kDefaultWorkTime = 10.0f;
// A missing input is always fetched in loads of this size, whatever the recipe needs.
const float kInputLoad = 10.0f;
// Below this durability a work house yields less.
const float kFullYieldDurability = 0.6f;

// Id 0 stands for "no resource", which serialize writes for a null pointer. Here it fails the load
// just like an unknown id, so callers can use the result without a null check after true.
bool readResourceById(game::DataChunk* chunk, Resource const** out)
{
    uint8_t id = 0;
    chunk->read(&id);
    *out = id ? Resource::findInstance(static_cast<char>(id)) : nullptr;
    if (!*out) {
        game::map::failMapLoad("a production record names resource id %d", id);
        return false;
    }
    return true;
}

}  // namespace

// ---- ProductionUnit ----

UnitTask* ProductionUnit::requestNewTask(Unit* unit)
{
    Building* workHouse = unit->getWorkHouse();
    if (!workHouse) {
        return nullptr;
    }
    std::vector<Unit*> const& workers = workHouse->getWorkers();
    CCAssert(std::find(workers.begin(), workers.end(), unit) != workers.end(), "is a worker of its work house");
    ResourceSlot* out = workHouse->getResourceSlot(output.resource, game::map::ResourceSlot_Output);
    CCAssert(out, "slot");
    // A full stockyard stops both production and fetching, since a new product would find no room;
    // the worker then gets no task.
    if (!out || out->getStock()->getStockyard()->getFillRatio() >= 1.0f) {
        return nullptr;
    }
    std::vector<ResourceSlot*> missing;
    for (ResourceAmount const& input : inputs) {
        ResourceSlot* slot = workHouse->getResourceSlot(input.resource, game::map::ResourceSlot_Input);
        CCAssert(slot, "slot");
        // Exactly enough counts as present: with 3 needed and 3 in stock the slot is not missing,
        // with 2 in stock it is.
        if (slot && input.amount > slot->getStock()->getAmount()) {
            missing.push_back(slot);
        }
    }
    if (missing.empty()) {
        ProductionTask* task = new ProductionTask(unit, inputs, output);
        task->setWorkTime(getWorkTime(unit));
        return task;
    }
    // One missing input is picked at random per request, so several workers of a house tend to
    // spread over the shortages. The load is taken from output slots elsewhere and brought to this
    // slot.
    ResourceSlot* slot = zkutil::globalRand.oneOf(missing);
    return new game::map::PickUpTask(unit, ResourceAmount(slot->getStock()->getResource(), kInputLoad), slot,
                                     game::map::ResourceSlot_Output, 0.0f);
}

// ---- ProductionTask ----

ProductionTask::ProductionTask()
    : UnitTask(factoryKey, nullptr, 0.0f), outSlot(nullptr), workTime(kDefaultWorkTime), produced(false),
      finished(false)
{
}

ProductionTask::ProductionTask(Unit* owner, std::vector<ResourceAmount> const& inputs_, ResourceAmount const& output_)
    : UnitTask(factoryKey, owner, kWeight), inputs(inputs_), output(output_), outSlot(nullptr),
      workTime(kDefaultWorkTime), produced(false), finished(false)
{
}

int ProductionTask::producedAmount(float amount, float durability, bool keepsOutput, float modifier)
{
    // At or below the threshold the yield falls in proportion to durability. With amount 10,
    // durability 0.3 and modifier 1.5: 10 * 0.3 / 0.6 = 5, times 1.5 = 7.5, rounded to 8.
    // Durability 0 gives 0, which the lower bound lifts to 1.
    if (!keepsOutput && !(durability > kFullYieldDurability)) {
        amount *= std::max(0.0f, durability / kFullYieldDurability);
    }
    return std::max(1, static_cast<int>(amount * modifier + 0.5f));
}

bool ProductionTask::update(float dt)
{
    Unit* owner = getUnit();
    // Nothing happens until the unit is idle. Since doProduction puts it to work, the produced
    // branch below is reached only after that work has ended.
    if (owner->getState() != game::map::Unit_Idle) {
        return false;
    }
    if (produced) {
        finished = true;
        return true;
    }
    Building* workHouse = owner->getWorkHouse();
    if (!workHouse) {
        return true;
    }
    game::map::VisitorSlot* slot = owner->getVisitorSlot();
    // A slot already held in this house is kept, so the lookup is not repeated on every update.
    // Without a free-standing slot for this unit class the pointer is null and the worker walks to
    // the building itself.
    if (!slot || slot->getBuilding() != workHouse) {
        slot = workHouse->findVisitorSlot(owner->getUnitClass());
        // Releases a slot of another building.
        owner->setVisitorSlot(slot);
    }
    // The slot is claimed before arrival, but a visitor already registered there is never
    // displaced.
    if (slot && !slot->getVisitor()) {
        slot->setVisitor(owner);
    }
    game::map::PathFinderResult result = game::map::PathFinderResult_NotFound;
    const bool arrived = slot ? owner->walkToVisitorSlot(slot, &result) : owner->walkToBuilding(workHouse, &result);
    if (arrived) {
        doProduction();
        // Set even when doProduction returned early for lack of an input; the task then ends on
        // the next idle update instead of trying again.
        produced = true;
    }
    return false;
}

void ProductionTask::doProduction()
{
    Unit* owner = getUnit();
    Building* workHouse = owner->getWorkHouse();
    std::vector<ResourceSlot*> inSlots;
    for (ResourceAmount const& input : inputs) {
        ResourceSlot* slot = workHouse->getResourceSlot(input.resource, game::map::ResourceSlot_Input);
        // All inputs are checked before any is removed, so a shortage in the last one leaves the
        // earlier stocks untouched. The available amount is compared, not the total one used when
        // the task was handed out.
        if (!slot || slot->getStock()->getAvailableAmount() < input.amount) {
            return;
        }
        inSlots.push_back(slot);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const ResourceAmount taken = inSlots[i]->getStock()->remove(inputs[i].amount);
        CCAssert(taken.amount == inputs[i].amount, "taken.amount == it->amount");
    }
    outSlot = workHouse->getResourceSlot(output.resource, game::map::ResourceSlot_Output);
    CCAssert(outSlot, "out_slot");
    if (!outSlot) {
        return;
    }
    game::GameInstance* game = gameOfUnit(owner);
    // Without a game instance the modifier is neutral.
    const float modifier = game ? game->getProductionModifier(workHouse->getClass()) : 1.0f;
    const int amount = producedAmount(output.amount, workHouse->getDurability(),
                                      workHouse->getClass()->hasFlag(game::map::Building_KeepsOutput), modifier);
    // The cargo must equal the booked amount, because deserialize books the delivery again from
    // the cargo alone.
    owner->setCargo(ResourceAmount(output.resource, static_cast<float>(amount)));
    game::eco::Transaction* trans = outSlot->bookDelivery(owner, static_cast<float>(amount));
    CCAssert(trans, "trans");
    if (trans) {
        trans->production = true;
    }
    owner->work(workTime, true);
}

bool ProductionTask::dependsOn(MapObject* object)
{
    Unit* owner = getUnit();
    game::eco::Transaction* transaction = owner->getTransaction();
    // The transaction may be absent or have no source building, so each link is tested before the
    // comparison. listReferences reports the same two buildings and has to change together with
    // this test.
    const bool source = transaction && transaction->from && transaction->from->getBuilding() &&
                        static_cast<MapObject*>(transaction->from->getBuilding()) == object;
    const bool workHouse = owner->getWorkHouse() && static_cast<MapObject*>(owner->getWorkHouse()) == object;
    if (!source && !workHouse) {
        return false;
    }
    if (transaction) {
        owner->cancelTransaction(transaction);
    }
    if (owner->getCargo().resource) {
        owner->setCargo(ResourceAmount::empty);
    }
    if (tasks::isWorking(owner)) {
        owner->setState(game::map::Unit_Idle);
    }
    return true;
}

bool ProductionTask::listReferences(std::vector<MapObject const*>* out) const
{
    // A derived class gets false, as this list covers only what ProductionTask itself depends on.
    if (typeid(*this) != typeid(ProductionTask)) {
        return false;
    }
    Unit const* owner = getUnit();
    game::eco::Transaction const* transaction = owner ? owner->getTransaction() : nullptr;
    if (transaction && transaction->from && transaction->from->getBuilding()) {
        out->push_back(transaction->from->getBuilding());
    }
    if (owner && owner->getWorkHouse()) {
        out->push_back(owner->getWorkHouse());
    }
    return true;
}

// The order and width of the fields must match deserialize exactly. The input count is written as
// one byte and capped at kMaxInputs, so the count always agrees with the entries that follow.
void ProductionTask::serialize(game::DataChunk* chunk,
                               std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    CCAssert(inputs.size() < 255, "in_resources.size() < 255");
    chunk->write(getWeight());
    chunk->write(static_cast<uint8_t>(output.resource ? output.resource->getId() : 0));
    chunk->write(output.amount);
    const size_t n = std::min(inputs.size(), kMaxInputs);
    chunk->write(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        chunk->write(static_cast<uint8_t>(inputs[i].resource ? inputs[i].resource->getId() : 0));
        chunk->write(inputs[i].amount);
    }
    chunk->write(workTime);
    chunk->write(produced);
    chunk->write(finished);
}

bool ProductionTask::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping)
{
    if (!tasks::readWeight(this, chunk) || !readResourceById(chunk, &output.resource)) {
        return false;
    }
    chunk->read(&output.amount);
    uint8_t n = 0;
    chunk->read(&n);
    if (n > kMaxInputs) {
        game::map::failMapLoad("a production record lists %d inputs", n);
        return false;
    }
    inputs.clear();
    for (int i = 0; i < n; ++i) {
        ResourceAmount input;
        if (!readResourceById(chunk, &input.resource)) {
            return false;
        }
        chunk->read(&input.amount);
        inputs.push_back(input);
    }
    chunk->read(&workTime);
    chunk->read(&produced);
    chunk->read(&finished);
    // Checked before produced and finished decide how the task resumes.
    if (chunk->hasReadError()) {
        return false;
    }
    // Before production the task simply starts with the walk again, and after finishing nothing is
    // left to deliver, so neither case needs a booking.
    if (!produced || finished) {
        return true;
    }
    // Saved while the worker works inside: it delivers what it carries.
    Unit* owner = getUnit();
    ResourceAmount const& cargo = owner->getCargo();
    Building* workHouse = owner->getWorkHouse();
    // An existing transaction also fails the load, since booking again would give the same cargo a
    // second delivery.
    if (!cargo.resource || !(cargo.amount > 0.0f) || *cargo.resource != *output.resource ||
        owner->getState() != game::map::Unit_WorkingInBuilding || !workHouse || owner->getTransaction()) {
        game::map::failMapLoad("a worker saved at production carries nothing or is not at work in its work house");
        return false;
    }
    outSlot = workHouse->getResourceSlot(output.resource, game::map::ResourceSlot_Output);
    if (!outSlot) {
        game::map::failMapLoad("a \"%s\" has no output slot of %s", workHouse->getClass()->getTypeId().c_str(),
                               output.resource->getName().c_str());
        return false;
    }
    game::eco::Transaction* trans = outSlot->bookDelivery(owner, cargo.amount);
    // The production mark is set anew on the fresh transaction, as in doProduction; if no booking
    // is possible, the load fails.
    if (trans) {
        trans->production = true;
    }
    return trans != nullptr;
}

}  // namespace kelmora
