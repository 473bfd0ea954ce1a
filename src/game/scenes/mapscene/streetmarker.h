#pragma once
// One end of the street the player lays out: a bobbing arrow over a light pool. It knows
// which tiles a street may start or end on, shows the price of the whole previewed street in
// coins, and carries the OK and cancel buttons while it is the end grabbed last. The map
// layer computes the path between the two ends and builds the street.
#include <string>

#include "game/map/path.h"
#include "game/scenes/mapscene/placementobject.h"

namespace cocos2d {
class CCSprite;
}

namespace game {
namespace scenes {
namespace mapscene {

class StreetMarker : public PlacementObject {
public:
    // Autoreleased and validated, or null.
    static StreetMarker* create(TileMapLayer* owner);

    std::string getTitleKey() const override { return "T_GAME_CONSTRUCT_STREET"; }
    bool init() override;
    bool validate(map::Coordinate const& tile) override;
    bool hitTest(float dx, float dy) override;
    void onValidated(bool ok) override;
    void addOkCancelNodes() override;
    // The buttons and the price hang below the light pool, clear of the handle.
    cocos2d::CCPoint controlsOffset() const override;
    // The price of the previewed street in coins; unaffordable vetoes the marker.
    void updateCosts() override;

    void setPartner(StreetMarker* other) { partner = other; }
    StreetMarker* getPartner() const { return partner; }
    void setPath(map::Path const& p) { path = p; }
    map::Path const& getPath() const { return path; }
    cocos2d::CCSprite* getArrow() const { return arrow; }

protected:
    explicit StreetMarker(TileMapLayer* owner) : PlacementObject(owner) {}

private:
    StreetMarker* partner = nullptr;
    map::Path path;
    cocos2d::CCSprite* arrow = nullptr;
    cocos2d::CCNode* base = nullptr;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
