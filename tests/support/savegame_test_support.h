#pragma once
// A small world for savegame tests: writable folder, resources, seasons and themes, a
// content set-up with global stocks and needs, and helpers that save and load games.
// Header only; the test binary links the game library.
#include <cstdint>
#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame.h"
#include "game/savegames/savegame_files.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace savetest {

class World {
public:
    World()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        game::eco::Resource::resetNextId();
        coins.reset(new game::eco::Resource(20, "coins", 0x0101, 1, 1, 0.03f));
        wood.reset(new game::eco::Resource(21, "wood", 0x0201, 1, 2, 0.1f));
        summer.setNext(&winter);
        winter.setNext(&summer);
        summer.setTheme(&summerTheme);
        winter.setTheme(&winterTheme);
        summer.setDuration(900.0f);
        winter.setDuration(600.0f);
        live = this;
        content->initializeContent = [this](game::GameInstance* g) {
            g->setTheme(&summerTheme);
            g->getGlobalStock().createStock(coins.get(), 5000.0f);
            g->getGlobalStock().createStock(wood.get(), 500.0f);
            g->getEconomy().addNeed("food", 4, 0.5f);
            g->getEconomy().addWish("church", 4, 0.25f);
        };
        game::SaveGame::setClock([] { return uint32_t(1700000000); });
    }

    ~World()
    {
        game::setSaveGameFileWriter(nullptr);
        game::resetMapSerializer();
        game::SaveGame::resetClock();
        live = nullptr;
        game::map::resetTileMapHooks();
        game::UserProfile::purgeInstance();
        wood.reset();
        coins.reset();
        game::eco::Resource::resetNextId();
        testsupport::resetEngineCore();
    }

    std::string savePath(std::string const& place, std::string const& file) const
    {
        return dir.path() + "/savegames/" + place + "/" + file;
    }

    // The World alive now (one at a time), whose content the helpers below give their games.
    static inline World* live = nullptr;

    testsupport::TempDir dir;
    // The games' content: summer, stocks of coins and wood, a need and a wish.
    std::shared_ptr<game::ContentHooks> content = std::make_shared<game::ContentHooks>();
    std::unique_ptr<game::eco::Resource> coins;
    std::unique_ptr<game::eco::Resource> wood;
    game::Theme summerTheme{"summer"};
    game::Theme winterTheme{"winter"};
    game::Season summer{"summer"};
    game::Season winter{"winter"};
};

// The content of the World alive (none without one).
inline std::shared_ptr<game::ContentHooks const> worldContent()
{
    return World::live ? World::live->content : nullptr;
}

// A game with a map of the given width; the property "tag" repeats the town name so a
// loaded game shows whether its files belong together.
inline std::unique_ptr<game::GameInstance> makeGame(std::string const& town, int width, float coins = 100.0f)
{
    std::unique_ptr<game::GameInstance> g(new game::GameInstance(worldContent()));
    g->setTownName(town);
    g->getProperties().put("tag", town);
    g->setTileMap(new game::map::TileMap(width, 8));
    game::eco::Resource const* coinsResource = game::eco::Resource::findByName("coins");
    g->getGlobalStock().getGlobalStockFor(coinsResource)->setAmount(coins);
    return g;
}

// A game of a town name and an empty map, needing no resources (a binary whose other tests
// register resources of the same names can still save it).
inline std::unique_ptr<game::GameInstance> makeBareGame(std::string const& town, int width)
{
    std::unique_ptr<game::GameInstance> g(new game::GameInstance(worldContent()));
    g->setTownName(town);
    g->setTileMap(new game::map::TileMap(width, 8));
    return g;
}

// Saves into the place; answers what save() answered.
inline bool saveTo(game::GameInstance& g, int type, int slot, std::string const& thumbnail = std::string())
{
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(&g));
    save->setSlot(type, slot);
    if (!thumbnail.empty()) {
        save->setThumbnail(thumbnail);
    }
    return save->save();
}

// The listed savegame of a place, or null.
inline std::unique_ptr<game::SaveGame> listed(int type, int slot)
{
    std::unique_ptr<game::SaveGame> found;
    for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(type)) {
        if (s->getSlot() == slot && !found) {
            found.reset(s);
        } else {
            delete s;
        }
    }
    return found;
}

}  // namespace savetest
