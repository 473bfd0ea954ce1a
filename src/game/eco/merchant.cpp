/*
 * Runs a trader's visits as a small state machine: update() counts the timer down, and setState()
 * sets the new timer, refills the trade budgets and tells the listeners. An unlocked key can begin
 * a visit early, while an expired wait begins one only if a building on the map carries that key.
 * The consume methods count trades against the budgets of the visit. serialize() and deserialize()
 * carry state, timers and budgets through a savegame and must agree on the field order.
 */
#include "game/eco/merchant.h"

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "zkutil/rand.h"

namespace game {
namespace eco {

namespace {

const char* const kMerchantKey = "merchant-available";
const uint8_t kMerchantRecordVersion = 0;

}  // namespace

Merchant::Merchant(GameInstance* game_)
    : game(game_), state(MerchantState_None), duration(0.0f), remaining(0.0f), stock_in(0.0f), stock_in_consumed(0.0f),
      stock_out(0.0f), stock_out_consumed(0.0f)
{
    if (game) {
        game->addListener(static_cast<UnlockListener*>(this));
    }
}

Merchant::~Merchant()
{
    if (game) {
        game->removeListener(static_cast<UnlockListener*>(this));
    }
}

Merchant* Merchant::of(GameInstance* g)
{
    return g ? &g->getMerchant() : nullptr;
}

template <class Fn>
void Merchant::notifyBackward(Fn&& fn)
{
    // Live list by index from the last listener; one that removes itself is not skipped past.
    Listeners const& listeners = getListeners();
    for (size_t i = listeners.size(); i > 0; --i) {
        if (i <= listeners.size()) {
            fn(listeners[i - 1]);
        }
    }
}

void Merchant::setState(MerchantState s)
{
    // Kept because state is overwritten before the switch, and the disabled case must know whether
    // a visit was running.
    const MerchantState previous = state;
    state = s;
    switch (s) {
    case MerchantState_Unavailable:
        // With 0.5 from nextFloat() the wait is 240. Timer and state are in place before listeners
        // are called, so a listener that queries the merchant sees the new values.
        duration = remaining = 180.0f + 120.0f * zkutil::globalRand.nextFloat();
        notifyBackward([](MerchantListener* l) { l->onMerchantLeft(); });
        break;
    case MerchantState_Available:
        duration = remaining = 120.0f + 60.0f * zkutil::globalRand.nextFloat();
        // Each entry into this state refills both budgets and clears what was used, even when a
        // visit is already running.
        stock_in = stock_out = 99.0f;
        stock_in_consumed = stock_out_consumed = 0.0f;
        notifyBackward([](MerchantListener* l) { l->onMerchantArrived(); });
        break;
    case MerchantState_Disabled:
        duration = remaining = 0.0f;
        // Listeners hear of a departure only if a visit was cut short; disabling during a wait is
        // silent.
        if (previous == MerchantState_Available) {
            notifyBackward([](MerchantListener* l) { l->onMerchantLeft(); });
        }
        break;
    default:
        state = MerchantState_None;
        duration = remaining = 0.0f;
        break;
    }
}

void Merchant::setState(MerchantState s, float d)
{
    // The plain overload runs first because it overwrites the timer; a zero or negative d keeps
    // the timer it drew.
    setState(s);
    if (d > 0.0f) {
        duration = remaining = d;
    }
}

void Merchant::consumeInStock(float amount)
{
    // A running total for the visit, not a per-trade limit: sales of 60 and then 39 use up a
    // budget of 99 exactly.
    stock_in_consumed += amount;
    CCAssert(stock_in_consumed <= stock_in, "stock_in_consumed <= stock_in");
}

void Merchant::consumeOutStock(float amount)
{
    stock_out_consumed += amount;
    CCAssert(stock_out_consumed <= stock_out, "stock_out_consumed <= stock_out");
}

bool Merchant::isMerchantAvailable() const
{
    map::TileMap const* tileMap = game ? game->getTileMap() : nullptr;
    if (!tileMap) {
        return false;
    }
    for (map::MapObject const* object : tileMap->getObjects()) {
        // Map objects that are not buildings give null here and are passed over.
        map::Building const* b = dynamic_cast<map::Building const*>(object);
        if (b && b->getClass() && b->getClass()->getUnlockKeys().count(kMerchantKey)) {
            return true;
        }
    }
    return false;
}

void Merchant::checkAvailability()
{
    if (state == MerchantState_Available && !isMerchantAvailable()) {
        setState(MerchantState_Available);
    }
}

void Merchant::update(float dt)
{
    if (state == MerchantState_Unavailable) {
        remaining -= dt;
        if (remaining <= 0.0f) {
            // Without a matching building the wait starts again with a newly drawn timer, so the
            // map is searched once per expired wait and not on each update.
            setState(isMerchantAvailable() ? MerchantState_Available : MerchantState_Unavailable);
        }
    } else if (state == MerchantState_Available) {
        const float before = remaining;
        remaining -= dt;
        if (remaining <= 0.0f) {
            setState(MerchantState_Unavailable);
        } else if (before > 10.0f && remaining <= 10.0f) {
            // Sent once, on the step that crosses 10: from 10.5 a step of 1 gives 9.5 and
            // notifies, and the next step starts below the mark. A step that also reaches zero
            // takes the branch above and sends only the departure.
            notifyBackward([](MerchantListener* l) { l->onMerchantLeavingSoon(); });
        }
    }
}

void Merchant::onKeyUnlocked(std::string const& key)
{
    // Starts a visit from the none or waiting state. A running visit keeps its timer and budgets,
    // and a disabled merchant stays disabled.
    if (key == kMerchantKey && state != MerchantState_Available && state != MerchantState_Disabled) {
        setState(MerchantState_Available);
    }
}

DataChunk* Merchant::serialize() const
{
    DataChunk* data = new DataChunk(DataChunkType_Data, SaveGameData_Merchant, kMerchantRecordVersion);
    data->write(static_cast<int32_t>(state), 4);
    data->write(duration);
    data->write(remaining);
    data->write(stock_in);
    data->write(stock_in_consumed);
    data->write(stock_out);
    data->write(stock_out_consumed);
    return data;
}

bool Merchant::deserialize(DataChunk* data)
{
    if (!data || data->getType() != DataChunkType_Data || data->getId() != SaveGameData_Merchant) {
        cocos2d::CCLog("merchant: chunk %d is not the merchant chunk", data ? data->getId() : -1);
        return false;
    }
    std::string reason;
    if (!data->hasReadableVersion(kMerchantRecordVersion, "the merchant", &reason)) {
        cocos2d::CCLog("merchant: %s", reason.c_str());
        return false;
    }
    int32_t s = 0;
    // Everything is read into locals first, so a chunk rejected further down leaves the merchant
    // untouched. The order must match serialize(): duration, remaining, then limit and consumed
    // for each budget.
    float values[6] = {0, 0, 0, 0, 0, 0};
    data->read(&s, 4);
    for (float& v : values) {
        data->read(&v);
    }
    if (data->hasReadError()) {
        cocos2d::CCLog("merchant: chunk is truncated");
        return false;
    }
    if (s < MerchantState_None || s > MerchantState_Disabled) {
        cocos2d::CCLog("merchant: unknown state %d", static_cast<int>(s));
        return false;
    }
    // Assigned directly and not through setState(), which would draw a new timer, refill the
    // budgets and notify listeners.
    state = static_cast<MerchantState>(s);
    duration = values[0];
    remaining = values[1];
    stock_in = values[2];
    stock_in_consumed = values[3];
    stock_out = values[4];
    stock_out_consumed = values[5];
    return true;
}

}  // namespace eco
}  // namespace game
