// Map preparation of a new scenario game: grass patches, deep water, wild animals and
// ambient objects.
#include <algorithm>
#include <vector>

#include "CCCommon.h"
#include "game/map/ambientobject.h"
#include "game/map/building.h"
#include "game/map/groundtype.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::GridNode;
using game::map::GroundType;
using game::map::TileGrid;
using game::map::TileMap;

namespace {

// This sets the patch target only; nodes that a patch spreads to are not counted against it.
const int kTilesPerGrassPatch = 350;
// Draws per wanted patch before the patches give up: a map with too little paintable
// grass would otherwise draw for ever.
const int kGrassDrawsPerPatch = 100;
// A node turns deep when the water around it reaches this many nodes in each direction, a square
// of 9 by 9 nodes away from the grid's edges.
const int kDeepWaterReach = 4;
const int kTilesPerBunny = 800;
const int kTilesPerDeer = 1300;
// Tries for each kind of animal, successful ones included. A map with few free tiles ends up with
// fewer animals instead of an endless loop.
const int kAnimalAttempts = 1001;
const float kBunnySpeed = 1.5f;
const int kTilesPerAmbientDraw = 10;

// Grounds are compared by key, not by address. A null node, or one without a ground, matches
// nothing, so callers may pass what getNode returns unchecked.
bool isGround(GridNode const* node, GroundType const* ground)
{
    return node && node->ground && node->ground->getKey() == ground->getKey();
}

bool isDeepWater(TileGrid const* grid, int x, int y)
{
    GridNode const* node = grid->getNode(x, y);
    return isGround(node, &grounds::water) && node->subtype == 1;
}

// Deep-water nodes among a node and its two neighbours along one axis; a position outside
// the grid counts as deep.
int deepAlong(TileGrid const* grid, int x, int y, int dx, int dy)
{
    int count = 0;
    for (int k = -1; k <= 1; ++k) {
        const int nx = x + k * dx;
        const int ny = y + k * dy;
        // The grid test comes first so that isDeepWater is asked only about positions inside. The
        // node itself (k = 0) counts too: for a deep node, 1 means both neighbours are shallow,
        // and 3 means both are deep or off the grid.
        count += !grid->isWithinGrid(nx, ny) || isDeepWater(grid, nx, ny) ? 1 : 0;
    }
    return count;
}

// A working building or a decoration keeps wild animals away.
bool scaresAnimals(game::map::Building const* building)
{
    game::map::BuildingClass const* c = building ? building->getClass() : nullptr;
    return c && (dynamic_cast<AbstractBuildingClass const*>(c) || dynamic_cast<DecoBuildingClass const*>(c) ||
                 dynamic_cast<DecoFameBuildingClass const*>(c));
}

// A free walkable tile in the play area with no working building or decoration within
// -5..4 in both directions; tiles beyond the map count as free.
bool isAnimalStart(TileMap const* map, int x, int y)
{
    // Accessibility is tested before the tile is fetched, because the tile is then used without a
    // null check.
    if (!map->isAccessible(x, y)) {
        return false;
    }
    game::map::Tile const* tile = map->getTile(x, y);
    if (!tile->isWalkable() || tile->building) {
        return false;
    }
    for (int i = -5; i <= 4; ++i) {
        for (int j = -5; j <= 4; ++j) {
            if (map->isWithinMap(x + i, y + j) && scaresAnimals(map->getTile(x + i, y + j)->building)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The grass and animal steps share `rand`, so swapping them would change the result for the same
// generator state; the deep water step draws nothing.
void Kelmora::prepareMap(TileMap* map)
{
    growGrassPatches(map);
    markDeepWater(map);
    placeAnimals(map);
    placeAmbientObjects(map);
}

void Kelmora::growGrassPatches(TileMap* map)
{
    const int w = map->getWidth();
    const int h = map->getHeight();
    if (w * h < kTilesPerGrassPatch) {
        return;
    }
    // A map of 100 by 100 tiles wants 10000 / 350 = 28 patches and gets at most 2800 draws.
    // Integer division rounds down.
    const int target = w * h / kTilesPerGrassPatch;
    const int draws = target * kGrassDrawsPerPatch;
    int grown = 0;
    for (int i = 0; i < draws && grown < target; ++i) {
        const int x = rand.nextInt(0, w);
        const int y = rand.nextInt(0, h);
        const int subtype = rand.nextInt(1, 3);
        // Only the patch's first node counts, however far it spreads. A draw on unsuitable ground
        // adds 0 but still uses up one of the draws.
        grown += growGroundPatch(map, x, y, &grounds::grass, subtype, 1);
    }
    if (grown < target) {
        cocos2d::CCLog("map preparation: %d of %d grass patches after %d draws", grown, target, draws);
    }
}

// The recursion ends because a node is painted only while its subtype is 0, and a painted node
// refuses every later visit. This relies on the subtype passed in not being 0.
int Kelmora::growGroundPatch(TileMap* map, int x, int y, GroundType const* ground, int subtype, int depth)
{
    TileGrid* grid = map->getGrid();
    if (!grid->isWithinGrid(x, y)) {
        return 0;
    }
    GridNode const* centre = grid->getNode(x, y);
    if (!isGround(centre, ground) || centre->subtype != 0) {
        return 0;
    }
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            if (!grid->isWithinGrid(x + i, y + j)) {
                continue;
            }
            GridNode const* n = grid->getNode(x + i, y + j);
            // Neighbours may already carry the same subtype, which lets a patch grow into itself,
            // but a different one refuses the node, so patches of different subtypes do not touch.
            // A height difference refuses it too, which keeps paint off slopes.
            if (!isGround(n, ground) || (n->subtype != 0 && n->subtype != subtype) || n->height != centre->height) {
                return 0;
            }
        }
    }
    // Painting comes before spreading, so that the calls below see this node as taken; the one for
    // i = j = 0 returns at once.
    grid->setGround(x, y, ground, subtype);
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // Depth widens the range of the draw, so spreading becomes rarer with each step away
            // from the first node.
            if (rand.nextInt(0, depth) == 0) {
                growGroundPatch(map, x + i, y + j, ground, subtype, depth + 1);
            }
        }
    }
    return 1;
}

void Kelmora::markDeepWater(TileMap* map)
{
    TileGrid* grid = map->getGrid();
    const int w = map->getWidth();
    const int h = map->getHeight();
    // Both loops include the upper bound, because the grid has one more node than the map has
    // tiles in each direction.
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
            GridNode const* node = grid->getNode(x, y);
            if (!isGround(node, &grounds::water) || node->subtype != 0) {
                continue;
            }
            bool surrounded = true;
            // The square is clipped to the grid, so the map's edge does not keep water shallow:
            // node (0, 0) looks only at nodes 0 to 4 each way. The extra loop condition carries
            // the inner break outwards.
            for (int ny = std::max(0, y - kDeepWaterReach); ny <= std::min(y + kDeepWaterReach, h) && surrounded;
                 ++ny) {
                for (int nx = std::max(0, x - kDeepWaterReach); nx <= std::min(x + kDeepWaterReach, w); ++nx) {
                    if (!isGround(grid->getNode(nx, ny), &grounds::water)) {
                        surrounded = false;
                        break;
                    }
                }
            }
            if (surrounded) {
                // Changing the subtype during the scan does not disturb later nodes, since their
                // test looks at the ground alone.
                grid->setGround(x, y, &grounds::water, 1);
            }
        }
    }
    // Thin out arms one node wide. Only a node cleared by the horizontal test asks for
    // another pass; every pass clears at least one node, so the passes end.
    bool stable = false;
    while (!stable) {
        stable = true;
        for (int y = 0; y <= h; ++y) {
            for (int x = 0; x <= w; ++x) {
                if (!isDeepWater(grid, x, y)) {
                    continue;
                }
                // Neighbours along y. At y = 0 the missing neighbour counts as deep, so a node
                // there with a shallow neighbour at y = 1 still gives 2 and stays deep.
                if (deepAlong(grid, x, y, 0, 1) == 1) {
                    grid->setGround(x, y, &grounds::water, 0);
                }
                // Neighbours along x. If the test above has just cleared the node, it no longer
                // counts itself, and 1 then means that exactly one of the two neighbours is deep.
                if (deepAlong(grid, x, y, 1, 0) == 1) {
                    grid->setGround(x, y, &grounds::water, 0);
                    stable = false;
                }
            }
        }
    }
}

