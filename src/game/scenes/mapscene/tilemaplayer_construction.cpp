// The map layer's side of the construction modes: the placement markers, the dim layer and
// hint, the street preview and street building, and the deconstruction marks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLayer.h"
#include "CCSet.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "game/action.h"
#include "game/construction_actions.h"
#include "game/drawables/drawable.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/mapobject.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/tile.h"
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/scenes/mapscene/fieldplacement.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/streetmarker.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/action_kinds.h"
#include "kelmora/catalogue.h"
#include "util/renderswitchnode.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/outline_label.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
// The same picture serves the street preview and the deconstruction marks, where it is tinted red.
const char* const kStreetPoint = "built_street_point.png";
const char* const kStreetHint = "T_GAME_CONSTRUCT_STREET";
const char* const kStreetBlockedHint = "T_GAME_CONSTRUCT_STREET_BLOCKED";
const char* const kStreetNoCoinsHint = "T_GAME_CONSTRUCT_STREET_NOCOINS";
const char* const kDeconstructHint = "T_GAME_CONSTRUCT_DECONSTRUCT";
const char* const kRoadSound = "sfx_playeractions_build_road";
// The last component is the opacity: 102 of 255 lets about 60 percent of the map show through.
const ccColor4B kDimColour = {56, 34, 19, 102};
const ccColor3B kHintColour = {255, 246, 224};

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

// Looks at the drawable the object already has. The cast turns null or another type into null, so
// callers that restore a look can skip such objects.
drawables::Drawable* existingDrawable(map::MapObject* object)
{
    return object ? dynamic_cast<drawables::Drawable*>(object->peekDrawable()) : nullptr;
}
}  // namespace

// ---- markers ----

void TileMapLayer::forgetMarker(PlacementObject*& marker)
{
    if (!marker) return;
    // The auto-scroll and last-updated pointers are not retained, so they are cleared before the
    // release below can free the marker.
    if (autoScrollMarker == marker) setAutoScroll(nullptr, 0, 0);
    if (lastUpdatedPlacement == marker) lastUpdatedPlacement = nullptr;
    if (marker->getParent()) marker->removeFromParentAndCleanup(true);
    // Gives back the reference taken when the marker was made. The parameter refers to the member
    // itself, so the next line empties the member and a second call does nothing.
    marker->release();
    marker = nullptr;
}

// Called before the mode is entered: it makes the marker and lifts highlighted objects, while
// onEnterState later attaches the handlers, places the marker and shows it. A marker left from an
// earlier call is dropped first.
void TileMapLayer::createBuildingPlacement(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                           std::vector<eco::ResourceAmount> const& costs, bool instant)
{
    if (!buildingClass) return;
    forgetMarker(constructionMarker1);
    PlacementObject* marker = nullptr;
    // A marker for row-placed classes stays open after a confirm and works out its price as it
    // goes. The other kind takes the costs now, and leaveState calls refundReservedCosts when the
    // mode ends.
    if (buildingClass->hasFlag(map::Building_PlacedInRows)) {
        marker = MultiBuildingPlacement::create(this, buildingClass, objectTypeId, instant);
        if (marker) {
            marker->setCosts(costs);
            marker->setClosesOnConfirm(false);
            marker->updateCosts();
        }
    } else {
        marker = BuildingPlacement::create(this, buildingClass, objectTypeId, instant);
        if (marker) marker->reserveCosts(costs);
    }
    if (!marker) return;
    // The marker gets its parent only in onEnterState, so this reference keeps it alive until
    // then. forgetMarker releases it.
    marker->retain();
    constructionMarker1 = marker;

    // What matters for this placement shows above the dim layer.
    for (map::MapObject* object : tileMap->getObjects()) {
        drawables::Drawable* d = drawables::Drawable::of(object);
        if (!d || !d->enableHighlightForPlacement(buildingClass)) continue;
        CCNode* root = d->getRootNode();
        if (!root) continue;
        // Removal drops the parent's reference, which may be the last one, so the root is held
        // while it changes parents. Passing false keeps its running actions.
        root->retain();
        if (root->getParent()) root->removeFromParentAndCleanup(false);
        // The offset keeps the objects' order among themselves but puts them under the preview at
        // -1 and the marker at 0. Depth 300, for example, becomes -9700. This holds while depths
        // stay below 9999.
        overlayNode->addChild(root, static_cast<int>(d->getZOrder()) - 10000);
        root->release();
    }
}

