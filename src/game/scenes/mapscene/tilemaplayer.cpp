/*
 * Shows the map as an isometric view and turns touches into camera moves and building taps. Ground
 * and streets go into super tiles, which join the layer only while the camera sees them; objects,
 * weather and overlay nodes hang in layers above. Touch handlers merely collect drag and flags,
 * and update() turns these into velocity, moves the camera and also drives the game's clock. Every
 * camera move ends in setPosition(), which clamps to the limits from updateCameraLimits() and
 * refreshes the visible area, so those limits must be current first. Map changes arrive through
 * listener calls, and detachFromGame() cuts these ties before the map may go.
 */
#include "game/scenes/mapscene/tilemaplayer.h"

#include <algorithm>
#include <cmath>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCRenderer.h"
#include "CCScheduler.h"
#include "CCSet.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "game/audio/audiobundle.h"
#include "game/drawables/buildingdrawable.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/stockyard.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/mapobject.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/player_actions.h"
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/scenes/mapscene/decogoose.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/placementobject.h"
#include "game/scenes/mapscene/supertile.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/weatherlayer.h"
#include "game/scenes/resourcestooltipnode.h"
#include "game/session_record.h"
#include "kelmora/buildings/residence.h"
#include "util/renderswitchnode.h"
#include "util/texture_lists.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Kept as floats so that the projection's quarter and eighth steps are not cut by integer
// division.
constexpr float tw = static_cast<float>(kTileWidth);
constexpr float th = static_cast<float>(kTileHeight);
constexpr float hs = static_cast<float>(kHeightStep);

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

// Falls back to a 60th of a second when the director reports no interval, because ccTouchesEnded()
// divides by this value.
float animationInterval()
{
    const double interval = CCDirector::sharedDirector()->getAnimationInterval();
    return interval > 0 ? static_cast<float>(interval) : 1.0f / 60.0f;
}

// Drops a component whose whole part is 0.
float wholeOrZero(float v)
{
    // The cast cuts towards zero, so 0.9 and -0.9 both become 0 while 1.3 stays 1.3. Without this
    // a decaying velocity would shrink forever and never count as standing still.
    return static_cast<int>(v) == 0 ? 0.0f : v;
}

CCPoint glLocation(CCTouch* touch)
{
    return CCDirector::sharedDirector()->convertToGL(touch->locationInView());
}

CCPoint glPreviousLocation(CCTouch* touch)
{
    return CCDirector::sharedDirector()->convertToGL(touch->previousLocationInView());
}

// Keeps just the entries that really are touches, so the size of the result can be used as the
// number of fingers in the event.
std::vector<CCTouch*> touchList(CCSet* touches)
{
    std::vector<CCTouch*> list;
    for (CCObject* o : *touches) {
        if (CCTouch* t = dynamic_cast<CCTouch*>(o)) list.push_back(t);
    }
    return list;
}

const char* const kSparkle = "sparcles_01";

}  // namespace

TileMapLayer::TileMapLayer() = default;

// Detaching comes first because it still works on objectsLayer and weatherLayer. The releases
// after it balance the retains in init(); a layer whose init() failed early has none of these
// nodes.
TileMapLayer::~TileMapLayer()
{
    detachFromGame();
    if (overlayNode) overlayNode->release();
    if (objectsLayer) objectsLayer->release();
    if (weatherLayer) weatherLayer->release();
}

// May be called ahead of the destructor, which calls it again: the second run finds tileMap null
// and the tile lists empty and has nothing left to undo. Selectors are stopped first because
// update() uses tileMap without a check.
void TileMapLayer::detachFromGame()
{
    unscheduleAllSelectors();
    if (tileMap) {
        tileMap->removeListener(this);
        if (tileMap->getGame()) tileMap->getGame()->removeListener(static_cast<GameListener*>(this));
    }
    if (audio::gameSounds.getTileMapLayer() == this) audio::gameSounds.setTileMapLayer(nullptr);
    releaseConstructionNodes();
    clearTiles();
    if (objectsLayer) {
        // Drawables outlive the view: their wrappers stop asking this layer for its rectangle
        // and leave it, keeping their actions.
        if (CCArray* children = objectsLayer->getChildren()) {
            for (unsigned i = 0; i < children->count(); ++i) {
                if (auto* w = dynamic_cast<MapObjectWrapper*>(children->objectAtIndex(i))) w->forgetLayer();
            }
        }
        objectsLayer->removeAllChildrenWithCleanup(false);
    }
    if (weatherLayer) weatherLayer->clear();
    tileMap = nullptr;
    scene = nullptr;
}

