#pragma once
// The small plate over a tapped group of buildings (the connected fields of one crop, say)
// showing for one resource either how much the group holds or how full its stocks are. It
// listens to the stocks it sums and follows them; when a building of the group leaves the map
// it stops listening and stays until its owner removes it. Main thread only.
#include <vector>

#include "CCNode.h"
#include "game/eco/stock.h"
#include "game/map/building.h"

namespace cocos2d {
class CCLabelAtlas;
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace scenes {
namespace mapscene {

class ResourcesTooltipNode : public cocos2d::CCNode, public eco::StockListener, public map::BuildingListener {
public:
    // The widest the amount may be, in points.
    static constexpr float kMaxLabelWidth = 33.0f;

    // Autoreleased: the input, output and harvest slots of the resource in the buildings.
    static ResourcesTooltipNode* create(eco::Resource const* resource, std::vector<map::Building*> const& buildings);
    ~ResourcesTooltipNode() override;

    void showAmount();
    void showFillBar();
    void refresh();
    // Stops listening and forgets the stocks and buildings.
    void detach();

    using map::BuildingListener::onResourceAmountChanged;
    void onResourceAmountChanged(eco::Stock const* stock, float oldAmount, float newAmount) override;
    void onRemovedFromMap() override;

    cocos2d::CCLabelAtlas* getAmountLabel() const { return amountLabel; }
    cocos2d::CCProgressTimer* getFillBar() const { return fillBar; }
    cocos2d::CCSprite* getPlate() const { return plate; }
    bool isDetached() const { return stocks.empty() && buildings.empty(); }

private:
    explicit ResourcesTooltipNode(eco::Resource const* resource);
    void build();

    eco::Resource const* resource;
    std::vector<eco::Stock*> stocks;
    std::vector<map::Building*> buildings;
    cocos2d::CCSprite* plate = nullptr;
    cocos2d::CCSprite* icon = nullptr;
    cocos2d::CCLabelAtlas* amountLabel = nullptr;
    cocos2d::CCSprite* fillBackground = nullptr;
    cocos2d::CCProgressTimer* fillBar = nullptr;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