// Unlike a single building, a field reserves nothing here: the marker is given the costs and
// computes its price from them. The row flag decides just whether it stays open after a confirm.
void TileMapLayer::createFieldPlacement(map::BuildingClass const* fieldClass, eco::Resource const* crop,
                                        std::vector<eco::ResourceAmount> const& costs)
{
    if (!fieldClass) return;
    forgetMarker(constructionMarker1);
    FieldPlacement* marker = FieldPlacement::create(this, fieldClass, crop);
    if (!marker) return;
    marker->retain();
    constructionMarker1 = marker;
    marker->setCosts(costs);
    if (fieldClass->hasFlag(map::Building_PlacedInRows)) marker->setClosesOnConfirm(false);
    marker->updateCosts();
}

// Undoes the lifting done in createBuildingPlacement. The parent test picks out exactly the roots
// that sit in the overlay, so calling this with nothing lifted changes nothing.
void TileMapLayer::restoreLiftedObjects()
{
    for (map::MapObject* object : tileMap->getObjects()) {
        drawables::Drawable* d = existingDrawable(object);
        CCNode* root = d ? d->getRootNode() : nullptr;
        if (!root || root->getParent() != overlayNode) continue;
        root->retain();
        // The root must be without a parent before addMapObjectNode, which adds it to the objects
        // layer only in that case. The surrounding retain and release keep it alive in between.
        root->removeFromParentAndCleanup(false);
        addMapObjectNode(object);
        root->release();
    }
}

// ---- modes ----

void TileMapLayer::releaseConstructionNodes()
{
    forgetMarker(constructionMarker1);
    forgetMarker(constructionMarker2);
    // Drops just the layer's own reference. The batch stays a child of the overlay here, whereas
    // leaveState also takes it out.
    if (streetPreviewBatch) streetPreviewBatch->release();
    streetPreviewBatch = nullptr;
    removeModeNodes();
}

// leaveState does not take these nodes down. The next onEnterState does so as its first step,
// whichever state it enters, so one mode's dim layer or hint cannot carry over into the next.
void TileMapLayer::removeModeNodes()
{
    if (dimSwitch) {
        dimSwitch->removeFromParentAndCleanup(true);
        dimSwitch->release();
        dimSwitch = nullptr;
        // The dim layer belongs to the switch node and is not retained separately, so its pointer
        // has to go together with the switch.
        dimLayer = nullptr;
    }
    for (CCNode** label : {&hintLabel, &hintLabelTop}) {
        if (*label) {
            (*label)->removeFromParentAndCleanup(true);
            (*label)->release();
            *label = nullptr;
        }
    }
}

void TileMapLayer::showDimLayer()
{
    // A dim layer already up is kept. It is sized from the map bounds rather than the window
    // because it is a child of this layer and moves and scales with the camera.
    if (dimSwitch) return;
    dimLayer =
        CCLayerColor::layerWithColorWidthHeight(kDimColour, boundsRect.size.width * 2, boundsRect.size.height * 2);
    dimLayer->setPosition(CCPoint(0, 0));
    dimSwitch = RenderSwitchNode::create(dimLayer, RenderSwitchNode::kBitOverlays);
    dimSwitch->retain();
    // One below kOverlayZ: the dim covers objects, weather and clouds, while the overlay with its
    // markers and lifted objects stays bright.
    addChild(dimSwitch, kDimZ);
}

namespace {
// The help line of a mode: light letters in a dark outline read over grass, water and roofs alike.
zkutil::CCOutlineLabelTTF* hintLine(std::string const& text, float width)
{
    zkutil::CCOutlineLabelTTF* label =
        zkutil::CCOutlineLabelTTF::labelWithString(text.c_str(), CCSize(width, 0), CCTextAlignmentCenter,
                                                   ::getFontName(1), static_cast<float>(::getFontSize(9)), 1);
    if (label) label->setColor(kHintColour);
    return label;
}
}  // namespace

