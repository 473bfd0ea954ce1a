/*
 * Shows a block of four field previews under one marker, colours each by whether its tile can take
 * it, and prices and plants them together. Choosing a class builds the previews and lights; a
 * validation then fills pieceValid, which the tinting, the count and the cost all read. Costs are
 * checked by querying the same kind of action that a confirm later executes, so both take their
 * tiles from pieceTile. The marker owns the preview buildings and deletes them when the class
 * changes or the marker dies.
 */
#include "game/scenes/mapscene/fieldplacement.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "CCDirector.h"
#include "CCSprite.h"
#include "game/action.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
const char* const kPlaceSound = "sfx_playeractions_place_building";

// Null for a missing building as well as for a drawable of another type, so callers test one
// pointer.
drawables::Drawable* drawableOf(map::Building* b)
{
    return b ? dynamic_cast<drawables::Drawable*>(b->peekDrawable()) : nullptr;
}

// Every descendant of the node, depth first, not the node itself.
void tintDescendants(CCNode* node, ccColor3B const& colour)
{
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(child)) rgba->setColor(colour);
        tintDescendants(child, colour);
    }
}

// Falls back to an empty node, so the caller can place and scale the result without a null check.
CCNode* lightAnimation(const char* name)
{
    if (CCSprite* sprite = zkutil::loadAnimatedSprite(name, 0.2f, 1)) return sprite;
    return CCNode::node();
}
}  // namespace

FieldPlacement* FieldPlacement::create(TileMapLayer* owner, map::BuildingClass const* fieldClass,
                                       eco::Resource const* crop)
{
    FieldPlacement* marker = new FieldPlacement(owner);
    // Keeps the marker open after a confirm, ready for the next block.
    marker->setClosesOnConfirm(false);
    marker->crop = crop;
    if (!marker->init()) {
        delete marker;
        return nullptr;
    }
    marker->autorelease();
    marker->setBuildingClass(fieldClass);
    marker->updateValidity(true);
    return marker;
}

FieldPlacement::~FieldPlacement()
{
    removePreviews();
}

std::string FieldPlacement::getTitleKey() const
{
    return fieldClass ? fieldClass->getPlacementHintTextKey() : std::string();
}

bool FieldPlacement::init()
{
    if (!PlacementObject::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0));
    return true;
}

// The art is detached before its building is deleted, so the marker keeps no child of a dead
// preview. Each pointer is then cleared, which makes a second call, such as the destructor's after
// a change of class, harmless.
void FieldPlacement::removePreviews()
{
    for (map::Building*& p : previews) {
        if (!p) continue;
        if (drawables::Drawable* d = drawableOf(p)) {
            if (CCNode* root = d->getRootNode()) {
                if (root->getParent()) root->removeFromParentAndCleanup(true);
            }
        }
        delete p;
        p = nullptr;
    }
    if (lightPool) lightPool->removeFromParentAndCleanup(true);
    if (lightCone) lightCone->removeFromParentAndCleanup(true);
    lightPool = nullptr;
    lightCone = nullptr;
}

void FieldPlacement::setBuildingClass(map::BuildingClass const* cls)
{
    removePreviews();
    fieldClass = cls;
    if (!cls) return;
    const float T = 64.0f;
    const float Tp = 32.0f;
    // Works out to (0, -32), (16, -24), (-16, -24) and (0, -16): a small diamond in the same order
    // as pieceTile, with piece 0 lowest and, by its z order of 4, in front.
    const CCPoint offsets[kPieces] = {CCPoint(0, -32), CCPoint(T / 4, Tp / 4 - 32), CCPoint(-T / 4, Tp / 4 - 32),
                                      CCPoint(0, Tp / 2 - 32)};
    for (int i = 0; i < kPieces; ++i) {
        previews[i] = cls->createInactiveInstance("");
        previews[i]->placeOnMap(mapLayer->getTileMap(), 0, 0);
        if (drawables::Drawable* d = drawables::Drawable::of(previews[i])) {
            d->setIconsSuppressed(true);
            if (CCNode* root = d->getRootNode()) {
                // No cleanup here: the node only changes parents, and its running animations
                // should go on.
                if (root->getParent()) root->removeFromParentAndCleanup(false);
                addChild(root, kPieces - i);
                root->setPosition(offsets[i]);
                root->setScale(kTileArtScale);
            }
        }
    }
    const int w = previews[0]->getWidth();
    const int h = previews[0]->getHeight();
    // Half the longer side sizes the lights. A 2 x 2 class gives d = 1, so both keep scale 1 and
    // the pool sits at y = -16; a 1 x 1 class gives 0.5, a pool at half size and a cone 0.75 wide.
    const float d = std::max(w, h) / 2.0f;
    const float s = CCDirector::sharedDirector()->getContentScaleFactor();
    lightPool = lightAnimation("built_lightpool");
    lightPool->setPosition(CCPoint(0, (d - 1) * -32.0f / (s > 0 ? s : 1.0f) - 16));
    lightPool->setAnchorPoint(CCPoint(0.5f, 0));
    lightPool->setScale(d);
    addChild(lightPool, -1);
    lightCone = lightAnimation("built_lightcone");
    lightCone->setPosition(CCPoint(0, -16));
    lightCone->setAnchorPoint(CCPoint(0.5f, 0));
    lightCone->setScaleX((d - 1) * 0.5f + 1);
    addChild(lightCone, 1);
    setContentSize(CCSize(8.0f * (w + h), lightCone->getContentSize().height));
    addOkCancelNodes();
    // Comes last, since the validation reads the size of previews[0] and tints all four.
    updateValidity(true);
}