// Takes over tileFrames, which must come from new[]: init() deletes the array on success and on
// failure, so the caller must not touch it afterwards. It may be null, in which case initTiles()
// builds its own table.
TileMapLayer* TileMapLayer::create(MapScene* scene, map::TileMap* tileMap, TileFrame const** tileFrames)
{
    TileMapLayer* layer = new TileMapLayer();
    if (!layer->init(scene, tileMap, tileFrames)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The order matters. Map size comes before the tiles and the bounds, the bounds before the camera
// limits, and the limits before initCamera(), whose setPosition() clamps to them. The objects are
// added before the camera is placed, and the last updateVisibleArea() takes the super tiles out of
// sight off the layer again.
bool TileMapLayer::init(MapScene* scene_, map::TileMap* tileMap_, TileFrame const** tileFrames)
{
    if (!CCLayer::init()) {
        delete[] tileFrames;
        return false;
    }
    scene = scene_;
    tileMap = tileMap_;
    tileMap->addListener(this);
    if (tileMap->getGame()) tileMap->getGame()->addListener(static_cast<GameListener*>(this));
    W = tileMap->getWidth();
    H = tileMap->getHeight();

    initTiles(tileFrames);
    // The part of the map the camera may show, in unscaled layer units. For a 64 by 64 map it
    // starts at 9 tw and is 14 tw wide, so its middle is 16 tw, the same x at which tile (32, 32)
    // is projected.
    boundsRect = CCRect((4 + W / 2) * tw / 4, (4 + H / 2) * th / 4 + 16, (W + H - 16) * tw / 8, (W + H - 16) * th / 8);
    delete[] tileFrames;

    // Starts at one normal frame so that a fling measured before the first update() still divides
    // by a sensible time.
    lastFrameTime = animationInterval();
    updateCameraLimits();

    objectsLayer = MapObjectsLayer::create(tileMap);
    objectsLayer->retain();
    addChild(objectsLayer, kObjectsZ);
    weatherLayer = WeatherLayer::create(tileMap->getGame());
    weatherLayer->retain();
    weatherLayer->setAnchorPoint(CCPoint(0, 0));
    weatherLayer->setPosition(CCPoint(0, 0));
    addChild(weatherLayer, kWeatherZ);
    overlayNode = CCNode::node();
    overlayNode->retain();
    overlayNode->setAnchorPoint(CCPoint(0, 0));
    addChild(RenderSwitchNode::create(overlayNode, 0), kOverlayZ);

    for (map::MapObject* object : tileMap->getObjects()) {
        addMapObjectNode(object);
    }
    initCamera();
    updateVisibleArea();
    return true;
}

// ---- projection ----

CCPoint TileMapLayer::tileToNodePosition(int x, int y) const
{
    const int cx = std::max(0, std::min(x, W - 1));
    const int cy = std::max(0, std::min(y, H - 1));
    return tileToNodePosition(x, y, tileMap->getBaseZ(cx, cy, 1, 1));
}

// Gives the lowest corner of the tile's diamond. One step in x moves tw / 4 right and th / 4 down,
// one step in y moves tw / 4 left and th / 4 down, and each unit of z lifts by hs / 2. With W and
// H of 64, tile (32, 32) at height 0 lands at (16 tw, 16 th).
CCPoint TileMapLayer::tileToNodePosition(int x, int y, float z) const
{
    const int S = W + H;
    return CCPoint((x - y) * tw / 4 + S * tw / 8, (S / 2 - x - y) * th / 4 + z * hs / 2 + S * th / 8);
}

TilePosition TileMapLayer::nodePositionToTile(CCPoint const& p) const
{
    // Continuous x - y and x + y of the flat ground under p; the tile whose diamond holds
    // it (a point on the lower edges belongs to the tile above).
    const int S = W + H;
    // Inverts tileToNodePosition() for height 0. The corner of tile (10, 20) gives a = -10 and c =
    // 30, so fx = 10.5 and fy = 20.5, and the rounding below returns 10 and 20. A point slightly
    // higher, with c = 29.5, gives fx = 10.25 and still rounds up to 10. Results are clamped, so a
    // point off the map yields an edge tile.
    const float a = (p.x - S * tw / 8) / (tw / 4);
    const float c = S / 2 + (S * th / 8 - p.y) / (th / 4);
    const float fx = (a + c + 1) / 2;
    const float fy = (c - a + 1) / 2;
    TilePosition t;
    t.x = std::max(0, std::min(static_cast<int>(std::ceil(fx - 0.5f)), W - 1));
    t.y = std::max(0, std::min(static_cast<int>(std::ceil(fy - 0.5f)), H - 1));
    // A raised tile in front hides the flat one: height k lifts a tile by as much as k
    // steps towards the top.
    for (int k = 6; k >= 1; --k) {
        // Tries the greatest height first, since the tile lying furthest in front covers those
        // behind it. A tile counts only if its height equals its distance k; a tile two steps in
        // front at height 1 does not reach the point.
        const int x = t.x + k;
        const int y = t.y + k;
        if (tileMap->isWithinMap(x, y) && static_cast<int>(tileMap->getBaseZ(x, y, 1, 1)) == k) {
            t.x = x;
            t.y = y;
            break;
        }
    }
    return t;
}

// Undoes the layer's position and scale: at position -300 and scale 0.5, screen x 0 is map x 600.
// Callers that change the zoom must convert before doing so, because the current scale and
// position are used.
CCPoint TileMapLayer::convertToMapSpace(CCPoint const& p)
{
    const float s = getScale();
    return CCPoint((p.x - getPosition().x) / s, (p.y - getPosition().y) / s);
}

// True inside the diamond around the map's middle, kept 4 tiles short of its edge. On a 64 by 64
// map the two distances from (32, 32) must add up to less than 28, so (32, 59) is inside and (32,
// 60) is not.
bool TileMapLayer::inPlayDiamond(int x, int y) const
{
    return x >= 0 && x < W && y >= 0 && y < H && std::abs(x - W / 2) + std::abs(y - H / 2) < (W + H) / 4 - 4;
}

// ---- camera ----

void TileMapLayer::updateCameraLimits()
{
    const float s = getScale();
    const CCSize win = winSize();
    const float x = boundsRect.origin.x * s, y = boundsRect.origin.y * s;
    const float w = boundsRect.size.width * s, h = boundsRect.size.height * s;
    if (win.width > w) {
        // Bounds narrower than the window leave no room to scroll, so both limits meet at the
        // position that centres them.
        minX = maxX = (win.width - w) / 2;
    } else {
        minX = win.width - w;
        maxX = 0;
    }
    if (win.height > h) {
        minY = maxY = (win.height - h) / 2;
    } else {
        minY = win.height - h;
        maxY = 0;
    }
    auto z = [this](int tx, int ty) {
        tx = std::max(0, std::min(tx, W - 1));
        ty = std::max(0, std::min(ty, H - 1));
        return tileMap->getBaseZ(tx, ty, 1, 1);
    };
    // A smaller layer y shows more of the map's top. Raised tiles at the two upper edges therefore
    // lower minY, letting the view go further up, while raised tiles at the two lower edges lower
    // maxY and stop it sooner at the bottom.
    minY -= 16 * std::min(z(W / 2, 0), z(0, H / 2));
    maxY -= 16;
    maxY -= 16 * std::max(z(W / 2, H - 1), z(W - 1, H / 2));
    minX -= x;
    maxX -= x;
    minY -= y;
    maxY -= y;
}

// Lets the camera go past its limits by kOvershoot, scaled with the zoom, and no further. That
// margin is what applyPanDelta() brakes in and what update() springs back from. Each call also
// recomputes the visible super tiles, even when the clamped position is the same as before.
void TileMapLayer::setPosition(CCPoint const& p)
{
    const float m = kOvershoot * getScale();
    CCPoint clamped(std::max(minX - m, std::min(p.x, maxX + m)), std::max(minY - m, std::min(p.y, maxY + m)));
    CCLayer::setPosition(clamped);
    updateVisibleArea();
}

void TileMapLayer::setZoom(float zoom)
{
    zoom = std::max(std::min(zoom, kMaxZoom), kMinZoom);
    const float s = getScale();
    if (zoomInGesture) zoomInGesture = s < zoom;
    // Set before the early return, so a call with the zoom unchanged, as initCamera() may make,
    // still puts the volume in step with the zoom.
    audio::gameSounds.setVolume(zoom / kMaxZoom);
    if (zoom == s) {
        return;
    }
    const CCPoint old = getPosition();
    setScale(zoom);
    // Must stand between setScale() and setPosition(): the limits are computed from the new scale,
    // and the position is clamped to them.
    updateCameraLimits();
    const CCSize win = winSize();
    setPosition(
        CCPoint(old.x * (zoom / s) - win.width * (zoom - s) / 2, old.y * (zoom / s) - win.height * (zoom - s) / 2));
    updateVisibleArea();
}

// Starts at the stored camera centre if it lies in the play diamond, otherwise at a building. The
// default of (0, 0) is never inside the diamond, so a game without a stored centre takes the
// second way. With neither, the position stays (0, 0) before clamping.
void TileMapLayer::initCamera()
{
    Properties const& props = tileMap->getGame() ? tileMap->getGame()->getProperties() : Properties();
    const int cx = props.get("camera.center.x", 0);
    const int cy = props.get("camera.center.y", 0);
    const CCSize win = winSize();
    CCPoint position(0, 0);
    if (inPlayDiamond(cx, cy)) {
        const CCPoint p = tileToNodePosition(cx, cy);
        position = CCPoint(win.width / 2 - p.x, win.height / 2 - p.y);
    } else {
        for (map::MapObject* object : tileMap->getObjects()) {
            map::Building* b = dynamic_cast<map::Building*>(object);
            if (!b || !b->getClass()) continue;
            const bool hq = b->getClass()->getTypeId() == "building_hq";
            // Any building with a context menu will do until the headquarters turns up: each later
            // one replaces the position, and only building_hq ends the search.
            if (!hq && !b->getClass()->hasFlag(map::Building_HasContextMenu)) continue;
            const CCPoint p =
                tileToNodePosition(static_cast<int>(b->getX() + 0.5f), static_cast<int>(b->getY() + 0.5f));
            position = CCPoint(win.width / 2 - p.x, win.height / 2 - p.y);
            if (hq) break;
        }
    }
    setPosition(position);
    float zoom = 1.0f;
    if (props.contains("camera.zoom")) {
        zoom = props.get("camera.zoom", 1.0f);
        // Written as a negated range test so that a stored value that is not a number fails it too
        // and falls back to 1.
        if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) zoom = 1.0f;
    }
    setZoom(zoom);
}

void TileMapLayer::updateVisibleArea()
{
    const float s = getScale();
    const CCSize win = winSize();
    // The window expressed in map units. At position -300 and scale 0.5, a window 480 wide shows
    // the map from 600 to 1560.
    visibleRect = CCRect(-getPosition().x / s, -getPosition().y / s, win.width / s, win.height / s);
    const float vx0 = visibleRect.origin.x, vx1 = vx0 + visibleRect.size.width;
    const float vy0 = visibleRect.origin.y, vy1 = vy0 + visibleRect.size.height;
    for (auto it = superTiles.rbegin(); it != superTiles.rend(); ++it) {
        SuperTile* t = *it;
        CCRect const& r = t->getRect();
        const bool visible = r.origin.x <= vx1 && r.origin.x + r.size.width >= vx0 && r.origin.y <= vy1 &&
                             r.origin.y + r.size.height >= vy0;
        t->setIsVisible(visible);
        if (visible) {
            t->setActive(true);
            if (!t->getParent()) addChild(t, t->getX1() + t->getY1());
        } else {
            // Leaving the layer does not free the super tile, since initTiles() retained it for
            // the superTiles list. Without cleanup its actions survive until it comes back into
            // view.
            if (t->getParent()) t->removeFromParentAndCleanup(false);
            t->setActive(false);
        }
    }
    cameraCentre = nodePositionToTile(convertToMapSpace(CCPoint(win.width / 2, win.height / 2)));
    audio::gameSounds.setListenerPosition(cameraCentre.x, cameraCentre.y);
    audio::gameSounds.setVisibleArea(visibleRect);
    // setPosition() can reach this point before init() has made the weather layer, hence the
    // check. The weather is centred on the middle of the window, given in map units because it is
    // a child of this scaled layer.
    if (weatherLayer) {
        const CCPoint c = convertToMapSpace(CCPoint(win.width / 2, win.height / 2));
        weatherLayer->setPosition(c);
        weatherLayer->setCentre(c.x, c.y);
    }
}

void TileMapLayer::scrollTo(map::MapObject* object)
{
    if (!object) return;
    // Aims at the middle tile of the footprint: the position is rounded to the nearest tile and
    // half the size is added, so an object at 10 that is 3 wide gives 11.
    scrollTo(map::Coordinate(static_cast<int>(object->getX() + 0.5f) + object->getWidth() / 2,
                             static_cast<int>(object->getY() + 0.5f) + object->getHeight() / 2));
}

void TileMapLayer::scrollTo(map::Coordinate const& position)
{
    const CCPoint p =
        tileToNodePosition(std::max(0, std::min(position.x, W - 1)), std::max(0, std::min(position.y, H - 1)));
    const CCSize win = winSize();
    const float s = getScale();
    // Ends a scroll still under way, otherwise two moves would pull the layer to different targets
    // at once.
    stopAllActions();
    runAction(CCEaseSineInOut::actionWithAction(
        CCMoveTo::actionWithDuration(0.5f, CCPoint(win.width / 2 - s * p.x, win.height / 2 - s * p.y))));
}

// ---- speed ----

void TileMapLayer::setSpeed(int newSpeed)
{
    speed = newSpeed;
    if (SessionRecorder* recorder = SessionRecorder::active()) {
        recorder->speedChanged(speed);
    }
}

void TileMapLayer::toggleFastForward()
{
    // Any speed from 1 up to just below the fast one switches to fast; everything else, the fast
    // speed included, goes back to 1.
    setSpeed((speed >= 1 && speed < SessionRecorder::kFastSpeed) ? SessionRecorder::kFastSpeed : 1);
    // Splits the speed into two equal factors. The scheduler already stretches the dt that
    // update() gets by animationSpeed, and update() multiplies by simulationFactor on top. A speed
    // of 4 gives 2 and 2: scheduled actions run twice as fast, the game four times.
    animationSpeed = std::sqrt(static_cast<float>(speed));
    simulationFactor = static_cast<float>(speed) / animationSpeed;
    CCScheduler::sharedScheduler()->setTimeScale(animationSpeed);
    if (scene) {
        scene->stopMusic();
        scene->playNextMusic("");
    }
}

void TileMapLayer::stopFastForward()
{
    const int old = speed;
    setSpeed(1);
    simulationFactor = 1.0f;
    animationSpeed = 1.0f;
    CCScheduler::sharedScheduler()->setTimeScale(1.0f);
    // The music restarts only if the game really was running fast, so calling this at normal speed
    // does not interrupt it.
    if (old > 1 && scene) {
        scene->stopMusic();
        scene->playNextMusic("");
    }
}

// Counterpart of the pause branch in update(). The layer itself is resumed first, since its own
// update() was paused along with the rest, and a pause asked for but not yet carried out is
// dropped at the end. Unlike stopFastForward() this leaves the music alone.
void TileMapLayer::resume()
{
    resumeSchedulerAndActions();
    setIsTouchEnabled(true);
    // Back at normal speed: the factors and the scheduler's time scale too.
    setSpeed(1);
    simulationFactor = 1.0f;
    animationSpeed = 1.0f;
    CCScheduler::sharedScheduler()->setTimeScale(1.0f);
    CCArray* children = getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        pauseTree(static_cast<CCNode*>(children->objectAtIndex(i)), false);
    }
    pauseRequested = false;
}

