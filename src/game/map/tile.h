#pragma once
// Height nodes, tile locks and tiles of the tile map.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "game/map/direction.h"
#include "game/map/groundtype.h"

namespace game {
namespace map {

class AmbientObject;
class Building;
class MapObject;

// One height node: a corner shared by up to four tiles.
struct GridNode {
    GroundType const* ground = nullptr;
    // Chooses among the art variants of the ground (0 to 255).
    int subtype = 0;
    float height = 0.0f;

    bool hasGroundFlag(int flag) const { return ground && ground->hasFlag(flag); }
    // other's height less heightOffset equals ours (within 0.0001), same ground key and,
    // when asked, the same subtype.
    bool matches(GridNode const& other, float heightOffset, bool withSubtype) const;
};

// The objects holding a tile lock: a small array that keeps one owner without an allocation.
class TileLockOwners {
public:
    typedef MapObject* const* const_iterator;
    typedef MapObject** iterator;

    TileLockOwners() {}
    TileLockOwners(size_t count, MapObject* owner);
    TileLockOwners(TileLockOwners const& other);
    TileLockOwners(TileLockOwners&& other) noexcept;
    TileLockOwners& operator=(TileLockOwners const& other);
    TileLockOwners& operator=(TileLockOwners&& other) noexcept;
    ~TileLockOwners()
    {
        if (capacity > 1) {
            delete[] held.items;
        }
    }

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    iterator begin() { return capacity > 1 ? held.items : &held.one; }
    iterator end() { return begin() + count; }
    const_iterator begin() const { return capacity > 1 ? held.items : &held.one; }
    const_iterator end() const { return begin() + count; }
    MapObject* front() const { return *begin(); }
    void push_back(MapObject* owner);
    // Keeps the order of the others.
    iterator erase(iterator at);
    void clear() { count = 0; }

private:
    // `one` while at most one owner fits (capacity 0 or 1), else `items`.
    union Held {
        MapObject* one;
        MapObject** items;
    } held{nullptr};
    // 16 bits each, so that the lock's flags fit in the rest of the last word.
    uint16_t count = 0;
    uint16_t capacity = 1;
};

// What may still be built on a tile, and which objects hold that restriction.
struct TileLockInfo {
    // The flags below go in the owners' unused bytes: a map holds one lock per tile.
    [[no_unique_address]] TileLockOwners owners;
    bool allow_buildings;
    bool allow_streets;
    // The owning building needs this tile to stay a walkable border.
    bool requires_border;

    // Inline: a map makes one per tile.
    TileLockInfo() : allow_buildings(true), allow_streets(true), requires_border(false) {}
    // Owned by owner: forbids buildings, allows streets.
    explicit TileLockInfo(MapObject* owner);

    void addOwner(MapObject* owner);
    // Removes the first occurrence; the lock returns to the default once nobody holds it.
    void removeOwner(MapObject* owner);
    void reset();
    bool lockedBy(MapObject const* object) const;
    bool isDefault() const { return owners.empty() && allow_buildings && allow_streets && !requires_border; }
    // Every owner is a volatile building.
    bool canClear() const;
    // Takes every owning building off its map and queues it for deletion.
    void clear();
    // Adds the other lock's owners; the restrictions of both apply.
    void merge(TileLockInfo const& other);
};

static_assert(sizeof(TileLockInfo) == sizeof(void*) + 8, "the lock's flags share the owners' last word");

struct Tile;

// Kept by TileArray right before a map's first tile: one byte a tile that saving reads instead
// of the tiles (the street key, 0 for none, and whether an ambient object stands there, 1 or 0)
// and the map's grid of nodes, where its tiles find their corners.
struct TileBytes {
    // The ambient objects of the tiles whose byte is 1, by tile index.
    struct AmbientObjects;

    TileBytes();
    ~TileBytes();
    TileBytes(TileBytes const&) = delete;
    TileBytes& operator=(TileBytes const&) = delete;

