/*
 * Keeps one Stock per centrally stored resource and answers whether amounts can be paid, falling
 * back to the user profile for resources without a global stock. Lookups go through findStockFor,
 * and getStockFor adds the assertion that add, remove and the warnings rely on. Stocks may share a
 * stockyard, so the room for one depends on what the others hold. update compares groups of
 * resources with their thresholds and opens or closes tickets, which point back at the warning
 * entries. Saving can include amounts given back without touching the real stocks, and loading
 * checks the whole chunk before setting any amount.
 */
#include "game/eco/globalstock.h"

#include <algorithm>
#include <map>
#include <utility>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/gameinstance.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "zklang/string_table.h"

namespace game {
namespace eco {

namespace {
// These two types choose the behaviour of ResourcesLowTicket: the first leads to the economy book,
// the second is neither listed nor announced. They have to match the ticketType passed to
// addLowStockWarning.
const int kEconomyTicketType = 17;
const int kSilentTicketType = 18;
const uint8_t kGlobalStockRecordVersion = 0;
}  // namespace

bool GlobalStock::ResourceLess::operator()(Resource const* a, Resource const* b) const
{
    // Plain char may be signed, which would sort id 200 as -56, ahead of 1. The cast gives the
    // same order as the byte written in serialize.
    const unsigned char ia = static_cast<unsigned char>(a->getId());
    const unsigned char ib = static_cast<unsigned char>(b->getId());
    // Equal ids only for the same resource; the address keeps the order strict otherwise.
    return ia != ib ? ia < ib : a < b;
}

GlobalStock::GlobalStock(GameInstance* game_) : game(game_), stockyard(0.0f)
{
}

GlobalStock::~GlobalStock()
{
    // The stocks leave their stockyards before the stockyard member goes.
    for (auto& entry : global_stocks) {
        delete entry.second;
    }
    global_stocks.clear();
}

// The overloads hand over step by step, from object to map to game, and each asserts its own link,
// so a failure shows which one was missing.
GlobalStock* GlobalStock::from(map::MapObject const* obj)
{
    CCAssert(obj != nullptr, "obj != NULL");
    return from(obj->getMap());
}

GlobalStock* GlobalStock::from(map::TileMap const* map)
{
    CCAssert(map != nullptr, "map != NULL");
    GameInstance* game = map->getGame();
    CCAssert(game != nullptr, "game != NULL");
    return from(game);
}

GlobalStock* GlobalStock::from(GameInstance* game)
{
    CCAssert(game != nullptr, "game != NULL");
    return &game->getGlobalStock();
}

void GlobalStock::createStock(Resource const* resource, float capacity)
{
    CCAssert(resource != nullptr, "resource != NULL");
    // An existing stock stays as it is, and the new capacity is ignored.
    if (global_stocks.count(resource)) {
        return;
    }
    global_stocks[resource] = new Stock(resource, capacity);
}

void GlobalStock::createStock(Resource const* resource, Stockyard* yard)
{
    CCAssert(resource != nullptr, "resource != NULL");
    // findStockFor asks the global stocks first, so a global stock for such a resource would hide
    // the one in the profile.
    CCAssert(UserProfile::getInstance()->getStockFor(resource) == nullptr,
             "UserProfile::getInstance()->getStockFor(resource) == NULL");
    if (global_stocks.count(resource)) {
        return;
    }
    global_stocks[resource] = new Stock(resource, yard);
}

Stock* GlobalStock::getGlobalStockFor(Resource const* resource) const
{
    // Null is caught before the search because ResourceLess reads the id of the key it is given.
    Stocks::const_iterator it = resource ? global_stocks.find(resource) : global_stocks.end();
    return it == global_stocks.end() ? nullptr : it->second;
}

Stock* GlobalStock::findStockFor(Resource const* resource) const
{
    if (!resource) {
        return nullptr;
    }
    if (Stock* stock = getGlobalStockFor(resource)) {
        return stock;
    }
    return UserProfile::getInstance()->getStockFor(resource);
}

Stock* GlobalStock::getStockFor(Resource const* resource) const
{
    Stock* result = findStockFor(resource);
    CCAssert(result != nullptr, "result != global_stocks.end() || UserProfile::getInstance()->getStockFor(resource)");
    return result;
}

std::vector<Resource const*> GlobalStock::getResources() const
{
    std::vector<Resource const*> resources;
    resources.reserve(global_stocks.size());
    for (auto const& entry : global_stocks) {
        resources.push_back(entry.first);
    }
    return resources;
}

// Compares with the available amount of the stock, whereas the low-stock warnings in update use
// its full amount. A resource without any stock is unavailable even for an amount of 0.
bool GlobalStock::isAvailable(Resource const* resource, float amount) const
{
    Stock* stock = findStockFor(resource);
    return stock && amount <= stock->getAvailableAmount();
}

bool GlobalStock::isAvailable(ResourceAmount const& amount) const
{
    return isAvailable(amount.resource, amount.amount);
}

// An empty list is available. With 10 available, two entries of 6 for the same resource both pass,
// since each is compared with the untouched stock.
bool GlobalStock::isAvailable(std::vector<ResourceAmount> const& amounts) const
{
    for (ResourceAmount const& a : amounts) {
        if (!isAvailable(a)) {
            return false;
        }
    }
    return true;
}

// Goes through getStockFor, so resources kept in the user profile are credited there.
void GlobalStock::add(ResourceAmount const& amount)
{
    getStockFor(amount.resource)->add(amount.amount);
}

void GlobalStock::add(std::vector<ResourceAmount> const& amounts)
{
    for (ResourceAmount const& a : amounts) {
        add(a);
    }
}

void GlobalStock::remove(ResourceAmount const& resource)
{
    CCAssert(isAvailable(resource.resource, resource.amount), "isAvailable(resource.resource, resource.amount)");
    getStockFor(resource.resource)->remove(resource.amount);
}

void GlobalStock::remove(std::vector<ResourceAmount> const& amounts)
{
    for (std::vector<ResourceAmount>::const_iterator it = amounts.begin(); it != amounts.end(); ++it) {
        // Checked again before each removal, because earlier entries may have drawn on the same
        // stock. With 10 available, a second entry of 6 finds 4 and fails the assertion.
        CCAssert(isAvailable(it->resource, it->amount), "isAvailable(it->resource, it->amount)");
        getStockFor(it->resource)->remove(it->amount);
    }
}

void GlobalStock::addLowStockWarning(int ticketType, std::string const& name, Resource const* resource, float threshold,
                                     float delay)
{
    addLowStockWarning(ticketType, name, std::vector<Resource const*>(1, resource), threshold, delay);
}

// The entry goes to the end of a deque, which leaves references to existing entries valid. Open
// tickets hold such addresses, and update uses them to find its tickets; a vector could move the
// entries when it grows.
void GlobalStock::addLowStockWarning(int ticketType, std::string const& name,
                                     std::vector<Resource const*> const& resources, float threshold, float delay)
{
    LowStockWarningConfig config;
    config.ticketType = ticketType;
    config.name = name;
    config.resources = resources;
    config.threshold = threshold;
    config.delay = delay;
    config.elapsed = 0.0f;
    warnings.push_back(std::move(config));
}

void GlobalStock::update(float dt)
{
    TicketHandler* tickets = game ? &game->getTicketHandler() : nullptr;
    for (LowStockWarningConfig& config : warnings) {
        // The address of the entry is part of the key, so two warnings of the same type have
        // separate tickets. Without a game there is no handler, and open stays null.
        Ticket* open = tickets ? tickets->findTicket(config.ticketType, this, &config) : nullptr;
        float sum = 0.0f;
        for (Resource const* r : config.resources) {
            // The sum may mix global and profile stocks. Each resource named in a warning needs a
            // stock by the time update runs, or getStockFor asserts.
            sum += getStockFor(r)->getAmount();
        }
        if (sum < config.threshold) {
            config.elapsed += dt;
            // With a delay of 3 and steps of 1 the third short update in a row opens the ticket.
            // elapsed keeps growing afterwards, so if the ticket is gone while the sum is still
            // short, the next update opens a new one at once.
            if (config.elapsed >= config.delay && !open && tickets) {
                tickets->openTicket(new ResourcesLowTicket(this, &config));
            }
        } else {
            // A sum equal to the threshold is enough. One such update sets the count back to 0, so
            // short spells do not add up.
            config.elapsed = 0.0f;
            if (open) {
                tickets->closeTicket(open);
            }
        }
    }
}

DataChunk* GlobalStock::serialize(std::vector<ResourceAmount> const& givenBack) const
{
    // Stock::add on copies of the amounts: a stockyard without room takes nothing, else the
    // stock grows up to the room the others leave.
    std::map<Stock const*, float> amounts;
    for (auto const& entry : global_stocks) {
        amounts[entry.second] = entry.second->getAmount();
    }
    for (ResourceAmount const& back : givenBack) {
        Stock const* stock = back.resource ? findStockFor(back.resource) : nullptr;
        // Skips entries without a stock, stocks of the user profile, which this chunk does not
        // hold, and amounts that are not positive. The negated test also catches NaN.
        if (!stock || !(back.amount > 0.0f) || amounts.find(stock) == amounts.end()) {
            continue;
        }
        Stockyard const* yard = stock->getStockyard();
        float others = 0.0f;
        for (Stock const* s : yard->getConsumers()) {
            if (s != stock) {
                auto it = amounts.find(s);
                // Neighbours in the same stockyard count with their amounts from this map, so room
                // taken by an earlier entry is gone for later ones. Consumers that are not global
                // stocks count with their real amount.
                others += it != amounts.end() ? it->second : s->getAmount();
            }
        }
        // Skipping here also keeps an overfull stock from shrinking. With capacity 90, others at
        // 70 and this stock at 30, the line below would cut it to 20; instead it stays at 30.
        if (!(yard->getCapacity() - others - amounts[stock] > 0.0f)) {
            continue;
        }
        // With capacity 100, others at 70, this stock at 20 and 15 given back, the stock is saved
        // as 30, not 35.
        amounts[stock] = std::min(std::max(yard->getCapacity() - others, 0.0f), amounts[stock] + back.amount);
    }
    DataChunk* data = new DataChunk(DataChunkType_Data, SaveGameData_Resources, kGlobalStockRecordVersion);
    // The layout is a 16-bit count, then a one-byte id and a float amount for each stock, in the
    // order of ResourceLess. deserialize depends on these exact widths.
    data->write(static_cast<uint16_t>(global_stocks.size()));
    for (auto const& entry : global_stocks) {
        data->write(static_cast<uint8_t>(entry.first->getId()));
        data->write(amounts[entry.second]);
    }
    return data;
}

bool GlobalStock::deserialize(DataChunk* data)
{
    if (!data || data->getType() != DataChunkType_Data || data->getId() != SaveGameData_Resources) {
        cocos2d::CCLog("global stock: chunk %d is not the resources chunk", data ? data->getId() : -1);
        return false;
    }
    std::string reason;
    if (!data->hasReadableVersion(kGlobalStockRecordVersion, "the global stock", &reason)) {
        cocos2d::CCLog("global stock: %s", reason.c_str());
        return false;
    }
    // Everything is checked before anything changes.
    uint16_t count = 0;
    data->read(&count);
    std::vector<std::pair<Stock*, float>> amounts;
    // A failed read ends the loop and falls through to the check below, so a missing count and a
    // cut-off entry are reported in the same way.
    for (uint16_t i = 0; i < count && !data->hasReadError(); ++i) {
        uint8_t id = 0;
        float amount = 0.0f;
        data->read(&id);
        data->read(&amount);
        if (data->hasReadError()) {
            break;
        }
        Resource const* resource = Resource::findInstance(static_cast<char>(id));
        Stock* stock = resource ? findStockFor(resource) : nullptr;
        if (!stock) {
            cocos2d::CCLog("global stock: resource id %d has no stock", static_cast<int>(id));
            return false;
        }
        amounts.push_back(std::make_pair(stock, amount));
    }
    if (data->hasReadError()) {
        cocos2d::CCLog("global stock: resources chunk is truncated");
        return false;
    }
    for (auto const& entry : amounts) {
        // Amounts are clamped to the room present at this moment, so the storage capacities must
        // be in place before loading. Stocks that the chunk does not mention keep their amounts.
        entry.first->setAmount(entry.second);
    }
    return true;
}

// ---------------------------------------------------------------------------

ResourcesLowTicket::ResourcesLowTicket(GlobalStock* stock_, LowStockWarningConfig const* config_)
    : Ticket(config_->ticketType), stock(stock_), config(config_)
{
}

// Reads the text key from the warning entry itself, so the entry must exist as long as the ticket
// does.
std::string ResourcesLowTicket::getText() const
{
    return zkutil::localize(config->name);
}

std::string ResourcesLowTicket::getButtonImage() const
{
    // Picks the same split as getButtonAction, so that image and action fit together: the economy
    // type shows statistics, every other type leads to the build menu.
    return getType() == kEconomyTicketType ? "but_statistics.png" : "but_build_2.png";
}

TicketAction ResourcesLowTicket::getButtonAction() const
{
    TicketAction action;
    action.kind = getType() == kEconomyTicketType ? TicketAction::OpenEconomyBook : TicketAction::OpenBuildMenu;
    return action;
}

// A silent ticket is still opened and closed by update like the others; it is just not announced.
// Other types keep the answer of the base class.
bool ResourcesLowTicket::showsNotification() const
{
    return getType() == kSilentTicketType ? false : Ticket::showsNotification();
}

bool ResourcesLowTicket::isListed() const
{
    return getType() == kSilentTicketType ? false : Ticket::isListed();
}

}  // namespace eco
}  // namespace game