// Pausing a node does not reach its children, so the whole tree is walked. Super tiles that are
// out of view are not in the tree and are not touched.
void TileMapLayer::pauseTree(CCNode* node, bool pause)
{
    if (pause) {
        node->pauseSchedulerAndActions();
    } else {
        node->resumeSchedulerAndActions();
    }
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        pauseTree(static_cast<CCNode*>(children->objectAtIndex(i)), pause);
    }
}

// ---- tiles ----

void TileMapLayer::initTiles(TileFrame const** table)
{
    groundCache.forget();
    // Rounds up so that a partly filled last column still gets a super tile: with a size of 8, a
    // map 65 wide needs 9 columns.
    superColumns = (W + kSuperTileSize - 1) / kSuperTileSize;
    superRows = (H + kSuperTileSize - 1) / kSuperTileSize;
    superTiles.assign(static_cast<size_t>(superColumns * superRows), nullptr);
    std::vector<CCTexture2D*> textures;
    Theme const* theme = tileMap->getGame() ? tileMap->getGame()->getTheme() : nullptr;
    for (TextureListEntry const& image : theme ? getTilesetImages(theme) : TextureList()) {
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage((image.first + ".png").c_str());
        CCAssert(texture, "texture1");
        textures.push_back(texture);
    }
    for (int a = superColumns - 1; a >= 0; --a) {
        for (int b = superRows - 1; b >= 0; --b) {
            SuperTile* t = SuperTile::create(tileMap, a, b);
            t->retain();
            for (CCTexture2D* texture : textures) t->addTexture(texture);
            t->setQuadCache(&quadCache);
            const CCPoint p =
                tileToNodePosition(t->getX1(), t->getY1(), tileMap->getBaseZ(t->getX1(), t->getY1(), 1, 1));
            t->setPosition(CCPoint(0, 0));
            t->setAnchorPoint(CCPoint(0.5f, 0));
            addChild(t, t->getX1() + t->getY1());
            t->addAmbientSprites(this, tileMap);
            // updateVisibleArea() shows or drops the super tile by this rectangle alone. It
            // reaches 5 tw to either side of the first tile's corner, 2 th below and 12 th above,
            // and anything drawn outside it would vanish while still on screen.
            t->setRect(CCRect(p.x - 5 * tw, p.y - 2 * th, 10 * tw, 14 * th));
            superTiles[static_cast<size_t>(b * superColumns + a)] = t;
        }
    }
    if (sparkleFrames.empty()) {
        std::vector<CCSpriteFrame*> pictures;
        zkutil::loadAnimationFrames(kSparkle, pictures);
        // Builds one list for each starting picture, each turned by one from the last: three
        // pictures give 0 1 2, 1 2 0 and 2 0 1. Every list retains all its frames, so a frame is
        // retained as often as there are lists, and clearTiles() releases it just as often.
        for (size_t i = 0; i < pictures.size(); ++i) {
            for (CCSpriteFrame* f : pictures) f->retain();
            sparkleFrames.push_back(pictures);
            std::rotate(pictures.begin(), pictures.begin() + 1, pictures.end());
        }
    }
    map::GroundType const* water = map::GroundType::find('w');
    std::vector<TileFrame const*> owned;
    TileFrame const** frames = table;
    if (!frames) {
        owned.assign(static_cast<size_t>(W * H), nullptr);
        frames = owned.data();
        TileLayerBuilder::shared().assignTileFrames(tileMap, frames, true);
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            TileFrame const* f = frames[x + W * y];
            if (!f || !tileMap->intersectsPlayArea(x, y, f->width, f->height, 10)) continue;
            const float z = tileMap->getBaseZ(x, y, f->width, f->height);
            // The frame is placed by its front tile, because tileToNodePosition() returns the
            // lowest corner: a 2 by 2 frame at (10, 10) hangs from (11, 11). The sum of the front
            // tile's coordinates is the drawing order, larger sums lying further down the screen.
            const int fx = x + f->width - 1;
            const int fy = y + f->height - 1;
            const CCPoint p = tileToNodePosition(fx, fy, z + f->heightOffset);
            getSuperTileFor(x, y)->addGroundFrame(const_cast<TileFrame*>(f), p, fx + fy);
            // Sparkles go only on full 2 by 2 squares that are water throughout. Such a square is
            // th high on the screen, so th / 2 above its lowest corner is its middle, and the
            // order one higher keeps the sparkle above its own ground.
            if (f->width == 2 && f->height == 2 && !sparkleFrames.empty() && f->getGroundShare(water) == 1.0f) {
                // Over the middle of the square, in a phase of its own.
                const int phase = zkutil::viewRand.nextInt(static_cast<int>(sparkleFrames.size()));
                getSuperTileFor(x, y)->addSparkle(sparkleFrames[static_cast<size_t>(phase)], CCPoint(p.x, p.y + th / 2),
                                                  fx + fy + 1);
            }
        }
    }
    rebuildStreetMap();
}

