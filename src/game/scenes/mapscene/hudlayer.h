#pragma once
// The in-game interface over the map: the map scene's stack of modal screens. For now it
// holds no buttons of its own; the map layer asks it only what its operations below answer.
#include "game/scenes/uistack.h"

namespace game {
namespace scenes {
namespace mapscene {

class MapScene;

class HudLayer : public UiStack {
public:
    // Autoreleased.
    static HudLayer* create(MapScene* scene);

    MapScene* getMapScene() const { return mapScene; }
    // The construction mode of the map scene changed.
    virtual void onMapStateChanged(int state) {}
    // A screen that hides the HUD is open: the map holds still and ignores touches.
    virtual bool isIngamePause();
    virtual bool hasContextMenu() { return false; }
    // Ends fast forward through the map layer.
    virtual void stopFastForward();

private:
    MapScene* mapScene = nullptr;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