void TileMapLayer::showHint(std::string const& key, bool high)
{
    // The hint is a child of the HUD, so it stays put while the map scrolls. Without a HUD, with
    // an empty key or with a hint already up, nothing is shown.
    HudLayer* hud = scene ? scene->getHudLayer() : nullptr;
    if (hintLabel || key.empty() || !hud) return;
    const CCSize win = winSize();
    const std::string text = zkutil::localize(key);
    zkutil::CCOutlineLabelTTF* label = hintLine(text, win.width * 0.8f);
    if (!label) return;
    label->setAnchorPoint(CCPoint(0.5f, 0));
    // The anchor is the lower edge, so extra lines grow upwards. In a window 320 points high the
    // line starts at 32, or at 64 when high is set.
    label->setPosition(CCPoint(win.width * 0.5f, win.height * (high ? 0.2f : 0.1f)));
    label->retain();
    hintLabel = label;
    hud->addChild(label);
    // A high hint gets no second copy, so placeHint leaves it where it is.
    if (high) return;
    // The same line under the top edge, for when a marker's buttons stand low.
    const CCRect room = hud->getTopHintRoom();
    // Without room at the top the bottom line stands alone, and getHintLabel and placeHint both
    // allow for the missing copy.
    if (room.size.width <= 0) return;
    zkutil::CCOutlineLabelTTF* top = hintLine(text, room.size.width);
    if (!top) return;
    // The top copy hangs from its upper edge and so grows downwards. It starts hidden, and
    // placeHint then decides which of the two is seen.
    top->setAnchorPoint(CCPoint(0.5f, 1));
    top->setPosition(CCPoint(room.origin.x + room.size.width / 2, room.origin.y));
    top->setIsVisible(false);
    top->retain();
    hintLabelTop = top;
    hud->addChild(top);
    placeHint();
}

CCNode* TileMapLayer::getHintLabel() const
{
    // Gives null when the mode has no hint, since the bottom label is then null too.
    return hintLabelTop && hintLabelTop->getIsVisible() ? hintLabelTop : hintLabel;
}

void TileMapLayer::placeHint()
{
    // There is a choice to make only when both copies exist. The bottom line's box is tested even
    // while that line is hidden, so it comes back once the controls have moved away.
    if (!hintLabel || !hintLabelTop || !hintLabel->getParent()) return;
    // boundingBox is in the parent's coordinates. It is taken to world space so that it can be
    // compared with the markers' boxes on the screen.
    CCRect line = CCRectApplyAffineTransform(hintLabel->boundingBox(), hintLabel->getParent()->nodeToWorldTransform());
    // A little room around the line: its outline and the buttons' shadows.
    const float margin = 4.0f;
    // A line of 200 by 20 at (100, 40) is tested as 208 by 28 at (96, 36).
    line = CCRect(line.origin.x - margin, line.origin.y - margin, line.size.width + 2 * margin,
                  line.size.height + 2 * margin);
    bool covers = false;
    for (PlacementObject* marker : {constructionMarker1, constructionMarker2}) {
        CCRect controls;
        if (marker && marker->controlsBoxOnScreen(controls) && CCRect::CCRectIntersectsRect(line, controls)) {
            covers = true;
        }
    }
    hintLabel->setIsVisible(!covers);
    hintLabelTop->setIsVisible(covers);
}