// Undoes initTiles(), giving back the super tiles and the sparkle frames it retained. The ground
// cache is cleared first, while the super tiles it was given still exist, and quadCache last, as
// the super tiles were given a pointer to it.
void TileMapLayer::clearTiles()
{
    groundCache.forget();
    for (auto it = superTiles.rbegin(); it != superTiles.rend(); ++it) {
        if (!*it) continue;
        if ((*it)->getParent()) (*it)->removeFromParentAndCleanup(true);
        (*it)->release();
    }
    superTiles.clear();
    quadCache.clear();
    for (auto& list : sparkleFrames) {
        for (CCSpriteFrame* f : list) f->release();
    }
    sparkleFrames.clear();
}

void TileMapLayer::removeFlocks()
{
    // Collected first and removed afterwards, since removing a child while walking the array would
    // shift the rest and skip some.
    std::vector<DecoGoose*> flocks;
    if (CCArray* children = getChildren()) {
        for (unsigned i = 0; i < children->count(); ++i) {
            if (auto* f = dynamic_cast<DecoGoose*>(children->objectAtIndex(i))) flocks.push_back(f);
        }
    }
    for (DecoGoose* f : flocks) f->removeFromParentAndCleanup(true);
}

// The tile must lie on the map. The list runs row by row, the same order in which initTiles()
// fills it, so with a size of 8 and 9 columns tile (17, 9) is entry 1 * 9 + 2 = 11.
SuperTile* TileMapLayer::getSuperTileFor(int x, int y) const
{
    CCAssert(tileMap->isWithinMap(x, y), "map->isWithinMap(x, y)");
    return superTiles[static_cast<size_t>((y / kSuperTileSize) * superColumns + x / kSuperTileSize)];
}

