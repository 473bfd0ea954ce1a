#pragma once
// A town's savegame trees in memory, for the record sweep test and the fuzz targets: a town
// made once (a scenario loaded, prepared and run for some game seconds, as run-town does),
// copies of its trees with one data record's payload replaced, and a load of such trees
// that must succeed or refuse cleanly. Header only; the user links the game content.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "zkutil/rand.h"

namespace towntrees {

// The game content (catalogue, game singleton), registered once per process, and a content
// object for the games.
inline std::shared_ptr<game::ContentHooks const> content()
{
    static const std::shared_ptr<game::ContentHooks const> made = kelmora::makeContent();
    return made;
}

struct Trees {
    std::unique_ptr<game::DataChunk> map;
    std::unique_ptr<game::DataChunk> data;
};

// A copy of the tree (type, id, version, compression and payloads); the record `target`
// gets `payload` instead of its own. The copy reads from the start.
inline game::DataChunk* copyReplacing(game::DataChunk const& node, game::DataChunk const* target = nullptr,
                                      std::string const* payload = nullptr)
{
    game::DataChunk* copy = new game::DataChunk(node.getType(), node.getId(), node.getVersion());
    copy->setCompressed(node.isCompressed());
    if (node.getType() == game::DataChunkType_Data) {
        const std::string bytes = (&node == target && payload) ? *payload : node.getPayload();
        copy->writeBytes(bytes.data(), bytes.size());
    } else {
        for (game::DataChunk const* child : node) {
            copy->add(copyReplacing(*child, target, payload));
        }
    }
    return copy;
}

// A copy of the tree in which every data record that `replace` picks (given the record and
// its parent) gets `payload`.
template <class Pick>
game::DataChunk* copyReplacingWhere(game::DataChunk const& node, Pick const& replace, std::string const& payload,
                                    game::DataChunk const* parent = nullptr)
{
    game::DataChunk* copy = new game::DataChunk(node.getType(), node.getId(), node.getVersion());
    copy->setCompressed(node.isCompressed());
    if (node.getType() == game::DataChunkType_Data) {
        const std::string bytes = replace(node, parent) ? payload : node.getPayload();
        copy->writeBytes(bytes.data(), bytes.size());
    } else {
        for (game::DataChunk const* child : node) {
            copy->add(copyReplacingWhere(*child, replace, payload, &node));
        }
    }
    return copy;
}

// The data records of a tree, depth first.
inline void dataRecords(game::DataChunk const& node, std::vector<game::DataChunk const*>* out)
{
    if (node.getType() == game::DataChunkType_Data) {
        out->push_back(&node);
        return;
    }
    for (game::DataChunk const* child : node) {
        dataRecords(*child, out);
    }
}

// Loads the scenario (owned by the caller), runs it `seconds` of game time in steps of 0.1 s
// and takes its trees as a save would. Empty trees when it does not load.
inline Trees makeTown(game::SaveGame& scenario, double seconds, unsigned seed = 1)
{
    std::shared_ptr<game::ContentHooks const> towns = content();
    zkutil::globalRand.setSeed(seed);
    kelmora::Kelmora::instance().rand.setSeed(seed);
    Trees trees;
    std::unique_ptr<game::GameInstance> game = game::openGame(scenario, towns);
    if (!game) {
        return trees;
    }
    game::runOpeningSteps(*game);
    for (double t = 0.0; t < seconds; t += 0.1) {
        game->update(0.1f);
    }
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(game.get()));
    trees.map.reset(copyReplacing(*save->getTileMapData()));
    trees.data.reset(copyReplacing(*save->getContentData()));
    return trees;
}

// A bundled scenario by its map file (the bundle's maps/ must be the resource folder's).
inline Trees makeBundledTown(std::string const& mapFile, double seconds)
{
    Trees trees;
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        if (!trees.map && s->getMapFile() == mapFile) {
            trees = makeTown(*s, seconds);
        }
        delete s;
    }
    return trees;
}

// Opens the trees (taking them) as a savegame in slot 0 and, when `run` is set, runs the
// opening steps and `run` steps of 0.1 s. True when the game loaded; false when it was refused.
// Anything else (an abort, a sanitizer report, a hang) is the fault looked for.
inline bool loadTrees(game::DataChunk* map, game::DataChunk* data, int run = 0)
{
    game::SaveGame save;
    save.setSlot(game::SaveGameType_Slot, 0);
    save.setTileMapData(map);
    save.setContentData(data);
    std::unique_ptr<game::GameInstance> game = game::openGame(save, content());
    if (game && run > 0) {
        game::runOpeningSteps(*game);
        for (int i = 0; i < run; ++i) {
            game->update(0.1f);
        }
    }
    return game != nullptr;
}

}  // namespace towntrees