// The placement states use the marker made beforehand by a create call, the street state makes its
// own two, and deconstruction needs only its mask and a hint. Other states just lose the previous
// mode's nodes.
void TileMapLayer::onEnterState(int s)
{
    removeModeNodes();
    const CCSize win = winSize();
    if (s == MapScene::State_BuildingPlacement || s == MapScene::State_FieldPlacement) {
        CCAssert(s != MapScene::State_FieldPlacement || !constructionMarker2, "construction_marker_2 == NULL");
        // If no marker could be made, the mode is entered without a marker, dim layer or hint.
        if (!constructionMarker1) return;
        PlacementObject* m = constructionMarker1;
        m->confirmedHandler = [this](PlacementObject* p) { onMarkerConfirmed(p); };
        m->cancelledHandler = [this](PlacementObject* p) { onMarkerCancelled(p); };
        // The marker lives in map space, so the window's middle is converted first. It then starts
        // in view whatever the scroll and zoom.
        const CCPoint c = convertToMapSpace(CCPoint(win.width / 2, win.height / 2));
        m->moveTo(c.x, c.y, true);
        m->updateValidity(true);
        overlayNode->addChild(m);
        showDimLayer();
        showHint(m->getTitleKey(), false);
    } else if (s == MapScene::State_StreetConstruction) {
        CCAssert(!constructionMarker1, "construction_marker_1 == NULL");
        CCAssert(!constructionMarker2, "construction_marker_2 == NULL");
        forgetMarker(constructionMarker1);
        forgetMarker(constructionMarker2);
        // A type chosen earlier is kept from one street to the next; dirt stands in when none was
        // set.
        if (!streetType) streetType = &kelmora::streets::dirt;
        StreetMarker* markers[2] = {StreetMarker::create(this), StreetMarker::create(this)};
        // Both markers are checked before either is retained or stored, so a failure leaves the
        // members null and no reference behind.
        if (!markers[0] || !markers[1]) return;
        for (int i = 0; i < 2; ++i) {
            StreetMarker* m = markers[i];
            m->tileChangedHandler = [this](PlacementObject* p) { onStreetMarkerMoved(p); };
            m->confirmHandler = [this](PlacementObject*) { return buildStreet(); };
            m->confirmedHandler = [this](PlacementObject* p) { onMarkerConfirmed(p); };
            m->cancelledHandler = [this](PlacementObject* p) { onMarkerCancelled(p); };
            m->retain();
        }
        constructionMarker1 = markers[0];
        constructionMarker2 = markers[1];
        // Works on the two members, so it must come after they are assigned.
        suggestStreetEnds();
        for (StreetMarker* m : markers) {
            m->updateValidity(true);
            overlayNode->addChild(m);
        }
        markers[0]->setPartner(markers[1]);
        markers[1]->setPartner(markers[0]);
        // One pair of buttons serves both ends, and the second marker carries it. That marker also
        // starts as the last updated one, whose costs updateStreetPreview refreshes.
        markers[1]->addOkCancelNodes();
        // Marks the preview as out of date from the start, so that a path can be shown before
        // either end has been dragged.
        streetMarkerMoved = true;
        lastUpdatedPlacement = markers[1];
        showDimLayer();
        showHint(kStreetHint, false);
    } else if (s == MapScene::State_Deconstruction) {
        // One byte per tile, at index x + W * y. A non-empty mask also tells the marking methods
        // that the mode is active.
        deconstructionMask.assign(static_cast<size_t>(W * H), 0);
        showHint(kDeconstructHint, true);
    }
}

void TileMapLayer::leaveState(int s)
{
    if (s == MapScene::State_BuildingPlacement || s == MapScene::State_FieldPlacement) {
        // Left without a placement (back key, another mode): the reservation goes back.
        if (constructionMarker1) constructionMarker1->refundReservedCosts();
        // Comes after the refund because this may free the marker.
        forgetMarker(constructionMarker1);
        restoreLiftedObjects();
    } else if (s == MapScene::State_StreetConstruction) {
        forgetMarker(constructionMarker1);
        forgetMarker(constructionMarker2);
        lastUpdatedPlacement = nullptr;
        if (streetPreviewBatch) {
            streetPreviewBatch->removeFromParentAndCleanup(true);
            streetPreviewBatch->release();
            streetPreviewBatch = nullptr;
        }
        streetMarkerMoved = false;
        restoreLiftedObjects();
    } else if (s == MapScene::State_Deconstruction) {
        leaveDeconstruction();
    }
}

// ---- handlers ----

void TileMapLayer::onStreetMarkerMoved(PlacementObject* marker)
{
    // Just notes the move. The path search is left to updateStreetPreview, which clears the flag
    // when it is done.
    streetMarkerMoved = true;
    lastUpdatedPlacement = marker;
}