// Redraws all streets from scratch, one pass for each street type T. A tile takes part in the pass
// of its own type and in those of types that cost as much or more, which is how a joint between
// two types gets its pieces.
void TileMapLayer::rebuildStreetMap()
{
    // Marks tiles whose connections have all been handled, so that later tiles and passes leave
    // them alone.
    std::vector<uint8_t> taken(static_cast<size_t>(W * H), 0);
    for (SuperTile* t : superTiles) t->clearStreets();
    TileLayerBuilder& builder = TileLayerBuilder::shared();
    std::vector<TileFrame*> frames;
    for (map::StreetType const* T : map::StreetType::getInstances()) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                map::Tile const* tile = tileMap->getTile(x, y);
                map::StreetType const* s = tile->street;
                if (!s || taken[static_cast<size_t>(x + W * y)] || s->getCostFactor() > T->getCostFactor()) continue;
                uint8_t mask = 0;
                for (int d = 0; d < 8; ++d) {
                    if (!(tile->streetConnections & (1u << d))) continue;
                    const int nx = x + map::kDirectionDx[d];
                    const int ny = y + map::kDirectionDy[d];
                    if (!tileMap->isWithinMap(nx, ny)) {
                        CCLog("streets: tile (%d, %d) connects off the map, skipped", x, y);
                        continue;
                    }
                    map::Tile const* n = tileMap->getTile(nx, ny);
                    if (n->street) {
                        // A joint is drawn in the look of the costlier street. Take a tile of cost
                        // 1 next to one of cost 3: in the cheap pass neither sees the other, while
                        // in the costly pass the cheap tile sets just the bit towards its costlier
                        // neighbour and that neighbour sets the bit back.
                        if (n->street->getCostFactor() <= T->getCostFactor() && (n->street != s || s == T)) {
                            mask = static_cast<uint8_t>(mask | (1u << d));
                        }
                    } else if (n->building && n->building->getClass() &&
                               n->building->getClass()->hasFlag(map::Building_JoinsStreets)) {
                        if (s == T) mask = static_cast<uint8_t>(mask | (1u << d));
                    } else {
                        // A damaged savegame: the connection points at nothing.
                        CCLog("streets: tile (%d, %d) connects towards %d where nothing joins it, skipped", x, y, d);
                    }
                }
                // A street tile with nothing to join in this pass draws nothing in it.
                if (!mask) continue;
                frames.clear();
                builder.findStreetFrames(x, y, T, mask, tileMap, frames, taken.data(), true);
                uint8_t drawn = 0;
                for (TileFrame* f : frames) drawn = static_cast<uint8_t>(drawn | f->connectionMask);
                // Reports the directions no piece was found for: with mask 0101 and drawn 0001,
                // the missing part is 0100. The pieces that were found are still added below.
                if ((drawn & mask) != mask) {
                    builder.noteMissingStreetPieces(x, y, T, static_cast<uint8_t>(mask & ~drawn), tileMap);
                }
                for (TileFrame* f : frames) {
                    // Only if this pass covers every connection of the tile is the frame's area
                    // closed to later passes. Otherwise another type may still have pieces to add
                    // here.
                    if (tile->streetConnections == mask) {
                        for (int j = 0; j < f->height; ++j) {
                            for (int i = 0; i < f->width; ++i) {
                                if (tileMap->isWithinMap(x + i, y + j))
                                    taken[static_cast<size_t>(x + i + W * (y + j))] = 1;
                            }
                        }
                    }
                    const float z = tileMap->getBaseZ(x, y, f->width, f->height);
                    const int fx = x + f->width - 1;
                    const int fy = y + f->height - 1;
                    // Clamped because a frame ending at the map's edge gives x + width equal to W,
                    // which getSuperTileFor() does not accept.
                    SuperTile* t = getSuperTileFor(std::min(x + f->width, W - 1), std::min(y + f->height, H - 1));
                    t->addStreetFrame(f, tileToNodePosition(fx, fy, z + f->heightOffset), fx + fy);
                }
            }
        }
    }
    tilesDirty = false;
}

void TileMapLayer::addMapObjectNode(map::MapObject* object)
{
    // Objects without a look of their own (the model's stand-in drawable) show nothing.
    drawables::Drawable* drawable = drawables::Drawable::of(object);
    if (!drawable) {
        return;
    }
    drawable->setWrapperNode(MapObjectWrapper::create(this, object));
    CCNode* root = drawable->getRootNode();
    // A new wrapper takes the old one's place; one left in another view of the same game (an
    // older layer not yet gone) comes over here, or that view's teardown would take it away.
    if (root->getParent() != objectsLayer) {
        if (root->getParent()) root->removeFromParentAndCleanup(false);
        objectsLayer->addChild(root, drawable->getZOrder());
    }
    drawable->onZOrderChanged(drawable->getZOrder());
}

// ---- per frame ----

void TileMapLayer::onEnterTransitionDidFinish()
{
    setIsTouchEnabled(true);
    scheduleUpdate();
    CCLayer::onEnterTransitionDidFinish();
}

void TileMapLayer::onExit()
{
    setIsTouchEnabled(false);
    unscheduleAllSelectors();
    CCLayer::onExit();
}

// A standard delegate receives the touches of an event together as a set, which handlePinch()
// needs to see both fingers.
void TileMapLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addStandardDelegate(this, 0);
}

// A recorded session moves the game in fixed steps, each taking its share of the fast-forward
// time at the fast speed, as run-town replays it.
void TileMapLayer::stepRecorded(GameInstance* game, float gameTime)
{
    SessionRecorder* recorder = SessionRecorder::active();
    const float step = SessionRecorder::kStep;
    unsteppedTime += gameTime;
    while (unsteppedTime >= step) {
        unsteppedTime -= step;
        game->update(step);
        recorder->stepped();
        if (speed > 1) {
            // A step of game time uses up only its share of real time: 0.1 at speed 4 costs 0.025.
            // When the fast-forward time runs out in mid loop, the speed is put back at once, and
            // the remaining steps run at normal speed without using any.
            game->consumeFastForward(step / static_cast<float>(speed));
            if (!game->isFastForward()) {
                HudLayer* hud = scene ? scene->getHudLayer() : nullptr;
                if (hud) {
                    hud->stopFastForward();
                } else {
                    stopFastForward();
                }
            }
        }
    }
}

