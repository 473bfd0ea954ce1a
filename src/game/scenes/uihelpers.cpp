/*
 * Builds the shared pieces of the dialogs out of cached sprite frames: popup windows, book
 * banners, name scrolls, bookmark buttons and the entry and exit moves. The code keeps no state of
 * its own; each helper works on the node it is given and adds children or runs actions on it.
 * Frames are looked up through frameSprite, which answers a missing one with an empty sprite, so
 * the layout code uses its result without a null check but guards its divisions against a size of
 * zero. Layouts read the content size of the node or label, so that has to be set before the call.
 */
#include "game/scenes/uihelpers.h"

#include <algorithm>
#include <cmath>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCCommon.h"
#include "CCDirector.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "util/menuitemspriteext.h"
#include "zkutil/engine/actions.h"

using namespace cocos2d;

namespace game {
namespace scenes {

CCSprite* UiHelpers::frameSprite(std::string const& frameName)
{
    // The cache is asked first, so the sprite factory is only called with a frame name that is
    // known to exist.
    if (CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(frameName.c_str())) {
        if (CCSprite* sprite = CCSprite::spriteWithSpriteFrameName(frameName.c_str())) {
            return sprite;
        }
    }
    CCLog("Missing sprite frame: %s", frameName.c_str());
    CCSprite* empty = CCSprite::node();
    return empty;
}

void UiHelpers::showItem(CCMenuItem* item, bool show)
{
    item->setIsVisible(show);
    item->setIsEnabled(show);
}

void UiHelpers::scaleIn(CCNode* node)
{
    // CCScaleTo starts from the scale the node has when the action begins, so the zero has to be
    // set first.
    node->setScale(0.0f);
    node->runAction(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 1.0f)));
}