void Kelmora::placeAnimals(TileMap* map)
{
    struct Kind {
        char const* skin;
        int tilesPerAnimal;
        bool slow;
    };
    const Kind kinds[] = {{"bunny", kTilesPerBunny, true}, {"deer", kTilesPerDeer, false}};
    const int w = map->getWidth();
    const int h = map->getHeight();
    std::vector<game::map::Unit*> animals;
    for (Kind const& kind : kinds) {
        // A map of 100 by 100 tiles gets up to 10000 / 800 = 12 bunnies and 10000 / 1300 = 7 deer;
        // one with fewer than 800 tiles gets neither.
        const int target = w * h / kind.tilesPerAnimal;
        int placed = 0;
        for (int attempt = 0; attempt < kAnimalAttempts && placed < target; ++attempt) {
            const int x = rand.nextInt(0, w);
            const int y = rand.nextInt(0, h);
            if (!isAnimalStart(map, x, y)) {
                continue;
            }
            game::map::Unit* animal = new game::map::Unit();
            animal->setSkin(kind.skin);
            animal->setPosition(x, y);
            animal->setController(new AnimalController(false));
            if (kind.slow) {
                animal->setSpeed(kBunnySpeed);
            }
            animals.push_back(animal);
            ++placed;
        }
    }
    // Animals join the map only after all positions are drawn. The start test does not look at
    // units, so two animals may share a tile.
    for (game::map::Unit* animal : animals) {
        map->add(animal);
    }
}

