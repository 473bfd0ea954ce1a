/*
 * Builds the world shared by the map file tests: a running game with a grass map, a few building
 * classes, and writers that lay down save records field by field. Tests fill the map through
 * Content and serialize it, or compose records with buildingChunk, unitChunk and grassTiles, wrap
 * them with mapTree and load the result through loadIntoNewGame. describe turns a map into text
 * that names objects by list position, so maps before and after a load compare as strings. The
 * record writers repeat the field order and widths of the format by hand, so they must change
 * along with it.
 */
#pragma once
// Content and helpers for the map file tests: a few building classes, ambient objects,
// street kinds, a running game, hand-made records and a text picture of a map that lists
// every saved field.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../map/building/building_test_support.h"
#include "game/map/ambientobject.h"
#include "game/map/object_serialization.h"
#include "game/map/tilemap_serialization.h"
#include "game/map/unit.h"
#include "game/map/unit_serialization.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/theme.h"

namespace persisttest {

using namespace game::map;
using game::DataChunk;
using game::DataChunkType_Container;
using game::DataChunkType_Data;

// A townsperson with one saved value of its own.
class TestController : public UnitController {
public:
    TestController() : UnitController("townsman") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
    int getUpdateInterval() const override { return UpdateInterval_None; }
    void serialize(DataChunk* c, std::map<game::map::MapObject const*, unsigned short> const& m) const override
    {
        // The base part goes first and the age follows it. deserialize reads the age alone, so
        // whatever the base writes has to be consumed before deserialize is called.
        UnitController::serialize(c, m);
        c->write(age);
    }
    bool deserialize(DataChunk* c, std::map<unsigned short, game::map::MapObject*> const&) override
    {
        return c->read(&age);
    }
    float age = 0.0f;
};

// Accepts any unit, so a test can hand out the job without preparing the unit for it.
class TestJob : public UnitClass {
public:
    explicit TestJob(std::string skin_) : skin(std::move(skin_)) {}
    bool acceptsUnit(Unit const*) const override { return true; }
    std::string getSkin() const override { return skin; }
    std::string skin;
};

// Content of the tests; a running game with an empty 40 x 40 grass map.
class Content : public buildingtest::World {
public:
    Content()
    {
        // The key has to equal the name TestController passes to its base and the one UnitRecord
        // stores by default. The destructor removes the registration under the same key.
        UnitController::registerType<TestController>("townsman");
        registerCoreUnitTasks();
        bakery.addResourceSlot(ResourceSlotClass(20.0f, grain.get(), ResourceSlot_Input));
        bakery.addResourceSlot(ResourceSlotClass(20.0f, coins.get(), ResourceSlot_Output));
        // The order of these two calls fixes the job indexes in records and in describe: baker is
        // 0 and helper is 1.
        bakery.add(new TestJob("baker"));
        bakery.add(new TestJob("helper"));
        tavern.addVisitorSlot(new VisitorSlotClass("bench"));
        tavern.addVisitorSlot(new VisitorSlotClass("table"));
        // Store with an input and an output slot.
        store.addResourceSlot(ResourceSlotClass(20.0f, wood.get(), ResourceSlot_Input));
        store.addResourceSlot(ResourceSlotClass(30.0f, grain.get(), ResourceSlot_Output));
        store.setMaxWorkers(3);
        // Vein: its second slot is what mines take over.
        vein.addResourceSlot(ResourceSlotClass(5.0f, coins.get(), ResourceSlot_Output));
        vein.addResourceSlot(ResourceSlotClass(50.0f, stone.get(), ResourceSlot_Output));
        mine.addResourceSlot(ResourceSlotClass(10.0f, wood.get(), ResourceSlot_Input));
        newGame();
    }
    ~Content() override
    {
        // The game ends first, while the building classes that its objects refer to still exist;
        // the autorelease pool is popped after that.
        game.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
        // The serializer is shared by the whole program, so one that a test installed must not
        // stay behind for the next test.
        game::resetMapSerializer();
        UnitController::unregisterType("townsman");
    }

    // Replaces the game by a new one with a 40 x 40 grass map.
    void newGame(int side = 40)
    {
        // Reset on its own first: reset(new ...) alone would construct the second game while the
        // first one is still alive.
        game.reset();
        game.reset(new game::GameInstance());
        map = grassMap(&grass, side);
        game->setTileMap(map);
    }

