#pragma once
// The marker of the building placement mode: a preview of the chosen building over a light
// pool and cone, one overlay per affected tile that the building class paints green or red,
// and on confirm the real building (its construction site, or the finished building of an
// instant build) put on the map. MultiBuildingPlacement places one building of a
// row-placed class per confirm, paying each, and stays for the next.
#include <map>
#include <string>

#include "game/action.h"
#include "game/map/coordinate.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/placementobject.h"

namespace cocos2d {
class CCSprite;
class CCSpriteFrame;
}  // namespace cocos2d

namespace game {
namespace map {
class Building;
class BuildingClass;
}  // namespace map

namespace scenes {
namespace mapscene {

class BuildingPlacement : public PlacementObject, public map::IPlacementFeedbackReceiver {
public:
    // Autoreleased, or null.
    static BuildingPlacement* create(TileMapLayer* owner, map::BuildingClass const* buildingClass,
                                     std::string const& objectTypeId, bool instant);
    ~BuildingPlacement() override;

    std::string getTitleKey() const override;
    bool init() override;
    bool validate(map::Coordinate const& tile) override;
    bool hitTest(float dx, float dy) override;
    void onValidated(bool ok) override;
    bool confirm() override;

    virtual void setBuildingClass(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                  bool instant);
    virtual void rebuildTileOverlays(map::BuildingClass const* buildingClass);
    virtual void reportTile(int x, int y, bool ok);
    void setTileValid(int x, int y, bool ok) override { reportTile(x, y, ok); }

    map::BuildingClass const* getBuildingClass() const { return buildingClass; }
    map::Building* getPreview() const { return preview; }
    bool isInstant() const { return instant; }
    // The building's origin tile for the marker's tile.
    map::Coordinate originFor(map::Coordinate const& tile) const;
    std::map<map::Coordinate, cocos2d::CCSprite*> const& getOverlays() const { return overlays; }
    cocos2d::CCSpriteFrame* getGreenFrame() const { return greenFrame; }
    cocos2d::CCSpriteFrame* getRedFrame() const { return redFrame; }

protected:
    explicit BuildingPlacement(TileMapLayer* owner);
    // Puts the building on the map through placeBuilding: `toPay` is paid once the map took
    // it, or with `reserved` the game's placement reservation is spent.
    bool place(std::vector<eco::ResourceAmount> const& toPay, bool reserved = false);
    // The door's action of that placement at the marker's tile.
    Action placementAt(map::Coordinate const& tile, std::vector<eco::ResourceAmount> const& toPay, bool reserved) const;

private:
    void removePreview();

    map::BuildingClass const* buildingClass = nullptr;
    map::Building* preview = nullptr;
    cocos2d::CCNode* lightPool = nullptr;
    cocos2d::CCNode* lightCone = nullptr;
    cocos2d::CCSpriteFrame* greenFrame = nullptr;
    cocos2d::CCSpriteFrame* redFrame = nullptr;
    bool instant = false;
    map::Coordinate lastValidated;
    std::map<map::Coordinate, cocos2d::CCSprite*> overlays;
};

class MultiBuildingPlacement : public BuildingPlacement {
public:
    static MultiBuildingPlacement* create(TileMapLayer* owner, map::BuildingClass const* buildingClass,
                                          std::string const& objectTypeId, bool instant);

    void updateCosts() override;
    bool validate(map::Coordinate const& tile) override;
    bool confirm() override;

protected:
    explicit MultiBuildingPlacement(TileMapLayer* owner) : BuildingPlacement(owner) {}
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
