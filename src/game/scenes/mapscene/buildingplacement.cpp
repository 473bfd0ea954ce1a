/*
 * Shows a building about to be placed as a marker over the map, checks the tile under it and
 * carries out the build order on confirm. A class given to setBuildingClass becomes an inactive
 * preview building, and its art, two lights and tile overlays become children of the marker. The
 * overlays are keyed by their offset from the building's origin, so a check at another tile only
 * recolours them. Queries and the real placement build their order in placementAt, which reads the
 * preview's type and direction. The variant for several buildings adds a price check before the
 * tile check and before each confirm.
 */
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/action.h"

#include <algorithm>
#include <vector>

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/construction_actions.h"
#include "game/drawables/buildingeffects.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
const char* const kGreenFrame = "tile_overlay_green.png";
const char* const kRedFrame = "tile_overlay_red.png";
const char* const kPlaceSound = "sfx_playeractions_place_building";
const char* const kInstantSound = "sfx_playeractions_buildings_instant";

// The looping light animation of the markers, or an empty node when the art lacks it.
CCNode* lightAnimation(const char* name, float delay)
{
    // The empty node lets callers position, scale and remove the light without a null check.
    if (CCSprite* sprite = zkutil::loadAnimatedSprite(name, delay, 1)) return sprite;
    return CCNode::node();
}
}  // namespace

BuildingPlacement::BuildingPlacement(TileMapLayer* owner) : PlacementObject(owner)
{
}

BuildingPlacement::~BuildingPlacement()
{
    // The preview building is a plain owned pointer, so it has to be deleted here.
    removePreview();
}

BuildingPlacement* BuildingPlacement::create(TileMapLayer* owner, map::BuildingClass const* buildingClass,
                                             std::string const& objectTypeId, bool instant)
{
    BuildingPlacement* marker = new BuildingPlacement(owner);
    // init must come before setBuildingClass: it fetches the green frame, and without that frame
    // no tile overlays are built.
    if (!marker->init()) {
        delete marker;
        return nullptr;
    }
    marker->autorelease();
    marker->setBuildingClass(buildingClass, objectTypeId, instant);
    marker->updateValidity(true);
    return marker;
}

std::string BuildingPlacement::getTitleKey() const
{
    return buildingClass ? buildingClass->getPlacementHintTextKey() : std::string();
}

bool BuildingPlacement::init()
{
    if (!PlacementObject::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0));
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // Either frame may be null when the cache lacks it, so later uses test for that.
    greenFrame = cache->spriteFrameByName(kGreenFrame);
    redFrame = cache->spriteFrameByName(kRedFrame);
    return true;
}

// Takes down everything setBuildingClass built. Pointers are nulled and the overlay map is
// emptied, so a second call does nothing.
void BuildingPlacement::removePreview()
{
    for (auto& o : overlays) o.second->removeFromParentAndCleanup(true);
    overlays.clear();
    if (preview) {
        // The art's root node hangs on this marker but belongs to the preview's drawable, so it is
        // taken off before the preview is deleted.
        if (drawables::Drawable* d = dynamic_cast<drawables::Drawable*>(preview->peekDrawable())) {
            if (CCNode* root = d->getRootNode()) {
                if (root->getParent()) root->removeFromParentAndCleanup(true);
            }
        }
        delete preview;
        preview = nullptr;
    }
    if (lightPool) lightPool->removeFromParentAndCleanup(true);
    if (lightCone) lightCone->removeFromParentAndCleanup(true);
    lightPool = nullptr;
    lightCone = nullptr;
}

void BuildingPlacement::setBuildingClass(map::BuildingClass const* cls, std::string const& objectTypeId, bool instant_)
{
    if (buildingClass && buildingClass != cls) removePreview();
    // Also covers setting the same class again, so an old preview is never left beside the new
    // one.
    if (preview) removePreview();
    instant = instant_;
    buildingClass = cls;
    if (!cls) return;
    preview = cls->createInactiveInstance(objectTypeId);
    // With the preview at tile (0, 0), the tiles it covers or locks are at the same time offsets
    // from its origin.
    preview->placeOnMap(mapLayer->getTileMap(), 0, 0);
    const int w = preview->getWidth();
    const int h = preview->getHeight();

    if (drawables::Drawable* d = drawables::Drawable::of(preview)) {
        d->setIconsSuppressed(true);
        if (CCNode* root = d->getRootNode()) {
            // Moves the root from its present parent to the marker. Without cleanup its running
            // actions survive the move.
            if (root->getParent()) root->removeFromParentAndCleanup(false);
            addChild(root);
            root->setPosition(CCPoint(0, -kTileOffsetY));
            // The art is drawn at twice the map's tile size, as on the map.
            root->setScale(kTileArtScale);
        }
    }

    // Half the longer side sizes the lights. A 3x2 building gives 1.5: the pool sits at y -40 with
    // scale 1.5, and the cone is 1.25 times as wide.
    const float dd = std::max(w, h) / 2.0f;
    lightPool = lightAnimation("built_lightpool", 0.2f);
    lightPool->setPosition(CCPoint(0, -16 * dd - 16));
    lightPool->setAnchorPoint(CCPoint(0.5f, 0));
    lightPool->setScale(dd);
    addChild(lightPool, -1);
    lightCone = lightAnimation("built_lightcone", 0.2f);
    lightCone->setPosition(CCPoint(0, -16));
    lightCone->setAnchorPoint(CCPoint(0.5f, 0));
    lightCone->setScaleX((dd - 1) * 0.5f + 1);
    addChild(lightCone, 1);

    // Needs the cone, whose height becomes the marker's. The overlays follow because they are laid
    // out from the art root's position set above.
    setContentSize(CCSize(8.0f * (w + h), lightCone->getContentSize().height));
    rebuildTileOverlays(cls);
    addOkCancelNodes();
    updateValidity(true);
}