    // Ends the running game and starts one without a map.
    void emptyGame()
    {
        game.reset();
        game.reset(new game::GameInstance());
        // Cleared so that a test cannot go on using the map of the game that has just ended.
        map = nullptr;
    }

    Building* place(BuildingClass const& c, int x, int y, Direction d = northeast)
    {
        // The building is turned before it is added, so the map judges it with its final
        // direction. A refused building is still owned here, hence the delete and the null result.
        Building* b = c.createInstance();
        b->setDirection(d);
        if (!map->add(x, y, b)) {
            delete b;
            return nullptr;
        }
        return b;
    }

    // Saves the map to bytes and back, as a file would.
    static std::unique_ptr<DataChunk> throughBytes(DataChunk* tree)
    {
        // Takes over the tree, which is gone when the function returns. The checks are EXPECTs
        // because ASSERT cannot be used in a function that returns a value, so after a failure the
        // result can be null and callers have to test it.
        std::unique_ptr<DataChunk> owned(tree);
        std::string bytes;
        EXPECT_TRUE(owned->toBytes(bytes));
        std::string error;
        std::unique_ptr<DataChunk> back(DataChunk::fromBytes(bytes.data(), bytes.size(), &error));
        EXPECT_TRUE(back) << error;
        return back;
    }

    // Loads the tree into a new game; the loaded map or null.
    TileMap* loadIntoNewGame(DataChunk* tree)
    {
        // The old game ends before the load, so anything needed from its map, such as its
        // description, must be taken beforehand. The tree stays with the caller. After a failed
        // load the game has no map and the map member stays null.
        emptyGame();
        TileMap* loaded = loadMap(game.get(), tree);
        if (loaded) {
            game->setTileMap(loaded);
            map = loaded;
        }
        return loaded;
    }