void Kelmora::placeAmbientObjects(TileMap* map)
{
    zkutil::Rand& random = zkutil::globalRand;
    const int w = map->getWidth();
    const int h = map->getHeight();
    const int draws = w * h / kTilesPerAmbientDraw;
    std::vector<game::map::AmbientObject const*> candidates;
    for (int i = 0; i < draws; ++i) {
        const int x = random.nextInt(w);
        const int y = random.nextInt(h);
        // An unusable tile, or one that no object fits, still uses up its draw, so the number of
        // draws is an upper limit on the objects added.
        if (!map->isAccessible(x, y)) {
            continue;
        }
        candidates.clear();
        float total = 0.0f;
        for (game::map::AmbientObject const* object : game::map::AmbientObject::getInstances()) {
            // An object of weight 0 is only ever restored from savegames.
            if (object->getWeight() > 0.0f && object->canBePlacedAt(map, x, y)) {
                candidates.push_back(object);
                total += object->getWeight();
            }
        }
        if (candidates.empty()) {
            continue;
        }
        game::map::AmbientObject const* chosen = pickAmbientObject(candidates, random.nextFloat() * total);
        // A weight below 1 is also a chance of being placed: a lone candidate of weight 0.25 is
        // always picked, but survives only about one time in four. Heavier objects skip this
        // second draw.
        if (chosen->getWeight() < 1.0f && chosen->getWeight() < random.nextFloat()) {
            continue;
        }
        // The call stays outside the assertion, which can compile to nothing and would take the
        // placement with it.
        const bool added = map->addAmbientObject(x, y, chosen);
        CCAssert(added, "added");
        (void)added;
    }
}

game::map::AmbientObject const* Kelmora::pickAmbientObject(
    std::vector<game::map::AmbientObject const*> const& candidates, float r)
{
    // With weights 1 and 3, a draw of 2.5 passes the first (2.5 - 1 = 1.5) and falls on the
    // second, as 1.5 <= 3. A draw of exactly 1 still belongs to the first.
    for (game::map::AmbientObject const* candidate : candidates) {
        if (r <= candidate->getWeight()) {
            return candidate;
        }
        r -= candidate->getWeight();
    }
    return candidates.empty() ? nullptr : candidates.back();
}

}  // namespace kelmora
