/*
 * Registers the makers that turn map objects into drawables, by class key, and holds the looks of
 * the deer corpse and the merchant. A maker casts the object to the type it needs and returns null
 * if it is something else. The deer corpse is fixed by the building's direction when its node is
 * made. The merchant listens to the game's merchant and fades in or out on its notices, using the
 * sprite's visibility to tell whether he is there.
 */
#include "kelmora/drawables/content_drawables.h"

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawablefactories.h"
#include "game/drawables/selectionshape.h"
#include "game/drawables/spritedrawable.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "kelmora/drawables/building_looks.h"
#include "kelmora/drawables/churchdrawable.h"
#include "kelmora/drawables/decorationdrawables.h"
#include "kelmora/drawables/headquartersdrawables.h"
#include "kelmora/drawables/productiondrawables.h"
#include "kelmora/drawables/ruindrawables.h"
#include "kelmora/drawables/sheepwalkdrawable.h"
#include "kelmora/drawables/vinefielddrawable.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;
using game::drawables::Drawable;
using game::drawables::IDrawable;
using game::map::Building;
using game::map::MapObject;

namespace kelmora {

namespace {

bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str()) != nullptr;
}

// The first frame of an animation when the bundle has it, else an empty sprite.
CCSprite* animatedOrEmpty(std::string const& base, float delay, int mode)
{
    // Three ways of naming the first frame are tried: for trader_00 these are trader_00.0.png,
    // trader_00.00.png and trader_00.png. If none is found, the caller still gets a sprite it can
    // use without a null check.
    if (hasFrame(base + ".0.png") || hasFrame(base + ".00.png") || hasFrame(base + ".png")) {
        return zkutil::loadAnimatedSprite(base, delay, mode);
    }
    CCLog("drawables: no frames \"%s\"", base.c_str());
    return CCSprite::node();
}

}  // namespace

// ---- deer corpse ----

DeerCorpseDrawable::DeerCorpseDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr)
{
}

DeerCorpseDrawable* DeerCorpseDrawable::create(Building* building)
{
    DeerCorpseDrawable* d = new DeerCorpseDrawable(building);
    d->autorelease();
    d->setSelectionShape(shape());
    return d;
}

game::drawables::SelectionShape* DeerCorpseDrawable::shape()
{
    static game::drawables::RectangleShape corpse(0, 20, 25, 20);
    return &corpse;
}

CCNode* DeerCorpseDrawable::createNode()
{
    const int d = getBuilding() ? static_cast<int>(getBuilding()->getDirection()) : 0;
    int set = d;
    bool mirrored = false;
    // Directions 5 to 7 use the frames of 3 to 1 flipped sideways: 5 takes set 3, 6 takes 2 and 7
    // takes 1. Other directions use the set of their own number, and a missing building counts as
    // 0.
    if (d >= 5 && d <= 7) {
        set = 8 - d;
        mirrored = true;
    }
    sprite = animatedOrEmpty("deer_die_" + std::to_string(set), 0.05f, 0);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    sprite->setFlipX(mirrored);
    CCNode* n = CCNode::node();
    n->addChild(sprite);
    updateAnimation();
    return n;
}

void DeerCorpseDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    updateAnimation();
}

// ---- merchant ----

MerchantDrawable::MerchantDrawable(game::map::Unit* unit) : UnitDrawable(unit), merchant(nullptr), sprite(nullptr)
{
    // The game of the unit's own map comes first; the current game serves when the unit, its map
    // or the map's game is missing. Without any game the merchant stays null and the sprite will
    // be hidden.
    game::GameInstance* game = unit && unit->getMap() && unit->getMap()->getGame() ? unit->getMap()->getGame()
                                                                                   : game::GameInstance::getCurrent();
    if (game) {
        merchant = &game->getMerchant();
        merchant->addListener(this);
    }
}

MerchantDrawable::~MerchantDrawable()
{
    // Named with its class, since a virtual call in a destructor would not reach a subclass
    // anyway. The listener has to be taken off before the object goes, or the merchant would keep
    // a dangling pointer.
    MerchantDrawable::detach();
}

MerchantDrawable* MerchantDrawable::create(game::map::Unit* unit)
{
    MerchantDrawable* d = new MerchantDrawable(unit);
    d->autorelease();
    return d;
}

