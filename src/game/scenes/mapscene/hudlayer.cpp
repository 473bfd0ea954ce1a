#include "game/scenes/mapscene/hudlayer.h"

#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"

namespace game {
namespace scenes {
namespace mapscene {

HudLayer* HudLayer::create(MapScene* scene)
{
    HudLayer* hud = new HudLayer();
    hud->mapScene = scene;
    if (!hud->init()) {
        delete hud;
        return nullptr;
    }
    hud->autorelease();
    return hud;
}

bool HudLayer::isIngamePause()
{
    for (UiState* state : getUiStates()) {
        if (state->hidesHud()) return true;
    }
    return false;
}

void HudLayer::stopFastForward()
{
    if (mapScene && mapScene->getTileMapLayer()) {
        mapScene->getTileMapLayer()->stopFastForward();
    }
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
