/*
 * Draws a vine field over the inherited growth-stage look, adding winter frames, an upright pose
 * and a picture of the worker. The maker registered as "vinefield" creates the drawable, and later
 * events reach it through the overrides. The one piece of state kept here is the worker sprite:
 * null while nobody is shown, otherwise held with a reference of its own.
 */
#include "kelmora/drawables/vinefielddrawable.h"

#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "game/map/unit.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"
#include "kelmora/drawables/drawable_helpers.h"

using namespace cocos2d;
using game::map::Building;

namespace kelmora {

VinefieldDrawable::VinefieldDrawable(Building* building) : ResourceObjectDrawable(building), workSprite(nullptr)
{
}

VinefieldDrawable::~VinefieldDrawable()
{
    // Gives back the reference taken with retain() when the worker was shown.
    if (workSprite) {
        workSprite->release();
        workSprite = nullptr;
    }
}

game::drawables::SelectionShape* VinefieldDrawable::shape()
{
    // One static rectangle serves every vine field, so no drawable may delete it.
    static game::drawables::RectangleShape field(0, 15, 40, 32);
    return &field;
}

void VinefieldDrawable::onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    ResourceObjectDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    // Comes after the base call so that this setting has the last word.
    setGroundLevel(false);
}

bool VinefieldDrawable::findAnimationFrames(std::string const& typeId, game::Theme const* forTheme, std::string* stage0,
                                            std::string* stage1, std::string* stage2, std::string* stage3)
{
    // Without the null test, a null theme would pass for winter if find() returned null.
    if (!forTheme || forTheme != game::Theme::find("winter")) {
        return ResourceObjectDrawable::findAnimationFrames(typeId, forTheme, stage0, stage1, stage2, stage3);
    }
    std::string* stages[4] = {stage0, stage1, stage2, stage3};
    for (int i = 0; i < 4; ++i) {
        // Stages passed as null are skipped; type id "vinefield" at stage 2 gives
        // "vinefield2_rotten".
        if (stages[i]) {
            *stages[i] = typeId + std::to_string(i) + "_rotten";
        }
    }
    return true;
}

void VinefieldDrawable::onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                                              game::map::Unit* unit)
{
    if (!slot || slot->getClass()->getName() != "grapes") {
        return;
    }
    if (state == game::map::VisitorSlot_Working) {
        // A repeated Working event keeps the sprite already shown.
        if (workSprite || !unit) {
            return;
        }
        workSprite = drawables::animatedSprite(unit->getSkin() + "_work_1", 0.05f, 1);
        workSprite->setAnchorPoint(CCPoint(0.5f, 0));
        workSprite->setPosition(CCPoint(0, 0));
        // addChild() takes its own reference; this one keeps workSprite valid even if the node
        // drops its children first.
        workSprite->retain();
        getNode()->addChild(workSprite);
    } else if (workSprite) {
        workSprite->removeFromParentAndCleanup(true);
        workSprite->release();
        workSprite = nullptr;
    }
}

void installVinefieldDrawable()
{
    game::drawables::setDrawableMaker("vinefield", [](game::map::MapObject* object) -> game::drawables::IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        VinefieldDrawable* d = new VinefieldDrawable(b);
        d->autorelease();
        d->setSelectionShape(VinefieldDrawable::shape());
        return d;
    });
}

}  // namespace kelmora
