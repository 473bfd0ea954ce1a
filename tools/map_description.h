#pragma once
// Scenario maps described as text and written through the game's own map writer.
//
// One statement per line; "#" starts a comment. Coordinates count from 0. Ground and street
// types are named by their key character or their name, buildings by their class key; each
// must be registered when the description is read.
//
//   size W H                        the map in tiles (its node grid is W+1 x H+1); first
//   setting KEY VALUE...            a map setting (the rest of the line is the value)
//   ground TYPE SUBTYPE [X Y W H]   ground and subtype (0-255) of every node or of a block
//   height VALUE [X Y W H]          height (0 to 63.75 in steps of 0.25) of the nodes
//   nodes Y GROUNDS [SUBTYPES]      one row of nodes from x = 0: a ground key per node ("."
//                                   keeps the node's ground), optionally a subtype digit each
//   heights Y VALUE...              one row of node heights from x = 0
//   levels Y LEVELS                 one row of node heights from x = 0 in half steps, one
//                                   character per node: "0"-"9" are 0 to 4.5, "a"-"z" 5 to
//                                   17.5 ("." keeps the node's height)
//   street TYPE X1 Y1 X2 Y2         a straight street over the tiles from one end to the other
//   building CLASS X Y              a building whose footprint starts at tile (X, Y)
//   forest X Y W H [PERCENT]        forests on the free tiles of a block that take one: two
//                                   by two where it fits, else one by one; PERCENT (default
//                                   100) of the tiles, picked by a fixed pattern
//   town NAME                       the town's name when the scenario starts (the rest of the
//                                   line: a text key or a name)
//   stock RESOURCE AMOUNT           what the town's stock of a resource holds at the start
//                                   (0 to 32767; a resource once)
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/savegames/scenario.h"
#include "zkutil/properties.h"

namespace game {
namespace map {
class TileMap;
}
}  // namespace game

namespace tools {

class MapDescription {
public:
    MapDescription();
    ~MapDescription();

    // Builds the map from the text. False with "line N: reason" (or a reason for the whole
    // text) in error; the map is then incomplete.
    bool parse(const std::string& text, std::string* error);

    game::map::TileMap* getMap() const { return m_map.get(); }
    const game::Properties& getSettings() const { return m_settings; }
    bool hasSettings() const { return m_hasSettings; }
    // The town's name and stocks at the start; null when the text names neither.
    const game::ScenarioStart* getStart() const { return m_hasStart ? &m_start : nullptr; }

private:
    bool parseLine(const std::string& line, std::string* error);

    std::unique_ptr<game::map::TileMap> m_map;
    game::Properties m_settings;
    bool m_hasSettings = false;
    game::ScenarioStart m_start;
    bool m_hasStart = false;
};

// The ground and street pieces the tile sets of each theme can draw, read from the art
// manifest. A map tile the map layer draws (near the play area) needs a one-tile frame whose
// corners match its grounds, subtypes and heights above the lowest corner; a street tile a
// street or bridge piece of its street type on those corners; else the player sees a hole.
class TileVocabulary {
public:
    // False with a reason when the manifest cannot be read.
    bool load(const std::string& manifestText, std::string* error);
    // False with "theme T: tile (X, Y) ..." for the first tile a theme cannot draw.
    bool check(const game::map::TileMap& map, std::string* error) const;

private:
    struct Corners {
        std::string grounds;   // four keys: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)
        std::string subtypes;  // four digits
        float heights[4] = {0, 0, 0, 0};
    };
    std::map<std::string, std::vector<Corners>> m_tiles;    // per theme
    std::map<std::string, std::vector<Corners>> m_streets;  // per theme; subtypes hold the street key
};

// Reads the description, writes the map file at out through a temporary file beside it,
// reads that back as the game would and only then puts it in place. With a vocabulary, a
// map with a tile its themes cannot draw is refused too. False with a reason; out is then
// left as it was (absent when it was absent). The process generator (zkutil::globalRand) is
// seeded with 1 for the map and left as it was found.
bool makeScenarioMap(const std::string& description, const std::string& out, std::string* error,
                     const TileVocabulary* vocabulary = nullptr);

}  // namespace tools
