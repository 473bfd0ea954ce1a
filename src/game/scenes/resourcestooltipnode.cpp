/*
 * Shows how much of one resource a group of buildings holds, either as a number on a plate or as a
 * fill bar, beside the resource's icon. create() gathers the buildings and their stocks, then
 * build() lays out the sprites, fills in the first figures and registers the node as a listener.
 * Later stock changes lead back to refresh(), which sums the stocks again. The node is registered
 * by raw pointer, so detach() has to run before it dies.
 */
#include "game/scenes/resourcestooltipnode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CCLabelAtlas.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "game/eco/stockyard.h"
#include "game/map/resourceslot.h"
#include "game/scenes/uihelpers.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
// Input, output and harvest slots.
const int kShownSlots = map::ResourceSlot_Input | map::ResourceSlot_Output | map::ResourceSlot_SelfGrowing;
}  // namespace

ResourcesTooltipNode::ResourcesTooltipNode(eco::Resource const* resource_) : resource(resource_)
{
}

ResourcesTooltipNode* ResourcesTooltipNode::create(eco::Resource const* resource,
                                                   std::vector<map::Building*> const& buildings)
{
    ResourcesTooltipNode* node = new ResourcesTooltipNode(resource);
    node->autorelease();
    for (map::Building* building : buildings) {
        if (!building) {
            continue;
        }
        // A building without a matching slot or stock adds nothing to the sums but is still kept,
        // so its removal from the map is also heard.
        if (map::ResourceSlot* slot = building->getResourceSlot(resource, kShownSlots)) {
            if (slot->getStock()) {
                node->stocks.push_back(slot->getStock());
            }
        }
        node->buildings.push_back(building);
    }
    node->build();
    return node;
}

ResourcesTooltipNode::~ResourcesTooltipNode()
{
    detach();
}

void ResourcesTooltipNode::build()
{
    plate = UiHelpers::frameSprite("res_count.png");
    const CCSize size = plate->getContentSize();
    plate->setAnchorPoint(CCPoint(0, 0));
    plate->setPosition(CCPoint(0, 0));
    setContentSize(size);
    icon = UiHelpers::frameSprite(resource ? resource->getIconFrameName() : "res_none.png");
    const float iconWidth = icon->getContentSize().width;
    // With a 40 wide icon the centre lies at x = 10, so it spans -10 to 30 and overhangs the
    // plate's left edge by a quarter of its width. The bar's background starts at that same x =
    // 10, and the icon, added last, covers its beginning.
    icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
    icon->setPosition(CCPoint(iconWidth / 2, size.height / 2));
    amountLabel = CCLabelAtlas::labelWithString("00", "images/font_01.png", 7, 11, '0');
    fillBackground = UiHelpers::frameSprite("context_decay_00.png");
    fillBackground->setAnchorPoint(CCPoint(0, 0.5f));
    fillBackground->setPosition(CCPoint(iconWidth / 4, size.height / 2));
    fillBar = CCProgressTimer::progressWithFile("images/hud/context_decay_01.png");
    if (fillBar) {
        fillBar->setType(kCCProgressTimerTypeHorizontalBarLR);
        fillBar->setAnchorPoint(CCPoint(0, 0));
        fillBar->setPosition(CCPoint(0, 0));
        fillBackground->addChild(fillBar);
    }
    addChild(plate);
    if (amountLabel) {
        amountLabel->setAnchorPoint(CCPoint(1.0f, 0.5f));
        amountLabel->setPosition(CCPoint(size.width - 8, size.height / 2));
        addChild(amountLabel);
    }
    addChild(fillBackground);
    addChild(icon);
    refresh();
    for (map::Building* building : buildings) {
        building->addListener(this);
    }
    for (eco::Stock* stock : stocks) {
        stock->addListener(this);
    }
}

// The icon belongs to both modes, so neither switch touches it.
void ResourcesTooltipNode::showAmount()
{
    plate->setIsVisible(true);
    if (amountLabel) {
        amountLabel->setIsVisible(true);
    }
    fillBackground->setIsVisible(false);
}

void ResourcesTooltipNode::showFillBar()
{
    plate->setIsVisible(false);
    if (amountLabel) {
        amountLabel->setIsVisible(false);
    }
    fillBackground->setIsVisible(true);
}

void ResourcesTooltipNode::refresh()
{
    float total = 0.0f;
    float capacity = 0.0f;
    for (eco::Stock const* stock : stocks) {
        total += stock->getAmount();
        // A stock without a stockyard counts towards the amount but adds no capacity.
        capacity += stock->getStockyard() ? stock->getStockyard()->getCapacity() : 0.0f;
    }
    if (amountLabel) {
        // Fractions are cut off, so 7.9 shows as 7. Casting NaN or infinity to an integer is
        // undefined, hence the 0.
        const double whole = std::isfinite(total) ? std::trunc(total) : 0.0;
        amountLabel->setString(std::to_string(static_cast<long long>(whole)).c_str());
        amountLabel->setScale(1.0f);
        const float width = amountLabel->getContentSize().width;
        // Only shrinks: text twice as wide as kMaxLabelWidth gets scale 0.5, while narrower text
        // keeps 1.
        amountLabel->setScale(width > 0.0f ? std::min(1.0f, kMaxLabelWidth / width) : 1.0f);
    }
    if (fillBar) {
        // 30 held of 120 gives 25 percent; without capacity the bar is empty, which also avoids
        // dividing by zero.
        fillBar->setPercentage(capacity > 0.0f ? 100.0f * total / capacity : 0.0f);
    }
}

void ResourcesTooltipNode::detach()
{
    for (eco::Stock* stock : stocks) {
        stock->removeListener(this);
    }
    for (map::Building* building : buildings) {
        building->removeListener(this);
    }
    // Emptying both lists makes a second call harmless, as when the destructor follows
    // onRemovedFromMap().
    stocks.clear();
    buildings.clear();
}

void ResourcesTooltipNode::onResourceAmountChanged(eco::Stock const* stock, float, float)
{
    if (stock && stock->getResource() == resource) {
        refresh();
    }
}

void ResourcesTooltipNode::onRemovedFromMap()
{
    detach();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
