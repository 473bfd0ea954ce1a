#pragma once
// Interface tests over a content game: a headless screen with the bundle (UiTest) and a game
// on a 40 x 40 map of the catalogue's grass. The game goes after the scene, so screens that
// listen to its buildings leave first.
#include <memory>

#include "CCFileUtils.h"
#include "game/eco/broker.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace testsupport {

class ContentUiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        game::UserProfile::getInstance()->setHasAds(false);
        game.reset(new game::GameInstance());
        map = new game::map::TileMap(40, 40);
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
    }
    void TearDown() override
    {
        UiTest::TearDown();
        game.reset();
        game::UserProfile::purgeInstance();
    }

    TempDir dir;
    std::unique_ptr<game::GameInstance> game;
    game::map::TileMap* map = nullptr;
};

}  // namespace testsupport