    buildingtest::AnyFacingClass store{"store", 2, 2, 0};
    BuildingClass vein{"vein", 1, 1, 0};
    BuildingClass mine{"mine", 2, 1, 0};
    BuildingClass hut{"hut", 1, 1, 0};
    BuildingClass residence{"residence", 2, 2, 0};
    BuildingClass bakery{"bakery", 2, 2, 0};
    BuildingClass tavern{"tavern", 2, 2, 0};
    AmbientObject rock{"rock", 1, 1, 1.0f, nullptr, 0, nullptr, "rock.png"};
    AmbientObject bush{"bush", 1, 1, 1.0f, nullptr, 0, nullptr, "bush.png"};
    StreetType path{'p', "path", 0, 1.0f, 1.0f, 0.0f, 0.0f};
    StreetType road{'r', "road", 0, 0.5f, 0.5f, 0.0f, 0.0f};
    // Declared after the classes and street types, so by the rules of member destruction it would
    // also go before them.
    std::unique_ptr<game::GameInstance> game;
    TileMap* map = nullptr;
};

// Hand-made records ------------------------------------------------------------------

struct SlotRecord {
    // Stored as one byte, followed by the type in two bytes and the amount as a float.
    int resourceId;
    int type;
    float amount;
};

struct BuildingRecord {
    // The defaults describe an intact store without slots or workers, in the middle of the 40 x 40
    // map that mapTree makes, so a test sets only the fields it is about.
    std::string typeId = "store";
    std::string classId = "store";
    int w = 2, h = 2, x = 20, y = 20, direction = northeast, state = 0;
    float durability = 1.0f, countdown = 0.0f;
    // The number of each pair is stored in one signed byte: -1 survives, while 200 would be read
    // back as -56.
    std::vector<std::pair<std::string, int>> foreign;
    std::vector<SlotRecord> slots;
    std::vector<int> workers;
};

// The caller owns the returned chunk. Values are narrowed without a check, so a width of 300 is
// stored as 44; a test that wants an exact value must stay within the field's width.
inline DataChunk* buildingChunk(BuildingRecord const& r)
{
    DataChunk* c = new DataChunk(DataChunkType_Data, game::SaveGameData_Objects_Building, 0);
    c->writeString(r.typeId);
    c->writeString(r.classId);
    c->write(static_cast<uint8_t>(r.w));
    c->write(static_cast<uint8_t>(r.h));
    c->write(static_cast<uint16_t>(r.x));
    c->write(static_cast<uint16_t>(r.y));
    c->write(static_cast<uint8_t>(r.direction));
    c->write(static_cast<uint8_t>(r.state));
    c->write(r.durability);
    c->write(r.countdown);
    // Each of the three lists is preceded by its own one-byte count, which holds at most 255
    // entries.
    c->write(static_cast<uint8_t>(r.foreign.size()));
    for (auto const& f : r.foreign) {
        c->writeString(f.first);
        c->write(static_cast<int8_t>(f.second));
    }
    c->write(static_cast<uint8_t>(r.slots.size()));
    for (SlotRecord const& s : r.slots) {
        c->write(static_cast<uint8_t>(s.resourceId));
        c->write(static_cast<uint16_t>(s.type));
        c->write(s.amount);
    }
    c->write(static_cast<uint8_t>(r.workers.size()));
    for (int w : r.workers) {
        c->write(static_cast<uint16_t>(w));
    }
    return c;
}

struct PickUpRecord {
    std::string key = "pick_up";
    float weight = 1.0f;
    int sourceTypes = ResourceSlot_Output;
    int wantedId = 22;
    float wantedAmount = 5.0f;
    // The references are stored as unsigned and the indexes as signed 16-bit values, so the
    // default -1 of an index is read back as -1.
    int fromRef = 0, fromIndex = -1, toRef = 0, toIndex = -1;
    float pickUpSeconds = 2.0f;
    bool pickUpInside = false;
    float deliverySeconds = 3.0f;
    bool deliveryInside = true;
    bool complain = false;
    int state = 0;
};

// Appends to a chunk that is already open instead of making one, so a lambda around it can serve
// as the active or a queued task of a UnitRecord.
inline void writePickUp(DataChunk* c, PickUpRecord const& r)
{
    c->writeString(r.key);
    c->write(r.weight);
    c->write(static_cast<int32_t>(r.sourceTypes));
    c->write(static_cast<uint8_t>(r.wantedId));
    c->write(r.wantedAmount);
    c->write(static_cast<uint16_t>(r.fromRef));
    c->write(static_cast<int16_t>(r.fromIndex));
    c->write(static_cast<uint16_t>(r.toRef));
    c->write(static_cast<int16_t>(r.toIndex));
    c->write(r.pickUpSeconds);
    c->write(r.pickUpInside);
    c->write(r.deliverySeconds);
    c->write(r.deliveryInside);
    c->write(r.complain);
    c->write(static_cast<int32_t>(r.state));
}

struct UnitRecord {
    // Row 23 is clear of the default 2 x 2 building at 20, 20, so both default records can share a
    // map.
    float x = 20.0f, y = 23.0f;
    int home = kNoObjectIndex, work = kNoObjectIndex;
    std::string controller = "townsman";
    float age = 30.0f;
    std::string jobClass;
    int jobIndex = 0;
    std::string futureClass;
    int futureIndex = 0;
    int cargoId = 0;
    float cargoAmount = 0.0f;
    std::string skin = "plain";
    int direction = south, state = Unit_Idle;
    float timer = 0.0f;
    // Tasks are callbacks that write their own bytes, which lets a test store any kind of task, or
    // a malformed one, without a record type for it here.
    std::function<void(DataChunk*)> active;
    std::vector<std::function<void(DataChunk*)>> queued;
};

inline DataChunk* unitChunk(UnitRecord const& r)
{
    DataChunk* c = new DataChunk(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
    c->write(r.x);
    c->write(r.y);
    c->write(static_cast<uint16_t>(r.home));
    c->write(static_cast<uint16_t>(r.work));
    c->writeString(r.controller);
    // A unit without a controller has just the empty name in its record. Writing an age here as
    // well would shift every later field by four bytes.
    if (!r.controller.empty()) {
        c->write(r.age);
    }
    c->writeString(r.jobClass);
    c->write(static_cast<uint8_t>(r.jobIndex));
    c->writeString(r.futureClass);
    c->write(static_cast<uint8_t>(r.futureIndex));
    c->write(static_cast<uint8_t>(r.cargoId));
    c->write(r.cargoAmount);
    c->writeString(r.skin);
    c->write(static_cast<int8_t>(r.direction));
    c->write(static_cast<uint8_t>(r.state));
    c->write(r.timer);
    // The cast picks the bool overload of write, and std::function converts to bool only
    // explicitly. The stored flag tells whether the bytes of an active task follow.
    c->write(static_cast<bool>(r.active));
    if (r.active) {
        r.active(c);
    }
    // Counts callbacks, not tasks: the record is well formed only if each callback writes exactly
    // one task. An empty callback in the list would throw when called.
    c->write(static_cast<uint16_t>(r.queued.size()));
    for (auto const& q : r.queued) {
        q(c);
    }
    return c;
}

// A data chunk with the same id and version holding the payload less its last `cut` bytes.
inline DataChunk* truncated(DataChunk* chunk, size_t cut)
{
    // Takes over the given chunk and returns a new one that the caller owns.
    std::unique_ptr<DataChunk> owned(chunk);
    const std::string payload = chunk->getPayload();
    DataChunk* c = new DataChunk(DataChunkType_Data, chunk->getId(), chunk->getVersion());
    // The min keeps the unsigned subtraction from wrapping. Ten bytes cut by 3 leave 7, and cut by
    // 20 leave none.
    c->writeBytes(payload.data(), payload.size() - std::min(cut, payload.size()));
    return c;
}

// The same record written with another version number.
inline DataChunk* withVersion(DataChunk* chunk, uint8_t version)
{
    std::unique_ptr<DataChunk> owned(chunk);
    const std::string payload = chunk->getPayload();
    // Only the number changes. The payload keeps its old layout, so a reader for the new version
    // meets bytes of the former one.
    DataChunk* c = new DataChunk(DataChunkType_Data, chunk->getId(), version);
    c->writeBytes(payload.data(), payload.size());
    return c;
}

// A version 1 tile map of flat grass without streets.
inline DataChunk* grassTiles(int w, int h, char ground = 'g')
{
    DataChunk* c = new DataChunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
    c->write(static_cast<int32_t>(w));
    c->write(static_cast<int32_t>(h));
    // Nodes are the corners of the tiles, so there is one more per side than there are tiles. For
    // 40 x 40 that makes 1681 nodes of three bytes, and the whole payload is 8 + 5043 + 1600 =
    // 6651 bytes.
    for (int i = 0; i < (w + 1) * (h + 1); ++i) {
        c->write(static_cast<uint8_t>(ground));
        c->write(static_cast<uint8_t>(0));
        c->write(static_cast<uint8_t>(0));
    }
    // One street key per tile; 0 means no street.
    for (int i = 0; i < w * h; ++i) {
        c->write(static_cast<uint8_t>(0));
    }
    return c;
}

// Callers hand over the children and keep hold of the returned container only.
inline DataChunk* container(uint16_t id, std::vector<DataChunk*> children, uint8_t version = 0)
{
    DataChunk* c = new DataChunk(DataChunkType_Container, id, version);
    for (DataChunk* child : children) {
        c->add(child);
    }
    return c;
}

// Root 2 with a 40 x 40 grass map and the given object records.
inline DataChunk* mapTree(std::vector<DataChunk*> objects)
{
    // The object records keep the order of the list, and references between them count by that
    // order.
    return container(game::SaveGameData_Root, {grassTiles(40, 40), container(game::SaveGameData_Objects, objects)});
}

// A text picture of every saved field --------------------------------------------------

inline std::string describe(TileMap const* map)
{
    // Floats are printed with the stream's default of six significant digits, so smaller
    // differences do not show. Test values such as 124.875 fit in full.
    std::ostringstream out;
    out << map->getWidth() << "x" << map->getHeight() << "\n";
    for (int y = 0; y <= map->getHeight(); ++y) {
        for (int x = 0; x <= map->getWidth(); ++x) {
            GridNode const* n = map->getConstGrid()->getNode(x, y);
            out << (n->ground ? n->ground->getKey() : '-') << n->subtype << ":" << n->height << " ";
        }
        out << "\n";
    }
    for (int y = 0; y < map->getHeight(); ++y) {
        for (int x = 0; x < map->getWidth(); ++x) {
            Tile const* t = map->getTile(x, y);
            out << (t->street ? t->street->getKey() : '.') << int(t->streetConnections)
                << (t->ambientObject ? t->ambientObject->getId() : "") << " ";
        }
        out << "\n";
    }
    std::vector<MapObject*> const& objects = map->getObjects();
    // Addresses differ between the saved and the loaded map, positions do not. Null and objects
    // that are not on the map both give -1.
    auto indexOf = [&](MapObject const* o) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i] == o) return static_cast<int>(i);
        }
        return -1;
    };
    // The helper of the bakery reads "bakery#1". A dash stands for no class, and a question mark
    // for a class missing from the list of its own building class.
    auto classText = [](UnitClass const* c) -> std::string {
        if (!c) return "-";
        std::vector<UnitClass*> const& list = c->getBuildingClass()->getWorkerUnitClasses();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == c) return c->getBuildingClass()->getTypeId() + "#" + std::to_string(i);
        }
        return "?";
    };
    // The first slot of the building at position 3 reads "3.0". Slots are matched by address, so a
    // slot its building no longer lists reads "?".
    auto slotText = [&](ResourceSlot const* s) -> std::string {
        if (!s) return "-";
        game::map::Building::ResourceSlots const& list = s->getBuilding()->getResourceSlots();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == s) return std::to_string(indexOf(s->getBuilding())) + "." + std::to_string(i);
        }
        return "?";
    };
    // The casts below are separate ifs and not a chain, so a task that is of several of these
    // kinds prints the part of each.
    auto taskText = [&](UnitTask const* t) {
        std::ostringstream o;
        o << "[" << t->getTypeId() << " w" << t->getWeight();
        if (auto a = dynamic_cast<AssignToTask const*>(t)) {
            o << " b" << indexOf(a->getBuilding()) << " " << classText(a->getNewUnitClass());
        }
        if (auto p = dynamic_cast<PickUpTask const*>(t)) {
            o << " s" << p->getState() << " t" << p->getSourceTypes() << " "
              << (p->getWanted().resource ? int(p->getWanted().resource->getId()) : 0) << "=" << p->getWanted().amount
              << " " << slotText(p->getSource()) << ">" << slotText(p->getDestination());
        }
        if (auto v = dynamic_cast<VisitBuildingTask const*>(t)) {
            o << " " << v->getVisitDuration() << (v->getVisitInside() ? "in" : "out") << " "
              << (v->getBuildingClass() ? v->getBuildingClass()->getTypeId() : "-") << " b" << indexOf(v->getBuilding())
              << " slot" << (v->getSlot() ? v->getSlot()->getClass()->getName() : "-") << " " << v->getNeed() << "="
              << v->getValue();
        }
        if (auto v = dynamic_cast<VisitBuildingAndConsumeTask const*>(t)) {
            o << " eats " << (v->getConsumed().resource ? int(v->getConsumed().resource->getId()) : 0) << "="
              << v->getConsumed().amount;
        }
        o << "]";
        return o.str();
    };
    for (MapObject const* o : objects) {
        if (Unit const* u = dynamic_cast<Unit const*>(o)) {
            // The cast gives null both for a unit without a controller and for one with a
            // controller of another type; either prints as a dash.
            auto const* ctl = dynamic_cast<TestController const*>(u->getUnitController());
            // Besides the stored fields this notes whether the unit has its job registered as a
            // listener, a link that a load has to set up again.
            out << "unit " << u->getX() << "," << u->getY() << " home" << indexOf(u->getHome()) << " work"
                << indexOf(u->getWorkHouse()) << " " << (ctl ? "townsman " + std::to_string(ctl->age) : "-") << " "
                << classText(u->getUnitClass()) << " " << classText(u->getFutureUnitClass())
                << (u->getUnitClass() && u->hasListener(u->getUnitClass()) ? " listening" : "") << " cargo"
                << (u->getCargo().resource ? int(u->getCargo().resource->getId()) : 0) << "=" << u->getCargo().amount
                << " " << u->getSkin() << " d" << u->getDirection() << " s" << u->getState() << " " << u->getTimer()
                << " active" << (u->getActiveTask() ? taskText(u->getActiveTask()) : "-") << " queued";
            for (UnitTask const* t : u->getTasks()) out << taskText(t);
            out << "\n";
        }
        Building const* b = dynamic_cast<Building const*>(o);
        // Units end here too, after their own line. Any other object adds no line but is still
        // counted by indexOf, so it moves the numbers of the objects behind it.
        if (!b) {
            continue;
        }
        out << b->getObjectTypeId() << "/" << b->getClass()->getTypeId() << " " << b->getX() << "," << b->getY() << " "
            << b->getWidth() << "x" << b->getHeight() << " d" << b->getDirection() << " s" << b->getState() << " "
            << b->getDurability() << " " << b->getCountdown() << " slots";
        for (ResourceSlot const* s : b->getResourceSlots()) {
            // The name is that of the class the slot came from: a mine that took over the second
            // slot of the vein shows "vein" there, not "mine".
            out << " " << s->getClass()->bclass->getTypeId() << "#" << int(s->getStock()->getResource()->getId()) << "/"
                << s->getClass()->type << "=" << s->getStock()->getAmount();
        }
        out << " workers";
        // Workers are listed in their stored order, so a load that brings back the same workers in
        // another order counts as a difference.
        for (Unit const* u : b->getWorkers()) {
            out << " " << indexOf(u);
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace persisttest