void TileMapLayer::onMarkerConfirmed(PlacementObject* marker)
{
    // Leaving the mode lets go of the marker in leaveState, so it is not touched after the state
    // change.
    if (marker->closesOnConfirmed()) {
        if (scene) scene->setState(MapScene::State_Normal);
        return;
    }
    marker->moveTo(marker->getPosition().x, marker->getPosition().y, true);
    // The marker stays for another placement, and the map should not go on scrolling towards an
    // edge once this one is confirmed.
    setAutoScroll(nullptr, 0, 0);
}

void TileMapLayer::onMarkerCancelled(PlacementObject*)
{
    if (scene) scene->setState(MapScene::State_Normal);
}

void TileMapLayer::setAutoScroll(PlacementObject* marker, float vx, float vy)
{
    // The marker is not retained; forgetMarker resets this pointer before it releases the marker.
    // Null with a zero vector stops the scrolling.
    autoScrollMarker = marker;
    autoScroll = CCPoint(vx, vy);
}

void TileMapLayer::applyAutoScrollToMarker(CCPoint const& v)
{
    if (!autoScrollMarker) return;
    const float s = getScale();
    const CCPoint p = autoScrollMarker->getPosition();
    // When the map shifts by v on the screen, the marker must move the opposite way in layer space
    // to stay where it appears. The scale converts the units: v.x = 6 at scale 1.5 moves it by -4.
    autoScrollMarker->setPosition(CCPoint(p.x - v.x / s, p.y - v.y / s));
}

// ---- streets ----

void TileMapLayer::suggestStreetEnds()
{
    // Two ends a little apart near the middle of the screen, between which a street can be
    // laid the short way (a detour would run behind buildings): first on the middle line,
    // then a little above and below it.
    static const float kRows[] = {0.5f, 0.4f, 0.6f, 0.3f, 0.7f};
    // Left and right end as fractions of the window width. With the five rows this gives 25
    // candidates, and each row tries its five pairs before the next row begins.
    static const float kColumns[][2] = {
        {1 / 3.0f, 2 / 3.0f}, {1 / 6.0f, 0.5f}, {0.5f, 5 / 6.0f}, {0.25f, 0.5f}, {0.5f, 0.75f}};
    const CCSize win = winSize();
    // Moves the real markers, because the validity checks and the path search read their current
    // tiles.
    auto place = [&](float row, float const* columns) {
        for (int i = 0; i < 2; ++i) {
            const CCPoint c = convertToMapSpace(CCPoint(win.width * columns[i], win.height * row));
            (i == 0 ? constructionMarker1 : constructionMarker2)->moveTo(c.x, c.y, true);
        }
    };
    for (float row : kRows) {
        for (auto const& columns : kColumns) {
            place(row, columns);
            map::Path path;
            map::Coordinate const a = constructionMarker1->getCurrentTile();
            map::Coordinate const b = constructionMarker2->getCurrentTile();
            // The tiles on a shortest path without diagonals, both ends included: from (10, 4) to
            // (13, 2) it is 3 + 2 + 1 = 6. A path longer than that is a detour and is rejected.
            const int straight = std::abs(a.x - b.x) + std::abs(a.y - b.y) + 1;
            // The path search comes after the cheaper tests, so it runs only for two different
            // valid tiles. On success the markers simply stay where they are.
            if (a != b && constructionMarker1->validateCurrentTile() && constructionMarker2->validateCurrentTile() &&
                findStreetPath(&path) && path.getLength() <= straight) {
                return;
            }
        }
    }
    // Nothing fitted. The markers go back to the first candidate, and the preview then shows
    // whether a street is possible there.
    place(kRows[0], kColumns[0]);
}

void TileMapLayer::setHintKey(std::string const& key)
{
    const std::string text = zkutil::localize(key);
    // Both copies must carry the same text, as either may be the visible one. Unchanged text is
    // skipped to avoid rendering the label again, and a missing label fails the cast.
    for (CCNode* node : {hintLabel, hintLabelTop}) {
        auto* label = dynamic_cast<zkutil::CCOutlineLabelTTF*>(node);
        if (label && text != label->getString()) label->setString(text.c_str());
    }
    // The new text may take up a different area, so whether it is covered is decided anew.
    placeHint();
}

