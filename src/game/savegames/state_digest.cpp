/*
 * Reduces a running game to one line of hashes. digestState makes a savegame of the game and feeds
 * its map tree, then its content tree, to a Hasher, which keeps a running hash per part name and
 * finally folds the parts into one hash. StateDigest::toLine prints the result and differingParts
 * takes two such lines apart again, so the format written by the one and the parsing behind the
 * other have to change together.
 */
#include "game/savegames/state_digest.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "game/gameinstance.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"

namespace game {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Continues from the given hash, so records added one after another hash like their joined bytes.
// The unsigned char keeps bytes of 128 and above from being sign-extended into the upper bits.
uint64_t fnv(uint64_t hash, std::string const& bytes)
{
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * kFnvPrime;
    }
    return hash;
}

// The names go into digest lines, which are split at blanks and at "=", so a name must contain
// neither.
std::string partName(uint16_t id)
{
    switch (id) {
    case SaveGameData_TileMap: return "tiles";
    case SaveGameData_Resources: return "stock";
    case SaveGameData_Objects_Building: return "buildings";
    case SaveGameData_Objects_Unit: return "units";
    case SaveGameData_QuestHandler: return "quests";
    case SaveGameData_Economy: return "economy";
    case SaveGameData_UnlockKeys: return "unlocks";
    case SaveGameData_Merchant: return "merchant";
    case SaveGameData_AmbientObjects: return "ambient";
    case SaveGameData_Properties: return "properties";
    default: return "chunk" + std::to_string(id);
    }
}

class Hasher {
public:
    // Each child of the tree is a part; the map objects' list is split into its buildings
    // and its units.
    bool addTree(DataChunk* tree)
    {
        // A tree that does not exist adds no part and counts as success; failure is kept for a
        // chunk that cannot be written.
        if (!tree) {
            return true;
        }
        for (DataChunk* child : *tree) {
            if (child->getId() == SaveGameData_Objects && child->getType() == DataChunkType_Container) {
                for (DataChunk* object : *child) {
                    if (!add(partName(object->getId()), object)) return false;
                }
            } else if (!add(partName(child->getId()), child)) {
                return false;
            }
        }
        return true;
    }

    StateDigest finish()
    {
        StateDigest d;
        d.all = kFnvOffset;
        for (std::string const& name : order) {
            const uint64_t h = hashes[name];
            d.parts.emplace_back(name, h);
            char text[17];
            std::snprintf(text, sizeof text, "%016" PRIx64, h);
            // Names are folded in along with the hashes, so a renamed or reordered part changes
            // the total too.
            d.all = fnv(d.all, name + "=" + text + ";");
        }
        return d;
    }

private:
    bool add(std::string const& name, DataChunk* chunk)
    {
        std::string record;
        if (!chunk->toBytes(record)) {
            return false;
        }
        // Must come before hashes[name] is read: the map would otherwise start a new part at 0
        // instead of the offset, and finish would not find it in the order.
        touch(name);
        hashes[name] = fnv(hashes[name], record);
        return true;
    }
    void touch(std::string const& name)
    {
        if (hashes.emplace(name, kFnvOffset).second) {
            order.push_back(name);
        }
    }

    std::map<std::string, uint64_t> hashes;
    std::vector<std::string> order;
};

std::map<std::string, std::string> partsOf(std::string const& line)
{
    std::map<std::string, std::string> parts;
    std::istringstream words(line);
    std::string word;
    words >> word;  // the hash over all
    while (words >> word) {
        const std::string::size_type eq = word.find('=');
        // A word without "=" becomes a part with an empty hash.
        parts[word.substr(0, eq)] = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    }
    return parts;
}

}  // namespace

std::string StateDigest::toLine() const
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, all);
    std::string line = text;
    for (auto const& p : parts) {
        std::snprintf(text, sizeof text, "%016" PRIx64, p.second);
        line += " " + p.first + "=" + text;
    }
    return line;
}

StateDigest digestState(GameInstance& game)
{
    std::unique_ptr<SaveGame> save(SaveGame::create(&game));
    Hasher hasher;
    if (!save) {
        return StateDigest();
    }
    // A game without a map has no map tree (which would otherwise be looked for on disk).
    DataChunk* map = game.getTileMap() ? save->getTileMapData() : nullptr;
    // The map goes first, which fixes the order of the parts.
    if (!hasher.addTree(map) || !hasher.addTree(save->getContentData())) {
        return StateDigest();
    }
    return hasher.finish();
}

std::string differingParts(std::string const& expected, std::string const& actual)
{
    if (expected == actual) {
        return std::string();
    }
    const std::map<std::string, std::string> a = partsOf(expected);
    const std::map<std::string, std::string> b = partsOf(actual);
    std::string names;
    for (auto const& p : a) {
        auto const other = b.find(p.first);
        if (other == b.end() || other->second != p.second) {
            names += (names.empty() ? "" : " ") + p.first;
        }
    }
    for (auto const& p : b) {
        if (a.find(p.first) == a.end()) {
            names += (names.empty() ? "" : " ") + p.first;
        }
    }
    // The lines differ but no part does, as when just the leading hash is different.
    return names.empty() ? "all" : names;
}

}  // namespace game
