#pragma once
// A vine field: growth stages of the resource-object look, rotten in winter, always standing
// upright; the winemaker harvesting it is drawn by the field in his skin's work animation.
#include <string>

#include "game/drawables/spritedrawable.h"

namespace kelmora {

class VinefieldDrawable : public game::drawables::ResourceObjectDrawable {
public:
    explicit VinefieldDrawable(game::map::Building* building);
    ~VinefieldDrawable() override;
    static game::drawables::SelectionShape* shape();

    // The base, then standing again whatever the grapes.
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // Winter: type id + stage + "_rotten".
    bool findAnimationFrames(std::string const& typeId, game::Theme const* forTheme, std::string* stage0,
                             std::string* stage1, std::string* stage2, std::string* stage3) override;
    // At the slot "grapes": the visitor's skin + "_work_1" while he works.
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

    cocos2d::CCNode* getWorkSprite() const { return workSprite; }

private:
    cocos2d::CCNode* workSprite;
};

// The look "vinefield".
void installVinefieldDrawable();

}  // namespace kelmora
