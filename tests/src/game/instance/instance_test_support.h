/*
 * Builds the surroundings for a game instance test and clears them away again. A World comes
 * first: it purges the shared profile, points file access at its own temporary folder, restarts
 * the resource ids and creates five resources; its destructor resets the shared state for the next
 * test. A Calendar links four seasons into a ring and gives each a theme. LogObject instances that
 * share one log show by their words in which order they were updated.
 */
#pragma once
// A small world for the game instance tests: themes, seasons, resources, a stand-in for the
// content set-up and map objects that log their updates.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/idrawable.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap_hooks.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace instancetest {

// Appends a word to a shared log on each update.
class LogObject : public game::map::MapObject {
public:
    LogObject(game::map::UpdateInterval interval_, std::vector<std::string>* log_, std::string word_)
        : MapObject("log", 1, 1), interval(interval_), log(log_), word(std::move(word_))
    {
    }
    game::map::UpdateInterval getUpdateInterval() const override { return interval; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override { ++newGameInits; }
    // Yields no chunk, and deserialize ignores its input, so the counters and the word are not
    // carried through a save.
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    void update(float dt) override
    {
        ++updates;
        lastDt = dt;
        if (log) log->push_back(word);
        // Runs last, so the callback already finds this update counted and logged.
        if (onUpdate) onUpdate();
    }

    game::map::UpdateInterval interval;
    // Not owned and may be null; then no word is logged, but updates and lastDt still change.
    std::vector<std::string>* log;
    std::string word;
    int updates = 0;
    float lastDt = 0.0f;
    int newGameInits = 0;
    std::function<void()> onUpdate;
};

// Themes and seasons as the content defines them.
struct Calendar {
    Calendar()
    {
        game::Season* all[] = {&summer, &autumn, &winter, &spring};
        game::Theme const* themes[] = {&summerTheme, &summerTheme, &winterTheme, &summerTheme};
        for (int i = 0; i < 4; ++i) {
            // The modulo closes the ring: for summer, i is 0, so next is index 1, autumn, and
            // previous is index 3, spring. Adding 3 instead of subtracting 1 keeps the index from
            // going negative.
            all[i]->setNext(all[(i + 1) % 4]);
            all[i]->setPrevious(all[(i + 3) % 4]);
            all[i]->setTheme(themes[i]);
            all[i]->setDuration(900.0f);
            all[i]->setClockAngle(90.0f * i);
        }
    }
    // The seasons get pointers to the themes, which are declared first and so are destroyed after
    // the seasons.
    game::Theme summerTheme{"summer"};
    game::Theme winterTheme{"winter"};
    game::Season summer{"summer"};
    game::Season autumn{"autumn"};
    game::Season winter{"winter"};
    game::Season spring{"spring"};
};

// Process-wide state for one test: writable folder, resources, hooks.
class World {
public:
    World()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        game::eco::Resource::resetNextId();
        none = std::make_unique<game::eco::Resource>(0, "none", 0, 0, 0, 0);
        prestige = std::make_unique<game::eco::Resource>(1, "prestige", 1, 0, 0, 1.0f);
        coins = std::make_unique<game::eco::Resource>(20, "coins", 0x0101, 1, 1, 0.03f);
        wood = std::make_unique<game::eco::Resource>(21, "wood", 0x0201, 1, 2, 0.1f);
        stone = std::make_unique<game::eco::Resource>(22, "stone", 0x0202, 1, 2, 0.1f);
    }
    ~World()
    {
        game::map::resetTileMapHooks();
        game::UserProfile::purgeInstance();
        // Resources go in reverse order of creation, and the id counter is reset only once they
        // are gone.
        stone.reset();
        wood.reset();
        coins.reset();
        prestige.reset();
        none.reset();
        game::eco::Resource::resetNextId();
        testsupport::resetEngineCore();
    }

    // Declared first, hence destroyed last: the folder still exists while the destructor body
    // purges the profile.
    testsupport::TempDir dir;
    std::unique_ptr<game::eco::Resource> none;
    std::unique_ptr<game::eco::Resource> prestige;
    std::unique_ptr<game::eco::Resource> coins;
    std::unique_ptr<game::eco::Resource> wood;
    std::unique_ptr<game::eco::Resource> stone;
};

}  // namespace instancetest