void TileMapLayer::update(ccTime dt)
{
    // A pause is carried out here, at the start of a frame, and not when it is asked for. Fast
    // forward ends first so that the time scale is normal again. Since this pauses the layer's own
    // update() too, nothing below runs until resume().
    if (pauseRequested) {
        pauseRequested = false;
        HudLayer* hud = scene ? scene->getHudLayer() : nullptr;
        if (hud) {
            hud->stopFastForward();
        } else {
            stopFastForward();
        }
        pauseSchedulerAndActions();
        setIsTouchEnabled(false);
        CCArray* children = getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            pauseTree(static_cast<CCNode*>(children->objectAtIndex(i)), true);
        }
        return;
    }
    // A long stall counts as at most a tenth of a second, so the game falls behind the clock
    // rather than leaping ahead.
    const float t = std::min(static_cast<float>(dt), 0.1f);
    for (auto it = superTiles.rbegin(); it != superTiles.rend(); ++it) (*it)->animate(t * animationSpeed);
    if (GameInstance* game = tileMap->getGame()) {
        if (SessionRecorder::active()) {
            stepRecorded(game, t * simulationFactor);
        } else {
            game->update(t * simulationFactor);
        }
    }
    audio::gameSounds.update(tileMap, t * simulationFactor);
    // However many tiles changed since the last frame, the streets are rebuilt once.
    if (tilesDirty) rebuildStreetMap();
    if (streetMarkerMoved) updateStreetPreview();

    if (zoomDirection != 0) setZoom(getScale() + t * 60 * 0.0125f * zoomDirection);

    if (accumulatedDrag.x != 0 || accumulatedDrag.y != 0) {
        // Drag builds up until one axis reaches kPanThreshold; until then a slightly trembling
        // finger still counts as a tap. Once panning has begun, the whole sum collected so far is
        // applied, so the map catches up with the finger.
        if (!panning && (static_cast<int>(std::fabs(accumulatedDrag.x)) >= kPanThreshold ||
                         static_cast<int>(std::fabs(accumulatedDrag.y)) >= kPanThreshold)) {
            panning = true;
        }
        if (panning) {
            applyPanDelta(accumulatedDrag.x, accumulatedDrag.y);
            accumulatedDrag = CCPoint(0, 0);
        }
    }

    velocity = CCPoint(wholeOrZero(velocity.x), wholeOrZero(velocity.y));
    if (scene && scene->getState() == MapScene::State_Deconstruction) {
        velocity = CCPoint(0, 0);
    } else if (velocity.x != 0 || velocity.y != 0) {
        // Coasts after a fling, losing 7.5 percent a frame: from 20 the velocity drops below 1
        // after 39 frames if nothing else changes it. Beyond a limit the velocity is replaced by a
        // pull back of 7.5 percent of the distance, 3 a frame at 40 units out.
        applyAutoScrollToMarker(velocity);
        CCPoint n(getPosition().x + velocity.x, getPosition().y + velocity.y);
        if (n.x > maxX || n.x < minX) {
            velocity.x = ((n.x > maxX ? maxX : minX) - n.x) * 0.075f;
        } else {
            velocity.x *= 0.925f;
        }
        if (n.y > maxY || n.y < minY) {
            velocity.y = ((n.y > maxY ? maxY : minY) - n.y) * 0.075f;
        } else {
            velocity.y *= 0.925f;
        }
        setPosition(n);
    }
    // While a finger is down the map moves only by what it dragged this frame, so the velocity is
    // used up at once. After release, a camera resting outside its limits is given a pull back
    // here, which the next frame applies.
    if (touchDown) {
        velocity = CCPoint(0, 0);
    } else if (velocity.x == 0 && velocity.y == 0) {
        const CCPoint p = getPosition();
        if (p.x > maxX) velocity.x = (maxX - p.x) * 0.075f;
        if (p.x < minX) velocity.x = (minX - p.x) * 0.075f;
        if (p.y > maxY) velocity.y = (maxY - p.y) * 0.075f;
        if (p.y < minY) velocity.y = (minY - p.y) * 0.075f;
    }
    if (autoScrollMarker && (autoScroll.x != 0 || autoScroll.y != 0)) {
        // Marks the gesture as a pan so that lifting the finger afterwards is not taken for a tap.
        panning = true;
        applyPanDelta(autoScroll.x, autoScroll.y);
    }
    // The markers' buttons and prices stay on the screen while the map moves under them.
    for (PlacementObject* marker : {constructionMarker1, constructionMarker2}) {
        if (marker) marker->keepControlsOnScreen();
    }
    placeHint();
    lastFrameTime = t;

    geeseTimer -= t;
    if (geeseTimer <= 0) {
        // The timer is set again before the flock is made, so if none can be made the next try
        // comes after a full wait and not on every frame.
        geeseTimer = static_cast<float>(zkutil::viewRand.nextInt(15, 45));
        if (DecoGoose* geese = DecoGoose::create(scene)) {
            addChild(geese, kCloudsZ);
        }
    }
    cloudTimer -= t;
    if (cloudTimer <= 0) {
        cloudTimer = static_cast<float>(zkutil::viewRand.nextInt(5, 15));
        spawnCloud();
    }
}

void TileMapLayer::spawnCloud()
{
    // Sends a cloud shadow along one map column from the last row to the first, which on the
    // screen is from lower left to upper right. It takes 0.75 seconds a tile of map width, 48
    // seconds at width 64, and removeNode() then takes it off the layer so that finished clouds do
    // not pile up.
    const int r = zkutil::viewRand.nextInt(3);
    const char* name = r == 0 ? "cloud_shadow_01.png" : r == 1 ? "cloud_shadow_02.png" : "cloud_shadow_03.png";
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (!frame) {
        return;
    }
    const int c = zkutil::viewRand.nextInt(W - 1);
    CCSprite* cloud = CCSprite::spriteWithSpriteFrame(frame);
    cloud->setAnchorPoint(CCPoint(0, 0));
    cloud->setPosition(tileToNodePosition(c, H - 1));
    cloud->runAction(
        CCSequence::actionOneTwo(CCMoveTo::actionWithDuration(W * 0.75f, tileToNodePosition(c, 0)),
                                 CCCallFuncN::actionWithTarget(this, callfuncN_selector(TileMapLayer::removeNode))));
    addChild(cloud, kCloudsZ);
}

void TileMapLayer::removeNode(CCNode* node)
{
    node->removeFromParentAndCleanup(true);
}

// ---- touches ----

void TileMapLayer::ccTouchesBegan(CCSet*, CCEvent*)
{
    multiTouchSeen = false;
    panning = false;
    velocity = CCPoint(0, 0);
    pinchDistance = 0;
    touchDown = true;
    zoomInGesture = true;
}

// Two moved fingers zoom and one drags, or marks for removal in deconstruction mode; any other
// number is ignored. Drag is only summed here, so several events between two frames are applied
// together by update().
void TileMapLayer::ccTouchesMoved(CCSet* touches, CCEvent*)
{
    std::vector<CCTouch*> list = touchList(touches);
    if (list.size() == 2) {
        handlePinch(touches);
    } else if (list.size() == 1) {
        if (scene && scene->getState() == MapScene::State_Deconstruction) {
            markDeconstruction(touches);
            return;
        }
        const CCPoint now = glLocation(list[0]);
        const CCPoint before = glPreviousLocation(list[0]);
        accumulatedDrag = CCPoint(accumulatedDrag.x + now.x - before.x, accumulatedDrag.y + now.y - before.y);
    }
}

