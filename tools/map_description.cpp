/*
 * Turns a line-based text description into a tile map and writes it out as a map file that has
 * been read back before it takes its final name. makeScenarioMap drives the work: it seeds the
 * generator, has MapDescription parse the text, optionally has TileVocabulary check the result,
 * then writes, reloads and renames. Parsing applies a statement to the map as soon as its line is
 * read, so "size" must come first and later lines build on or overwrite earlier ones.
 * TileVocabulary is filled once from an art manifest by load and can then check several maps,
 * since check changes nothing in it. Failures travel up as false plus a message in the caller's
 * error string.
 */
#include "map_description.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/coordinate.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/scenario.h"
#include "manifest.h"
#include "tile_vocabulary.h"
#include "zkutil/rand.h"

namespace tools {

namespace {

using game::map::BuildingClass;
using game::map::GroundType;
using game::map::StreetType;

// This is 255 quarter steps (255 * 0.25). Only typed heights are tested against it; the characters
// of a "levels" row cannot reach it.
const float kMaxHeight = 63.75f;

// Accepts a word only if it is a decimal whole number from end to end: "12" passes, "12x" fails
// because the scan stops at the x. On failure the output keeps its old value. The limit of one
// million also keeps later sums such as x + w far from int overflow.
bool toInt(const std::string& word, int* out)
{
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // The empty word needs its own test: strtol returns 0 for it and leaves the end pointer on the
    // terminator, which looks like a complete number.
    if (word.empty() || *end != '\0' || value < -1000000 || value > 1000000) return false;
    *out = static_cast<int>(value);
    return true;
}

// Works like toInt for decimal numbers. strtod also reads words such as "nan" and "inf", which the
// finite test turns away before a range check has to deal with them.
bool toFloat(const std::string& word, float* out)
{
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(value)) return false;
    *out = static_cast<float>(value);
    return true;
}

// A registered type by its key character or its name.
template <class T>
T const* findType(const std::string& word)
{
    // A one-character word is looked up as a key only; there is no second try by name when the key
    // is unknown.
    if (word.size() == 1) return T::find(word[0]);
    for (T const* type : T::getInstances()) {
        if (type->getName() == word) return type;
    }
    return nullptr;
}

// Only stores the message, and drops it when the caller passed no string. It does not end the
// caller, so each use needs its own return false.
void fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
}

// The tiles a placement check finds wrong, for the error message.
class RefusedTiles : public game::map::IPlacementFeedbackReceiver {
public:
    // Keeps the refused tiles in the order they are first reported and skips repeats, so a tile
    // that fails several tests appears once in the message.
    void setTileValid(int x, int y, bool valid) override
    {
        if (!valid && std::find(m_tiles.begin(), m_tiles.end(), std::make_pair(x, y)) == m_tiles.end()) {
            m_tiles.emplace_back(x, y);
        }
    }
    // Gives a list such as "(3, 4) (4, 4)". A placement can be refused without a tile being
    // reported, and then the general phrase keeps the error message from ending in nothing.
    std::string text() const
    {
        std::string out;
        for (auto const& [x, y] : m_tiles) {
            out += (out.empty() ? "" : " ") + std::string("(") + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        return out.empty() ? "its ground or surroundings" : out;
    }

private:
    std::vector<std::pair<int, int>> m_tiles;
};

// A fixed scatter for area fills: 0 to 99 per tile and salt.
int scatter(int x, int y, unsigned salt)
{
    // The arithmetic is unsigned so that overflow wraps in a defined way. The result depends on
    // the position and salt alone, not on the random generator, so the same block gets the same
    // pattern each time. Different salts give separate draws for one tile.
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % 100u);
}

}  // namespace

MapDescription::MapDescription() = default;
MapDescription::~MapDescription() = default;

// Stops at the first bad line and puts its number in front of the reason. Numbers start at 1 and
// include blank and comment lines, so they match a text editor. What earlier lines built stays in
// the object after a failure, so a caller must discard it when this returns false.
bool MapDescription::parse(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string reason;
        if (!parseLine(line, &reason)) {
            fail(error, "line " + std::to_string(number) + ": " + reason);
            return false;
        }
    }
    // Reached with no map when the text is empty or holds nothing but blanks and comments, since
    // any other statement before "size" has already failed.
    if (!m_map) {
        fail(error, "no \"size\" statement");
        return false;
    }
    return true;
}