bool TileMapLayer::findStreetPath(map::Path* path) const
{
    // Both markers must exist; the callers make sure of that. The path is emptied before the
    // search, so callers should rely on it only when the result is true.
    map::Coordinate const& from = constructionMarker1->getCurrentTile();
    map::Coordinate const& to = constructionMarker2->getCurrentTile();
    map::BuildStreetTo callback(to.x, to.y);
    path->clear();
    return map::pathfinding::findPath(tileMap, from.x, from.y, callback, path) == map::PathFinderResult_Found;
}

void TileMapLayer::updateStreetPreview()
{
    StreetMarker* m1 = dynamic_cast<StreetMarker*>(constructionMarker1);
    StreetMarker* m2 = dynamic_cast<StreetMarker*>(constructionMarker2);
    if (!m1 || !m2) return;
    map::Path path;
    bool ok = false;
    if (m1->validateCurrentTile() && m2->validateCurrentTile()) ok = findStreetPath(&path);
    // Without a valid route the preview still draws a path between the ends. As ok stays false,
    // the action is not even asked about, and the points come out red.
    if (!ok) path = map::Path(m1->getCurrentTile(), m2->getCurrentTile());
    m1->setPath(path);
    m2->setPath(path);
    CCAssert(lastUpdatedPlacement, "last_updated_placement");
    // The marker moved last shows the price. Its costs are refreshed after both markers have
    // received the new path.
    PlacementObject* last = lastUpdatedPlacement ? lastUpdatedPlacement : m2;
    last->updateCosts();
    // The door answers whether the street would be laid: the tick then lays it.
    GameInstance* game = tileMap->getGame();
    ActionResult asked;
    // The starting answer covers the case without a path: allowed becomes false and the blocked
    // hint is chosen. The coins hint appears only when a found path is refused for its price.
    asked.code = ActionResult::NotAllowed;
    if (ok && game)
        asked = queryAction(*game, kelmora::streetAction(streetType ? *streetType : kelmora::streets::dirt, path));
    const bool allowed = asked.ok();
    m1->setAllowed(allowed);
    m2->setAllowed(allowed);
    // A refused street says why.
    setHintKey(allowed ? kStreetHint
                       : (asked.code == ActionResult::CannotAfford ? kStreetNoCoinsHint : kStreetBlockedHint));

    // The batch itself is kept between updates and just its points are replaced.
    if (streetPreviewBatch) streetPreviewBatch->removeAllChildrenWithCleanup(true);
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(kStreetPoint);
    if (frame) {
        if (!streetPreviewBatch) {
            // A batch node draws sprites of a single texture, so it is made from the texture of
            // the frame its points use.
            streetPreviewBatch = CCSpriteBatchNode::batchNodeWithTexture(frame->getTexture());
            streetPreviewBatch->retain();
            overlayNode->addChild(streetPreviewBatch, -1);
        }
        for (map::PathNode const& node : path.getNodes()) {
            // Path nodes hold fractional coordinates. Adding a half before the cut rounds to the
            // nearest tile: 6.9 gives 7 and 7.2 gives 7.
            const int x = static_cast<int>(node.x + 0.5f);
            const int y = static_cast<int>(node.y + 0.5f);
            CCSprite* point = CCSprite::spriteWithSpriteFrame(frame);
            point->setPosition(tileToNodePosition(x, y));
            point->setAnchorPoint(CCPoint(0.5f, 0));
            if (!allowed) point->setColor(ccc3(255, 0, 0));
            // Points with a larger x + y are drawn over those with a smaller one: tile (3, 4) gets
            // 8 and covers tile (3, 3) at 7.
            streetPreviewBatch->addChild(point, x + y + 1);
        }
    }
    streetMarkerMoved = false;
}

