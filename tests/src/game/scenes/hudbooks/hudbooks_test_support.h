#pragma once
// The HUD's books over a running map scene: the building art and the content's looks are
// loaded, so the build menu's pictures are real drawables.
#include "../mapscene/mapscene_test_support.h"
#include "CCSpriteFrameCache.h"
#include "game/game_hooks.h"
#include "game/scenes/bookmenu.h"
#include "kelmora/setup.h"
#include "kelmora/drawables/content_drawables.h"

namespace booktest {

class HudBookTest : public maptest::MapSceneTest {
protected:
    void SetUp() override
    {
        maptest::MapSceneTest::SetUp();
        for (const char* sheet : {"images/buildings/buildings", "images/chars/townies", "images/menu/menu"}) {
            cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
                (std::string(sheet) + ".plist").c_str());
        }
        kelmora::installDrawables();
        kelmora::installContentHooks();
    }
    void TearDown() override
    {
        maptest::MapSceneTest::TearDown();
        kelmora::uninstallDrawables();
        game::resetContentHooks();
    }
    // A running game on grass shown in a map scene; returns its HUD.
    game::scenes::mapscene::HudLayer* startGame()
    {
        game = newGame(48, 48);
        show(game);
        return scene->getHudLayer();
    }
    // The top state of the HUD's stack, or null.
    game::scenes::UiState* topState()
    {
        auto const& states = scene->getHudLayer()->getUiStates();
        return states.empty() ? nullptr : states.back();
    }
    game::scenes::BookMenu* topBook() { return dynamic_cast<game::scenes::BookMenu*>(topState()); }
    void settle(int frames = 30)
    {
        for (int i = 0; i < frames; ++i) frame(1.0 / 30);
    }

    game::GameInstance* game = nullptr;
};

}  // namespace booktest