// Handles one statement and returns from its branch; falling past the last branch means the word
// is unknown. A line without words succeeds and changes nothing.
bool MapDescription::parseLine(const std::string& rawLine, std::string* error)
{
    // The cut is made before the words are split, so a town name or setting value cannot contain
    // '#'. Without a '#', find gives npos and substr keeps the whole line.
    const std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return true;
    const std::string& statement = words[0];

    if (statement == "size") {
        int w = 0;
        int h = 0;
        // A second size would replace the map and lose the ground, streets and buildings already
        // placed on it, so it is refused.
        if (m_map) {
            fail(error, "the size is already set");
            return false;
        }
        if (words.size() != 3 || !toInt(words[1], &w) || !toInt(words[2], &h)) {
            fail(error, "expected \"size W H\"");
            return false;
        }
        if (w < 1 || h < 1 || w > game::MapSizeSerializer::kMaxSide || h > game::MapSizeSerializer::kMaxSide) {
            fail(error, "the size must be 1 to " + std::to_string(game::MapSizeSerializer::kMaxSide));
            return false;
        }
        m_map.reset(new game::map::TileMap(w, h));
        return true;
    }
    if (!m_map) {
        fail(error, "\"" + statement + "\" before \"size\"");
        return false;
    }
    game::map::TileMap& map = *m_map;

    if (statement == "setting") {
        if (words.size() < 3) {
            fail(error, "expected \"setting KEY VALUE\"");
            return false;
        }
        // The value is cut from the line itself, not joined from the words, so spaces inside it
        // survive. The search for the key starts behind the statement word: in "setting set 1" a
        // search from the start would find "set" inside "setting". The carriage return of a CRLF
        // file is trimmed from the end.
        const size_t keyAt = line.find(words[1], line.find(statement) + statement.size());
        const size_t valueAt = line.find_first_not_of(" \t", keyAt + words[1].size());
        const size_t valueEnd = line.find_last_not_of(" \t\r");
        m_settings.put(words[1], line.substr(valueAt, valueEnd - valueAt + 1));
        // Makes makeScenarioMap hand the settings to the writer; without it the writer gets a null
        // pointer instead of an empty set.
        m_hasSettings = true;
        return true;
    }

    if (statement == "town") {
        if (words.size() < 2) {
            fail(error, "expected \"town NAME\"");
            return false;
        }
        // Taken from the line like a setting's value, so a name of several words keeps its inner
        // spacing. A later "town" line replaces the name.
        const size_t nameAt = line.find(words[1], line.find(statement) + statement.size());
        m_start.town = line.substr(nameAt, line.find_last_not_of(" \t\r") - nameAt + 1);
        m_hasStart = true;
        return true;
    }
    if (statement == "stock") {
        int amount = 0;
        if (words.size() != 3 || !toInt(words[2], &amount)) {
            fail(error, "expected \"stock RESOURCE AMOUNT\"");
            return false;
        }
        if (!game::eco::Resource::findByName(words[1])) {
            fail(error, "no resource \"" + words[1] + "\"");
            return false;
        }
        if (amount < 0 || amount > game::ScenarioStart::kMaxAmount) {
            fail(error, "the amount must be 0 to " + std::to_string(game::ScenarioStart::kMaxAmount));
            return false;
        }
        // A repeated resource is an error rather than a sum or a replacement. This test precedes
        // the limit on the number of stocks, so a repeat is reported as a repeat even when the
        // list is full.
        for (auto const& stock : m_start.stocks) {
            if (stock.first == words[1]) {
                fail(error, "the stock of " + words[1] + " is already set");
                return false;
            }
        }
        if (static_cast<int>(m_start.stocks.size()) >= game::ScenarioStart::kMaxStocks) {
            fail(error, "more than " + std::to_string(game::ScenarioStart::kMaxStocks) + " stocks");
            return false;
        }
        m_start.stocks.emplace_back(words[1], amount);
        m_hasStart = true;
        return true;
    }

    // A block of nodes: the whole grid, or X Y W H from the given word on.
    auto nodeBlock = [&](size_t from, int* x, int* y, int* w, int* h) -> bool {
        // Nodes are the corners of tiles, so the grid has one more column and row than the map: a
        // 4 x 3 map has 5 x 4 nodes. The caller passes the index of the first word after its own
        // arguments; either no word or exactly four may follow.
        if (words.size() == from) {
            *x = 0;
            *y = 0;
            *w = map.getWidth() + 1;
            *h = map.getHeight() + 1;
            return true;
        }
        if (words.size() != from + 4 || !toInt(words[from], x) || !toInt(words[from + 1], y) ||
            !toInt(words[from + 2], w) || !toInt(words[from + 3], h)) {
            fail(error, "expected \"" + statement + " ... X Y W H\" or no block");
            return false;
        }
        // On a 10 x 10 map the block 8 8 3 3 just fits, as 8 + 3 equals the 11 nodes of a side,
        // while 8 8 4 4 is refused.
        if (*w < 1 || *h < 1 || *x < 0 || *y < 0 || *x + *w > map.getWidth() + 1 || *y + *h > map.getHeight() + 1) {
            fail(error, "the block lies outside the node grid of " + std::to_string(map.getWidth() + 1) + " x " +
                            std::to_string(map.getHeight() + 1));
            return false;
        }
        return true;
    };

    if (statement == "ground") {
        int subtype = 0;
        int x = 0, y = 0, w = 0, h = 0;
        if (words.size() < 3 || !toInt(words[2], &subtype)) {
            fail(error, "expected \"ground TYPE SUBTYPE [X Y W H]\"");
            return false;
        }
        GroundType const* ground = findType<GroundType>(words[1]);
        if (!ground) {
            fail(error, "unknown ground type \"" + words[1] + "\"");
            return false;
        }
        if (subtype < 0 || subtype > 255) {
            fail(error, "the subtype must be 0 to 255");
            return false;
        }
        // The block is tested last, so the type and subtype are known to be good before the grid
        // is changed.
        if (!nodeBlock(3, &x, &y, &w, &h)) return false;
        map.getGrid()->setGroundArea(x, y, w, h, ground, subtype);
        return true;
    }
    // A height word: 0 to 63.75 in steps of 0.25, the range a map file stores.
    auto heightOf = [&](const std::string& word, float* height) -> bool {
        if (!toFloat(word, height)) {
            fail(error, "\"" + word + "\" is not a height");
            return false;
        }
        // Four times the height must be whole: 1.25 gives 5 and passes, 1.3 gives about 5.2 and
        // fails. The exact comparison with zero is reliable because floats hold quarter steps in
        // this range exactly.
        if (*height < 0.0f || *height > kMaxHeight || std::fmod(*height * 4.0f, 1.0f) != 0.0f) {
            fail(error, "the height " + word + " is not one of 0 to 63.75 in steps of 0.25");
            return false;
        }
        return true;
    };
    // A node row number and a count of nodes from x = 0 on it.
    auto nodeRow = [&](const std::string& word, size_t count, int* y) -> bool {
        // The row may equal the map height, because the bottom edge of the last tile row is a node
        // row too.
        if (!toInt(word, y) || *y < 0 || *y > map.getHeight()) {
            fail(error, "the node row " + word + " is not 0 to " + std::to_string(map.getHeight()));
            return false;
        }
        // A row may be shorter than the grid; the nodes to the right of the given ones then keep
        // what they have.
        if (count == 0 || count > static_cast<size_t>(map.getWidth() + 1)) {
            fail(error, "a node row holds 1 to " + std::to_string(map.getWidth() + 1) + " nodes");
            return false;
        }
        return true;
    };

    if (statement == "height") {
        float height = 0.0f;
        int x = 0, y = 0, w = 0, h = 0;
        if (words.size() < 2) {
            fail(error, "expected \"height VALUE [X Y W H]\"");
            return false;
        }
        if (!heightOf(words[1], &height) || !nodeBlock(2, &x, &y, &w, &h)) return false;
        map.getGrid()->setHeightArea(x, y, w, h, height);
        return true;
    }
    if (statement == "heights") {
        int y = 0;
        if (words.size() < 3) {
            fail(error, "expected \"heights Y VALUE...\"");
            return false;
        }
        // The word count was tested above, so subtracting the statement and the row number cannot
        // wrap below zero.
        if (!nodeRow(words[1], words.size() - 2, &y)) return false;
        for (size_t i = 2; i < words.size(); ++i) {
            float height = 0.0f;
            if (!heightOf(words[i], &height)) return false;
            map.getGrid()->setHeight(static_cast<int>(i - 2), y, height);
        }
        return true;
    }
    if (statement == "levels") {
        int y = 0;
        if (words.size() != 3) {
            fail(error, "expected \"levels Y LEVELS\"");
            return false;
        }
        const std::string& levels = words[2];
        if (!nodeRow(words[1], levels.size(), &y)) return false;
        for (size_t x = 0; x < levels.size(); ++x) {
            const char c = levels[x];
            // A dot leaves the node's height as earlier statements set it, but still uses up its
            // column.
            if (c == '.') continue;
            // Stays at -1 for a character outside both ranges, such as a capital letter, which the
            // test below turns into an error.
            int steps = -1;
            if (c >= '0' && c <= '9') steps = c - '0';
            if (c >= 'a' && c <= 'z') steps = 10 + (c - 'a');
            if (steps < 0) {
                fail(error,
                     "the level \"" + levels.substr(x, 1) + "\" at node " + std::to_string(x) + " is not 0-9 or a-z");
                return false;
            }
            // One step is half a height unit: '3' gives 1.5, 'a' gives 5 and 'z' gives 35 * 0.5 =
            // 17.5. The values are therefore within the storable range and need no heightOf test.
            // Quarter steps need "height" or "heights".
            map.getGrid()->setHeight(static_cast<int>(x), y, 0.5f * static_cast<float>(steps));
        }
        return true;
    }
    if (statement == "nodes") {
        int y = 0;
        if (words.size() < 3 || words.size() > 4) {
            fail(error, "expected \"nodes Y GROUNDS [SUBTYPES]\"");
            return false;
        }
        const std::string& grounds = words[2];
        if (!nodeRow(words[1], grounds.size(), &y)) return false;
        // Left empty when no third argument is given, which makes the subtype 0 for each node that
        // is set.
        const std::string subtypes = words.size() == 4 ? words[3] : std::string();
        if (!subtypes.empty() && subtypes.size() != grounds.size()) {
            fail(error, "the subtypes must give one digit per node");
            return false;
        }
        for (size_t x = 0; x < grounds.size(); ++x) {
            // Tested before the dot is skipped, so a skipped node still needs a digit in its
            // place. With "a.b" and "102", node 0 gets ground a with subtype 1, node 1 is
            // untouched and node 2 gets ground b with subtype 2.
            if (!subtypes.empty() && !std::isdigit(static_cast<unsigned char>(subtypes[x]))) {
                fail(error, "the subtypes must give one digit per node");
                return false;
            }
            // The dot keeps both the ground and the subtype of the node.
            if (grounds[x] == '.') continue;
            GroundType const* ground = GroundType::find(grounds[x]);
            if (!ground) {
                fail(error, "unknown ground type \"" + grounds.substr(x, 1) + "\" at node " + std::to_string(x));
                return false;
            }
            map.getGrid()->setGround(static_cast<int>(x), y, ground, subtypes.empty() ? 0 : subtypes[x] - '0');
        }
        return true;
    }
    if (statement == "street") {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (words.size() != 6 || !toInt(words[2], &x1) || !toInt(words[3], &y1) || !toInt(words[4], &x2) ||
            !toInt(words[5], &y2)) {
            fail(error, "expected \"street TYPE X1 Y1 X2 Y2\"");
            return false;
        }
        StreetType const* type = findType<StreetType>(words[1]);
        if (!type) {
            fail(error, "unknown street type \"" + words[1] + "\"");
            return false;
        }
        // Streets are laid on tiles, not nodes, so the largest coordinates are one less than in
        // the node statements.
        if (!map.isWithinMap(x1, y1) || !map.isWithinMap(x2, y2)) {
            fail(error, "the street leaves the map");
            return false;
        }
        // The walk below ends only when it meets the end tile exactly. From (0, 0) to (3, 1) it
        // would step diagonally past the end and never stop.
        if (x1 != x2 && y1 != y2) {
            fail(error, "a street runs along one row or one column");
            return false;
        }
        game::map::Path path;
        // The direction is -1, 0 or 1 on each axis, so the ends may be given in either order. From
        // (5, 2) to (3, 2) the path is (5, 2), (4, 2), (3, 2); equal ends give a path of one tile.
        const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0;
        const int dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
        for (int x = x1, y = y1;; x += dx, y += dy) {
            path.addNode(game::map::Coordinate(x, y));
            if (x == x2 && y == y2) break;
        }
        map.buildStreet(path, type);
        return true;
    }
    if (statement == "building") {
        int x = 0, y = 0;
        if (words.size() != 4 || !toInt(words[2], &x) || !toInt(words[3], &y)) {
            fail(error, "expected \"building CLASS X Y\"");
            return false;
        }
        BuildingClass const* buildingClass = BuildingClass::findInstance(words[1]);
        if (!buildingClass) {
            fail(error, "unknown building class \"" + words[1] + "\"");
            return false;
        }
        // The position is the corner with the smallest coordinates. A class size below 1 counts as
        // 1, so that the far corner never lies before the near one.
        if (!map.isWithinMap(x, y) || !map.isWithinMap(x + std::max(buildingClass->getWidth(), 1) - 1,
                                                       y + std::max(buildingClass->getHeight(), 1) - 1)) {
            fail(error,
                 "the building \"" + words[1] + "\" does not fit on the map at (" + words[2] + ", " + words[3] + ")");
            return false;
        }
        game::map::Building* building = buildingClass->createInstance();
        // The map takes over the building only when add succeeds. After a refusal it still belongs
        // to this function, which must delete it.
        if (!building || !map.add(x, y, building)) {
            RefusedTiles refused;
            // Asks again only to collect the refused tiles; the answer itself is not used. It has
            // to run before the delete because it is given the building.
            if (building) buildingClass->canBePlacedAt(building, &map, x, y, &refused);
            delete building;
            fail(error, "the map refuses the building \"" + words[1] + "\" at (" + words[2] + ", " + words[3] +
                            "): " + refused.text());
            return false;
        }
        return true;
    }
    if (statement == "forest") {
        int x0 = 0, y0 = 0, w = 0, h = 0, percent = 100;
        if ((words.size() != 5 && words.size() != 6) || !toInt(words[1], &x0) || !toInt(words[2], &y0) ||
            !toInt(words[3], &w) || !toInt(words[4], &h) || (words.size() == 6 && !toInt(words[5], &percent))) {
            fail(error, "expected \"forest X Y W H [PERCENT]\"");
            return false;
        }
        // The block counts tiles, unlike the node blocks above: on a 10 x 10 map, 0 0 10 10 is the
        // largest one.
        if (w < 1 || h < 1 || !map.isWithinMap(x0, y0) || !map.isWithinMap(x0 + w - 1, y0 + h - 1)) {
            fail(error, "the forest block leaves the map");
            return false;
        }
        if (percent < 1 || percent > 100) {
            fail(error, "the forest share must be 1 to 100 percent");
            return false;
        }
        BuildingClass const* small = BuildingClass::findInstance("forest_1x1");
        BuildingClass const* large = BuildingClass::findInstance("forest_2x2");
        if (!small || !large) {
            fail(error, "forests need the building classes \"forest_1x1\" and \"forest_2x2\"");
            return false;
        }
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                // The draw lies between 0 and 99, so a share of 100 skips no tile by chance and a
                // share of 25 keeps those that draw 0 to 24. Tiles that already hold a building
                // are passed over without an error.
                if (scatter(x, y, 1) >= percent || map.getTile(x, y)->building) continue;
                // A large wood needs a further column and row inside the block, so the last ones
                // get small woods only. The second salt keeps this choice apart from the draw that
                // decided whether to plant.
                const bool wide = x + 1 < x0 + w && y + 1 < y0 + h && scatter(x, y, 2) < 30;
                // Where the map refuses a large wood, a small one is tried on the same tile. If
                // that is refused as well, the tile stays empty and the statement still succeeds,
                // unlike a refused "building".
                for (BuildingClass const* c : {wide ? large : small, small}) {
                    game::map::Building* building = c->createInstance();
                    if (map.add(x, y, building)) break;
                    delete building;
                }
            }
        }
        return true;
    }
    fail(error, "unknown statement \"" + statement + "\"");
    return false;
}