// Checks the ends and searches for the path again instead of using the preview's, so the street
// matches the map at the moment of the confirm. A false result leaves the mode open with the
// markers in place.
bool TileMapLayer::buildStreet()
{
    GameInstance* game = tileMap->getGame();
    if (!game || !constructionMarker1 || !constructionMarker2) return false;
    // Both ends are tested before returning, so that two bad ends both flicker.
    const bool valid1 = constructionMarker1->validateCurrentTile();
    const bool valid2 = constructionMarker2->validateCurrentTile();
    if (!valid1) constructionMarker1->flicker();
    if (!valid2) constructionMarker2->flicker();
    if (!valid1 || !valid2) return false;
    map::Path path;
    if (findStreetPath(&path)) {
        const ActionResult r =
            executeAction(*game, kelmora::streetAction(streetType ? *streetType : kelmora::streets::dirt, path));
        if (r.code == ActionResult::CannotAfford) {
            // The price marker shows what is missing.
            PlacementObject* last = lastUpdatedPlacement ? lastUpdatedPlacement : constructionMarker2;
            last->flicker();
            return false;
        }
        // The state change makes leaveState drop both markers, so nothing after it in this branch
        // uses them.
        if (r.ok()) {
            if (scene) scene->setState(MapScene::State_Normal);
            audio::gameSounds.playUiSound(kRoadSound, 1.0f);
            return true;
        }
    }
    // Reached when no path was found or the action was refused for a reason other than the price.
    if (constructionMarker1) constructionMarker1->flicker();
    if (constructionMarker2) constructionMarker2->flicker();
    return false;
}

// ---- deconstruction ----

bool TileMapLayer::isMarkedForDeconstruction(int x, int y) const
{
    // These tests must precede the index: the mask is empty outside the mode, and a tile off the
    // map would read past it or hit another row. With W = 64, tile (5, 2) is entry 133.
    if (deconstructionMask.empty() || !tileMap->isWithinMap(x, y)) return false;
    return (deconstructionMask[static_cast<size_t>(x + W * y)] & 1) != 0;
}

// A street tile counts as bridge when its north or south node is water, or when that is true of a
// street tile next to it. The second rule takes in the bridge's ends on the bank. Tiles off the
// map give false, which ends the walks in markDeconstructionAt.
bool TileMapLayer::isBridgeTile(int x, int y) const
{
    if (!tileMap->isWithinMap(x, y)) return false;
    map::Tile const* tile = tileMap->getTile(x, y);
    if (!tile->street) return false;
    auto watery = [](map::Tile const* t) {
        if (!t || !t->street) return false;
        auto water = [](map::GridNode const* n) { return n && n->ground && n->ground->getName() == "water"; };
        return water(t->nodes().north) || water(t->nodes().south());
    };
    if (watery(tile)) return true;
    for (map::Tile const* n : tile->neighbours) {
        if (watery(n)) return true;
    }
    return false;
}

void TileMapLayer::markTileForDeconstruction(int x, int y)
{
    if (deconstructionMask.empty() || !tileMap->isWithinMap(x, y)) return;
    deconstructionMask[static_cast<size_t>(x + W * y)] |= 1;
}

void TileMapLayer::addDeconstructionMark(int x, int y)
{
    CCSprite* mark = CCSprite::spriteWithSpriteFrameName(kStreetPoint);
    if (!mark) return;
    mark->setColor(ccc3(255, 0, 0));
    mark->setAnchorPoint(CCPoint(0.5f, 0));
    mark->setPosition(tileToNodePosition(x, y));
    mark->setOpacity(0);
    mark->runAction(CCFadeTo::actionWithDuration(0.2f, 255));
    // The mark is not stored anywhere else; leaveDeconstruction finds it again among the overlay's
    // children.
    overlayNode->addChild(mark, 1);
}

void TileMapLayer::markDeconstruction(CCSet* touches)
{
    // Uses the first touch in the set and ignores the others.
    for (CCObject* o : *touches) {
        if (CCTouch* t = dynamic_cast<CCTouch*>(o)) {
            markDeconstructionAt(CCDirector::sharedDirector()->convertToGL(t->locationInView()));
            return;
        }
    }
}

