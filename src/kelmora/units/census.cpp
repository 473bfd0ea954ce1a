/*
 * Counts a town's taverns, churches, jousting sites, markets and inhabitants and lists its fame
 * decorations. A census comes either from a full walk over the map's objects or from a cache
 * attached to the game. The cache listens to the map and goes stale when something it counts is
 * added or removed; the next request then fills it again. Whether a building is usable can change
 * without such an event, so the cache keeps the buildings and tests them on every request. share()
 * turns a count into a supply ratio per inhabitant.
 */
#include "kelmora/units/census.h"

#include <algorithm>

#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

using game::map::Building;
using game::map::BuildingClass;
using game::map::MapObject;
using game::map::TileMap;

namespace {

// The class flag of the decorations that count for fame.
const int kFameFlag = 0x10;

// The order must match the initialisers of CensusClasses::byKind, which is indexed by these
// values.
enum Kind { Kind_Tavern, Kind_Church, Kind_Jousting, Kind_Market, Kind_Count };

struct CensusClasses {
    BuildingClass const* byKind[Kind_Count];

    CensusClasses()
        : byKind{BuildingClass::findInstance("building_tavern"), BuildingClass::findInstance("building_church"),
                 BuildingClass::findInstance("building_jousting"), BuildingClass::findInstance("building_market")}
    {
    }
    // Lets the cache notice that a lookup now yields a different class than at its last fill.
    bool operator==(CensusClasses const& o) const { return std::equal(byKind, byKind + Kind_Count, o.byKind); }

    int kindOf(BuildingClass const* c) const
    {
        for (int k = 0; k < Kind_Count; ++k) {
            // A class that was not found is null here and must be skipped, or a building without a
            // class would match it.
            if (byKind[k] && byKind[k] == c) {
                return k;
            }
        }
        return -1;
    }
};

bool isUsable(Building const* b)
{
    return game::map::isUsableBuilding(b, 0);
}

void count(TownCensus* census, int kind)
{
    switch (kind) {
    case Kind_Tavern: ++census->taverns; break;
    case Kind_Church: ++census->churches; break;
    case Kind_Jousting: ++census->joustingSites; break;
    case Kind_Market: ++census->markets; break;
    // Takes the -1 of kindOf, so callers may pass on buildings of other classes unchecked.
    default: break;
    }
}

bool isFameDecoration(Building const* b)
{
    BuildingClass const* c = b->getClass();
    // Both the flag and the class type are needed, and the building must have a class.
    return c->hasFlag(kFameFlag) && dynamic_cast<DecoFameBuildingClass const*>(c) != nullptr;
}

// The buildings of the census classes and the rest of a walk, kept for the game's map until
// a unit or a building it counts joins or leaves it.
class CensusCache : public game::GameExtension, public game::map::TileMapListener {
public:
    // Read by forControllers alone; cached() uses the cache regardless.
    bool enabled = true;

    void onObjectAdded(MapObject const* object) override { stale = stale || counts(object); }
    void onObjectRemoved(MapObject const* object) override { stale = stale || counts(object); }

    TownCensus const& get(TileMap* m)
    {
        const CensusClasses now;
        // The listener check also covers a new map at the address of an old one: it would not have
        // this listener yet.
        if (stale || m != map || !m->hasListener(this) || !(now == classes)) {
            fill(m, now);
        }
        // Only the building counts are rebuilt here; inhabitants and decorations stand as the last
        // fill left them.
        result.taverns = result.churches = result.joustingSites = result.markets = 0;
        for (std::pair<Building*, int> const& entry : counted) {
            if (isUsable(entry.first)) {
                count(&result, entry.second);
            }
        }
        return result;
    }

private:
    // Whether a walk with the classes of the last fill counts the object.
    bool counts(MapObject const* object) const
    {
        MapObject* o = const_cast<MapObject*>(object);
        if (o->asUnit()) {
            return true;
        }
        Building const* b = o->asBuilding();
        // A building without a class cannot be ruled out, so it makes the cache stale.
        return b && (!b->getClass() || classes.kindOf(b->getClass()) >= 0 || isFameDecoration(b));
    }

    void fill(TileMap* m, CensusClasses const& now)
    {
        if (!m->hasListener(this)) {
            m->addListener(this);
        }
        map = m;
        // Must come before the loop, which asks this member for each building's kind.
        classes = now;
        stale = false;
        counted.clear();
        result = TownCensus();
        for (MapObject* object : m->getObjects()) {
            if (Building* b = object->asBuilding()) {
                const int kind = classes.kindOf(b->getClass());
                if (kind >= 0) {
                    // Unusable buildings are kept as well, since they may become usable before the
                    // next fill.
                    counted.push_back(std::make_pair(b, kind));
                }
                if (isFameDecoration(b)) {
                    result.decorations.push_back(b);
                }
            } else if (game::map::Unit* u = object->asUnit()) {
                result.inhabitants += u->isInhabitant() ? 1 : 0;
            }
        }
    }

    TileMap const* map = nullptr;
    bool stale = true;
    CensusClasses classes;
    // Raw pointers: removing one of these buildings marks the cache stale, and get() refills
    // before reading the list.
    std::vector<std::pair<Building*, int>> counted;
    TownCensus result;
};

}  // namespace

float TownCensus::share(float factor, int buildings) const
{
    // With a factor of 20, 2 buildings and 100 inhabitants the result is 0.4. No buildings give
    // the floor of 0.1, 6 buildings are capped at 1, and an empty town counts as fully supplied.
    const float raw = inhabitants > 0 ? factor * static_cast<float>(buildings) / static_cast<float>(inhabitants) : 1.0f;
    return std::min(1.0f, std::max(0.1f, raw));
}

TownCensus TownCensus::walk(TileMap const* map)
{
    const CensusClasses classes;
    TownCensus census;
    for (MapObject* object : map->getObjects()) {
        if (Building* b = object->asBuilding()) {
            if (isUsable(b)) {
                count(&census, classes.kindOf(b->getClass()));
            }
            // Decorations are listed whether usable or not, as in the cache's fill.
            if (isFameDecoration(b)) {
                census.decorations.push_back(b);
            }
        } else if (game::map::Unit* u = object->asUnit()) {
            census.inhabitants += u->isInhabitant() ? 1 : 0;
        }
    }
    return census;
}

TownCensus TownCensus::cached(TileMap* map)
{
    game::GameInstance* game = map->getGame();
    // A map without a game has nowhere to keep a cache and is walked each time.
    return game ? game->extension<CensusCache>().get(map) : walk(map);
}

TownCensus TownCensus::forControllers(TileMap* map)
{
    game::GameInstance* game = map->getGame();
    if (game && game->extension<CensusCache>().enabled) {
        return game->extension<CensusCache>().get(map);
    }
    return walk(map);
}

void TownCensus::setCacheEnabled(game::GameInstance& game, bool enabled)
{
    // Turning the cache off neither empties it nor removes its listener, so it still notes changes
    // and can be turned on again at any time.
    game.extension<CensusCache>().enabled = enabled;
}

}  // namespace kelmora
