// What the building context menu asks of the map: a picture of the building, the collected
// coins rising over it, and the repair cloud.
#include "CCNode.h"
#include "game/drawables/buildingeffects.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/resource.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/scenes/mapscene/hudlayer.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Holds a drawable made for the picture; the drawable goes with the node, or lets its building
// go once the building leaves the map (torn down from the menu, the menu still flying out
// when the building is deleted).
class PictureNode : public CCNode, public map::BuildingListener {
public:
    static PictureNode* create(drawables::Drawable* drawable, map::Building* building)
    {
        auto* node = new PictureNode();
        node->drawable = drawable;
        drawable->retain();
        node->building = building;
        building->addListener(node);
        node->autorelease();
        return node;
    }
    ~PictureNode() override
    {
        letGo();
        drawable->release();
    }
    void onRemovedFromMap() override { letGo(); }

private:
    void letGo()
    {
        if (building) {
            building->removeListener(this);
            building = nullptr;
            drawable->detach();
        }
    }

    drawables::Drawable* drawable = nullptr;
    map::Building* building = nullptr;
};

CCNode* makePicture(map::Building* building)
{
    if (!building || !building->getClass()) {
        return nullptr;
    }
    auto* drawable = dynamic_cast<drawables::Drawable*>(building->getClass()->createDrawable(building));
    if (!drawable) {
        return nullptr;
    }
    drawable->setIconsSuppressed(true);
    CCNode* root = drawable->getRootNode();
    if (!root) {
        return nullptr;
    }
    const CCRect box = drawable->getPreviewBox();
    PictureNode* picture = PictureNode::create(drawable, building);
    picture->setContentSize(box.size);
    root->setContentSize(box.size);
    root->setAnchorPoint(CCPoint(0, 0));
    root->setPosition(CCPoint(-box.origin.x, -box.origin.y));
    picture->addChild(root, 1);
    return picture;
}

void showCollected(map::Building* building, eco::ResourceAmount const& amount)
{
    drawables::Drawable* drawable = drawables::Drawable::of(building);
    if (!drawable || !drawable->getSelectionShape()) {
        return;
    }
    drawables::createResourceIcon(amount, drawables::kFontPositive, drawable->getNode(), drawable->getIconPosition(),
                                  0.5f);
}

}  // namespace

void installContextMenuHooks()
{
    ContextMenuHooks& hooks = contextMenuHooks();
    hooks.makePicture = &makePicture;
    hooks.showCollected = &showCollected;
    hooks.playRepairEffect = [](map::Building* building) { drawables::playRepairEffect(building); };
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