void TileMapLayer::markDeconstructionAt(CCPoint const& p)
{
    if (deconstructionMask.empty()) return;
    const TilePosition t = nodePositionToTile(convertToMapSpace(p));
    if (!tileMap->isWithinMap(t.x, t.y)) return;
    // A building's picture can reach over tiles it does not stand on, so the look is tried first
    // and the touched tile's own building second.
    map::Building* b = findBuildingAt(p);
    if (!b) b = tileMap->getTile(t.x, t.y)->building;
    map::Tile const* tile = tileMap->getTile(t.x, t.y);
    if (!isMarkedForDeconstruction(t.x, t.y)) {
        if (b && b->getClass() && b->getClass()->hasFlag(map::Building_Deconstructable)) {
            // A building is recorded once, at the tile of its own position, whichever part was
            // touched. Touching another part sets the same bit again.
            const int bx = static_cast<int>(b->getX() + 0.5f);
            const int by = static_cast<int>(b->getY() + 0.5f);
            if (tileMap->isWithinMap(bx, by)) markTileForDeconstruction(bx, by);
            if (drawables::Drawable* d = drawables::Drawable::of(b)) d->setColor(255, 0, 0, 0);
        }
        // Independent of the building test, so one touch can mark both a building and the street
        // on the touched tile.
        if (tile->street) {
            markTileForDeconstruction(t.x, t.y);
            addDeconstructionMark(t.x, t.y);
        }
    }
    // Outside the check for an earlier mark, so touching a marked bridge tile again still
    // completes the rest of the bridge.
    if (tile->street && isBridgeTile(t.x, t.y)) {
        static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto const& step : steps) {
            int x = t.x;
            int y = t.y;
            // Walks straight from the touched tile in each of the four directions until the bridge
            // ends. The position advances before the mark is tested, so skipping a marked tile
            // cannot stall the loop.
            while (isBridgeTile(x + step[0], y + step[1])) {
                x += step[0];
                y += step[1];
                if (isMarkedForDeconstruction(x, y)) continue;
                addDeconstructionMark(x, y);
                markTileForDeconstruction(x, y);
            }
        }
    }
}

void TileMapLayer::leaveDeconstruction()
{
    CCArray* children = overlayNode->getChildren();
    std::vector<CCNode*> nodes;
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        nodes.push_back(static_cast<CCNode*>(children->objectAtIndex(i)));
    }
    for (CCNode* node : nodes) {
        // A fade needs a node with an opacity. Others wait the same 0.2 seconds, so the overlay's
        // children disappear together.
        CCFiniteTimeAction* fade = dynamic_cast<CCRGBAProtocol*>(node)
                                       ? static_cast<CCFiniteTimeAction*>(CCFadeTo::actionWithDuration(0.2f, 0))
                                       : static_cast<CCFiniteTimeAction*>(CCDelayTime::actionWithDuration(0.2f));
        node->runAction(CCSequence::actionOneTwo(
            fade, CCCallFuncN::actionWithTarget(this, callfuncN_selector(TileMapLayer::removeNode))));
    }
    std::vector<map::Coordinate> marked;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (isMarkedForDeconstruction(x, y)) marked.push_back(map::Coordinate(x, y));
        }
    }
    GameInstance* game = tileMap->getGame();
    if (deconstructConfirmed && game) {
        // The arguments are a flat list of x and y pairs: tiles (3, 4) and (3, 5) become 3, 4, 3,
        // 5.
        Action tear("deconstruct");
        for (map::Coordinate const& c : marked) {
            tear.args.push_back(std::to_string(c.x));
            tear.args.push_back(std::to_string(c.y));
        }
        executeAction(*game, tear);
        // The confirmation counts once; the next deconstruction needs its own.
        deconstructConfirmed = false;
    } else {
        // Not confirmed: marked buildings fade from red back to their normal colour. Streets need
        // nothing here, since their marks are overlay nodes that are already fading.
        for (map::Coordinate const& c : marked) {
            map::Building* b = tileMap->getTile(c.x, c.y)->building;
            if (!b || !b->getClass() || !b->getClass()->hasFlag(map::Building_Deconstructable)) continue;
            if (drawables::Drawable* d = existingDrawable(b)) d->setColor(255, 255, 255, 0.2f);
        }
    }
    // The empty mask makes the marking methods do nothing until the mode is entered again. It is
    // cleared last because the marked tiles are collected from it above.
    deconstructionMask.clear();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