// Steps from the marker's tile back by the piece's size less one, then by one tile per axis. With
// 1 x 1 pieces the tile (10, 10) gives (10, 10), (10, 9), (9, 10) and (9, 9). Without previews a
// size of 1 x 1 is assumed.
map::Coordinate FieldPlacement::pieceTile(map::Coordinate const& tile, int i) const
{
    const int w = previews[0] ? previews[0]->getWidth() : 1;
    const int h = previews[0] ? previews[0]->getHeight() : 1;
    const int ox = tile.x - w + 1;
    const int oy = tile.y - h + 1;
    static const int dx[kPieces] = {0, 0, -1, -1};
    static const int dy[kPieces] = {0, -1, 0, -1};
    return map::Coordinate(ox + dx[i], oy + dy[i]);
}

int FieldPlacement::countValidPieces() const
{
    return static_cast<int>(std::count(pieceValid, pieceValid + kPieces, true));
}

// One piece that fits makes the whole block valid; the others just turn red.
bool FieldPlacement::validate(map::Coordinate const& tile)
{
    map::TileMap* tileMap = mapLayer->getTileMap();
    const int w = tileMap->getWidth();
    const int h = tileMap->getHeight();
    bool any = false;
    for (int i = 0; i < kPieces; ++i) {
        const map::Coordinate c = pieceTile(tile, i);
        // The bounds test must come first, as getTile is asked for the same coordinates. The
        // second test keeps to a diamond around the centre: on a 100 x 100 map the two distances
        // from (50, 50) must add up to less than 46.
        pieceValid[i] = tileMap->isWithinMap(c.x, c.y) &&
                        std::abs(c.x - w / 2) + std::abs(c.y - h / 2) < (w + h) / 4 - 4 &&
                        tileMap->getTile(c.x, c.y)->isBuildable();
        any = any || pieceValid[i];
    }
    tintPreviews();
    return any;
}

void FieldPlacement::tintPreviews()
{
    for (int i = 0; i < kPieces; ++i) {
        drawables::Drawable* d = drawableOf(previews[i]);
        CCNode* root = d ? d->getRootNode() : nullptr;
        if (root) tintDescendants(root, pieceValid[i] ? ccc3(255, 255, 255) : ccc3(255, 0, 0));
    }
}

bool FieldPlacement::hitTest(float dx, float dy)
{
    drawables::Drawable* d = drawableOf(previews[0]);
    if (!d || !d->getSelectionShape()) return false;
    // The shape is in the art's points, drawn at kTileArtScale.
    return d->getSelectionShape()->containsPoint(dx / kTileArtScale, (dy + kTileOffsetY) / kTileArtScale);
}

void FieldPlacement::onTileChanged(map::Coordinate const&, map::Coordinate const&)
{
    updateCosts();
    updateValidity(true);
}

void FieldPlacement::onValidated(bool ok)
{
    // The base goes first, so the colours of the single pieces have the last word.
    PlacementObject::onValidated(ok);
    tintPreviews();
}

// Carries the first cost entry as the price, or an empty amount when there is none. Needs a field
// class, which both callers check beforehand.
Action FieldPlacement::plantAction(bool validOnly) const
{
    std::vector<map::Coordinate> tiles;
    for (int i = 0; i < kPieces; ++i) {
        if (!validOnly || pieceValid[i]) tiles.push_back(pieceTile(getCurrentTile(), i));
    }
    return fieldsAction(*fieldClass, crop, tiles, getCosts().empty() ? eco::ResourceAmount() : getCosts().front());
}

void FieldPlacement::updateCosts()
{
    hideCosts();
    // A field without a price places for free.
    if (getCosts().empty() || !getCosts().front().resource) {
        setAllowed(true);
        return;
    }
    const int fitting = countValidPieces();
    eco::ResourceAmount cost = getCosts().front();
    // Three fitting pieces at 50 each come to 150.
    cost.amount *= static_cast<float>(fitting);
    setSingleCost(cost);
    // The door answers whether every piece that fits would be planted and paid.
    GameInstance* game = getGame();
    const ActionResult asked =
        game && fieldClass && fitting > 0 ? queryAction(*game, plantAction(true)) : ActionResult();
    // Being able to pay for only some of the pieces counts as not affordable: with three fitting,
    // an answer of two refuses. With none fitting there is nothing to pay, so the query is skipped
    // and the price shows as affordable.
    const bool affordable = game && (fitting == 0 || (asked.ok() && asked.amount == static_cast<float>(fitting)));
    showCosts(cost, affordable);
    setAllowed(affordable);
}

// Sends all four tiles and leaves it to the action to sort out which can be planted, so a partial
// planting still succeeds.
bool FieldPlacement::confirm()
{
    GameInstance* game = getGame();
    if (!game || !fieldClass) return false;
    const ActionResult r = executeAction(*game, plantAction(false));
    // Three of four planted, or a refusal, means the map differs from a full fit, so the colours
    // are worked out again.
    if (!r.ok() || r.amount < static_cast<float>(kPieces)) updateValidity(true);
    if (r.ok()) audio::gameSounds.playUiSound(kPlaceSound, 1.0f);
    return r.ok();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
