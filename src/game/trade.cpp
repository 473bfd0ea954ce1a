/*
 * Builds up a trade with the merchant as one signed unit count per resource and then carries it
 * out. plus() and minus() test a single step against the current stocks and budgets and store it
 * only when it passes. commitTrade() tests the finished map again, since stocks and budgets may
 * have moved in the meantime, and only then changes anything. Both sides price rows through the
 * same helpers, so the coins shown and the coins moved agree.
 */
#include "game/trade.h"

#include <cstdlib>

#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/gameinstance.h"

namespace game {

namespace {

eco::Resource const* coinResource()
{
    return eco::Resource::findByName("coins");
}

// Whole coins of n units at a price.
int coinsFor(int units, float price)
{
    // The cast cuts the fraction off: 3 units at 2.5 make 7 coins, not 7.5.
    return static_cast<int>(static_cast<float>(units) * price);
}

int rowCoins(eco::Resource const* r, int change)
{
    // The count is made positive before pricing and the sign is set afterwards: at a price of 2.5,
    // a change of -3 yields 7 coins and a change of 3 costs 7, giving -7.
    if (change < 0) {
        return coinsFor(-change, r->getSellPrice());
    }
    return -coinsFor(change, r->getBuyPrice());
}

int sumCoins(std::map<eco::Resource const*, int> const& changes)
{
    int sum = 0;
    for (auto const& c : changes) {
        sum += rowCoins(c.first, c.second);
    }
    return sum;
}

void sumUnits(std::map<eco::Resource const*, int> const& changes, int& sold, int& bought)
{
    sold = 0;
    bought = 0;
    for (auto const& c : changes) {
        if (c.second < 0) {
            // The change is negative here, so subtracting it adds to the total: -4 raises sold by
            // 4.
            sold -= c.second;
        } else {
            bought += c.second;
        }
    }
}

int availableCoins(GameInstance& game)
{
    eco::Resource const* coins = coinResource();
    eco::Stock const* stock = coins ? game.getGlobalStock().findStockFor(coins) : nullptr;
    // Fractions of a coin do not count: 9.8 in stock gives 9. Without a coin resource or stock the
    // town has 0.
    return stock ? static_cast<int>(stock->getAvailableAmount()) : 0;
}

}  // namespace

PendingTrade::PendingTrade(GameInstance& g) : game(g)
{
}

int PendingTrade::getChange(eco::Resource const* r) const
{
    auto it = changes.find(r);
    return it == changes.end() ? 0 : it->second;
}

int PendingTrade::getRowCoins(eco::Resource const* r) const
{
    return r ? rowCoins(r, getChange(r)) : 0;
}

int PendingTrade::getSold() const
{
    int sold, bought;
    sumUnits(changes, sold, bought);
    return sold;
}

int PendingTrade::getBought() const
{
    int sold, bought;
    sumUnits(changes, sold, bought);
    return bought;
}

int PendingTrade::getNet() const
{
    return getBought() - getSold();
}

int PendingTrade::getCoinChange() const
{
    return sumCoins(changes);
}

int PendingTrade::getAvailableCoins() const
{
    return availableCoins(game);
}

bool PendingTrade::isEmpty() const
{
    // A row brought back to zero stays in the map, so the map's size does not tell whether there
    // is a trade.
    for (auto const& c : changes) {
        if (c.second != 0) {
            return false;
        }
    }
    return true;
}

bool PendingTrade::coinsCover(int coinChange) const
{
    // A cost is negative: with 20 coins, a change of -20 passes and -21 does not.
    return getAvailableCoins() + coinChange >= 0;
}

bool PendingTrade::hasStorageFor(eco::Resource const* r) const
{
    eco::Stock const* stock = game.getGlobalStock().getGlobalStockFor(r);
    if (!stock || !stock->getStockyard()) {
        return false;
    }
    // The net over all rows is used, so units sold in this trade make room for units bought. With
    // 5 free and a net of 4, one more fits; with a net of 5, it does not.
    return stock->getStockyard()->getFreeSpace() - static_cast<float>(getNet()) >= 1.0f;
}

PendingTrade::Answer PendingTrade::plus(eco::Resource const* r)
{
    if (!r) {
        return NothingToSell;
    }
    const int c = getChange(r);
    // The step is tried on a copy, so a refusal leaves the trade as it was. The whole row is
    // priced anew because of the truncation: at 2.5, the first unit costs 2 coins and the second
    // raises the row to 5.
    std::map<eco::Resource const*, int> next = changes;
    next[r] = c + 1;
    // Below zero the step only takes back a sale, which uses none of the merchant's output. With
    // an output of 10 and 6 consumed, a fourth unit passes and a fifth is refused.
    if (c >= 0) {
        eco::Merchant const& merchant = game.getMerchant();
        if (static_cast<float>(getBought()) + merchant.getOutStockConsumed() + 1.0f > merchant.getOutStock()) {
            return MerchantOutput;
        }
    }
    // Applies to taking back a sale too, since that lowers the coins the trade brings in.
    if (!coinsCover(sumCoins(next))) {
        return NoCoins;
    }
    if (!hasStorageFor(r)) {
        return NoStorage;
    }
    changes[r] = c + 1;
    return Accepted;
}

PendingTrade::Answer PendingTrade::minus(eco::Resource const* r)
{
    if (!r) {
        return NothingToSell;
    }
    const int c = getChange(r);
    // Above zero the step only takes back a purchase, so neither the merchant's budget nor the
    // town's goods matter.
    if (c <= 0) {
        eco::Merchant const& merchant = game.getMerchant();
        if (static_cast<float>(getSold()) + merchant.getInStockConsumed() + 1.0f > merchant.getInStock()) {
            return MerchantStock;
        }
        eco::Stock const* stock = game.getGlobalStock().getGlobalStockFor(r);
        // Units already offered are counted off, c being zero or negative: with c at -3, a stock
        // of 4 leaves one to sell and a stock of 3 leaves none.
        if (!stock || static_cast<float>(c) + stock->getAvailableAmount() < 1.0f) {
            return NothingToSell;
        }
    }
    changes[r] = c - 1;
    return Accepted;
}

ActionResult commitTrade(GameInstance& game, std::map<eco::Resource const*, int> const& changes, ActionMode mode)
{
    ActionResult result;
    eco::GlobalStock& global = game.getGlobalStock();
    eco::Merchant& merchant = game.getMerchant();
    eco::Resource const* coins = coinResource();
    eco::Stock* coinStock = coins ? global.getGlobalStockFor(coins) : nullptr;
    int sold, bought;
    sumUnits(changes, sold, bought);
    const int coinChange = sumCoins(changes);
    if (sold == 0 && bought == 0) {
        return result;
    }
    // Everything is checked before anything changes.
    if (static_cast<float>(sold) + merchant.getInStockConsumed() > merchant.getInStock() ||
        static_cast<float>(bought) + merchant.getOutStockConsumed() > merchant.getOutStock()) {
        result.code = ActionResult::NotAllowed;
        result.reason = "the merchant's budget of this visit is used up";
        return result;
    }
    for (auto const& c : changes) {
        eco::Stock const* stock = c.first ? global.getGlobalStockFor(c.first) : nullptr;
        // A row of zero may lack a stock, as no later step touches the stock of such a row.
        if (c.second != 0 && !stock) {
            result.code = ActionResult::NotAllowed;
            result.reason = "a traded resource has no stock";
            return result;
        }
        if (c.second < 0 && stock->getAvailableAmount() < static_cast<float>(-c.second)) {
            result.code = ActionResult::CannotAfford;
            result.reason = "the town no longer holds what it sells";
            return result;
        }
    }
    // The coin stock is needed even when the trade earns coins, because the proceeds go into it.
    if (!coinStock || (coinChange < 0 && coinStock->getAvailableAmount() < static_cast<float>(-coinChange))) {
        result.code = ActionResult::CannotAfford;
        result.reason = "the coins do not cover the trade";
        return result;
    }
    // Check mode stops here with the coins' change worked out and nothing altered.
    if (mode == ActionMode::Check) {
        result.amount = static_cast<float>(coinChange);
        return result;
    }
    for (auto const& c : changes) {
        eco::Stock* stock = global.getGlobalStockFor(c.first);
        if (c.second > 0) {
            // Storage room is not tested again in this function, so the goods must be able to
            // enter a stockyard that has filled up since the step was accepted.
            stock->addOverLimit(static_cast<float>(c.second));
        } else if (c.second < 0) {
            stock->remove(static_cast<float>(-c.second));
        }
    }
    if (coinChange > 0) {
        coinStock->addOverLimit(static_cast<float>(coinChange));
    } else if (coinChange < 0) {
        coinStock->remove(static_cast<float>(-coinChange));
    }
    merchant.consumeInStock(static_cast<float>(sold));
    merchant.consumeOutStock(static_cast<float>(bought));
    result.amount = static_cast<float>(coinChange);
    // Called after goods, coins and budgets are updated, so listeners see the finished trade.
    game.notifyTradeComitted(eco::ResourceAmount(coins, static_cast<float>(coinChange)));
    // Both budgets must be spent; with either one left the merchant's state stays as it is.
    if (merchant.getInStockConsumed() >= merchant.getInStock() &&
        merchant.getOutStockConsumed() >= merchant.getOutStock()) {
        merchant.setState(eco::MerchantState_Unavailable);
    }
    return result;
}

}  // namespace game
