/*
 * Builds floating numbers with an icon and plays clouds over buildings. createValueEffect
 * assembles the number from separate nodes whose actions run side by side; showResourceAmount and
 * showWishEffect make it without a parent and pass it to the drawable, which queues it and shows
 * it in its turn. Clouds skip that queue and go straight into the parent of the building's root
 * node. Effects count on running actions to end themselves, so nothing here keeps track of them.
 */
#include "game/drawables/buildingeffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCLabelAtlas.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/drawable.h"
#include "game/eco/economy.h"
#include "game/eco/resource.h"
#include "game/map/building.h"
#include "util/renderswitchnode.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace drawables {

const char* const kFontPositive = "images/font_02.png";
const char* const kFontNegative = "images/font_04.png";

namespace {

const unsigned kGlyphWidth = 7;
const unsigned kGlyphHeight = 11;

// The atlas starts at '0', so a character's cell is its distance from it: '7' is cell 7, '<' is
// cell 12 and '=' is cell 13. A font used here needs these cells at the size above.
CCNode* glyph(std::string const& text, std::string const& font)
{
    return CCLabelAtlas::labelWithString(text.c_str(), font.c_str(), kGlyphWidth, kGlyphHeight, '0');
}

// Without a parent the root is not shown: there is nowhere to play the cloud.
CCSprite* playCloud(map::Building* building, std::string const& name)
{
    Drawable* drawable = building ? Drawable::of(building) : nullptr;
    if (!drawable) {
        return nullptr;
    }
    CCNode* root = drawable->getRootNode();
    CCNode* parent = root->getParent();
    if (!parent) {
        return nullptr;
    }
    const int w = building->getWidth();
    const int h = building->getHeight();
    // The point rises with the footprint: a 2 x 2 building gets 16 + 8 * 4 = 48 above its root
    // position. The cloud is a sibling of the root, one step higher in drawing order.
    const CCPoint point(root->getPosition().x, root->getPosition().y + 16 + 8 * (w + h));
    CCSprite* cloud = zkutil::playEffect(parent, point, name, 0.1f, drawable->getZOrder() + 1);
    if (cloud) {
        // A footprint two tiles wide shows the cloud at its natural size, three tiles at 1.5.
        cloud->setScale(static_cast<float>(std::max(w, h)) * 0.5f);
        const float height = cloud->getContentSize().height;
        // Pins the point to 32 units above the cloud's lower edge, whatever the frame size: a
        // height of 128 gives an anchor of 0.25. A height of zero falls back to the middle.
        cloud->setAnchorPoint(CCPoint(0.5f, height > 0 ? 32.0f / height : 0.5f));
    }
    return cloud;
}

}  // namespace

