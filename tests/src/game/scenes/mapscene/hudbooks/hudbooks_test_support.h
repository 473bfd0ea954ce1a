#pragma once
// The HUD's books over a running map scene: the building art and the content's looks are
// loaded, so the build menu's pictures are real drawables.
#include "../mapscene_test_support.h"
#include "CCSpriteFrameCache.h"
#include "game/game_hooks.h"
#include "game/scenes/bookmenu.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/setup.h"
#include "util/menuitemspriteext.h"

namespace booktest {

// The first menu button with the id below a node, or null.
inline util::MenuItemSpriteExt* findButton(cocos2d::CCNode* node, std::string const& id)
{
    if (auto* item = dynamic_cast<util::MenuItemSpriteExt*>(node)) {
        if (item->getId() == id) return item;
    }
    cocos2d::CCArray* children = node ? node->getChildren() : nullptr;
    for (unsigned i = 0; children && i < children->count(); ++i) {
        if (auto* found = findButton(static_cast<cocos2d::CCNode*>(children->objectAtIndex(i)), id)) return found;
    }
    return nullptr;
}

class HudBookTest : public maptest::MapSceneTest {
protected:
    void SetUp() override
    {
        maptest::MapSceneTest::SetUp();
        loadSheets({"images/buildings/buildings", "images/chars/townies", "images/menu/menu"});
        kelmora::installDrawables();
        kelmora::registerContent(*content);
    }
    void TearDown() override
    {
        maptest::MapSceneTest::TearDown();
        kelmora::uninstallDrawables();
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
    // A warehouse away from the middle: room for 200 of the stockyard's goods.
    void addStorage() { ASSERT_NE(nullptr, place(game, kelmora::buildings::warehouse, 16, 30)); }
    // Unlocks what the class needs to be buildable, as the town's history would have.
    void unlockKeysOf(game::map::BuildingClass const& c)
    {
        for (std::string const& key : c.getRequiredKeys()) game->unlockKey(key);
    }
    void settle(int frames = 30)
    {
        for (int i = 0; i < frames; ++i) frame(1.0 / 30);
    }

    game::GameInstance* game = nullptr;
};

}  // namespace booktest
