#pragma once
// The playing field of one game: tiles over a grid of height nodes, and the owner of every
// map object, with their update lists and the deferred deletion queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/eco/broker.h"
#include "game/map/coordinate.h"
#include "game/map/frame_schedule.h"
#include "game/map/path.h"
#include "game/map/pathfinderflags.h"
#include "game/map/search_budget.h"
#include "game/map/tile.h"
#include "zkutil/listener_support.h"

namespace game {
class GameInstance;

namespace map {

class AmbientObject;
class Building;
class BuildingClass;
class ClassLookups;
class MapObject;
class TileMap;
class Unit;
class UnitClass;

class TileMapListener {
public:
    virtual ~TileMapListener() {}
    // The tile's street or its street connections changed.
    virtual void onTileChanged(Tile const* tile) {}
    virtual void onObjectAdded(MapObject const* object) {}
    virtual void onObjectRemoved(MapObject const* object) {}
    // The object's tile changed.
    virtual void onObjectMoved(MapObject const* object, int oldX, int oldY, int newX, int newY) {}
    virtual void onObjectZOrderChanged(MapObject const* object, int zOrder) {}
};

// Receives the verdict for each tile while a placement is checked.
class IPlacementFeedbackReceiver {
public:
    virtual ~IPlacementFeedbackReceiver() {}
    virtual void setTileValid(int x, int y, bool valid) = 0;
};

// Reports one verdict for every tile of the area; nothing for a null receiver.
void reportPlacementFeedback(IPlacementFeedbackReceiver* receiver, int x, int y, int w, int h, bool valid);

// The node grid of a map: a view that refers back to its map.
class TileGrid {
public:
    explicit TileGrid(TileMap* map_) : map(map_) {}

    bool isWithinGrid(int x, int y) const;
    GridNode* getMutableNode(int x, int y);
    GridNode const* getNode(int x, int y) const;
    void setHeight(int x, int y, float height);
    void setGround(int x, int y, GroundType const* ground, int subtype);
    // Every node of a w x h block of nodes.
    void setHeightArea(int x, int y, int w, int h, float height);
    void setGroundArea(int x, int y, int w, int h, GroundType const* ground, int subtype);
    // pattern holds w * h digits row by row (or one for all): '0' is the block's lowest
    // height, k in 1..9 that height plus 1/k.
    bool matchHeightPattern(int x, int y, int w, int h, std::string const& pattern) const;
    // ground holds w * h ground keys (or one); subtypes w * h digits, one digit or nothing.
    bool matchGroundPattern(int x, int y, int w, int h, std::string const& ground, std::string const& subtypes) const;
    // Every tile of the w x h tiles from (x, y), all on the map, has buildable ground (as
    // Tile::hasBuildableGround answers), read from the nodes without the tiles.
    bool hasBuildableGround(int x, int y, int w, int h) const;

private:
    TileMap* map;
};

// The height nodes of a map, row by row, in one block. A block made unwritten holds no nodes
// yet: its maker writes each node in place once (nodes are plain values), before anything
// reads it.
class NodeArray {
public:
    NodeArray() {}
    // count default nodes.
    explicit NodeArray(size_t count);
    ~NodeArray() { ::operator delete(items); }
    NodeArray(NodeArray&& other) noexcept : items(other.items), count(other.count)
    {
        other.items = nullptr;
        other.count = 0;
    }
    NodeArray& operator=(NodeArray&& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
        return *this;
    }
    NodeArray(NodeArray const&) = delete;
    NodeArray& operator=(NodeArray const&) = delete;

    // Room for count nodes, each still to be written.
    static NodeArray unwritten(size_t count);

