#pragma once
// The sheepwalk: four idle sheep and an animated part of the pasture; while the wool harvester
// works at "sheep1" he is hidden and one of the first three sheep is being shorn instead.
#include <utility>
#include <vector>

#include "kelmora/drawables/productiondrawables.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

class SheepwalkDrawable : public WorkingBase {
public:
    // Idle sheep 0..3 (100..103), the pasture part (104), shearing in place of sheep 0..2 (105..107).
    static const int kSheepTag = 100;
    static const int kPartTag = 104;
    static const int kShearingTag = 105;

    explicit SheepwalkDrawable(game::map::Building* building);
    ~SheepwalkDrawable() override;

    game::drawables::SelectionShape* getSelectionShape() const override;
    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Only the parts; wool is endless, so no floating amount.
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;
    // Makes the missing idle sheep and the pasture part.
    void updateAnimation() override;

    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;
    // Winter: the pasture's snow at z 5 and the part's snow over the decay overlays.
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    // Part i of the table (0..7) added to the node.
    void makePart(int i);
    void showVisitor(game::map::Unit* unit, bool visible);

    cocos2d::CCSprite* sprite;
};

// The look "sheepwalk".
void installSheepwalkDrawable();

}  // namespace kelmora
