/*
 * Names the pictures of a field's growth stages: under the winter theme it builds the names
 * itself, otherwise it leaves the choice to the resource object's own rule.
 */
#include "kelmora/drawables/cornfielddrawable.h"

#include "game/theme.h"

CornfieldDrawable::CornfieldDrawable(game::map::Building* building) : ResourceObjectDrawable(building)
{
}

CornfieldDrawable* CornfieldDrawable::create(game::map::Building* building)
{
    CornfieldDrawable* d = new CornfieldDrawable(building);
    d->autorelease();
    return d;
}

bool CornfieldDrawable::findAnimationFrames(std::string const& typeId, game::Theme const* forTheme, std::string* stage0,
                                            std::string* stage1, std::string* stage2, std::string* stage3)
{
    // A null theme counts as not winter.
    if (!forTheme || forTheme != game::Theme::find("winter")) {
        return ResourceObjectDrawable::findAnimationFrames(typeId, forTheme, stage0, stage1, stage2, stage3);
    }
    std::string* stages[4] = {stage0, stage1, stage2, stage3};
    // Type id "corn" would give "corn0_rotten" to "corn3_rotten", with no separator before the
    // digit.
    for (int i = 0; i < 4; ++i) {
        if (stages[i]) {
            *stages[i] = typeId + std::to_string(i) + "_rotten";
        }
    }
    return true;
}
