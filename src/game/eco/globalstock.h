#pragma once
// The town's central store: one stock per centrally kept resource, and the low-stock
// warnings that open a ticket while a group of resources stays short for a while.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/ticket.h"

namespace game {

class DataChunk;
class GameInstance;

namespace map {
class MapObject;
class TileMap;
}  // namespace map

namespace eco {

struct LowStockWarningConfig {
    int ticketType = 0;
    // Text key of the ticket.
    std::string name;
    std::vector<Resource const*> resources;
    // The warning counts while the summed amount is below it.
    float threshold = 0.0f;
    // Seconds the sum must stay below the threshold before the ticket opens.
    float delay = 0.0f;
    // Seconds counted so far; not saved.
    float elapsed = 0.0f;
};

class GlobalStock : public ITicketSender {
public:
    // Orders the stocks by resource id, so saves come out the same every time.
    struct ResourceLess {
        bool operator()(Resource const* a, Resource const* b) const;
    };
    typedef std::map<Resource const*, Stock*, ResourceLess> Stocks;

    explicit GlobalStock(GameInstance* game);
    ~GlobalStock() override;

    GlobalStock(GlobalStock const&) = delete;
    GlobalStock& operator=(GlobalStock const&) = delete;

    static GlobalStock* from(map::MapObject const* obj);
    static GlobalStock* from(map::TileMap const* map);
    static GlobalStock* from(GameInstance* game);

    GameInstance* getGame() const { return game; }

    // A stock with a stockyard of its own; nothing when the resource has one already.
    void createStock(Resource const* resource, float capacity);
    // A stock joining the stockyard; nothing when the resource has one already. Resources
    // kept in the user profile never get a global stock.
    void createStock(Resource const* resource, Stockyard* stockyard);

    // The global stock of the resource, else the profile's; asserts that one exists.
    Stock* getStockFor(Resource const* resource) const;
    // The same without the assertion: null when neither exists.
    Stock* findStockFor(Resource const* resource) const;
    // The global stock only, or null.
    Stock* getGlobalStockFor(Resource const* resource) const;
    std::vector<Resource const*> getResources() const;
    Stocks const& getStocks() const { return global_stocks; }

    // The shared store most global stocks join; buildings that provide storage add to it.
    Stockyard* getStockyard() { return &stockyard; }

    // The resource has a stock and the amount is not above what is available there.
    bool isAvailable(Resource const* resource, float amount) const;
    bool isAvailable(ResourceAmount const& amount) const;
    // Every entry on its own (entries of the same resource are not summed).
    bool isAvailable(std::vector<ResourceAmount> const& amounts) const;

    // Each entry up to the room left.
    void add(std::vector<ResourceAmount> const& amounts);
    void add(ResourceAmount const& amount);
    // Asserts availability.
    void remove(ResourceAmount const& amount);
    void remove(std::vector<ResourceAmount> const& amounts);

    void addLowStockWarning(int ticketType, std::string const& name, Resource const* resource, float threshold,
                            float delay);
    void addLowStockWarning(int ticketType, std::string const& name, std::vector<Resource const*> const& resources,
                            float threshold, float delay);
    // Entries keep their address: open tickets point at them.
    std::deque<LowStockWarningConfig> const& getLowStockWarnings() const { return warnings; }

    // The low-stock check; once per game second with 1.0.
    void update(float dt);

    // Chunk 3: the amounts of the global stocks.
    // The amounts as they would be with `givenBack` added in order (an open placement's
    // reservation: a full stockyard keeps only what fits).
    DataChunk* serialize(std::vector<ResourceAmount> const& givenBack = std::vector<ResourceAmount>()) const;
    // False, and nothing changed, for another chunk, a short chunk or a resource id without
    // a stock. Amounts are clamped to the capacities present now.
    bool deserialize(DataChunk* data);

private:
    GameInstance* game;
    Stocks global_stocks;
    Stockyard stockyard;
    std::deque<LowStockWarningConfig> warnings;
};

// Opened by a low-stock warning.
class ResourcesLowTicket : public Ticket {
public:
    ResourcesLowTicket(GlobalStock* stock, LowStockWarningConfig const* config);

    ITicketSender* getSender() const override { return stock; }
    void const* getData() const override { return config; }
    std::string getText() const override;
    std::string getButtonImage() const override;
    TicketAction getButtonAction() const override;
    bool showsNotification() const override;
    bool isListed() const override;

private:
    GlobalStock* stock;
    LowStockWarningConfig const* config;
};

}  // namespace eco
}  // namespace game
