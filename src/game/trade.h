#pragma once
// A trade with the travelling merchant, built up one unit at a time and carried out at once.
// Every press is checked against the town's coins, the free storage and the merchant's
// budgets of the visit. Coins are counted in whole coins per row (the price of a row is
// truncated), so the sums shown are the sums paid.
#include <map>
#include <vector>

#include "game/eco/resource.h"
#include "game/player_actions.h"

namespace game {

class GameInstance;

class PendingTrade {
public:
    enum Answer {
        Accepted,
        NoCoins,         // the coins would not cover it
        NoStorage,       // the stockyard has no room left
        MerchantStock,   // the merchant takes no more this visit
        MerchantOutput,  // the merchant sells no more this visit
        NothingToSell,   // the town holds none to sell
    };

    explicit PendingTrade(GameInstance& game);

    // One more unit bought (or one unit less sold) of the resource.
    Answer plus(eco::Resource const* resource);
    // One more unit sold (or one unit less bought).
    Answer minus(eco::Resource const* resource);

    // Units of the resource: positive bought, negative sold.
    int getChange(eco::Resource const* resource) const;
    std::map<eco::Resource const*, int> const& getChanges() const { return changes; }
    // Coins of the row: what selling yields (positive) or buying costs (negative).
    int getRowCoins(eco::Resource const* resource) const;
    int getSold() const;
    int getBought() const;
    int getNet() const;
    // Sum of the rows' coins.
    int getCoinChange() const;
    // Coins free in the global stock.
    int getAvailableCoins() const;
    bool isEmpty() const;
    void clear() { changes.clear(); }

private:
    bool coinsCover(int coinChange) const;
    bool hasStorageFor(eco::Resource const* resource) const;

    GameInstance& game;
    std::map<eco::Resource const*, int> changes;
};

// Carries out a trade: bought units enter their stocks beyond the capacity, sold units leave
// them, the coins change by the rows' sum, the merchant's budgets shrink, the game's trade
// listeners hear (coins, change), and the merchant leaves once both budgets are used up.
// Everything is checked first: a trade the stocks, coins or budgets cannot carry now changes
// nothing (NotAllowed for budgets, CannotAfford for goods or coins). An empty trade does
// nothing and is Done. `amount` is the coins' change.
ActionResult commitTrade(GameInstance& game, std::map<eco::Resource const*, int> const& changes,
                         ActionMode mode = ActionMode::Apply);

}  // namespace game