void TileMapLayer::ccTouchesEnded(CCSet* touches, CCEvent*)
{
    if (scene && scene->getState() == MapScene::State_Deconstruction) {
        if (!multiTouchSeen && touchList(touches).size() == 1) markDeconstruction(touches);
    } else if (panning) {
        const CCSize win = winSize();
        // Turns the last pan into a speed for one normal frame on a 480 by 320 screen. A pan of 40
        // in a frame twice as long, on a window 960 wide, gives 40 / 2 / 2 = 10. Results whose
        // whole part is under 4 are dropped, so a slow release does not drift.
        const float frames = lastFrameTime / animationInterval();
        float vx = lastPanDelta.x / frames / (win.width / 480.0f);
        float vy = lastPanDelta.y / frames / (win.height / 320.0f);
        if (std::abs(static_cast<int>(vx)) < 4) vx = 0;
        if (std::abs(static_cast<int>(vy)) < 4) vy = 0;
        velocity = CCPoint(vx, vy);
    } else if (!multiTouchSeen) {
        handleTap(touches);
    }
    touchDown = false;
    panning = false;
    accumulatedDrag = CCPoint(0, 0);
}

// A gesture taken away (a pinch's fingers) neither taps nor flings.
void TileMapLayer::ccTouchesCancelled(CCSet*, CCEvent*)
{
    touchDown = false;
    panning = false;
    accumulatedDrag = CCPoint(0, 0);
}

// Needs exactly two touches, which ccTouchesMoved() makes sure of. Their order does not matter, as
// only their distance and midpoint are used.
void TileMapLayer::handlePinch(CCSet* touches)
{
    multiTouchSeen = true;
    std::vector<CCTouch*> list = touchList(touches);
    const CCPoint a = list[0]->locationInView();
    const CCPoint b = list[1]->locationInView();
    const double d = std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
    if (pinchDistance != 0) {
        const float s = getScale();
        const float z = static_cast<float>(s * (d / pinchDistance));
        // A scale change of 1 or more within a single event is ignored, though the new distance is
        // still kept as the base for the next one. At scale 1, going from 100 to 110 apart gives
        // 1.1 and passes.
        if (static_cast<int>(std::fabs(s - z)) == 0) {
            // The map point between the fingers stays where it is.
            const CCPoint ga = glLocation(list[0]);
            const CCPoint gb = glLocation(list[1]);
            const CCPoint m((ga.x + gb.x) / 2, (ga.y + gb.y) / 2);
            // Taken before setZoom(), which changes both scale and position. The scale is then
            // read back because setZoom() may have clamped it, and the position that puts the
            // anchor under the midpoint replaces the one setZoom() chose.
            const CCPoint anchor = convertToMapSpace(m);
            setZoom(z);
            const float ns = getScale();
            setPosition(CCPoint(m.x - anchor.x * ns, m.y - anchor.y * ns));
        }
    }
    pinchDistance = d;
    scaleAtLastPinch = getScale();
}

// Sets the velocity but does not move the layer; update() does that. Beyond a limit, movement
// further outwards is damped in proportion: halfway into the overshoot margin half the drag
// counts, at its end none. Movement back inwards is not slowed. The result is also kept for the
// fling in ccTouchesEnded().
void TileMapLayer::applyPanDelta(float dx, float dy)
{
    const CCPoint p = getPosition();
    const float m = kOvershoot * getScale();
    if (dx > 0 && p.x > maxX) dx *= 1 - (p.x - maxX) / m;
    if (dx < 0 && p.x < minX) dx *= 1 - (minX - p.x) / m;
    if (dy > 0 && p.y > maxY) dy *= 1 - (p.y - maxY) / m;
    if (dy < 0 && p.y < minY) dy *= 1 - (minY - p.y) / m;
    velocity = lastPanDelta = CCPoint(dx, dy);
}

map::Building* TileMapLayer::findBuildingAt(CCPoint const& screenPoint)
{
    const CCPoint p = convertToMapSpace(screenPoint);
    const TilePosition t = nodePositionToTile(p);
    // Front to back: buildings further down the screen may reach up over the point.
    std::vector<map::Building*> candidates;
    // Each pair of k and j is one row of equal x + y, from 10 in front of the tapped tile to 3
    // behind it, and i walks along the row from right to left. A building met again later is
    // listed twice, which does no harm because the first match wins.
    for (int k = 0; k <= 6; ++k) {
        for (int j = 0; j <= 1; ++j) {
            for (int i = 0; i <= 5; ++i) {
                const int x = t.x + 8 - k - j - i;
                const int y = t.y + 2 - k + i;
                if (!tileMap->isWithinMap(x, y)) continue;
                map::Building* b = tileMap->getTile(x, y)->building;
                if (!b || (!candidates.empty() && candidates.back() == b)) continue;
                candidates.push_back(b);
            }
        }
    }
    // Icons are drawn over every building: the one under the finger answers first.
    const CCPoint world = convertToWorldSpace(p);
    for (map::Building* b : candidates) {
        drawables::Drawable* drawable = drawables::Drawable::of(b);
        if (drawable && dynamic_cast<drawables::BuildingDrawable*>(drawable) && drawable->iconCovers(world)) {
            return b;
        }
    }
    for (map::Building* b : candidates) {
        if (buildingContains(b, p, t)) return b;
    }
    return nullptr;
}

// Asks in turn for the footprint if there is no look, for the selection shape, and last for the
// picture's box. The shape and box tests work in the drawable's own coordinates, so the map point
// is converted through world space first.
bool TileMapLayer::buildingContains(map::Building* b, CCPoint const& mapPoint, TilePosition const& tapped)
{
    drawables::Drawable* drawable = drawables::Drawable::of(b);
    CCNode* node = drawable ? drawable->getNode() : nullptr;
    drawables::SelectionShape* shape = drawable ? drawable->getSelectionShape() : nullptr;
    if (!node || !shape) {
        // Without a look only its footprint answers.
        const int bx = b->getTileX(), by = b->getTileY();
        return tapped.x >= bx && tapped.x < bx + b->getWidth() && tapped.y >= by && tapped.y < by + b->getHeight();
    }
    const CCPoint q = node->convertToNodeSpace(convertToWorldSpace(mapPoint));
    if (shape->containsPoint(q.x, q.y)) {
        return true;
    }
    // A shape of its own that covers nothing keeps the building out of reach (the town square).
    const CCRect box = shape->getBoundingBox();
    if (shape != drawables::NonSelectableShape::shared() && (box.size.width <= 0 || box.size.height <= 0)) {
        return false;
    }
    // What the building's picture shows answers too: its shape may cover less than the art.
    return dynamic_cast<drawables::BuildingDrawable*>(drawable) &&
           CCRect::CCRectContainsPoint(drawable->getPictureBox(), q);
}