void MerchantDrawable::detach()
{
    // Null after the first call, so detaching by hand and again in the destructor removes the
    // listener once.
    if (merchant) {
        merchant->removeListener(this);
        merchant = nullptr;
    }
    UnitDrawable::detach();
}

CCNode* MerchantDrawable::createNode()
{
    sprite = animatedOrEmpty("trader_00", 0.05f, 1);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    // A merchant who is away still gets his sprite, hidden and without actions, so that
    // onMerchantArrived has something to show.
    if (!merchant || merchant->getState() != game::eco::MerchantState_Available) {
        sprite->setIsVisible(false);
        sprite->stopAllActions();
    }
    CCNode* n = CCNode::node();
    n->addChild(sprite);
    return n;
}

void MerchantDrawable::playCloud()
{
    // The cloud is a child of the merchant's sprite, so the sprite must exist; both callers check
    // that first.
    if (CCSprite* cloud =
            zkutil::playEffect(sprite, CCPoint(sprite->getContentSize().width / 2, 0), "trader_cloud_0", 0.05f, 0)) {
        cloud->setAnchorPoint(CCPoint(0.5f, 0));
    }
}

void MerchantDrawable::onMerchantArrived()
{
    if (!sprite || sprite->getIsVisible()) {
        return;
    }
    // Shown at once (a second notice then finds him there), fading in.
    sprite->setOpacity(0);
    // This ends the walking frames too, if they were running, so they are started again below next
    // to the fade.
    sprite->stopAllActions();
    sprite->setIsVisible(true);
    sprite->runAction(CCFadeIn::actionWithDuration(0.5f));
    Drawable::runAnimation("trader_00", sprite, this, 0.05f, 1);
    playCloud();
}

void MerchantDrawable::onMerchantLeft()
{
    if (!sprite || !sprite->getIsVisible()) {
        return;
    }
    // Leaving may cut short a fade-in, so the sprite is set to full opacity before it fades out.
    // CCHide at the end makes it invisible, which is what onMerchantArrived checks for the next
    // visit.
    sprite->setOpacity(255);
    sprite->stopAllActions();
    sprite->runAction(CCSequence::actionOneTwo(CCFadeOut::actionWithDuration(0.5f), CCHide::action()));
    playCloud();
}

// ---- installation ----

void installDrawables()
{
    game::drawables::installDrawableFactories();
    game::drawables::setDrawableMaker("street", [](MapObject* object) -> IDrawable* {
        // One shape serves all streets, as it is static and the drawables just point at it.
        static game::drawables::RectangleShape entry(0, 0, 40, 44);
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        game::drawables::ResourceObjectDrawable* d = game::drawables::ResourceObjectDrawable::create(b);
        d->setSelectionShape(&entry);
        return d;
    });
    game::drawables::setDrawableMaker("volatile_decoration", [](MapObject* object) -> IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        game::drawables::SpriteDrawable* d = game::drawables::SpriteDrawable::create(b, b->getObjectTypeId() + ".png");
        // Building classes with the walkable flag are put at ground level; others keep the
        // drawable's default.
        if (b->getClass()->hasFlag(game::map::Building_Walkable)) {
            d->setGroundLevel(true);
        }
        return d;
    });
    game::drawables::setDrawableMaker("deer_corpse", [](MapObject* object) -> IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        return b ? DeerCorpseDrawable::create(b) : nullptr;
    });
    game::drawables::setDrawableMaker("merchant", [](MapObject* object) -> IDrawable* {
        game::map::Unit* u = dynamic_cast<game::map::Unit*>(object);
        return u ? MerchantDrawable::create(u) : nullptr;
    });
    // Church, decorations, headquarters, ruins, fields and the working buildings from the
    // sawmill to the windmill.
    installChurchDrawable();
    installDecorationDrawables();
    installHeadquartersDrawables();
    installProductionDrawables();
    installSheepwalkDrawable();
    installRuinDrawables();
    installVinefieldDrawable();
    // The working buildings, town house, fisher hut, mine, veins, corn fields and sites.
    installBuildingLooks();
}

void uninstallDrawables()
{
    // Undoes installDrawables as a whole: the makers are cleared together, not key by key.
    game::drawables::uninstallDrawableFactories();
    game::drawables::clearDrawableMakers();
}

}  // namespace kelmora
