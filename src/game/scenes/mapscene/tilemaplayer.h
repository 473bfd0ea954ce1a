#pragma once
// The view of the running game's tile map: an engine layer whose position and scale are the
// camera. It draws the ground through its super tiles, holds the layer of map objects, turns
// touches into panning, flinging, pinch zoom and taps on buildings, and advances the game once
// per frame with the frame time scaled by the game speed.
#include <cstdint>
#include <string>
#include <vector>

#include "CCLayer.h"
#include "game/audio/gamesounds.h"
#include "game/eco/resource.h"
#include "game/game_listeners.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/groundcache.h"
#include "game/scenes/mapscene/mapobjectslayer.h"
#include "game/scenes/mapscene/tilemapbatchnode.h"
#include "zkutil/application_events.h"

namespace cocos2d {
class CCSet;
class CCSpriteFrame;
class CCEvent;
class CCLayerColor;
class CCSpriteBatchNode;
}  // namespace cocos2d

namespace game {
namespace eco {
class Resource;
}
namespace map {
class Building;
class BuildingClass;
class MapObject;
class StreetType;
}  // namespace map

namespace scenes {
namespace mapscene {

class HudLayer;
class MapScene;
class PlacementObject;
class SuperTile;
class TileFrame;
class WeatherLayer;

struct TilePosition {
    int x = 0;
    int y = 0;
};

class TileMapLayer : public cocos2d::CCLayer,
                     public GameListener,
                     public map::TileMapListener,
                     public zkutil::ApplicationEventListener,
                     public audio::TileLayerPoints {
public:
    // Zoom limits and the margin (points at scale 1) the camera may be dragged past a limit.
    static constexpr float kMinZoom = 0.65f;
    static constexpr float kMaxZoom = 1.5f;
    static constexpr float kOvershoot = 40.0f;
    // A finger must move this far (points, either axis) before the map pans.
    static constexpr float kPanThreshold = 10.0f;
    // Super tiles cover this many tiles on each side.
    static constexpr int kSuperTileSize = 16;
    // Z-orders inside the layer.
    static constexpr int kObjectsZ = 5000;
    static constexpr int kWeatherZ = 2147483644;
    static constexpr int kCloudsZ = 2147483645;
    static constexpr int kOverlayZ = 2147483647;
    // Output tooltips of a tapped building: seconds shown, and the pop of each.
    static constexpr float kTooltipTime = 2.0f;
    static constexpr float kTooltipPopTime = 0.5f;

    TileMapLayer();
    ~TileMapLayer() override;
    // Lets go of the game before it is deleted: listeners, markers, tiles, the objects'
    // wrappers and the weather go, and the layer forgets the map and the scene. What still
    // holds the layer afterwards (a frame's actions) never reaches the game through it.
    void detachFromGame();

    // Autoreleased, or null. The layer takes over the tile-frame table (new[], W * H entries;
    // null: the shared builder assigns one).
    static TileMapLayer* create(MapScene* scene, map::TileMap* tileMap, TileFrame const** tileFrames);
    using cocos2d::CCLayer::init;
    bool init(MapScene* scene, map::TileMap* tileMap, TileFrame const** tileFrames);

    // ---- projection ----
    // The layer point of a tile's lowest corner at height z (default: its base height).
    cocos2d::CCPoint tileToNodePosition(int x, int y) const override;
    cocos2d::CCPoint tileToNodePosition(int x, int y, float z) const;
    // The tile under a layer point, raised tiles in front taking precedence; may lie one
    // column or row past the map.
    TilePosition nodePositionToTile(cocos2d::CCPoint const& p) const;
    cocos2d::CCPoint convertToMapSpace(cocos2d::CCPoint const& p);

    // ---- camera ----
    using cocos2d::CCNode::setPosition;
    // Clamped to the camera limits widened by the overshoot margin.
    void setPosition(cocos2d::CCPoint const& p) override;
    void setZoom(float zoom);
    void initCamera();
    void updateCameraLimits();
    void updateVisibleArea();
    // Centres the tile with an eased move (clamped to the map).
    void scrollTo(map::Coordinate const& position);
    // The same for the object's middle tile; nothing for null.
    void scrollTo(map::MapObject* object);
    void setZoomingIn(bool on) { zoomDirection = on ? 1 : 0; }
    void setZoomingOut(bool on) { zoomDirection = on ? -1 : 0; }
    TilePosition getCameraCentreTile() const { return cameraCentre; }
    cocos2d::CCRect const& getVisibleRect() const { return visibleRect; }
    cocos2d::CCRect const& getBoundsRect() const { return boundsRect; }
    float getMinX() const { return minX; }
    float getMaxX() const { return maxX; }
    float getMinY() const { return minY; }
    float getMaxY() const { return maxY; }
    cocos2d::CCPoint getVelocity() const { return velocity; }

    // ---- game speed ----
    int getSpeed() const { return speed; }
    float getSimulationFactor() const { return simulationFactor; }
    float getAnimationSpeed() const { return animationSpeed; }
    void toggleFastForward();
    void stopFastForward();
    void requestPause() { pauseRequested = true; }
    bool isPauseRequested() const { return pauseRequested; }
    void resume();

    // ---- input ----
    map::Building* findBuildingAt(cocos2d::CCPoint const& screenPoint);
    void onEnterState(int state);
    void leaveState(int state);

    // ---- construction modes (tilemaplayer_construction.cpp) ----
    static constexpr int kDimZ = 2147483646;
    // The marker of the next building placement (state 1); row-placed classes pay per building,
    // others reserve the costs at once.
    void createBuildingPlacement(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                 std::vector<eco::ResourceAmount> const& costs, bool instant);
    // The marker of the next field placement (state 3).
    void createFieldPlacement(map::BuildingClass const* fieldClass, eco::Resource const* crop,
                              std::vector<eco::ResourceAmount> const& costs);
    void setStreetType(map::StreetType const* type) { streetType = type; }
    map::StreetType const* getStreetType() const { return streetType; }
    // Builds the street between the two street markers; false (they flicker) when refused.
    bool buildStreet();
    void updateStreetPreview();
    // Marks the touched tile (state 7): its removable building, its street, a whole bridge.
    void markDeconstruction(cocos2d::CCSet* touches);
    void markDeconstructionAt(cocos2d::CCPoint const& glPoint);
    // Set by the HUD's deconstruction confirm (true) or cancel (false) before it leaves state 7,
    // which tears the marked tiles down only when it is set.
    void setDeconstructConfirmed(bool on) { deconstructConfirmed = on; }
    bool isDeconstructConfirmed() const { return deconstructConfirmed; }
    bool isMarkedForDeconstruction(int x, int y) const;
    // A dragged marker near the window edge scrolls the map by the vector each frame.
    void setAutoScroll(PlacementObject* marker, float vx, float vy);
    PlacementObject* getAutoScrollMarker() const { return autoScrollMarker; }
    cocos2d::CCPoint getAutoScroll() const { return autoScroll; }
    PlacementObject* getConstructionMarker1() const { return constructionMarker1; }
    PlacementObject* getConstructionMarker2() const { return constructionMarker2; }
    PlacementObject* getLastUpdatedPlacement() const { return lastUpdatedPlacement; }
    cocos2d::CCLayerColor* getDimLayer() const { return dimLayer; }
    // The mode's hint as shown: at the bottom, or at the top while a marker's buttons or price
    // lie where the bottom line would stand.
    cocos2d::CCNode* getHintLabel() const;
    cocos2d::CCSpriteBatchNode* getStreetPreviewBatch() const { return streetPreviewBatch; }
    bool isStreetMarkerMoved() const { return streetMarkerMoved; }
    // The markers' handlers.
    void onStreetMarkerMoved(PlacementObject* marker);
    void onMarkerConfirmed(PlacementObject* marker);
    void onMarkerCancelled(PlacementObject* marker);

    // ---- tiles ----
    void initTiles(TileFrame const** table);
    void clearTiles();
    // The flocks in flight go (their birds are the theme's art); the next one comes on time.
    void removeFlocks();
    SuperTile* getSuperTileFor(int x, int y) const;
    std::vector<SuperTile*> const& getSuperTiles() const { return superTiles; }
    // The sparkle's frame lists, one per phase; empty without the sparkle's art.
    std::vector<std::vector<cocos2d::CCSpriteFrame*>> const& getSparkleFrames() const { return sparkleFrames; }
    void rebuildStreetMap();
    // Wraps the object's drawable (made on demand) for culling and, when its root node has no
    // parent, adds it to the objects layer at the drawable's depth.
    void addMapObjectNode(map::MapObject* object);

    map::TileMap* getTileMap() const { return tileMap; }
    MapScene* getScene() const { return scene; }
    cocos2d::CCNode* getOverlayNode() const { return overlayNode; }
    MapObjectsLayer* getObjectsLayer() const { return objectsLayer; }
    WeatherLayer* getWeatherLayer() const { return weatherLayer; }

    // ---- engine ----
    // Draws the super tiles through the ground cache, then the objects and the rest.
    void visit() override;
    GroundCache& getGroundCache() { return groundCache; }
    void update(cocos2d::ccTime dt) override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void registerWithTouchDispatcher() override;
    void ccTouchesBegan(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesMoved(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesEnded(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;
    void ccTouchesCancelled(cocos2d::CCSet* touches, cocos2d::CCEvent* event) override;

    // ---- listeners ----
    void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) override;
    void onTileChanged(map::Tile const* tile) override;
    void onObjectAdded(map::MapObject const* object) override;
    void onObjectRemoved(map::MapObject const* object) override;
    void onApplicationEvent() override;

private:
    void handlePinch(cocos2d::CCSet* touches);
    void handleTap(cocos2d::CCSet* touches);
    // The building's look (made on demand) holds the map point, or its footprint the tile.
    bool buildingContains(map::Building* building, cocos2d::CCPoint const& mapPoint, TilePosition const& tapped);
    // The output tooltips of a producing building and its connected group; false when the
    // building shows none (no such class, no slots, or its tooltips are up already).
    bool showOutputTooltips(map::Building* building, HudLayer* hud);
    // One of the building's own sounds, else the selection sound.
    void playClickSound(map::Building* building);
    void applyPanDelta(float dx, float dy);
    void spawnCloud();
    void removeNode(cocos2d::CCNode* node);
    void pauseTree(cocos2d::CCNode* node, bool pause);
    // The play area's diamond holds the tile.
    bool inPlayDiamond(int x, int y) const;
    // Construction modes.
    void showDimLayer();
    void showHint(std::string const& key, bool high);
    // Shows the hint at the bottom, or at the top when the bottom line would cover a marker's
    // buttons or price.
    void placeHint();
    void removeModeNodes();
    void restoreLiftedObjects();
    void forgetMarker(PlacementObject*& marker);
    bool isBridgeTile(int x, int y) const;
    void markTileForDeconstruction(int x, int y);
    void addDeconstructionMark(int x, int y);
    // The street path between the markers; true when the search found it whole.
    bool findStreetPath(map::Path* path) const;
    // Puts the two street markers near the screen's middle where a street fits between them.
    void suggestStreetEnds();
    // Shows another text in the mode's hint label.
    void setHintKey(std::string const& key);
    void leaveDeconstruction();
    void applyAutoScrollToMarker(cocos2d::CCPoint const& velocity);
    void releaseConstructionNodes();

    MapScene* scene = nullptr;
    map::TileMap* tileMap = nullptr;
    int W = 0;
    int H = 0;

    cocos2d::CCRect boundsRect;
    cocos2d::CCRect visibleRect;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    TilePosition cameraCentre;
    cocos2d::CCPoint velocity;
    cocos2d::CCPoint lastPanDelta;
    cocos2d::CCPoint accumulatedDrag;
    double pinchDistance = 0.0;
    float scaleAtLastPinch = 1.0f;

    bool touchDown = false;
    bool panning = false;
    bool multiTouchSeen = false;
    bool zoomInGesture = false;
    bool tilesDirty = true;
    bool pauseRequested = false;
    int zoomDirection = 0;

    int speed = 1;
    float simulationFactor = 1.0f;
    float animationSpeed = 1.0f;
    // Game time not yet stepped while a session is recorded (the game then moves in fixed steps).
    double unsteppedTime = 0.0;
    void stepRecorded(GameInstance* game, float gameTime);
    void setSpeed(int newSpeed);
    float lastFrameTime = 1.0f / 60.0f;
    float geeseTimer = 0.0f;
    float cloudTimer = 0.0f;

    cocos2d::CCNode* overlayNode = nullptr;
    MapObjectsLayer* objectsLayer = nullptr;
    WeatherLayer* weatherLayer = nullptr;

    // Construction modes.
    PlacementObject* constructionMarker1 = nullptr;
    PlacementObject* constructionMarker2 = nullptr;
    PlacementObject* lastUpdatedPlacement = nullptr;
    cocos2d::CCSpriteBatchNode* streetPreviewBatch = nullptr;
    cocos2d::CCNode* dimSwitch = nullptr;
    cocos2d::CCLayerColor* dimLayer = nullptr;
    cocos2d::CCNode* hintLabel = nullptr;     // at the bottom (or higher up, in state 7)
    cocos2d::CCNode* hintLabelTop = nullptr;  // the same text under the top edge's notifications
    bool streetMarkerMoved = false;
    map::StreetType const* streetType = nullptr;
    std::vector<uint8_t> deconstructionMask;
    bool deconstructConfirmed = false;
    PlacementObject* autoScrollMarker = nullptr;
    cocos2d::CCPoint autoScroll;

    std::vector<SuperTile*> superTiles;
    TileQuadCache quadCache;
    GroundCache groundCache;
    // The super tiles among the children in their order, gathered each frame.
    std::vector<cocos2d::CCNode*> groundNodes;
    // The frames of the water sparkle, once per phase (each list starts one frame later); retained.
    std::vector<std::vector<cocos2d::CCSpriteFrame*>> sparkleFrames;
    int superColumns = 0;
    int superRows = 0;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