    uint8_t* streetKeys = nullptr;
    uint8_t* ambient = nullptr;
    GridNode* nodes = nullptr;
    AmbientObjects* ambientObjects;
};

// A tile's street: reads as the pointer; set on a tile of a map, it also writes the tile's
// byte in that map's TileBytes. Policy gives the byte of a value, the column of TileBytes and
// the member's offset in Tile.
template <class T, class Policy>
class TileField {
public:
    TileField() {}
    // A copy of a tile stands on no map: copying notes nothing.
    TileField(TileField const& other) : value(other.value) {}
    TileField& operator=(TileField const& other)
    {
        set(other.value);
        return *this;
    }
    TileField& operator=(T const* v)
    {
        set(v);
        return *this;
    }
    operator T const*() const { return value; }
    T const* operator->() const { return value; }

private:
    inline void set(T const* v);
    T const* value = nullptr;
};

struct StreetField {
    static uint8_t byteOf(StreetType const* street) { return street ? static_cast<uint8_t>(street->getKey()) : 0; }
    static constexpr uint8_t* TileBytes::*column = &TileBytes::streetKeys;
    static inline size_t offset();
};

// A tile's ambient object: reads and writes as the pointer, which a tile of a map keeps in
// its map's TileBytes (its byte and the AmbientObjects) and a tile on no map aside: few tiles
// have one, and the tiles of a map do not pay a word each for it.
class TileAmbient {
public:
    TileAmbient() {}
    // The tile's copy keeps the object aside itself.
    TileAmbient(TileAmbient const&) {}
    TileAmbient& operator=(TileAmbient const& other)
    {
        set(other.get());
        return *this;
    }
    TileAmbient& operator=(AmbientObject const* v)
    {
        set(v);
        return *this;
    }
    operator AmbientObject const*() const { return get(); }
    AmbientObject const* operator->() const { return get(); }

private:
    inline AmbientObject const* get() const;
    inline void set(AmbientObject const* v);
};

// The four edge neighbours of a tile by edge direction: (x, y - 1), (x + 1, y), (x, y + 1),
// (x - 1, y); null beyond the map. A tile only keeps which of them exist: they are found
// from its place among the map's tiles, whose row length the tile keeps.
class TileNeighbours {
public:
    class const_iterator {
    public:
        const_iterator(TileNeighbours const* neighbours, int direction) : of(neighbours), d(direction) {}
        Tile* operator*() const { return (*of)[d]; }
        const_iterator& operator++()
        {
            ++d;
            return *this;
        }
        bool operator==(const_iterator const& o) const { return d == o.d && of == o.of; }
        bool operator!=(const_iterator const& o) const { return !(*this == o); }

    private:
        TileNeighbours const* of;
        int d;
    };

    TileNeighbours() {}
    // A copy of a tile stands on no map: it has no neighbours.
    TileNeighbours(TileNeighbours const&) {}
    TileNeighbours& operator=(TileNeighbours const&)
    {
        present = 0;
        return *this;
    }

    inline Tile* operator[](int d) const;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, 4); }

    // Set in `present` for a tile in its map's TileArray.
    static constexpr uint8_t kOnMap = 0x10;
    // Set in `present` for a tile on no map that keeps its north corner or its ambient object
    // aside (see Tile).
    static constexpr uint8_t kAside = 0x20;

private:
    friend class TileMap;
    friend struct Tile;
    explicit TileNeighbours(uint8_t present_) : present(present_) {}
    // Bit d: neighbour d lies on the map; kOnMap; kAside.
    uint8_t present = 0;
};

struct Tile {
    // First, so that it finds its tile (a standard-layout class and its first member share
    // their address).
    TileNeighbours neighbours;
    // Bit d: the street connects towards direction d.
    uint8_t streetConnections = 0;
    // A map side is at most kMaxMapSide tiles: places and the row length fit in 16 bits.
    int16_t x = 0;
    int16_t y = 0;
    // The nodes a row of the tile's grid: the south corner lies that far plus one past the
    // north corner.
    uint16_t columns = 0;
    TileField<StreetType, StreetField> street;
    [[no_unique_address]] TileAmbient ambientObject;
    // Not owned.
    Building* building = nullptr;
    TileLockInfo lock;

    // The four corners of a tile: north (x, y), east (x + 1, y), south (x + 1, y + 1) and west
    // (x, y + 1), each null while north is.
    struct Nodes {
        GridNode* north;
        std::ptrdiff_t columns;
        GridNode* east() const { return north ? north + 1 : nullptr; }
        GridNode* south() const { return north ? north + columns + 1 : nullptr; }
        GridNode* west() const { return north ? north + columns : nullptr; }
    };

    // Provided, so that making a tile sets its members once instead of clearing it first.
    Tile() {}
    // A tile of a map, whose nodes lie in its map's TileBytes, `columns` a row; bit d of
    // `present` says that neighbour d lies on the map, kOnMap that the tile lies in its map's
    // TileArray. Every member is written once.
    Tile(int x_, int y_, std::ptrdiff_t columns_, uint8_t present)
        : neighbours(present), x(static_cast<int16_t>(x_)), y(static_cast<int16_t>(y_)),
          columns(static_cast<uint16_t>(columns_))
    {
    }
    // A copy stands on no map and keeps the other's corners and ambient object aside.
    Tile(Tile const& other);
    Tile& operator=(Tile const& other);
    ~Tile();