void BuildingPlacement::rebuildTileOverlays(map::BuildingClass const* cls)
{
    CCPoint root(0, -kTileOffsetY);
    if (drawables::Drawable* d = dynamic_cast<drawables::Drawable*>(preview ? preview->peekDrawable() : nullptr)) {
        if (d->getRootNode()) root = d->getRootNode()->getPosition();
    }
    for (auto& o : overlays) o.second->removeFromParentAndCleanup(true);
    overlays.clear();
    if (!cls || !preview) return;

    // Collects the footprint and then the tiles locked in each direction the class allows. Tiles
    // found more than once get one overlay.
    std::vector<map::Coordinate> tiles;
    for (int x = 0; x < cls->getWidth(); ++x) {
        for (int y = 0; y < cls->getHeight(); ++y) tiles.push_back(map::Coordinate(x, y));
    }
    const int directions = cls->getPossibleDirections();
    // Counting down leaves the preview in the lowest allowed direction, which placementAt later
    // reads. With directions 0 and 2 allowed it is set to 2, then to 0.
    for (int dir = 7; dir >= 0; --dir) {
        if (!(directions & (1 << dir))) continue;
        preview->setDirection(static_cast<map::Direction>(dir));
        for (auto const& lock : cls->getTileLockFor(preview, mapLayer->getTileMap(), 0, 0)) tiles.push_back(lock.first);
    }
    if (!greenFrame) return;
    const int W = cls->getWidth();
    const int H = cls->getHeight();
    for (map::Coordinate const& t : tiles) {
        if (overlays.count(t)) continue;
        CCSprite* sprite = CCSprite::spriteWithSpriteFrame(greenFrame);
        sprite->setAnchorPoint(CCPoint(0.5f, 0));
        // Isometric layout: x grows to the right, y to the left, and both go down the screen. For
        // a 3x2 building, tile (0, 0) lies at (0, 24) from the root and the last tile (2, 1) at
        // (16, 0).
        sprite->setPosition(CCPoint(root.x + 16.0f * (t.x - t.y), root.y + 8.0f * (W + H - t.x - t.y) - 16));
        overlays[t] = sprite;
        addChild(sprite, -1);
    }
}

// The marker's tile is the building's last tile, with the highest x and y. A 3x2 building at
// marker tile (10, 10) has its origin at (8, 9). Without a preview the size counts as 1x1.
map::Coordinate BuildingPlacement::originFor(map::Coordinate const& tile) const
{
    const int w = preview ? preview->getWidth() : 1;
    const int h = preview ? preview->getHeight() : 1;
    return map::Coordinate(tile.x - w + 1, tile.y - h + 1);
}

bool BuildingPlacement::validate(map::Coordinate const& tile)
{
    // Must be set before the class is asked, because reportTile works out the origin from it.
    lastValidated = tile;
    // Each overlay starts hidden and red, so a tile the class does not report stays invisible.
    for (auto& o : overlays) {
        if (redFrame) o.second->setDisplayFrame(redFrame);
        o.second->setIsVisible(false);
    }
    if (!buildingClass || !preview) return false;
    const map::Coordinate o = originFor(tile);
    return buildingClass->canBePlacedAt(preview, mapLayer->getTileMap(), o.x, o.y, this);
}

// Takes map coordinates and turns them into an overlay key: with the origin at (8, 9), tile (9, 9)
// is overlay (1, 0). Tiles without an overlay are ignored.
void BuildingPlacement::reportTile(int x, int y, bool ok)
{
    const map::Coordinate o = originFor(lastValidated);
    auto it = overlays.find(map::Coordinate(x - o.x, y - o.y));
    if (it == overlays.end()) return;
    CCSpriteFrame* frame = ok ? greenFrame : redFrame;
    if (frame) it->second->setDisplayFrame(frame);
    it->second->setIsVisible(true);
}

