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
//   street TYPE X1 Y1 X2 Y2         a straight street over the tiles from one end to the other
//   building CLASS X Y              a building whose footprint starts at tile (X, Y)
#include <memory>
#include <string>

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

private:
    bool parseLine(const std::string& line, std::string* error);

    std::unique_ptr<game::map::TileMap> m_map;
    game::Properties m_settings;
    bool m_hasSettings = false;
};

// Reads the description, writes the map file at out through a temporary file beside it,
// reads that back as the game would and only then puts it in place. False with a reason;
// out is then left as it was (absent when it was absent).
bool makeScenarioMap(const std::string& description, const std::string& out, std::string* error);

}  // namespace tools
