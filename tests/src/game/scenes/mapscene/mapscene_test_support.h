#pragma once
// A map scene on a headless screen with the generated bundle: a running game on a grass map
// of the catalogue, the summer tile sets, and the audio engine on a recording output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CCDirector.h"
#include "CCFileUtils.h"
#include "game/buttonhandler.h"
#include "game/eco/broker.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/userprofile.h"
#include "kelmora/action_kinds.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "ui_test_support.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

namespace maptest {

using game::scenes::mapscene::MapScene;

// The tiles (x0, y) to (x1, y), a street's path.
inline game::map::Path tileRow(int x0, int x1, int y)
{
    game::map::Path p;
    for (int x = x0; x <= x1; ++x) p.addNode(game::map::Coordinate(x, y));
    return p;
}
using game::scenes::mapscene::TileMapLayer;

class MapSceneTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        zkutil::globalRand.setSeed(4711);
        zkutil::viewRand.setSeed(4711);
        zkutil::SoundEngine* sounds = zkutil::SoundEngine::sharedInstance();
        sounds->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
        sounds->createSoundPool("ambient", 5, zkutil::AudioType_Sfx, 22050, 1);
        sounds->createSoundPool("ambientloop", 1, zkutil::AudioType_Sfx, 22050, 2);
        kelmora::installDrawables();
        // The content's player actions (streets go through the door).
        kelmora::registerActionKinds();
        // Highlights are the process's: one an earlier test left would blink on this one's HUD.
        game::buttonHandler.clearHighlights();
        game::buttonHandler.clearPersistentHighlights();
    }
    void TearDown() override
    {
        dropScene();
        kelmora::uninstallDrawables();
        game::scenes::mapscene::TileLayerBuilder::shared().clear();
        game::scenes::mapscene::resetMapSceneHooks();
        game::UserProfile::purgeInstance();
        cocos2d::CCScheduler::sharedScheduler()->setTimeScale(1.0f);
        UiTest::TearDown();
    }

    // A new game with `content` on a w x h grass map, not yet shown.
    game::GameInstance* newGame(int w = 64, int h = 64)
    {
        game::GameInstance* g = new game::GameInstance(content);
        game::map::TileMap* map = new game::map::TileMap(w, h);
        map->setTileGrounds(0, 0, w, h, &kelmora::grounds::grass, 0);
        g->setTileMap(map);
        g->setTheme(&kelmora::themes::summer);
        return g;
    }
    game::map::Building* place(game::GameInstance* g, game::map::BuildingClass const& c, int x, int y)
    {
        game::map::Building* b = c.createInstance();
        if (!g->getTileMap()->add(x, y, b)) {
            delete b;
            return nullptr;
        }
        return b;
    }
    // Shows the game in a map scene (which owns it from now on) and runs a frame.
    MapScene* show(game::GameInstance* g)
    {
        EXPECT_TRUE(game::scenes::mapscene::loadTileSheets(g->getTheme()));
        game::scenes::mapscene::loadTileSets(g);
        scene = MapScene::create(g, nullptr);
        EXPECT_NE(nullptr, scene);
        scene->retain();
        director->replaceScene(scene);
        frame(1.0 / 60);
        frame(1.0 / 60);
        layer = scene->getTileMapLayer();
        return scene;
    }
    // Replaces the shown map scene by an empty one and lets it go.
    void dropScene()
    {
        if (scene) {
            director->replaceScene(cocos2d::CCScene::node());
            frame(0);
            frame(0);
            scene->release();
            scene = nullptr;
        }
    }
    // A view point (y down) of a layer point.
    cocos2d::CCPoint viewOf(cocos2d::CCPoint const& layerPoint)
    {
        const cocos2d::CCPoint p = layer->convertToWorldSpace(layerPoint);
        return cocos2d::CCPoint(p.x, winSize().height - p.y);
    }

    // With KELMORA_KEEP_CAPTURES set to a folder, the drawn frame goes there as name.png.
    void keepCapture(std::string const& name)
    {
        if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
            std::vector<unsigned char> px = testsupport::captureFrame();
            cocos2d::ccWritePNG(std::string(keep) + "/" + name + ".png", cocos2d::CCHeadlessGL::width(),
                                cocos2d::CCHeadlessGL::height(), px.data());
        }
    }

    testsupport::TempDir data;
    // The content of the games newGame makes: no hooks unless a test sets them.
    std::shared_ptr<game::ContentHooks> content = std::make_shared<game::ContentHooks>();
    MapScene* scene = nullptr;
    TileMapLayer* layer = nullptr;
};

// A fixture run on a window of one pixel a point and, with the parameter true, of two (the
// phone's 1136 x 640, where the art's texels land one a pixel).
template <class Base>
class OnBothWindows : public Base, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (this->GetParam()) {
            this->screenWidth = 1136;
            this->screenHeight = 640;
        }
        Base::SetUp();
    }
};

}  // namespace maptest