// Without art or a selection shape nothing is hit.
bool BuildingPlacement::hitTest(float dx, float dy)
{
    drawables::Drawable* d = dynamic_cast<drawables::Drawable*>(preview ? preview->peekDrawable() : nullptr);
    if (!d || !d->getSelectionShape()) return false;
    // The shape is in the art's points, drawn at kTileArtScale.
    return d->getSelectionShape()->containsPoint(dx / kTileArtScale, (dy + kTileOffsetY) / kTileArtScale);
}

void BuildingPlacement::onValidated(bool ok)
{
    PlacementObject::onValidated(ok);
    if (drawables::Drawable* d = dynamic_cast<drawables::Drawable*>(preview ? preview->peekDrawable() : nullptr)) {
        if (ok) {
            d->setColor(255, 255, 255, 0.2f);
        } else {
            d->setColor(255, 0, 0, 0.2f);
        }
    }
}

// Needs a preview, which callers check first. The costs and the reserved flag are passed on as
// given.
Action BuildingPlacement::placementAt(map::Coordinate const& tile, std::vector<eco::ResourceAmount> const& toPay,
                                      bool reserved) const
{
    PlacementOrder order;
    order.buildingClass = buildingClass;
    order.objectTypeId = preview->getObjectTypeId();
    const map::Coordinate o = originFor(tile);
    order.x = o.x;
    order.y = o.y;
    order.direction = preview->getDirection();
    order.instant = instant;
    order.costs = toPay;
    order.reserved = reserved;
    return placeAction(order);
}

// Returns true only when the action succeeded; sound and effect come after that. The finish effect
// is for instant builds whose class does not opt out.
bool BuildingPlacement::place(std::vector<eco::ResourceAmount> const& toPay, bool reserved)
{
    GameInstance* game = getGame();
    if (!game || !buildingClass || !preview) return false;
    const ActionResult r = executeAction(*game, placementAt(getCurrentTile(), toPay, reserved));
    if (!r.ok()) {
        // The OK handler flickers the marker; a second flicker here would cancel it out.
        if (r.code == ActionResult::CannotPlace) updateValidity(false);
        return false;
    }
    audio::gameSounds.playUiSound(instant ? kInstantSound : kPlaceSound, 1.0f);
    if (instant && !r.building->getClass()->hasFlag(map::Building_NoFinishEffect)) {
        drawables::playBuildingFinishedEffect(r.building);
    }
    return true;
}

bool BuildingPlacement::confirm()
{
    // The price was reserved when the placement began.
    return place(std::vector<eco::ResourceAmount>(), true);
}

// ---- several at a time ----

MultiBuildingPlacement* MultiBuildingPlacement::create(TileMapLayer* owner, map::BuildingClass const* buildingClass,
                                                       std::string const& objectTypeId, bool instant)
{
    MultiBuildingPlacement* marker = new MultiBuildingPlacement(owner);
    if (!marker->init()) {
        delete marker;
        return nullptr;
    }
    marker->autorelease();
    marker->setBuildingClass(buildingClass, objectTypeId, instant);
    // Keeps the marker open after a confirm, ready for the next building.
    marker->setClosesOnConfirm(false);
    marker->updateValidity(true);
    return marker;
}

void MultiBuildingPlacement::updateCosts()
{
    hideCosts();
    // A class without a price places for free.
    if (getCosts().empty() || !getCosts().front().resource) {
        setAllowed(true);
        return;
    }
    // The door answers whether the price of a piece here is held.
    GameInstance* game = getGame();
    // Only CannotAfford counts as too expensive, so a blocked tile does not show the price as out
    // of reach. Without a game or preview it is not affordable. The query carries the whole cost
    // list, while the display shows just its first entry.
    const bool affordable =
        game && getPreview() &&
        queryAction(*game, placementAt(getCurrentTile(), getCosts(), false)).code != ActionResult::CannotAfford;
    setSingleCost(getCosts().front());
    showCosts(getCosts().front(), affordable);
    setAllowed(affordable);
}

// Asks for the price first. When it is not held, the tile check is skipped and the overlays keep
// their previous look.
bool MultiBuildingPlacement::validate(map::Coordinate const& tile)
{
    GameInstance* game = getGame();
    if (!game || !getPreview() ||
        queryAction(*game, placementAt(tile, getCosts(), false)).code == ActionResult::CannotAfford) {
        return false;
    }
    return BuildingPlacement::validate(tile);
}

bool MultiBuildingPlacement::confirm()
{
    GameInstance* game = getGame();
    // Asked again at the moment of confirming, as the stock may have changed since the last check.
    if (!game || !getPreview() ||
        queryAction(*game, placementAt(getCurrentTile(), getCosts(), false)).code == ActionResult::CannotAfford) {
        return false;
    }
    // Paid only once the map has taken the building.
    const bool placed = place(getCosts());
    // Runs whether or not the building was placed, so the shown price and the allowed state match
    // what is left for the next one.
    updateCosts();
    return placed;
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
