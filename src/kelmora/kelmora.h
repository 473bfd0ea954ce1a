#pragma once
// The content layer's singleton: registers every unit controller and unit task under its
// factory key, once, keeps the random generator of map preparation and offers the two steps
// the loading scenes run before a map is shown (map preparation, the tile sets).
#include <functional>
#include <vector>

#include "zkutil/rand.h"

namespace game {
class GameInstance;
namespace map {
class AmbientObject;
class GroundType;
class TileMap;
}  // namespace map
}  // namespace game

namespace kelmora {

class Kelmora {
public:
    // Built on the first call, which registers the factories; later calls return it.
    static Kelmora& instance();

    Kelmora(Kelmora const&) = delete;
    Kelmora& operator=(Kelmora const&) = delete;

    // Seeded with the clock when the singleton is built; only map preparation draws from it.
    zkutil::Rand rand;

    // Dresses a fresh scenario map before its game starts: grass patches and wild animals
    // drawn from `rand`, deep water, then ambient objects drawn from the global generator.
    void prepareMap(game::map::TileMap* map);

    // The steps of prepareMap, in its order.
    void growGrassPatches(game::map::TileMap* map);
    // Paints node (x, y) and, by chance, its neighbours with the ground's subtype; 1 when
    // the node took the paint (flat, subtype 0 and surrounded by the same ground), else 0.
    int growGroundPatch(game::map::TileMap* map, int x, int y, game::map::GroundType const* ground, int subtype,
                        int depth);
    void markDeepWater(game::map::TileMap* map);
    void placeAnimals(game::map::TileMap* map);
    static void placeAmbientObjects(game::map::TileMap* map);

    // Reads the tile frame lists of the game's current theme into the map layer's shared tile
    // builder (metrics 64, 32, 32; the frames read before dropped first), through the loader
    // the presentation installed. False when a list could not be read or no loader is there.
    bool loadTileSets(game::GameInstance* game);
    // What loadTileSets runs: the presentation's reading of tile sets (the content is GL-free).
    using TileSetLoader = std::function<bool(game::GameInstance* game)>;
    // An empty loader takes the installed one away.
    static void setTileSetLoader(TileSetLoader loader);

    // The candidate that the draw r (0 <= r <= the summed weights) falls on, walking them
    // in order; the last one when rounding leaves r beyond them all. Null for none.
    static game::map::AmbientObject const* pickAmbientObject(
        std::vector<game::map::AmbientObject const*> const& candidates, float r);

private:
    Kelmora();

    // One registration per factory key, in table order. The model's own tasks may have
    // registered themselves already; their keys are left as they are.
    void registerUnitFactories();
};

}  // namespace kelmora