    size_t size() const { return count; }
    GridNode* data() { return items; }
    GridNode const* data() const { return items; }
    GridNode& operator[](size_t i) { return items[i]; }
    GridNode const& operator[](size_t i) const { return items[i]; }
    void clear() { *this = NodeArray(); }

private:
    static_assert(std::is_trivially_destructible<GridNode>::value && std::is_trivially_copyable<GridNode>::value,
                  "nodes are plain values");
    GridNode* items = nullptr;
    size_t count = 0;
};

// The tiles of a map, row by row, in one block with their byte columns (see make).
class TileArray {
public:
    TileArray() {}
    ~TileArray() { clear(); }
    TileArray(TileArray const&) = delete;
    TileArray& operator=(TileArray const&) = delete;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Tile& operator[](size_t i) { return items[i]; }
    Tile const& operator[](size_t i) const { return items[i]; }
    Tile* begin() { return items; }
    Tile* end() { return items + count; }
    Tile const* begin() const { return items; }
    Tile const* end() const { return items + count; }
    Tile const* data() const { return items; }
    // The street key and ambient flag of every tile (TileBytes), in tile order; null while
    // the array is empty.
    uint8_t const* streetKeys() const { return bytes ? bytes->streetKeys : nullptr; }
    uint8_t const* ambientFlags() const { return bytes ? bytes->ambient : nullptr; }
    void clear();
    // Clears the array and makes width x height tiles over the grid of nodes, (width + 1)
    // a row.
    void make(int width, int height, GridNode* nodes);

private:
    // One block: the TileBytes, the tiles, then the two byte columns.
    void* block = nullptr;
    TileBytes* bytes = nullptr;
    Tile* items = nullptr;
    size_t count = 0;
};

class TileMap : public zkutil::ListenerSupport<TileMapListener> {
public:
    TileMap();
    TileMap(int width, int height);
    ~TileMap();

    TileMap(TileMap const&) = delete;
    TileMap& operator=(TileMap const&) = delete;

