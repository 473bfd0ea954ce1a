#pragma once
// The in-game interface over the map: the map scene's stack of modal screens. For now it
// holds no buttons of its own; the map layer asks it only what its operations below answer.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/scenes/uistack.h"

namespace game {
namespace map {
class BuildingClass;
}
}  // namespace game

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

    // ---- screens (hudlayer_menus.cpp) ----
    // The build menu on a tab and page; the economy book on a tab; the main-menu book.
    virtual void showBuildMenu(int tab, int page);
    virtual void showEconomyMenu(int tab);
    virtual void showMainMenu();
    // The build menu's four class lists, in tab order.
    static std::vector<std::vector<map::BuildingClass const*>> buildMenuClasses();
    // Where the build menu reopens: the building tab that closes records its tab and site.
    void setBuildMenuPosition(int tab, int site)
    {
        buildMenuTab = tab;
        buildMenuSite = site;
    }
    int getBuildMenuTab() const { return buildMenuTab; }
    int getBuildMenuSite() const { return buildMenuSite; }
    // The street type ("dirt" or "stone") the build menu chose for the next street construction.
    void setStreetConstructionType(std::string const& type) { streetConstructionType = type; }
    std::string const& getStreetConstructionType() const { return streetConstructionType; }

    // ---- placement entry points (hudlayer_placement.cpp) ----
    void beginBuildingPlacement(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                std::vector<eco::ResourceAmount> const& costs, bool instant);
    void beginStreetConstruction();
    void beginCornfieldPlacement(std::vector<eco::ResourceAmount> const& costs);
    void beginVinefieldPlacement(std::vector<eco::ResourceAmount> const& costs);

private:
    MapScene* mapScene = nullptr;
    // ---- build menu (hudlayer_menus.cpp) ----
    int buildMenuTab = 0;
    int buildMenuSite = 0;
    std::string streetConstructionType = "dirt";
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