// Outputs waiting to be shown come before the context menu, so one tap never does both. It acts
// only in the scene's normal state.
void TileMapLayer::handleTap(CCSet* touches)
{
    if (!scene || scene->getState() != MapScene::State_Normal) {
        return;
    }
    std::vector<CCTouch*> list = touchList(touches);
    if (list.empty()) return;
    const CCPoint tap = glLocation(list[0]);
    map::Building* b = findBuildingAt(tap);
    if (!b || !b->getClass()) {
        return;
    }
    map::BuildingClass const* cls = b->getClass();
    HudLayer* hud = scene->getHudLayer();
    if (hud && showOutputTooltips(b, hud)) {
        playClickSound(b);
    } else if (hud && cls->hasFlag(map::Building_HasContextMenu) && !hud->hasContextMenu() && !hud->isIngamePause()) {
        // Taxes of a residence, else the building's context menu.
        ContextMenu::handleTap(
            b, tap, ContextMenuPlace{tileMap->getGame(), hud, [hud](int tab) { hud->showEconomyMenu(tab); }});
    }
    // Puts the listener at the tapped building until the next updateVisibleArea() sets it back to
    // the camera's centre.
    audio::gameSounds.setListenerPosition(static_cast<int>(b->getX() + 0.5f) + b->getWidth() / 2,
                                          static_cast<int>(b->getY() + 0.5f) + b->getHeight() / 2);
}

// Returns true once the building qualifies, even if no slot had anything to show; handleTap() then
// plays the click sound and opens no menu. A group that is already marked returns false, so a
// second tap can go on to the context menu.
bool TileMapLayer::showOutputTooltips(map::Building* b, HudLayer* hud)
{
    if (!b->getClass()->hasFlag(map::Building_SelectsConnected) || b->getResourceSlots().empty() ||
        hud->isBuildingMarked(b)) {
        return false;
    }
    hud->expireTemporaryNodes();
    const std::vector<map::Building*> group = b->getConnectedBuildings();
    drawables::Drawable* drawable = drawables::Drawable::of(b);
    CCNode* root = drawable ? drawable->getRootNode() : nullptr;
    const CCPoint base = root ? root->getPosition() : tileToNodePosition(b->getTileX(), b->getTileY());
    // Whole-number division on purpose of the footprint: 2 by 2 gives one height step, 3 by 3 and
    // 4 by 4 give two.
    const float lift = hs * static_cast<float>((b->getWidth() + b->getHeight() + 2) / 4);
    int shown = 0;
    for (map::ResourceSlot* slot : b->getResourceSlots()) {
        map::ResourceSlotClass const* slotClass = slot->getClass();
        if (!slotClass || !slotClass->hasType(map::ResourceSlot_SelfGrowing | map::ResourceSlot_Output)) {
            continue;
        }
        eco::Stock* stock = slot->getStock();
        if (!stock || !stock->getStockyard() || !(stock->getStockyard()->getFillRatio() > 0.0f)) {
            continue;
        }
        ResourcesTooltipNode* node = ResourcesTooltipNode::create(slotClass->getResource(), group);
        if (b->getState() == map::BuildingState_Growing) {
            node->showFillBar();
        } else {
            node->showAmount();
        }
        node->setAnchorPoint(CCPoint(0.5f, 0.0f));
        // Each further tooltip sits 0.8 of its height above the last and pops up a tenth of a
        // second later. Slots that were skipped leave no gap, because shown counts only the nodes
        // made.
        node->setPosition(CCPoint(base.x, base.y + lift + shown * node->getContentSize().height * 0.8f));
        node->setScale(0.0f);
        node->runAction(CCSequence::actionOneTwo(
            CCDelayTime::actionWithDuration(shown * 0.1f),
            CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(kTooltipPopTime, 1.0f))));
        overlayNode->addChild(node);
        hud->addTemporaryNode(node, b, kTooltipTime);
        ++shown;
    }
    // Marks without tooltips would never expire and keep later taps from showing any.
    if (shown > 0) {
        for (map::Building* member : group) {
            hud->markBuilding(member);
        }
    }
    return true;
}

void TileMapLayer::playClickSound(map::Building* b)
{
    audio::AudioBundle const* bundle = b->getAudioBundle();
    if (bundle && !bundle->sounds.empty()) {
        audio::gameSounds.playUiSound(zkutil::viewRand.oneOf(bundle->sounds), 1.0f);
    } else {
        audio::gameSounds.playUiSound("sfx_playeractions_select_building", 1.0f);
    }
}

// ---- listeners ----

void TileMapLayer::onThemeChanged(Theme const* oldTheme, Theme const* newTheme)
{
    if (scene && mapSceneHooks().themeSwitch && mapSceneHooks().themeSwitch(scene, oldTheme, newTheme)) {
        return;
    }
    stopFastForward();
    clearTiles();
    removeFlocks();
    if (GameInstance* game = tileMap->getGame()) loadTileSheets(game->getTheme());
    loadTileSets(tileMap->getGame());
    initTiles(nullptr);
    if (weatherLayer) {
        weatherLayer->clear();
        weatherLayer->setup();
    }
    updateVisibleArea();
}

// Only notes the change; update() rebuilds the streets. The ground frames are not chosen anew.
void TileMapLayer::onTileChanged(map::Tile const*)
{
    tilesDirty = true;
}

void TileMapLayer::onObjectAdded(map::MapObject const* object)
{
    addMapObjectNode(const_cast<map::MapObject*>(object));
}

void TileMapLayer::onObjectRemoved(map::MapObject const* object)
{
    // Without cleanup: the node keeps its actions should the object come back.
    drawables::Drawable* drawable = dynamic_cast<drawables::Drawable*>(object->peekDrawable());
    if (!drawable) {
        return;
    }
    // Takes away the wrapper if there is one, else the drawable's bare node.
    CCNode* root = drawable->getWrapperNode() ? drawable->getWrapperNode() : drawable->getExistingNode();
    if (root && root->getParent()) {
        root->removeFromParentAndCleanup(false);
    }
}

void TileMapLayer::onApplicationEvent()
{
    groundCache.forget();
}

// Draws the leading super tiles through groundCache in one go and the other children one by one
// after them, which keeps the usual order only if the super tiles stand first.
void TileMapLayer::visit()
{
    if (!getIsVisible()) return;
    // The super tiles come first among the children, below the objects.
    CCArray* children = getChildren();
    const unsigned count = children ? children->count() : 0;
    groundNodes.clear();
    unsigned i = 0;
    for (; i < count; ++i) {
        CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->getZOrder() >= kObjectsZ || !dynamic_cast<SuperTile*>(child)) break;
        groundNodes.push_back(child);
    }
    CCRenderer* renderer = CCRenderer::current();
    // With no leading super tile, no renderer or a child below zero, the normal visit takes over.
    // Children below zero belong before the layer's own draw(), whereas the path below draws all
    // of them after it.
    if (groundNodes.empty() || groundNodes.front()->getZOrder() < 0 || !renderer) {
        CCLayer::visit();
        return;
    }
    renderer->pushMatrix();
    transform();
    draw();
    groundCache.visit(groundNodes);
    for (; i < count; ++i) static_cast<CCNode*>(children->objectAtIndex(i))->visit();
    renderer->popMatrix();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