// ---- The tile vocabulary ----

bool TileVocabulary::load(const std::string& manifestText, std::string* error)
{
    bundleart::Manifest manifest;
    std::string reason;
    if (!bundleart::parseManifest(manifestText, &manifest, &reason)) {
        fail(error, "the art manifest: " + reason);
        return false;
    }
    // Cleared only after the manifest has parsed, so a parse error leaves an earlier vocabulary as
    // it was, while a good manifest replaces it instead of adding to it.
    m_tiles.clear();
    m_streets.clear();
    for (bundleart::FrameSpec const& f : manifest.frames) {
        if (f.kind != "tile" && f.kind != "street" && f.kind != "bridge") continue;
        bundleart::TileCorners t;
        // Frames whose names do not decode or that cover more than one tile are left out, because
        // check compares tile by tile.
        if (!bundleart::decodeTileName(f.base, &t) || t.width != 1 || t.height != 1) continue;
        Corners c;
        c.grounds = t.grounds;
        // The field has two uses: for a tile frame it holds one subtype character per corner, for
        // a street or bridge the street's key four times. check relies on this when it reads the
        // first character as the key and compares the corners without subtypes.
        c.subtypes = f.kind == "tile" ? t.subtypes : std::string(4, t.street);
        // Heights count from the whole part of the lowest corner, as the map layer reads them.
        const float lowest = std::floor(*std::min_element(t.heights.begin(), t.heights.end()));
        // Corner heights 1.5, 1.5, 2 and 2 have the whole part 1 as their base and are stored as
        // 0.5, 0.5, 1 and 1, so one frame matches the same slope at different elevations.
        for (int i = 0; i < 4; ++i) c.heights[i] = t.heights[static_cast<size_t>(i)] - lowest;
        (f.kind == "tile" ? m_tiles : m_streets)[f.theme].push_back(c);
    }
    // Missing street frames are no error here; they matter only once check meets a street on the
    // map.
    if (m_tiles.empty()) {
        fail(error, "the art manifest holds no tile frames");
        return false;
    }
    return true;
}

