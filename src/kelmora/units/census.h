#pragma once
// What the residents' controllers count on the map before they choose a visit: the usable
// taverns, churches, jousting sites and marketplaces, the inhabitants, and the decorations
// worth a visit.
#include <vector>

namespace game {
class GameInstance;
namespace map {
class Building;
class TileMap;
}  // namespace map
}  // namespace game

namespace kelmora {

struct TownCensus {
    int taverns = 0;
    int churches = 0;
    int joustingSites = 0;
    int markets = 0;
    int inhabitants = 0;
    // Decorations counting for fame (class flag 0x10), in map order; broken ones included.
    std::vector<game::map::Building*> decorations;

    bool operator==(TownCensus const& o) const
    {
        return taverns == o.taverns && churches == o.churches && joustingSites == o.joustingSites &&
               markets == o.markets && inhabitants == o.inhabitants && decorations == o.decorations;
    }

    // The share of a visit: factor x buildings / inhabitants, kept within [0.1, 1.0].
    float share(float factor, int buildings) const;

    // A walk over every object of the map. The classes are those registered under
    // "building_tavern", "building_church", "building_jousting" and "building_market";
    // buildings whose class decays and whose durability is used up do not count.
    static TownCensus walk(game::map::TileMap const* map);
    // The same answer from what an earlier call found for the map's game, kept while no
    // object joins or leaves the map; only the counted buildings' durability is read again. A
    // unit's controller must not change while the unit is on the map. A map without a game is
    // walked.
    static TownCensus cached(game::map::TileMap* map);
    // What the controllers ask: cached (the default) or, switched off for the game, a fresh
    // walk per call (benchmarks compare both).
    static TownCensus forControllers(game::map::TileMap* map);
    static void setCacheEnabled(game::GameInstance& game, bool enabled);
};

}  // namespace kelmora
