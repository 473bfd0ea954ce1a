#pragma once
// A built-in map listed in "maps/maps.csv": a savegame of its own type whose map tree comes
// from the bundle's "maps/" folder and whose game data is made up from the row.
#include <string>
#include <vector>

#include "game/savegames/savegame.h"

namespace game {

class Properties;

namespace map {
class TileMap;
}

// What a scenario's town starts with: its name (a text key or a name) and the amounts of its
// global stocks, by resource name.
struct ScenarioStart {
    static const int kMaxStocks = 127;
    static const int kMaxAmount = 32767;

    std::string town;
    std::vector<std::pair<std::string, int>> stocks;
};

class Scenario : public SaveGame {
public:
    static const int kFieldCount = 9;

    // Fields by index: 0 map file, 1 title key, 2 description key, 3 banner image, 4 map size
    // key, 5 category ("test" rows are not listed), 6 number (1 and above: a scenario, else free
    // play), 7 quest database, 8 prestige price. Missing fields are empty.
    explicit Scenario(std::vector<std::string> const& fields);
    ~Scenario() override;

    // One scenario per accepted row of the bundle's "maps/maps.csv", in file order; the
    // caller owns them. Empty when the file is missing.
    static std::vector<Scenario*> getAvailableScenarios();
    // The rows of a scenario table: lines end at "\n" or "\r" and are trimmed; empty lines,
    // "#" lines and "/" lines of three or more characters are skipped; rows are split at
    // ";" (fields not trimmed) and rows of fewer than 6 fields are ignored.
    static std::vector<std::vector<std::string>> parseScenarioTable(std::string const& text);

    // Writes a scenario map file: the map tree of the installed map serializer, with the
    // settings (if any) as a properties chunk the game reads when a scenario starts, and the
    // town's start (if any) as a game data chunk (town name and stocks, read by both loading
    // stages). False when the start holds more stocks or larger amounts than the chunk keeps.
    static bool writeMapFile(std::string const& path, map::TileMap const& map, Properties const* settings,
                             ScenarioStart const* start = nullptr);

    // Loaded once from "maps/" + the map file; null (and corrupt) when it cannot be read.
    DataChunk* getTileMapData() override;
    // A properties chunk with "questdb" and "map"; never null.
    DataChunk* getContentData() override;

    // The map file name contains "tutorial" in any case.
    bool isTutorial() const;

    std::string const& getField(int index) const;
    std::string const& getMapFile() const { return fields[0]; }
    std::string const& getTitleKey() const { return fields[1]; }
    std::string const& getDescriptionKey() const { return fields[2]; }
    std::string const& getBanner() const { return fields[3]; }
    std::string const& getMapSizeKey() const { return fields[4]; }
    std::string const& getQuestDB() const { return fields[7]; }
    std::string const& getPrice() const { return fields[8]; }

private:
    std::vector<std::string> fields;
    bool mapTried;
};

}  // namespace game
