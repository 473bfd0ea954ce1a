/*
 * Moves construction costs between the global stock and the placement reservation, and changes the
 * map when fields are planted or marked tiles are torn down. Paying is all or nothing, because the
 * summed costs are checked before any is removed, whereas reserving takes whatever is there.
 * Planting joins both sides piece by piece: price check, creation, placement on the map, payment,
 * placed hook, growth. One refused piece does not stop those after it.
 */
#include "game/construction_actions.h"

#include <map>
#include <set>

#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "zkutil/rand.h"

namespace game {

namespace {

ActionResult refused(ActionResult::Code code, std::string reason)
{
    ActionResult r;
    r.code = code;
    r.reason = std::move(reason);
    return r;
}

void pay(eco::GlobalStock& stock, std::vector<eco::ResourceAmount> const& costs)
{
    for (eco::ResourceAmount const& c : costs) {
        // Skips the same entries that checkCosts skips. Nothing is checked here, so callers must
        // have found the costs affordable first.
        if (c.resource && c.amount > 0.0f) stock.remove(c);
    }
}

}  // namespace

ActionResult checkCosts(GameInstance const& game, std::vector<eco::ResourceAmount> const& costs)
{
    // Entries of one resource must be tested together: with 50 in stock, costs of 30 and 40 would
    // each pass alone, but their sum of 70 does not.
    std::map<eco::Resource const*, float> sums;
    for (eco::ResourceAmount const& c : costs) {
        if (c.resource && c.amount > 0.0f) sums[c.resource] += c.amount;
    }
    for (auto const& s : sums) {
        if (!game.getGlobalStock().isAvailable(s.first, s.second)) {
            return refused(ActionResult::CannotAfford, "not enough " + s.first->getName());
        }
    }
    return ActionResult();
}

std::vector<eco::ResourceAmount> reservePlacementCosts(GameInstance& game,
                                                       std::vector<eco::ResourceAmount> const& costs)
{
    std::vector<eco::ResourceAmount> taken;
    for (eco::ResourceAmount const& c : costs) {
        eco::Stock* stock = c.resource ? game.getGlobalStock().findStockFor(c.resource) : nullptr;
        if (!stock || !(c.amount > 0.0f)) continue;
        // Takes what is there instead of refusing: a cost of 50 against a stock of 30 reserves 30.
        // A later entry of the same resource draws on what is then left.
        const eco::ResourceAmount got = stock->remove(c.amount);
        if (got.amount > 0.0f) taken.push_back(eco::ResourceAmount(c.resource, got.amount));
    }
    // Appends to what is already reserved, so a second reservation before a refund does not lose
    // the first.
    std::vector<eco::ResourceAmount> reservation = game.getPlacementReservation();
    reservation.insert(reservation.end(), taken.begin(), taken.end());
    game.setPlacementReservation(reservation);
    return taken;
}

void refundPlacementCosts(GameInstance& game)
{
    const std::vector<eco::ResourceAmount> taken = game.getPlacementReservation();
    // Ended before anything is given back, so calling this again refunds nothing.
    game.setPlacementReservation(std::vector<eco::ResourceAmount>());
    for (eco::ResourceAmount const& t : taken) {
        eco::Stock* stock = t.resource ? game.getGlobalStock().findStockFor(t.resource) : nullptr;
        if (stock && t.amount > 0.0f) stock->add(t.amount);
    }
}

ActionResult payCosts(GameInstance& game, std::vector<eco::ResourceAmount> const& costs, ActionMode mode)
{
    const ActionResult check = checkCosts(game, costs);
    if (!check.ok()) return check;
    if (mode == ActionMode::Apply) pay(game.getGlobalStock(), costs);
    ActionResult r;
    // Both modes report the same amount, added up across different resources.
    for (eco::ResourceAmount const& c : costs) r.amount += c.amount > 0.0f ? c.amount : 0.0f;
    return r;
}

FieldPiecesResult placeFieldPieces(GameInstance& game, map::BuildingClass const& fieldClass, eco::Resource const* crop,
                                   std::vector<map::Coordinate> const& tiles, eco::ResourceAmount const& pieceCost,
                                   ActionMode mode)
{
    FieldPiecesResult result;
    // Entry i belongs to tile i; tiles that are refused keep their null.
    result.pieces.assign(tiles.size(), nullptr);
    map::TileMap* tileMap = game.getTileMap();
    if (!tileMap) {
        result.firstRefusal = tiles.empty() ? ActionResult::Done : ActionResult::NoMap;
        return result;
    }
    const bool check = mode == ActionMode::Check;
    eco::GlobalStock& stock = game.getGlobalStock();
    const bool priced = pieceCost.resource && pieceCost.amount > 0.0f;
    // The tiles the pieces checked so far would hold.
    std::set<map::Coordinate> taken;
    auto refuse = [&result](ActionResult::Code code) {
        if (result.firstRefusal == ActionResult::Done) result.firstRefusal = code;
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Checked before the map sees the piece, so no piece stands unpaid; a check counts the
        // pieces before it as paid.
        const float due = pieceCost.amount * static_cast<float>(check ? result.placed + 1 : 1);
        if (priced && !checkCosts(game, {eco::ResourceAmount(pieceCost.resource, due)}).ok()) {
            refuse(ActionResult::CannotAfford);
            continue;
        }
        // What the piece's making draws goes back unless the piece stays.
        zkutil::RandGuard generator;
        // The piece belongs to this function until the map accepts it, so each path that does not
        // place it has to delete it.
        map::Building* piece = fieldClass.createInstance("");
        if (!piece) {
            refuse(ActionResult::CannotPlace);
            continue;
        }
        const map::Coordinate at = tiles[i];
        if (check) {
            bool fits = tileMap->accepts(at.x, at.y, piece);
            for (int dx = 0; dx < piece->getWidth() && fits; ++dx) {
                for (int dy = 0; dy < piece->getHeight() && fits; ++dy) {
                    // The map knows nothing of pieces that were only checked, so overlaps among
                    // them show up here: after a 2 by 2 piece at (4, 4), one at (5, 5) fails
                    // because that tile is already in the set.
                    fits = taken.insert(map::Coordinate(at.x + dx, at.y + dy)).second;
                }
            }
            delete piece;
            if (!fits) {
                refuse(ActionResult::CannotPlace);
                continue;
            }
            result.paid += priced ? pieceCost.amount : 0.0f;
            ++result.placed;
            continue;
        }
        if (!tileMap->add(at.x, at.y, piece)) {
            delete piece;
            refuse(ActionResult::CannotPlace);
            continue;
        }
        generator.keep();
        // Paid right after placement and before the hook, while the price check above still holds.
        if (priced) pay(stock, {pieceCost});
        result.paid += priced ? pieceCost.amount : 0.0f;
        piece->getClass()->onBuildingPlaced(piece, tileMap, at.x, at.y);
        if (map::ResourceSlot* harvest = crop ? piece->getResourceSlot(crop, map::ResourceSlot_SelfGrowing) : nullptr) {
            // Set after the placed hook, so this amount replaces one the hook may have put there.
            if (harvest->getStock()) harvest->getStock()->setAmount(2.0f);
        }
        piece->setState(map::BuildingState_Growing);
        result.pieces[i] = piece;
        ++result.placed;
    }
    return result;
}

int deconstructTiles(GameInstance& game, std::vector<map::Coordinate> const& tiles, ActionMode mode)
{
    map::TileMap* tileMap = game.getTileMap();
    if (!tileMap) return 0;
    std::set<map::Building*> removed;
    for (map::Coordinate const& c : tiles) {
        // Tiles outside the map are skipped before any of them is fetched.
        if (!tileMap->isWithinMap(c.x, c.y)) continue;
        // The street goes even when the building on the tile may not be torn down, and it does not
        // count in the answer.
        if (mode == ActionMode::Apply) tileMap->removeStreet(c.x, c.y);
        map::Building* b = tileMap->getTile(c.x, c.y)->building;
        if (!b || !b->getClass() || !b->getClass()->hasFlag(map::Building_Deconstructable)) continue;
        // A building leaves its tiles at once, so a second marked tile of it finds nothing;
        // the set guards against one that stays listed on another tile.
        if (!removed.insert(b).second || mode == ActionMode::Check) continue;
        tileMap->remove(b);
        // Deletion is only queued; the set afterwards serves for comparing and counting pointers,
        // not for reaching the buildings.
        tileMap->enqueueForDeletion(b);
    }
    if (!removed.empty()) game.notifyBuildingsChanged();
    return static_cast<int>(removed.size());
}

}  // namespace game