void UiHelpers::slideOutRight(CCNode* node)
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // The sequence starts its second action only when the move is over, so the node keeps its
    // parent while it slides. The move is relative: a full window width takes a node from anywhere
    // in the window past the right edge.
    node->runAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(CCMoveBy::actionWithDuration(0.25f, CCPoint(win.width, 0))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

util::MenuItemSpriteExt* UiHelpers::makeBookmark(CCObject* target, SEL_MenuHandler selector, std::string const& icon)
{
    util::MenuItemSpriteExt* item =
        util::MenuItemSpriteExt::create(frameSprite("book_close_bookmark.png"), nullptr, target, selector,
                                        "sfx_playeractions_button_click", false, false, false, "");
    if (item) {
        CCSprite* iconSprite = frameSprite(icon);
        CCSize const size = item->getContentSize();
        // The icon is a child of the item, so this is the centre in the item's own coordinates and
        // the icon follows the item.
        iconSprite->setPosition(CCPoint(size.width / 2, size.height / 2));
        item->addChild(iconSprite, 2);
    }
    return item;
}

namespace {
// x or y scale that stretches a size to a length; 1 for a frame without size.
float stretch(float length, float size)
{
    return size > 0 ? length / size : 1.0f;
}
}  // namespace

void UiHelpers::addNameScroll(CCNode* label)
{
    const CCSize size = label->getContentSize();
    CCSprite* left = frameSprite("namescroll_l.png");
    CCSprite* middle = frameSprite("namescroll_m.png");
    CCSprite* right = frameSprite("namescroll_r.png");
    for (CCSprite* piece : {left, middle, right}) {
        piece->setScaleY(1.1f);
    }
    // Anchored at its right edge, the left piece ends where the label begins.
    left->setAnchorPoint(CCPoint(1, 0.5f));
    left->setPosition(CCPoint(0, size.height / 2));
    label->addChild(left, -1);
    const float mw = middle->getContentSize().width;
    middle->setPosition(CCPoint(size.width / 2, size.height / 2));
    // The extra 0.05 makes the middle overlap both ends and hide the seams: a label 200 wide over
    // a frame 40 wide gives 5.05, so 202, one unit more on each side.
    middle->setScaleX((mw > 0 ? size.width / mw : 1.0f) + 0.05f);
    label->addChild(middle, -2);
    right->setAnchorPoint(CCPoint(1, 0.5f));
    // Also anchored at its right edge, but placed by the left piece's width: it starts exactly at
    // the label's end when both end frames are equally wide.
    right->setPosition(CCPoint(size.width + left->getContentSize().width, size.height / 2));
    label->addChild(right, -1);
}

void UiHelpers::makePopupWindow(CCNode* node)
{
    CCSize const size = node->getContentSize();
    float const w = size.width;
    float const h = size.height;
    // One corner frame stands for all four when the edges are measured. The node should be at
    // least as wide and high as it, or the edge lengths below turn negative.
    CCSize const corner = frameSprite("popup_window_lo.png")->getContentSize();

    CCSprite* mid = frameSprite("popup_window_mid.png");
    mid->setAnchorPoint(CCPoint(0, 0));
    mid->setPosition(CCPoint(0, 0));
    mid->setScaleX(stretch(w, mid->getContentSize().width));
    mid->setScaleY(stretch(h, mid->getContentSize().height));
    node->addChild(mid, 0);

    struct Edge {
        char const* frame;
        CCPoint anchor;
        CCPoint position;
        bool horizontal;
    };
    // Edges run between the corner centres, roughly: with a width of 400 and corners 40 wide, the
    // horizontal ones start at 20 and are 360 long, ending at 380.
    Edge const edges[] = {
        {"popup_window_o.png", CCPoint(0, 0.5f), CCPoint(corner.width / 2, h), true},
        {"popup_window_u.png", CCPoint(0, 0.5f), CCPoint(corner.width / 2, 0), true},
        {"popup_window_l.png", CCPoint(0.5f, 0), CCPoint(2, corner.height / 2), false},
        {"popup_window_r.png", CCPoint(0.5f, 0), CCPoint(w - 2, corner.height / 2), false},
    };
    for (Edge const& e : edges) {
        CCSprite* edge = frameSprite(e.frame);
        edge->setAnchorPoint(e.anchor);
        edge->setPosition(e.position);
        if (e.horizontal) {
            edge->setScaleX(stretch(w - corner.width, edge->getContentSize().width));
            edge->setScaleY(1.25f);
        } else {
            edge->setScaleX(1.25f);
            edge->setScaleY(stretch(h - corner.height, edge->getContentSize().height));
        }
        node->addChild(edge, 2);
    }

    struct Corner {
        char const* frame;
        CCPoint position;
    };
    Corner const corners[] = {
        {"popup_window_lo.png", CCPoint(2, h)},
        {"popup_window_lu.png", CCPoint(2, 0)},
        {"popup_window_ro.png", CCPoint(w - 2, h)},
        {"popup_window_ru.png", CCPoint(w - 2, 0)},
    };
    // Drawn above the edges to cover their ends: a corner 40 wide at scale 1.25 reaches from -23
    // to 27, past the edge's start at 20.
    for (Corner const& c : corners) {
        CCSprite* sprite = frameSprite(c.frame);
        sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
        sprite->setPosition(c.position);
        sprite->setScale(1.25f);
        node->addChild(sprite, 3);
    }
}

float UiHelpers::layBanner(CCNode* banner, CCSprite* head, float pageWidth, float winHeight, int z)
{
    CCSprite* end = frameSprite("banner_rt.png");
    // At least 1, so that an empty head sprite does not cause a division by zero.
    const float headHeight = std::max(1.0f, head->getContentSize().height);
    // Truncated to whole units: a window 640 high gives 76.8, so 76, and a head 50 high is scaled
    // by 1.52. The same scale serves the end and the middle, which therefore match the head when
    // their frames are equally high.
    const float scaleY = std::trunc(0.12f * winHeight) / headHeight;
    head->setAnchorPoint(CCPoint(0, 0));
    head->setPosition(CCPoint(2, 2));
    head->setScaleY(scaleY);
    banner->addChild(head, z + 1);
    end->setAnchorPoint(CCPoint(1, 0));
    end->setPosition(CCPoint(pageWidth, 2));
    end->setScaleY(scaleY);
    banner->addChild(end, z + 1);
    const float room = pageWidth - end->getContentSize().width;
    const float headWidth = head->getContentSize().width;
    if (headWidth < room) {
        CCSprite* middle = frameSprite("banner_mid.png");
        middle->setAnchorPoint(CCPoint(0, 0));
        // Starts one unit inside the head to hide the seam. With a page of 400, an end of 30 and a
        // head of 100, the head covers 2 to 102, the middle 101 to 371 and the end 370 to 400.
        middle->setPosition(CCPoint(2 + headWidth - 1, 2));
        middle->setScaleY(scaleY);
        const float middleWidth = middle->getContentSize().width;
        middle->setScaleX(middleWidth > 0 ? (room - headWidth) / middleWidth : 1.0f);
        banner->addChild(middle, z);
    } else if (headWidth > 0) {
        head->setScaleX(room / headWidth);
    }
    const float height = headHeight * scaleY;
    banner->setContentSize(CCSize(pageWidth, height));
    return height;
}

}  // namespace scenes
}  // namespace game