// Each theme that has tile frames must be able to draw the map on its own, so a frame in one theme
// does not make up for a gap in another. The first tile that fails ends the check and is described
// with its four corners.
bool TileVocabulary::check(const game::map::TileMap& map, std::string* error) const
{
    game::map::TileGrid const* grid = map.getConstGrid();
    auto describe = [&](int x, int y) {
        std::string text;
        // The same corner order as the node array below: the tile's own node, the next in x, the
        // next in y, then the diagonal one.
        const int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (auto const& c : corners) {
            game::map::GridNode const* n = grid->getNode(x + c[0], y + c[1]);
            char height[32];
            std::snprintf(height, sizeof height, "%g", n->height);
            text += std::string(text.empty() ? "" : " ") + (n->ground ? std::string(1, n->ground->getKey()) : "-") +
                    std::to_string(n->subtype) + "@" + height;
        }
        return text;
    };
    for (auto const& [theme, tiles] : m_tiles) {
        auto streetsIt = m_streets.find(theme);
        for (int y = 0; y < map.getHeight(); ++y) {
            for (int x = 0; x < map.getWidth(); ++x) {
                // Tiles this test leaves out may have corners that no frame matches.
                if (!map.intersectsPlayArea(x, y, 1, 1, 10)) continue;
                const float base = map.getBaseZ(x, y, 1, 1);
                game::map::GridNode const* n[4] = {grid->getNode(x, y), grid->getNode(x + 1, y),
                                                   grid->getNode(x, y + 1), grid->getNode(x + 1, y + 1)};
                // Compares ground keys and heights above the tile's base at all four corners, with
                // a small tolerance for float rounding. Subtypes count only for tile frames, since
                // street entries keep a street key there. A node without ground matches nothing.
                auto fits = [&](Corners const& c, bool withSubtype) {
                    for (int i = 0; i < 4; ++i) {
                        if (!n[i]->ground || n[i]->ground->getKey() != c.grounds[static_cast<size_t>(i)]) return false;
                        if (withSubtype && n[i]->subtype != c.subtypes[static_cast<size_t>(i)] - '0') return false;
                        if (std::fabs(n[i]->height - base - c.heights[i]) > 0.0001f) return false;
                    }
                    return true;
                };
                if (!std::any_of(tiles.begin(), tiles.end(), [&](Corners const& c) { return fits(c, true); })) {
                    fail(error, "theme " + theme + ": no tile frame draws tile (" + std::to_string(x) + ", " +
                                    std::to_string(y) + ") with corners " + describe(x, y));
                    return false;
                }
                StreetType const* street = map.getTile(x, y)->street;
                if (!street) continue;
                // The test against the end comes first because a theme may have no street frames,
                // and the iterator must not be followed then. Bridge pieces count as well, as load
                // puts them in the same list.
                const bool drawn =
                    streetsIt != m_streets.end() &&
                    std::any_of(streetsIt->second.begin(), streetsIt->second.end(),
                                [&](Corners const& c) { return c.subtypes[0] == street->getKey() && fits(c, false); });
                if (!drawn) {
                    fail(error, "theme " + theme + ": no street piece draws the " + street->getName() +
                                    " street on tile (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") with corners " + describe(x, y));
                    return false;
                }
            }
        }
    }
    return true;
}