    // Allocates default nodes and tiles and links them. Only on a map without objects. The
    // baseline (keepAsBaseline) goes.
    void init(int width, int height);
    // The same with the given nodes, (width + 1) * (height + 1) of them row by row.
    void init(int width, int height, NodeArray&& gridNodes);
    // Keeps the nodes and every tile's street, street connections and ambient object as the
    // state reset() brings back: a map whose tile map and ambient objects were just read.
    // Only on a map without objects.
    void keepAsBaseline();
    // Deletes every object as the destructor does (each hears of all deletions, their tickets
    // close), drops the listeners, the remembered steps, paths and class searches and the
    // frame count, and brings the nodes, streets and ambient objects back to the baseline
    // (without one: those of init). The map then equals one made afresh with those tiles;
    // its size and game stay. Not while the map updates its objects.
    void reset();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isWithinMap(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    // Hands out a tile that may be changed: the cached walking steps are dropped.
    Tile* getMutableTile(int x, int y)
    {
        CCAssert(isWithinMap(x, y), "isWithinMap(x, y)");
        stepsStale = true;
        return &tiles[static_cast<size_t>(x + y * width)];
    }
    Tile const* getTile(int x, int y) const
    {
        CCAssert(isWithinMap(x, y), "isWithinMap(x, y)");
        return &tiles[static_cast<size_t>(x + y * width)];
    }
    // The street key of every tile row by row (0 for none), null on a map without tiles.
    uint8_t const* getStreetKeys() const { return tiles.streetKeys(); }
    // 1 for every tile with an ambient object, row by row; null on a map without tiles.
    uint8_t const* getAmbientFlags() const { return tiles.ambientFlags(); }
    // Within the map and inside the play area.
    bool isAccessible(int x, int y) const { return isWithinMap(x, y) && isPlayable(x, y, 0); }

    TileGrid* getGrid() { return &grid; }
    TileGrid const* getConstGrid() const { return &grid; }

    // The four corner nodes of one tile, or of every tile of an area.
    void setTileHeight(int x, int y, float height);
    void setTileGround(int x, int y, GroundType const* ground, int subtype);
    void setTileHeights(int x, int y, int w, int h, float height);
    void setTileGrounds(int x, int y, int w, int h, GroundType const* ground, int subtype);
    // The lowest height among the nodes (x..x+w, y..y+h).
    float getBaseZ(int x, int y, int w, int h) const;

    GameInstance* getGame() const { return game; }
    void setGame(GameInstance* g) { game = g; }
    // The broker of the goods moved between the map's slots and units.
    eco::Broker& getBroker() { return broker; }
    // The A* searches the map's objects may still start (the path finder counts them).
    SearchBudget& getSearchBudget() const { return searchBudget; }
    // The candidate lists of class searches remembered by start tile.
    ClassLookups& getClassLookups() const;
    // Changes whenever a building is placed or removed, or a decaying building's durability
    // reaches or leaves 0 (noteUsabilityChanged).
    uint64_t getPlacedGeneration() const { return placedGeneration; }
    void noteUsabilityChanged() { ++placedGeneration; }
    // Changes whenever a building on the map gains a resource slot (Building::addResourceSlot):
    // the kept totals of the goods in buildings list their slots again.
    uint64_t getSlotsGeneration() const { return slotsGeneration; }
    void noteSlotsChanged() { ++slotsGeneration; }

    // Takes ownership and files the object into the update list of its interval.
    void add(MapObject* object);
    // Places a building with its footprint and tile locks; false when it does not fit
    // (the caller keeps the building then).
    bool add(int x, int y, Building* building);
    // The same without asking the class whether the building fits: for a building that takes
    // over the tiles and locks of one that stood there. False, with nothing changed, when a
    // tile lies off the map or holds a building that is not volatile.
    bool addWithoutCheck(int x, int y, Building* building);
    // Whether add(x, y, building) would place the building, changing nothing.
    bool accepts(int x, int y, Building* building) const;
    // While add(x, y, building) asks the class whether the building fits, the tile locks its
    // border check worked out (BuildingClass::checkBorderTiles) are kept here for the
    // placement that follows, so that they are not worked out a second time; at any other
    // time this does nothing.
    void keepCheckedLocks(Building const* building, int x, int y, std::map<Coordinate, TileLockInfo>&& locks) const;
    // Room for `count` more objects, `buildings` of them buildings, in the map's lists and
    // its frame schedule, before a load adds them.
    void reserveObjects(size_t count, size_t buildings);
    // While one lives, the map tells the content of its changed objects once, when the last
    // one ends, rather than after every addition and removal: a load adds a town at once.
    class ObjectsChangeBatch {
    public:
        explicit ObjectsChangeBatch(TileMap* map) : owner(map) { ++owner->changeBatches; }
        ~ObjectsChangeBatch();
        ObjectsChangeBatch(ObjectsChangeBatch const&) = delete;
        ObjectsChangeBatch& operator=(ObjectsChangeBatch const&) = delete;

    private:
        TileMap* owner;
    };
    // Takes the object off the map, its lists, its tiles and the tile locks the map gave it;
    // the caller owns it again.
    bool remove(MapObject* object);
    // Puts the ambient object on an accessible tile (false elsewhere) and places the building
    // it spawns when its footprint holds no building or street (tilemap_serialization.cpp).
    bool addAmbientObject(int x, int y, AmbientObject const* object);
    // Lets everyone drop their references now and deletes the object at the end of the frame.
    void enqueueForDeletion(MapObject* object);
    bool isEnqueuedForDeletion(MapObject const* object) const;
    std::vector<MapObject*> const& getObjects() const { return objects; }

    // A building that holds tiles of the map: the rectangle add gave it and its class then.
    struct PlacedBuilding {
        Building* building;
        BuildingClass const* buildingClass;
        int x;
        int y;
        int width;
        int height;
    };
    // Every building on the map's tiles, in no particular order: searches for buildings list
    // their candidates from it instead of reading every tile.
    std::vector<PlacedBuilding> const& getPlacedBuildings() const { return placedBuildings; }
    // The building's entry, or null when it holds no tiles of this map.
    PlacedBuilding const* findPlaced(Building const* building) const;
    // A placed building and the first of its tiles that a scan of every tile meets (columns
    // from x = width - 1 down, rows from y = height - 1 down).
    struct ScannedBuilding {
        Building* building;
        // The first tile the scan meets.
        int x;
        int y;
        // The building's footprint as placed, for searches that need not read the building.
        int originX;
        int originY;
        int width;
        int height;
    };
    // The placed buildings of the class, in the order that scan meets them; kept until the
    // buildings on the map change.
    std::vector<ScannedBuilding> const& getPlacedInScanOrder(BuildingClass const* buildingClass) const;

    void updateFrame(float dt);
    void updateSecond(float dt);
    void updateTenSeconds(float dt);

    // ---- Skipped frames ----
    // Frames updated so far, the running one included.
    uint64_t getFrameNumber() const { return frameNumber; }
    // The object being updated by the frame walk needs no update before frame wakeFrame
    // while every frame's dt stays that of the running frame: the walk skips it until then.
    // False when the map cannot: outside the frame walk, or while dt changes. *seq gets the
    // object's place in the walk's order (see framesPassed and wakeAt). The wake frame
    // starts by asking the memory for what the object will read then (FrameSchedule::sleep).
    bool letSleep(MapObject const* object, uint64_t wakeFrame, uint64_t* seq, void const* wakeHint = nullptr,
                  void const* alsoHint = nullptr);
    // The dt of the running frame (the frames' dt while objects sleep).
    float getFrameDt() const { return frameDt; }
    // Cheap test before letSleep: frames may be skipped now.
    bool maySleep() const { return steadyDt && walkList == &frameObjects; }
    // The frames whose walk has passed the object at place seq: the running frame counts
    // only once the walk is past it.
    uint64_t framesPassed(uint64_t seq) const
    {
        if (walkList == &frameObjects) {
            return seq > walkSeq ? frameNumber : frameNumber - 1;
        }
        return frameNumber;
    }
    // The object at place seq takes part in every frame again.
    void wakeAt(uint64_t seq);
    // The frame walk is updating the object (and has let go of it if it was asleep).
    bool isUpdating(MapObject const* object) const
    {
        return walkList == &frameObjects && walkIndex < frameObjects.size() && frameObjects[walkIndex] == object;
    }

    void notifyObjectMoved(MapObject const* object, int oldX, int oldY, int newX, int newY);
    void notifyZOrderChanged(MapObject const* object, int zOrder);
    void notifyTileChanged(Tile const* tile);

    // ---- Streets, walking steps and the path cache (tilemap_streets.cpp) ----

    // Recomputes the connection mask of every street tile; a changed mask (every mask when
    // forced) is told to the listeners, and any change invalidates the paths.
    void updateStreetConnections(bool force);
    // updateStreetConnections(true) on a map whose streets were just laid on tiles without
    // connections: with nobody listening only the listed street tiles (indices) are looked at.
    void connectLaidStreets(std::vector<size_t> const& streetTiles);
    // Lays a street along the path's tiles; a better street replaces a worse one.
    void buildStreet(Path const& path, StreetType const* type);
    // Takes the street off an accessible tile.
    void removeStreet(int x, int y);
    // Empties the path cache and every unit's remembered pick-up route.
    void invalidatePaths();
    // Whether one step between adjacent tiles is allowed; its cost goes to cost when given.
    bool canWalk(int fromX, int fromY, int toX, int toY, bool intoTarget, PathFinderFlags flags, float* cost) const;
    // Whether a straight line of level steps leads from one tile to the other.
    bool isLineWalkable(Coordinate const& from, Coordinate const& to, bool intoTarget) const;
    // The path finder's remembered paths, oldest first; the finder updates it while searching.
    PathCache& getPathCache() const { return pathCache; }

    // ---- Cached walking steps (tilemap_streets.cpp) ----

    // What canWalk answers for a walking step (no PathFinder_BuildStreet) without intoTarget,
    // remembered per tile and direction until the map may have changed: the cost when the
    // step is allowed, otherwise one of these codes.
    static constexpr float kStepRefused = -1.0f;         // refused, even into a target
    static constexpr float kStepOnlyIntoTarget = -2.0f;  // allowed only into a target
    static constexpr float kStepNotCached = -3.0f;       // a building takes part: ask canWalk
    // What a search with PathFinder_UseStreets adds to a step from a street tile that its street
    // does not connect towards.
    static constexpr float kOffStreetSurcharge = 5.0f;
    // What is remembered of the steps from one tile, small enough for four to share a
    // cache line.
    struct WalkingSteps {
        // By Direction: an index into the table of step costs (see getWalkingStepsOf); the
        // codes above come first, every code from 3 on stands for a cost above 0. An allowed
        // step's coded cost has the street surcharge added where its bit in offStreet is set
        // (as a float sum of the two), so that a search reads the sum in one look-up.
        uint8_t codes[8];
        // Current when it equals the map's step generation.
        uint32_t stamp;
        // Bit d: the tile's street does not connect towards d (only with PathFinder_UseStreets).
        uint8_t offStreet;
    };
    // The steps from a tile (index x + y * width); *costOfCode receives the table that turns
    // a code into the cost or one of the codes above. Only PathFinder_Diagonal and
    // PathFinder_UseStreets of flags count.
    WalkingSteps const& getWalkingStepsOf(size_t tile, PathFinderFlags flags, float const** costOfCode) const
    {
        StepCache& cache = stepCacheFor(tile, flags);
        *costOfCode = cache.costOfCode.data();
        return cache.steps[tile];
    }
    // The step records of every tile for a search that does not change the map: a record is
    // current when its stamp equals generation, otherwise getWalkingStepsOf fills it.
    struct WalkingStepTable {
        WalkingSteps const* steps;
        float const* costOfCode;
        uint32_t generation;
    };
    WalkingStepTable getWalkingStepTable(PathFinderFlags flags) const
    {
        if (tiles.empty()) {
            return WalkingStepTable{nullptr, nullptr, 0u};
        }
        StepCache& cache = stepCacheFor(0, flags);
        return WalkingStepTable{cache.steps.data(), cache.costOfCode.data(), stepGeneration};
    }
    // The eight results of the steps from a tile, by Direction.
    float const* getWalkingSteps(size_t tile, PathFinderFlags flags) const
    {
        return &stepCacheFor(tile, flags).costs[tile * 8];
    }
    // ---- What a walking unit reads of a tile (tilemap_streets.cpp) ----

    // Whether a building stands on the tile (x, y) within the map.
    bool hasBuildingAt(int x, int y) const
    {
        return (walkSummaryOf(static_cast<size_t>(x + y * width)) & kSummaryBuilding) != 0;
    }
    // True when canWalk surely allows the walking step (kWalkingFlags, no cost): onto
    // walkable ground within the play area, no building on either tile. False says nothing.
    bool isOpenWalkingStep(int fromX, int fromY, int toX, int toY) const;
    // Tile::getSpeedFactor(d, true) of the tile (x, y) within the map.
    float getWalkingSpeedFactor(int x, int y, Direction d) const;

    // Drops every cached step. Changing the map through getMutableTile, the grid or the
    // map's own operations does this already.
    void invalidateSteps() { stepsStale = true; }
    // Changes whenever a step between tiles may have changed, except where a building's
    // passage follows its stock (Building::isPassageByStock). No two maps share a generation.
    uint64_t getWalkabilityGeneration() const
    {
        if (stepsStale) {
            refreshStepCaches();
        }
        return walkabilityGeneration;
    }
    // A rectangle of tiles.
    struct Area {
        int x;
        int y;
        int width;
        int height;
    };
    // Appends the areas whose buildings changed after the walkability generation `since` of
    // this map, up to the current one, and answers true; false when another change came since
    // then (or is no longer noted): then any step may have changed. A step's cached answer
    // changed only where one of its two tiles lies in such an area.
    bool getWalkabilityChangesSince(uint64_t since, std::vector<Area>* out) const;
    // The most paths the path cache keeps: at least 100, more for a bigger town.
    size_t getPathCacheCapacity() const { return objects.size() > 100 ? objects.size() : 100; }
    size_t indexOf(Tile const* tile) const { return static_cast<size_t>(tile - tiles.data()); }

    // The best free unit for a job, or null.
    Unit* findFreeWorker(UnitClass const* unitClass) const;
    int countJoblessUnits(std::string const& controllerId) const;
    int countInhabitants() const;
    int countWorkers() const;

    void removeListener(TileMapListener const* listener);

    // At least one corner tile of the area lies in the play area widened by margin.
    bool intersectsPlayArea(int x, int y, int w, int h, int margin) const;
    // Every corner tile does; each tile of the area is reported to the receiver first.
    bool isInPlayArea(int x, int y, int w, int h, int margin, IPlacementFeedbackReceiver* receiver) const;

private:
    friend class TileGrid;

    // Inline: every accessibility check of a tile asks it.
    bool isPlayable(int x, int y, int margin) const
    {
        return std::abs(x - width / 2) + std::abs(y - height / 2) < margin + (width + height) / 4 - 4;
    }
    // The connections a street on this tile has (0 without a street).
    uint8_t streetMaskOf(int x, int y) const;
    void notifyObjectDeleted(MapObject* object);
    void closeTicketsOf(MapObject* object);
    void objectsChanged();
    // Open ObjectsChangeBatch scopes, and whether objects changed within them.
    int changeBatches = 0;
    bool changedInBatch = false;
    void flushDeletionQueue();
    // Updates a list from the last object to the first; objects may leave or join it meanwhile.
    void updateList(std::vector<MapObject*>& list, float dt);
    // The same for the frame list, skipping the objects asleep.
    void updateFrameList(float dt);
    void eraseFromList(std::vector<MapObject*>& list, MapObject* object);
    // Every tile of the footprint at (x, y) lies on the map and holds no lasting building;
    // `replaces` is set when one holds a volatile building.
    bool footprintIsFree(int x, int y, Building const* building, bool* replaces) const;
    // Wakes every object asleep (dt changed).
    void wakeAll();
    void clearGrid();
    // The destructor's teardown of the objects: every object hears of all deletions, their
    // tickets close, the tiles lose their buildings and locks, the lists empty and every
    // object (the queued ones too) is deleted.
    void deleteAllObjects();

    // What reset brings back (keepAsBaseline).
    struct Baseline;
    std::unique_ptr<Baseline> baseline;

    // The locks add's placement check kept (keepCheckedLocks), with what they were worked out
    // for: the building, its class, place, size and direction.
    struct CheckedLocks {
        bool wanted = false;
        bool held = false;
        Building const* building = nullptr;
        BuildingClass const* buildingClass = nullptr;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int direction = 0;
        std::map<Coordinate, TileLockInfo> locks;
    };
    mutable CheckedLocks checkedLocks;
    // The tile locks of the building at x, y: those the check kept when they were worked out
    // for it as it is now, else asked from its class.
    std::map<Coordinate, TileLockInfo> tileLocksOf(Building const* building, int x, int y);

    int width;
    int height;
    TileArray tiles;
    NodeArray nodes;
    GameInstance* game;
    // Outlives the objects, which cancel their bookings while the destructor deletes them.
    eco::Broker broker;
    mutable SearchBudget searchBudget;
    mutable PathCache pathCache;
    std::vector<MapObject*> objects;
    std::vector<MapObject*> deletionQueue;
    std::vector<MapObject*> frameObjects;
    // Beside the frame list, a slot per object.
    FrameSchedule frameSchedule;
    uint64_t frameNumber = 0;
    // The place of the object the frame walk is updating.
    uint64_t walkSeq = 0;
    float frameDt = 0.0f;
    // The running frame's dt is the previous frame's.
    bool steadyDt = false;
    std::vector<MapObject*> secondObjects;
    std::vector<MapObject*> tenSecondObjects;
    TileGrid grid;
    // The tiles whose locks the map gave each owner (add of a building); its removal looks
    // only at these.
    std::unordered_map<MapObject const*, std::vector<size_t>> lockedTilesOf;
    // Each building notes its own entry here (Building::placedEntry).
    std::vector<PlacedBuilding> placedBuildings;
    // Counts changes of the placed buildings; a class's scan order is kept for one count.
    uint64_t placedGeneration = 1;
    uint64_t slotsGeneration = 1;
    struct ClassScan {
        uint64_t generation = 0;
        std::vector<ScannedBuilding> buildings;
    };
    mutable std::unordered_map<BuildingClass const*, ClassScan> classScans;
    mutable std::unique_ptr<ClassLookups> classLookups;
    void unlistPlaced(Building const* building);
    // The list being updated and the index of the object being updated in it.
    std::vector<MapObject*>* walkList;
    size_t walkIndex;

    // Walking steps per tile and direction, one cache per combination of the flags that count.
    struct StepCache {
        std::vector<WalkingSteps> steps;
        // Eight per tile, by Direction.
        std::vector<float> costs;
        // The codes first, then every cost met since the last refresh (at most 256 entries;
        // a cost beyond those is coded as kStepNotCached and asked from canWalk).
        std::vector<float> costOfCode;
    };
    StepCache& stepCacheFor(size_t tile, PathFinderFlags flags) const
    {
        StepCache& cache = stepCaches[flags & (PathFinder_Diagonal | PathFinder_UseStreets)];
        if (stepsStale) {
            refreshStepCaches();
        }
        if (cache.steps.size() != tiles.size() || cache.steps[tile].stamp != stepGeneration) {
            fillWalkingSteps(cache, tile, flags);
        }
        return cache;
    }
    void refreshStepCaches() const;
    // A building joined or left the tiles of the area. What the step caches and the walk
    // summaries read of a building is whether it stands on a step's own two tiles: only the
    // steps from the area and its border, and the area's summaries, are filled again.
    void buildingTilesChanged(int x, int y, int w, int h);
    void fillWalkingSteps(StepCache& cache, size_t tile, PathFinderFlags flags) const;
    mutable StepCache stepCaches[4];
    mutable uint32_t stepGeneration = 1;
    mutable uint64_t walkabilityGeneration = 1;
    // The areas of the building changes after the generation notedSince (the last full
    // refresh's, or the newest change no longer noted), each with the generation it drew; the
    // newest kMaxNotedChanges.
    struct NotedChange {
        uint64_t generation;
        Area area;
    };
    static constexpr size_t kMaxNotedChanges = 64;
    mutable uint64_t notedSince = 0;
    mutable std::vector<NotedChange> notedChanges;
    mutable bool stepsStale = true;

    // What a step reads of a tile, in the low byte of two (the high one a stamp: current
    // while it equals summaryGeneration): walkable ground, a building, and the speed factor
    // of every step from the tile when its four corners share one ground and it has no
    // street (0: ask the tile, else an index into summarySpeeds plus one). Walking units read
    // this dense array instead of the tiles; it is dropped with the cached walking steps.
    static constexpr uint8_t kSummaryWalkable = 1;
    static constexpr uint8_t kSummaryBuilding = 2;
    static constexpr int kSummarySpeedShift = 2;
    uint8_t walkSummaryOf(size_t tile) const
    {
        if (stepsStale) {
            refreshStepCaches();
        }
        if (tile < walkSummaries.size() && (walkSummaries[tile] >> 8) == summaryGeneration) {
            return static_cast<uint8_t>(walkSummaries[tile]);
        }
        return fillWalkSummary(tile);
    }
    uint8_t fillWalkSummary(size_t tile) const;
    mutable std::vector<uint16_t> walkSummaries;
    mutable std::vector<float> summarySpeeds;
    mutable uint16_t summaryGeneration = 1;
};

}  // namespace map
}  // namespace game