CCNode* createValueEffect(std::string const& iconFrame, float value, std::string const& font, CCNode* parent,
                          CCPoint const& position, float anchorX, float duration)
{
    CCNode* container = CCNode::node();
    std::vector<CCNode*> parts;
    float width = 0;
    float height = 0;
    // The fraction is cut off and the sign is dropped, as it gets a glyph of its own: -10 gives
    // "10", 3.9 gives "3".
    const std::string digits = std::to_string(std::abs(static_cast<int>(value)));
    if (!iconFrame.empty()) {
        if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(iconFrame.c_str())) {
            icon->setAnchorPoint(CCPoint(0.5f, 0.5f));
            parts.push_back(icon);
            width += icon->getContentSize().width;
        }
    }
    if (CCNode* sign = glyph(value >= 0 ? "<" : "=", font)) {
        sign->setAnchorPoint(CCPoint(0.5f, 0.5f));
        parts.push_back(sign);
        width += sign->getContentSize().width;
        // The sign's height sets the scale of the whole effect, both the size limit and the
        // distance it rises.
        height = sign->getContentSize().height;
    }
    for (char digit : digits) {
        if (CCNode* label = glyph(std::string(1, digit), font)) {
            label->setAnchorPoint(CCPoint(0.5f, 0.5f));
            parts.push_back(label);
            width += label->getContentSize().width;
        }
    }
    const float maxH = 1.25f * height;
    const float tPop = 0.2f * duration;
    const float tRise = 0.75f * duration;
    float x = 0;
    for (CCNode* part : parts) {
        const float partHeight = part->getContentSize().height;
        // Tall parts shrink to 1.25 times the sign's height, small ones are not enlarged. With a
        // sign 11 high the limit is 13.75, so an icon 27.5 high is halved.
        const float s = partHeight > maxH && partHeight > 0 ? maxH / partHeight : 1.0f;
        const float w = part->getContentSize().width * s;
        // Parts start at scale zero and grow to s, then rise by maxH, then rise by maxH again
        // while fading. They share the same times and so move as one row.
        part->setScale(0);
        part->setPosition(CCPoint(x + w / 2, 0));
        part->runAction(CCSequence::actions(CCEaseSineIn::actionWithAction(CCScaleTo::actionWithDuration(tPop, s)),
                                            CCMoveBy::actionWithDuration(tRise, CCPoint(0, maxH)),
                                            CCSpawn::actionOneTwo(CCMoveBy::actionWithDuration(tRise, CCPoint(0, maxH)),
                                                                  CCFadeOut::actionWithDuration(tRise)),
                                            nullptr));
        container->addChild(part);
        x += w;
    }
    container->setAnchorPoint(CCPoint(0, 0));
    container->setPosition(CCPoint(0, 0));
    // The wrapper marks the effect as an overlay, and Drawable::getPictureBox leaves such nodes
    // out.
    RenderSwitchNode* wrapper = RenderSwitchNode::create(container, RenderSwitchNode::kBitOverlays);
    wrapper->setAnchorPoint(CCPoint(anchorX, 0.5f));
    wrapper->setPosition(position);
    wrapper->setContentSize(CCSize(width, maxH));
    // Outlasts the parts by 0.1 seconds, which does not scale: a duration of 1 gives 0.2 + 1.5 +
    // 0.1 = 1.8 seconds. cocos2d holds actions of a node that is not on stage, so time spent in
    // the icon queue does not count.
    wrapper->runAction(CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(tPop + 2 * tRise + 0.1f),
                                                zkutil::CCActionSuicide<CCNode>::action()));
    if (parent) {
        parent->addChild(wrapper);
    }
    return wrapper;
}

CCNode* createResourceIcon(eco::ResourceAmount const& amount, std::string const& font, CCNode* parent,
                           CCPoint const& position, float anchorX)
{
    // Without a resource the frame name is empty and the number appears without an icon.
    const std::string frame = amount.resource ? amount.resource->getIconFrameName() : std::string();
    return createValueEffect(frame, amount.amount, font, parent, position, anchorX, 1.0f);
}

CCNode* showResourceAmount(eco::ResourceAmount const& amount, std::string const& font, map::Building* building,
                           float duration)
{
    const std::string frame = amount.resource ? amount.resource->getIconFrameName() : std::string();
    CCNode* effect = createValueEffect(frame, amount.amount, font, nullptr, CCPoint(0, 0), 0.5f, duration);
    // When the building has no drawable, the effect is not put on screen; it is still returned,
    // autoreleased.
    if (Drawable* drawable = Drawable::of(building)) {
        drawable->addVolatileIcon(effect);
    }
    return effect;
}

CCNode* showWishEffect(eco::Satisfaction* satisfaction, float value, std::string const& font, map::MapObject* object,
                       float duration)
{
    const std::string frame = satisfaction ? "wish_" + satisfaction->getId() + ".png" : std::string();
    CCNode* effect = createValueEffect(frame, value, font, nullptr, CCPoint(0, 0), 0.5f, duration);
    if (Drawable* drawable = Drawable::of(object)) {
        drawable->addVolatileIcon(effect);
    }
    return effect;
}

CCNode* playBuildingFinishedEffect(map::Building* building)
{
    // The cloud may be null, for instance when the root is not on the map; the sound plays
    // regardless.
    CCSprite* cloud = playCloud(building, "build_cloud_0");
    audio::gameSounds.playUiSound("sfx_playeractions_building_finished", 1.0f);
    return cloud;
}

CCNode* playDestructionEffect(map::Building* building)
{
    return playCloud(building, "destruction_cloud_0");
}

CCNode* playRepairEffect(map::Building* building)
{
    return playCloud(building, "repair_fx_0");
}

}  // namespace drawables
}  // namespace game
