// The bundle's street pieces against the bundled maps: every tile a street can be laid on,
// with every connection it can get, is drawn in both themes and by both street types.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/map/groundtype.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tile.h"
#include "game/map/tilemap_serialization.h"
#include "game/savegames/scenario.h"
#include "mapscene_test_support.h"

using game::map::Direction;
using game::map::Tile;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;

namespace maptest {
namespace {

// The ground part of a street-building step (`TileMap::canWalk` with
// `PathFinder_BuildStreet`): the target is walkable or a bridge piece along the step, and
// both tiles are level along it. Buildings and locks come and go; the ground stays.
bool groundTakesStreetStep(Tile const* from, Tile const* to, Direction d)
{
    return (to->isWalkable() || to->isFlatAlong(d)) && from->isLevelAlong(d) && to->isLevelAlong(d);
}

// What a street piece matches on: the corners' grounds and heights above the lowest.
struct Shape {
    std::string corners;  // "g0 g0.5 w0 ..." north, east, south, west
    bool operator<(Shape const& o) const { return corners < o.corners; }
};

Shape shapeOf(Tile const* t)
{
    const Tile::Nodes n = t->nodes();
    game::map::GridNode const* c[4] = {n.north, n.east(), n.south(), n.west()};
    float low = c[0]->height;
    for (auto* node : c) low = std::min(low, node->height);
    std::ostringstream out;
    for (auto* node : c) out << (node->ground ? node->ground->getKey() : '-') << node->height - low << ' ';
    return Shape{out.str()};
}

struct Seen {
    uint8_t bits = 0;     // every connection some tile of this shape can get
    std::string example;  // "map (x, y)"
};

TEST_F(MapSceneTest, EveryTileAStreetCanTakeHasPiecesForEveryConnection)
{
    // The tiles of every bundled map that a street step can enter, by shape.
    std::map<Shape, Seen> shapes;
    int maps = 0;
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        std::unique_ptr<game::Scenario> owned(s);
        // The map alone: a game of it would start its quests.
        std::unique_ptr<game::map::TileMap> owner(game::map::loadMap(nullptr, s->getTileMapData()));
        ASSERT_TRUE(owner) << s->getMapFile();
        ++maps;
        game::map::TileMap const* map = owner.get();
        for (int y = 0; y < map->getHeight(); ++y) {
            for (int x = 0; x < map->getWidth(); ++x) {
                if (!map->intersectsPlayArea(x, y, 1, 1, 0)) continue;
                Tile const* to = map->getTile(x, y);
                bool entered = false;
                uint8_t bits = 0;
                for (int d = 0; d < 8; ++d) {
                    const int nx = x - game::map::kDirectionDx[d];
                    const int ny = y - game::map::kDirectionDy[d];
                    const int ox = x + game::map::kDirectionDx[d];
                    const int oy = y + game::map::kDirectionDy[d];
                    const Direction dir = static_cast<Direction>(d);
                    if (map->isWithinMap(nx, ny)) {
                        Tile const* from = map->getTile(nx, ny);
                        const bool ground = groundTakesStreetStep(from, to, dir);
                        // The real builder never takes a step the ground refuses.
                        if (map->canWalk(nx, ny, x, y, false, game::map::kStreetBuildingFlags, nullptr)) {
                            EXPECT_TRUE(ground)
                                << s->getMapFile() << " (" << nx << ", " << ny << ") to (" << x << ", " << y << ")";
                        }
                        entered = entered || ground;
                    }
                    // A connection towards d: both tiles level along it (`updateStreetConnections`).
                    if (map->isWithinMap(ox, oy) && to->isLevelAlong(dir) && map->getTile(ox, oy)->isLevelAlong(dir)) {
                        bits = static_cast<uint8_t>(bits | (1u << d));
                    }
                }
                if (!entered || !bits) continue;
                Seen& seen = shapes[shapeOf(to)];
                seen.bits = static_cast<uint8_t>(seen.bits | bits);
                if (seen.example.empty()) {
                    seen.example = s->getMapFile() + " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    ASSERT_GE(maps, 10);
    ASSERT_GT(shapes.size(), 1u);

    // One tile of each shape on a test map, each street type, every connection mask the shape
    // can get, in each theme: the pieces found (splitting junctions) draw every connection.
    for (game::Theme const* theme : {&kelmora::themes::summer, &kelmora::themes::winter}) {
        SCOPED_TRACE(theme->getId());
        ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(theme));
        std::unique_ptr<game::GameInstance> g(newGame(8, 8));
        g->setTheme(theme);
        ASSERT_TRUE(game::scenes::mapscene::loadTileSets(g.get()));
        TileLayerBuilder& builder = TileLayerBuilder::shared();
        game::map::TileMap* map = g->getTileMap();
        for (auto const& [shape, seen] : shapes) {
            SCOPED_TRACE(shape.corners + "like " + seen.example);
            // The shape's corners copied onto tile (3, 3) of the test map.
            std::istringstream in(shape.corners);
            const int at[4][2] = {{3, 3}, {4, 3}, {4, 4}, {3, 4}};
            for (auto const& c : at) {
                std::string corner;
                in >> corner;
                map->getGrid()->setGround(c[0], c[1], game::map::GroundType::find(corner[0]), 0);
                map->getGrid()->setHeight(c[0], c[1], std::stof(corner.substr(1)));
            }
            for (game::map::StreetType const* type : game::map::StreetType::getInstances()) {
                for (unsigned mask = 1; mask < 256; ++mask) {
                    if (mask & ~seen.bits) continue;
                    std::vector<TileFrame*> out;
                    const bool found =
                        builder.findStreetFrames(3, 3, type, static_cast<uint8_t>(mask), map, out, nullptr, true);
                    unsigned drawn = 0;
                    for (TileFrame* f : out) drawn |= f->connectionMask;
                    EXPECT_TRUE(found && (drawn & mask) == mask)
                        << type->getName() << " street, mask " << mask << ": drawn " << drawn;
                    if (!found || (drawn & mask) != mask) break;  // one line per shape and type
                }
            }
        }
    }
}

}  // namespace
}  // namespace maptest
