// The placement modes the building tab starts: the map layer prepares the marker, then the
// map scene enters the mode.
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/catalogue.h"

namespace game {
namespace scenes {
namespace mapscene {

void HudLayer::beginBuildingPlacement(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                      std::vector<eco::ResourceAmount> const& costs, bool instant)
{
    if (!mapScene || !mapScene->getTileMapLayer()) return;
    if (mapScene->getState() == MapScene::State_BuildingPlacement) {
        // A second start ends the running placement; nothing new begins.
        mapScene->setState(MapScene::State_PlacementEnded);
        return;
    }
    mapScene->getTileMapLayer()->createBuildingPlacement(buildingClass, objectTypeId, costs, instant);
    mapScene->setState(MapScene::State_BuildingPlacement);
}

void HudLayer::beginStreetConstruction()
{
    if (!mapScene || !mapScene->getTileMapLayer()) return;
    if (mapScene->getState() == MapScene::State_StreetConstruction) {
        mapScene->getTileMapLayer()->buildStreet();
        return;
    }
    // The street picture chosen in the build menu decides what is laid.
    mapScene->getTileMapLayer()->setStreetType(&kelmora::streets::byName(streetConstructionType));
    mapScene->setState(MapScene::State_StreetConstruction);
}

namespace {
void beginFields(MapScene* scene, map::BuildingClass const* fieldClass, eco::Resource const* crop,
                 std::vector<eco::ResourceAmount> const& costs)
{
    if (!scene || !scene->getTileMapLayer() || scene->getState() == MapScene::State_FieldPlacement) return;
    scene->getTileMapLayer()->createFieldPlacement(fieldClass, crop, costs);
    scene->setState(MapScene::State_FieldPlacement);
}
}  // namespace

void HudLayer::beginCornfieldPlacement(std::vector<eco::ResourceAmount> const& costs)
{
    beginFields(mapScene, &kelmora::buildings::cornfield, &kelmora::resources::corn, costs);
}

void HudLayer::beginVinefieldPlacement(std::vector<eco::ResourceAmount> const& costs)
{
    beginFields(mapScene, &kelmora::buildings::vinefield, &kelmora::resources::grapes, costs);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