// Returns true only when the finished map stands under the output name. The work is done in a
// ".part" file beside it, which the failure branches after writing remove, so a failed parse,
// check or read-back leaves an existing map in place. A null vocabulary skips the drawing check.
bool makeScenarioMap(const std::string& description, const std::string& out, std::string* error,
                     const TileVocabulary* vocabulary)
{
    // Buildings and woods draw their looks and stocks from the process generator: one seed
    // for every map makes the bundle's maps the same on every build. The caller's stream goes
    // on afterwards as if no map had been made (a game seeded before a map is made plays as
    // one seeded after).
    const zkutil::RandGuard kept;
    // Must come before parsing, since "building" and "forest" create their buildings while the
    // lines are read.
    zkutil::globalRand.setSeed(1);
    MapDescription map;
    if (!map.parse(description, error)) return false;
    if (vocabulary && !vocabulary->check(*map.getMap(), error)) return false;

    // The game's reader takes relative paths below the bundle: the file written is named in full.
    std::error_code pathError;
    const std::string temporary = std::filesystem::absolute(out, pathError).string() + ".part";
    // An empty name has to be caught here: with ".part" appended it would no longer look empty to
    // the writer.
    if (out.empty() || pathError) {
        fail(error, "no map file to write (\"" + out + "\")");
        return false;
    }
    if (!game::Scenario::writeMapFile(temporary, *map.getMap(), map.hasSettings() ? &map.getSettings() : nullptr,
                                      map.getStart())) {
        std::remove(temporary.c_str());
        fail(error, "cannot write " + temporary);
        return false;
    }
    // Read back as a game would load it: a map the game would refuse is never put in place.
    std::string reason;
    // When the file cannot be loaded, the tree is null and the block below is skipped, so the
    // message uses the loader's own reason.
    std::unique_ptr<game::DataChunk> tree(game::DataChunk::fromFile(temporary, &reason));
    bool readable = false;
    if (tree) {
        game::GameInstance game;
        // The order matters: the sizes are compared only once the read has succeeded and a map
        // exists. The object count catches buildings lost on the way, which equal sizes alone
        // would not show.
        readable = game::mapSerializer().read(*tree, game) && game.getTileMap() &&
                   game.getTileMap()->getWidth() == map.getMap()->getWidth() &&
                   game.getTileMap()->getHeight() == map.getMap()->getHeight() &&
                   game.getTileMap()->getObjects().size() == map.getMap()->getObjects().size();
        if (!readable) reason = "the game does not read the map back as written";
    }
    if (!readable) {
        std::remove(temporary.c_str());
        fail(error, "cannot read back " + temporary + ": " + reason);
        return false;
    }
    // Both names lie in the same folder, so the rename stays on one file system. On POSIX systems
    // it replaces an existing map in one step.
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::remove(temporary.c_str());
        fail(error, "cannot put " + out + " in place");
        return false;
    }
    return true;
}

}  // namespace tools