    // A tile of a map finds its corners from its place; a tile on no map keeps its north
    // corner aside (copies are rare: the tiles of a map do not pay a word each for it).
    inline Nodes nodes() const;
    bool isFlat() const;
    bool isLevelAlong(Direction d) const;
    bool isWalkable() const;
    bool hasBuildableGround() const;
    bool isBuildable() const;
    // What isBuildable asks of the tile besides its ground: no building other than a volatile
    // one, no connected street, and the lock allows buildings.
    bool isFreeForBuilding() const;
    // Flat, walkable or bridgeable, and the side neighbours across an edge step are level
    // along it: where a bridge piece may go.
    bool isFlatAlong(Direction d) const;
    bool connectsToStreets() const;
    bool hasStreetConnectionTo(Direction d) const;
    float getSpeedFactor(Direction d, bool useStreet) const;
    float getCostFactor(Direction d, bool useStreet) const;
    // The tile's byte in the column of its map's TileBytes; null for a tile on no map.
    inline uint8_t* savedByte(uint8_t* TileBytes::*column);

    // What a tile on no map keeps aside.
    struct Aside {
        GridNode* north;
        AmbientObject const* ambient;
    };

private:
    friend class TileAmbient;
    // Both null if nothing is kept.
    Aside aside() const;
    // Keeps a aside, or nothing once both are null.
    void keepAside(Aside a);
    inline AmbientObject const* ambient() const;
    void setAmbient(AmbientObject const* object);
    // The object of a tile whose byte is 1.
    static AmbientObject const* ambientAt(TileBytes const* bytes, std::ptrdiff_t index);
    // The tile's index among its map's tiles, row by row.
    std::ptrdiff_t mapIndex() const { return x + y * (static_cast<std::ptrdiff_t>(columns) - 1); }
    // TileArray keeps its TileBytes right before the first tile.
    TileBytes const* mapBytes() const
    {
        return reinterpret_cast<TileBytes const*>(reinterpret_cast<char const*>(this - mapIndex()) - sizeof(TileBytes));
    }
    // The two nodes of the edge crossed by an edge direction.
    void edgeNodes(int d, GridNode const*& a, GridNode const*& b) const;
    template <class GroundFactor, class StreetFactor>
    float stepFactor(Direction d, bool useStreet, GroundFactor ground, StreetFactor street) const;
};

static_assert(std::is_standard_layout<Tile>::value, "a tile's neighbours find it from their own address");
// A map makes its tiles in one pass over a block: every byte counts.
static_assert(sizeof(void*) != 8 || sizeof(Tile) == 40, "a tile takes 40 bytes");

Tile::Nodes Tile::nodes() const
{
    const std::ptrdiff_t row = columns;
    if (neighbours.present & TileNeighbours::kOnMap) {
        return Nodes{mapBytes()->nodes + x + y * row, row};
    }
    return Nodes{(neighbours.present & TileNeighbours::kAside) ? aside().north : nullptr, row};
}

AmbientObject const* Tile::ambient() const
{
    if (neighbours.present & TileNeighbours::kOnMap) {
        const std::ptrdiff_t index = mapIndex();
        TileBytes const* bytes = mapBytes();
        return bytes->ambient[index] ? ambientAt(bytes, index) : nullptr;
    }
    return (neighbours.present & TileNeighbours::kAside) ? aside().ambient : nullptr;
}

uint8_t* Tile::savedByte(uint8_t* TileBytes::*column)
{
    if (!(neighbours.present & TileNeighbours::kOnMap)) {
        return nullptr;
    }
    const std::ptrdiff_t index = mapIndex();
    return mapBytes()->*column + index;
}

size_t StreetField::offset()
{
    return offsetof(Tile, street);
}

AmbientObject const* TileAmbient::get() const
{
    Tile const* tile =
        reinterpret_cast<Tile const*>(reinterpret_cast<char const*>(this) - offsetof(Tile, ambientObject));
    return tile->ambient();
}

void TileAmbient::set(AmbientObject const* v)
{
    Tile* tile = reinterpret_cast<Tile*>(reinterpret_cast<char*>(this) - offsetof(Tile, ambientObject));
    tile->setAmbient(v);
}

template <class T, class Policy>
void TileField<T, Policy>::set(T const* v)
{
    value = v;
    Tile* tile = reinterpret_cast<Tile*>(reinterpret_cast<char*>(this) - Policy::offset());
    if (uint8_t* byte = tile->savedByte(Policy::column)) {
        *byte = Policy::byteOf(v);
    }
}

Tile* TileNeighbours::operator[](int d) const
{
    if (d < 0 || d > 3 || !(present & (1u << d))) {
        return nullptr;
    }
    // The tile lies in its map's array of tiles (present is only set there), which the
    // tile is not const in.
    Tile* self = const_cast<Tile*>(reinterpret_cast<Tile const*>(this));
    const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(self->columns) - 1;
    switch (d) {
    case 0: return self - width;
    case 1: return self + 1;
    case 2: return self + width;
    default: return self - 1;
    }
}

}  // namespace map
}  // namespace game
