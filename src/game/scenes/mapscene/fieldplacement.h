#pragma once
// The marker of the field placement mode: a block of 2 x 2 field pieces of one class, each
// shown white where it may grow and red where not. The price is one piece's cost times the
// pieces that fit; a confirm plants every piece the map takes as a growing field and the
// marker stays for the next block.
#include <string>

#include "game/action.h"
#include "game/scenes/mapscene/placementobject.h"

namespace game {
namespace eco {
class Resource;
}
namespace map {
class Building;
class BuildingClass;
}  // namespace map

namespace scenes {
namespace mapscene {

class FieldPlacement : public PlacementObject {
public:
    static const int kPieces = 4;

    // Autoreleased and validated, or null.
    static FieldPlacement* create(TileMapLayer* owner, map::BuildingClass const* fieldClass, eco::Resource const* crop);
    ~FieldPlacement() override;

    std::string getTitleKey() const override;
    bool init() override;
    bool validate(map::Coordinate const& tile) override;
    bool hitTest(float dx, float dy) override;
    void onTileChanged(map::Coordinate const& oldTile, map::Coordinate const& newTile) override;
    void onValidated(bool ok) override;
    bool confirm() override;
    void updateCosts() override;

    void setBuildingClass(map::BuildingClass const* fieldClass);
    // The tile of piece i (0 to 3) for the marker's tile.
    map::Coordinate pieceTile(map::Coordinate const& tile, int i) const;
    bool isPieceValid(int i) const { return pieceValid[i]; }
    int countValidPieces() const;
    map::Building* getPreview(int i) const { return previews[i]; }

protected:
    explicit FieldPlacement(TileMapLayer* owner) : PlacementObject(owner) {}

private:
    // The door's "fields" action for the marker's pieces (only the valid ones, or all four).
    Action plantAction(bool validOnly) const;
    void removePreviews();
    void tintPreviews();

    bool pieceValid[kPieces] = {false, false, false, false};
    eco::Resource const* crop = nullptr;
    map::BuildingClass const* fieldClass = nullptr;
    map::Building* previews[kPieces] = {nullptr, nullptr, nullptr, nullptr};
    cocos2d::CCNode* lightPool = nullptr;
    cocos2d::CCNode* lightCone = nullptr;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
