#pragma once
// Small maps drawn node by node for the placement tests: rows of characters paint the ground
// keys or heights of the grid nodes, and a recording feedback receiver.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/map/groundtype.h"
#include "game/map/tilemap.h"
#include "town_fixture.h"

namespace contenttest {

// Each character of row j is node (x0 + i, y0 + j): a ground key ("g", "w", "c", ...); "."
// leaves the node as it is.
inline void paintGrounds(TileMap* map, int x0, int y0, std::vector<std::string> const& rows)
{
    for (size_t j = 0; j < rows.size(); ++j) {
        for (size_t i = 0; i < rows[j].size(); ++i) {
            if (rows[j][i] == '.') {
                continue;
            }
            game::map::GroundType const* ground = game::map::GroundType::find(rows[j][i]);
            ASSERT_NE(nullptr, ground) << "ground key " << rows[j][i];
            map->getGrid()->setGround(x0 + static_cast<int>(i), y0 + static_cast<int>(j), ground, 0);
        }
    }
}

// As paintGrounds for heights: digit d is height d.
inline void paintHeights(TileMap* map, int x0, int y0, std::vector<std::string> const& rows)
{
    for (size_t j = 0; j < rows.size(); ++j) {
        for (size_t i = 0; i < rows[j].size(); ++i) {
            if (rows[j][i] == '.') {
                continue;
            }
            map->getGrid()->setHeight(x0 + static_cast<int>(i), y0 + static_cast<int>(j),
                                      static_cast<float>(rows[j][i] - '0'));
        }
    }
}

// One ground for the w x h nodes from (x, y) that lie on the grid.
inline void paintGroundArea(TileMap* map, int x, int y, int w, int h, game::map::GroundType const& ground)
{
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            if (map->getGrid()->isWithinGrid(i, j)) {
                map->getGrid()->setGround(i, j, &ground, 0);
            }
        }
    }
}

// Every verdict heard for each tile, in order.
class FeedbackLog : public game::map::IPlacementFeedbackReceiver {
public:
    void setTileValid(int x, int y, bool valid) override { verdicts[{x, y}].push_back(valid); }
    // Some verdict for the tile was bad.
    bool heardBad(int x, int y) const
    {
        auto it = verdicts.find({x, y});
        if (it == verdicts.end()) {
            return false;
        }
        for (bool v : it->second) {
            if (!v) {
                return true;
            }
        }
        return false;
    }
    std::map<std::pair<int, int>, std::vector<bool>> verdicts;
};

// The content town on a map of another size, all grass at height 0.
class SketchTown : public ContentTown {
protected:
    void useMap(int w, int h)
    {
        map = new TileMap(w, h);
        map->setTileGrounds(0, 0, w, h, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
        log.map = map;
    }
};

}  // namespace contenttest
