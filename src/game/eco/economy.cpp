/*
 * Turns samples of how well the residents' needs and wishes were met into a happiness value, and
 * derives a morale factor and the chance of complaints from it. A sample enters through satisfy,
 * lands in the ring buffer of its Satisfaction and marks the levels stale. recalculate then
 * refreshes levels, happiness and tax values in that order, each refreshed stage marking the next
 * one stale. Listeners and tickets are served along the same path. Saving keeps the samples and
 * the tax rate, and loading rebuilds everything derived through recalculate.
 */
#include "game/eco/economy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/unit.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "zklang/string_table.h"
#include "zkutil/strutil.h"

namespace game {
namespace eco {

namespace {
// atan(2) in single precision: a wish sum of 6 at modifier 1 gives a level of exactly 1.
const float kAtanTwo = 1.1071487665176392f;
// Shared by the need and happiness tickets: a value of exactly 0.5 still opens one, and it closes
// as soon as the value is above.
const float kTicketLevel = 0.5f;
const uint8_t kChunkVersion = 0;
}  // namespace

// ---- Satisfaction ----

Satisfaction::Satisfaction(std::string const& id_, int size, float initial) : id(id_), index(0), need(false)
{
    CCAssert(id.empty() == false, "id.empty() == false");
    // The size is a divisor in getValue and the modulus in addSample, so an empty buffer cannot
    // work. All slots start at the same value, so it does not matter that index starts at 0.
    CCAssert(size > 0, "size > 0");
    values.assign(static_cast<size_t>(size), initial);
}

Satisfaction::~Satisfaction()
{
}

// index marks the newest sample, so the slot after it is the oldest: step first, then overwrite.
// With 4 slots and index 3 the new sample goes to slot 0. The index moves on even when the value
// is the same; the answer tells the caller whether the average can have changed.
bool Satisfaction::addSample(float v)
{
    index = (index + 1) % static_cast<int>(values.size());
    const bool changed = values[static_cast<size_t>(index)] != v;
    values[static_cast<size_t>(index)] = v;
    return changed;
}

float Satisfaction::getValue() const
{
    float sum = 0.0f;
    for (float v : values) {
        sum += v;
    }
    return sum / static_cast<float>(values.size());
}

// Needs and wishes share one key prefix: the id "food" gives T_GAME_NEED_NAME_FOOD.
std::string Satisfaction::getLocalizedName() const
{
    return zkutil::localize("T_GAME_NEED_NAME_" + zkutil::StrUtil::toUpper(id));
}

// ---- Economy ----

Economy::Economy(GameInstance* game_)
    : game(game_), taxRate(0.25f), effectiveTaxRate(0.0f), needsLevel(0.0f), wishesLevel(0.0f), rawHappiness(0.0f),
      happiness(0.0f), moraleFactor(0.0f), complainProbability(0.0f), levelsStale(true), happinessStale(true),
      taxesStale(true)
{
}

// The two maps hold plain pointers made in addSatisfaction; they are owned here and freed nowhere
// else in this class.
Economy::~Economy()
{
    for (auto& entry : needs) {
        delete entry.second;
    }
    for (auto& entry : wishes) {
        delete entry.second;
    }
}

// A name must be unique across both maps, because getSatisfaction looks in the needs first and a
// wish of the same name would be hidden. The levels are just marked stale here; the new entry
// counts from the next recalculate.
void Economy::addSatisfaction(Satisfactions& list, std::string const& name, int samples, float initial, bool need)
{
    CCAssert(needs.find(name) == needs.end(), "needs.find(name) == needs.end()");
    CCAssert(wishes.find(name) == wishes.end(), "wishes.find(name) == wishes.end()");
    Satisfaction* s = new Satisfaction(name, samples, initial);
    s->need = need;
    list[name] = s;
    levelsStale = true;
}

void Economy::addNeed(std::string const& name, int samples, float initial)
{
    addSatisfaction(needs, name, samples, initial, true);
}

void Economy::addWish(std::string const& name, int samples, float initial)
{
    addSatisfaction(wishes, name, samples, initial, false);
}

Satisfaction* Economy::getSatisfaction(std::string const& name) const
{
    Satisfactions::const_iterator it = needs.find(name);
    if (it != needs.end()) {
        return it->second;
    }
    it = wishes.find(name);
    return it != wishes.end() ? it->second : nullptr;
}

float Economy::getSatisfactionValue(std::string const& name) const
{
    Satisfaction* s = getSatisfaction(name);
    return s ? s->getValue() : 0.0f;
}

void Economy::satisfy(map::Unit* unit, std::string const& name, float amount)
{
    Satisfaction* s = getSatisfaction(name);
    if (!s) {
        return;
    }
    // A sample equal to the one it replaces leaves the average as it was, so tickets, listeners
    // and the recalculation are skipped. The unit further down is told in either case.
    if (s->addSample(amount)) {
        levelsStale = true;
        if (s->isNeed()) {
            checkNeedTicket(s);
        }
        const float value = s->getValue();
        Listeners const& listeners = getListeners();
        // Listeners of the single need or wish run before recalculate, so getHappiness still gives
        // them the old value. The loop goes backwards and checks the index each time, because a
        // call may shrink the list.
        for (size_t i = listeners.size(); i > 0; --i) {
            if (i <= listeners.size()) {
                listeners[i - 1]->onHappynessChanged(name, value);
            }
        }
        recalculate();
    }
    if (unit) {
        unit->notifyListeners(&map::UnitListener::onUnitSatisfactionChanged, unit, s, amount);
    }
}

void Economy::satisfyAtBuilding(map::Unit* unit, map::Building* building, std::string const& name, float amount)
{
    float condition = 0.0f;
    if (building) {
        const float durability = building->getDurability();
        // From a durability of 0.6 upwards the building counts in full; below that the effect
        // falls linearly. A durability of 0.3 gives a condition of 0.5, so an amount of 0.8
        // arrives as 0.4. Without a building the condition stays 0, and a sample of 0 is still
        // recorded, which can lower the average.
        condition = durability < 0.6f ? durability / 0.6f : 1.0f;
    }
    const float scaled = amount * condition;
    satisfy(unit, name, scaled);
    Satisfaction* s = getSatisfaction(name);
    if (s && building) {
        building->notifyVisitorSatisfied(s, scaled);
    }
}

// The needs and wishes do not depend on the rate, so their levels stay valid and the later stages
// alone are marked stale.
void Economy::setTaxRate(float rate)
{
    taxRate = rate;
    happinessStale = true;
    taxesStale = true;
    recalculate();
}

// The stored level can pass 1: a wish sum of 9 at modifier 1 gives atan(3) / atan(2), about 1.13.
// The cap is for readers; recalculate uses the uncapped level.
float Economy::getWishesLevel() const
{
    return std::min(wishesLevel, 1.0f);
}

// The stored happiness has no upper limit applied. With both levels at 1 and a tax rate of 0.25 it
// is 2.5625, which reads as 2 here.
float Economy::getHappiness() const
{
    return std::max(0.0f, std::min(happiness, 2.0f));
}

float Economy::getRawHappiness() const
{
    return std::max(0.0f, std::min(rawHappiness, 2.0f));
}

float Economy::getHappinessModifier() const
{
    return game ? game->modHappiness : 1.0f;
}

float Economy::getTaxModifier() const
{
    return game ? game->modTaxes : 1.0f;
}

// Works in three stages, each run when its flag is set, so a call with nothing stale changes
// nothing. The happiness and tax modifiers of the game are read inside their stages, so a changed
// modifier counts once that stage is stale again.
void Economy::recalculate()
{
    const float before = happiness;
    if (levelsStale) {
        levelsStale = false;
        // The worst need sets the level, so a good one cannot make up for a bad one. Starting from
        // 1 caps the level and also gives 1 when there are no needs.
        float level = 1.0f;
        for (auto const& entry : needs) {
            level = std::min(level, entry.second->getValue());
        }
        needsLevel = level;
        float sum = 0.0f;
        for (auto const& entry : wishes) {
            sum += entry.second->getValue();
        }
        // The arc tangent makes each further wish worth less: at modifier 1 a sum of 3 already
        // gives about 0.71, while 6 gives 1.
        const float angle = static_cast<float>(std::atan(static_cast<double>(sum * getHappinessModifier()) / 3.0));
        wishesLevel = angle / kAtanTwo;
        happinessStale = true;
    }
    if (happinessStale) {
        happinessStale = false;
        // Because of the product, happiness before tax is 0 when either level is 0. Needs at 0.5
        // and wishes at 1 give 1.5 * 0.5 = 0.75. The tax term is neutral at rate 1, adds 0.5625 at
        // 0.25 and takes 0.75 at 2, so the same town ends at 0 at the highest rate.
        rawHappiness = (needsLevel + wishesLevel) * (needsLevel * wishesLevel);
        happiness = std::max(0.0f, rawHappiness + (taxRate - 1.0f) * -0.75f);
        taxesStale = true;
    }
    if (taxesStale) {
        taxesStale = false;
        effectiveTaxRate = taxRate * getTaxModifier();
        // Morale is 1 at happiness 1, about 0.48 at 0 and about 1.52 at 2. The chance of
        // complaints falls from 0.5 at happiness 0 to 0.25 at 0.5, and is 0 from 1 upwards.
        moraleFactor = static_cast<float>(std::atan(static_cast<double>(happiness) - 1.0) / 1.5 + 1.0);
        complainProbability = happiness > 1.0f ? 0.0f : (1.0f - happiness) * 0.5f;
    }
    // All fields are written and the flags cleared by now, so a listener may read them or call
    // back into this class. The local copy gives every listener of this round the same value.
    if (happiness != before) {
        const float value = happiness;
        Listeners const& listeners = getListeners();
        for (size_t i = listeners.size(); i > 0; --i) {
            if (i <= listeners.size()) {
                listeners[i - 1]->onHappynessChanged(value);
            }
        }
        checkHappinessTicket();
    }
}

void Economy::checkNeedTicket(Satisfaction* need)
{
    if (!game) {
        return;
    }
    TicketHandler& tickets = game->getTicketHandler();
    // Type, sender and data together identify the ticket, so each need has its own and a second
    // one is not opened while the first is found.
    Ticket* open = tickets.findTicket(TicketType_NeedUnsatisfied, this, need);
    const float value = need->getValue();
    if (value <= kTicketLevel && !open) {
        tickets.openTicket(new NeedUnsatisfiedTicket(this, need));
    } else if (value > kTicketLevel && open) {
        tickets.closeTicket(open);
    }
}

void Economy::checkHappinessTicket()
{
    if (!game) {
        return;
    }
    TicketHandler& tickets = game->getTicketHandler();
    // Searched with null sender and data because HappynessDownTicket returns null for both; the
    // two have to stay in step.
    Ticket* open = tickets.findTicket(TicketType_HappynessDown, nullptr, nullptr);
    if (happiness <= kTicketLevel && !open) {
        tickets.openTicket(new HappynessDownTicket());
    } else if (happiness > kTicketLevel && open) {
        tickets.closeTicket(open);
    }
}

// ---- Persistence ----

namespace {

void writeSatisfactions(DataChunk* data, Economy::Satisfactions const& list)
{
    data->write(static_cast<int32_t>(list.size()));
    for (auto const& entry : list) {
        Satisfaction const* s = entry.second;
        std::vector<float> const& values = s->getValues();
        const int32_t count = static_cast<int32_t>(values.size());
        data->writeString(entry.first);
        data->write(count);
        // The sample count is stored twice. readSatisfactions reads both to stay aligned but
        // checks the first, so dropping one here would shift everything after it.
        data->write(count);
        // Oldest first: the one after the newest, wrapping round; the newest last.
        for (int32_t i = 1; i <= count; ++i) {
            // With 4 samples and index 1 the slots are written in the order 2, 3, 0, 1.
            data->write(values[static_cast<size_t>((s->getIndex() + i) % count)]);
        }
    }
}

typedef std::vector<std::pair<Satisfaction*, std::vector<float>>> SampleUpdates;

// Collects the samples in out and leaves the satisfactions untouched, so the caller can still give
// up without a trace. Configured entries that the chunk does not mention keep their present
// samples.
bool readSatisfactions(DataChunk* data, Economy::Satisfactions const& list, SampleUpdates& out)
{
    int32_t entries = 0;
    if (!data->read(&entries) || entries < 0) {
        return false;
    }
    for (int32_t e = 0; e < entries; ++e) {
        const std::string name = data->readString();
        int32_t count = 0;
        int32_t again = 0;
        data->read(&count);
        data->read(&again);
        if (data->hasReadError()) {
            return false;
        }
        Economy::Satisfactions::const_iterator it = list.find(name);
        if (it == list.end()) {
            cocos2d::CCLog("economy: saved satisfaction \"%s\" is not configured", name.c_str());
            return false;
        }
        // Compared before the vector is made, so a damaged count cannot ask for a negative or huge
        // size.
        if (count != static_cast<int32_t>(it->second->getValues().size())) {
            cocos2d::CCLog("economy: satisfaction \"%s\" has %d samples, %d configured", name.c_str(),
                           static_cast<int>(count), static_cast<int>(it->second->getValues().size()));
            return false;
        }
        std::vector<float> samples(static_cast<size_t>(count));
        // A sample is what a resident got for the need or wish: never negative.
        for (float& v : samples) {
            data->read(&v);
            // NaN compares false with everything, so the sign test alone would let it through.
            if (!std::isfinite(v) || v < 0.0f) {
                cocos2d::CCLog("economy: satisfaction \"%s\" holds a sample out of range", name.c_str());
                return false;
            }
        }
        if (data->hasReadError()) {
            return false;
        }
        out.push_back(std::make_pair(it->second, std::move(samples)));
    }
    return true;
}

}  // namespace

// The order needs, wishes, tax rate is the format; deserialize reads in the same order. Levels and
// happiness are left out because they follow from these.
DataChunk* Economy::serialize() const
{
    DataChunk* data = new DataChunk(DataChunkType_Data, SaveGameData_Economy, kChunkVersion);
    writeSatisfactions(data, needs);
    writeSatisfactions(data, wishes);
    data->write(taxRate);
    return data;
}

bool Economy::deserialize(DataChunk* data)
{
    if (!data || data->getId() != SaveGameData_Economy || data->getType() != DataChunkType_Data) {
        return false;
    }
    std::string reason;
    if (!data->hasReadableVersion(kChunkVersion, "the economy", &reason)) {
        cocos2d::CCLog("economy: %s", reason.c_str());
        return false;
    }
    // Everything is checked before anything changes.
    SampleUpdates updates;
    if (!readSatisfactions(data, needs, updates) || !readSatisfactions(data, wishes, updates)) {
        cocos2d::CCLog("economy: economy chunk does not match the game's needs and wishes");
        return false;
    }
    float rate = 0.0f;
    // A rate that is not finite rejects the chunk, while a finite one outside the range is clamped
    // below and the load goes on.
    if (!data->read(&rate) || !std::isfinite(rate)) {
        cocos2d::CCLog("economy: economy chunk is truncated");
        return false;
    }
    if (rate < kMinTaxRate || rate > kMaxTaxRate) {
        // The slider's range, as setTaxRate of the player actions keeps it.
        cocos2d::CCLog("economy: the saved tax rate %g is out of range; clamped", static_cast<double>(rate));
        rate = clampTaxRate(rate);
    }
    for (auto& update : updates) {
        update.first->values = std::move(update.second);
        // The samples were saved oldest first, so the newest is now in the last slot. The next
        // addSample wraps to slot 0 and replaces the oldest, as before saving.
        update.first->index = static_cast<int>(update.first->values.size()) - 1;
    }
    taxRate = rate;
    levelsStale = true;
    happinessStale = true;
    taxesStale = true;
    // Runs after all samples and the rate are in place, so listeners hear at most one change of
    // the overall happiness for the whole load.
    recalculate();
    return true;
}

// ---- Tickets ----

HappynessDownTicket::HappynessDownTicket() : Ticket(TicketType_HappynessDown)
{
}

std::string HappynessDownTicket::getText() const
{
    return zkutil::localize("T_GAME_TICKET_HAPPYNESSDOWN");
}

std::string HappynessDownTicket::getButtonImage() const
{
    return "but_statistics.png";
}

TicketAction HappynessDownTicket::getButtonAction() const
{
    TicketAction action;
    action.kind = TicketAction::OpenEconomyBook;
    return action;
}

// Both pointers are kept as given and serve as the key for checkNeedTicket, so the economy and its
// need must outlive the ticket.
NeedUnsatisfiedTicket::NeedUnsatisfiedTicket(Economy* economy_, Satisfaction const* satisfaction_)
    : Ticket(TicketType_NeedUnsatisfied), economy(economy_), satisfaction(satisfaction_)
{
}

// The need's name is looked up each time the text is asked for and put in place of the NEED
// parameter.
std::string NeedUnsatisfiedTicket::getText() const
{
    return zkutil::localizeWithParams(std::string("T_GAME_TICKET_NEEDUNSATISFIED"),
                                      zkutil::LocalizeParams{{"NEED", satisfaction->getLocalizedName()}});
}

std::string NeedUnsatisfiedTicket::getButtonImage() const
{
    return "but_statistics.png";
}

TicketAction NeedUnsatisfiedTicket::getButtonAction() const
{
    TicketAction action;
    action.kind = TicketAction::OpenEconomyBook;
    return action;
}

}  // namespace eco
}  // namespace game
