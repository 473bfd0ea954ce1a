#pragma once
// Shared pieces of the map object records: the object mappings of a save and the failure
// flag of a running map load.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace game {
namespace map {

class MapObject;

// A map from keys to values kept as one vector sorted by key: loads add their entries in
// rising key order, which costs a push at the end, and look them up by binary search
// without a node per entry. Small integer keys that sit at their own position (record
// indices 0, 1, 2, ...) are found without a search.
template <class Key, class Value>
class SortedMapping {
public:
    typedef std::pair<Key, Value> value_type;
    typedef value_type const* const_iterator;

    SortedMapping() {}
    SortedMapping(std::initializer_list<value_type> entries) { *this = entries; }
    SortedMapping& operator=(std::initializer_list<value_type> entries)
    {
        items.clear();
        for (value_type const& e : entries) {
            emplace(e.first, e.second);
        }
        return *this;
    }

    const_iterator begin() const { return items.data(); }
    const_iterator end() const { return items.data() + items.size(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    void clear() { items.clear(); }
    void reserve(size_t n) { items.reserve(n); }

    const_iterator find(Key const& key) const
    {
        if constexpr (std::is_integral<Key>::value) {
            const size_t at = static_cast<size_t>(key);
            if (at < items.size() && items[at].first == key) {
                return &items[at];
            }
        }
        const size_t at = lowerBound(key);
        return at < items.size() && items[at].first == key ? &items[at] : end();
    }
    size_t count(Key const& key) const { return find(key) != end() ? 1 : 0; }

    // Adds the entry unless the key is taken: the key's entry and whether it was added.
    std::pair<const_iterator, bool> emplace(Key const& key, Value const& value)
    {
        if (items.empty() || std::less<Key>()(items.back().first, key)) {
            items.emplace_back(key, value);
            return {&items.back(), true};
        }
        const size_t at = lowerBound(key);
        if (items[at].first == key) {
            return {&items[at], false};
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), value_type(key, value));
        return {&items[at], true};
    }
    // The hint is not needed: an entry at the end costs a push anyway.
    const_iterator emplace_hint(const_iterator, Key const& key, Value const& value)
    {
        return emplace(key, value).first;
    }
    Value& operator[](Key const& key)
    {
        const_iterator at = emplace(key, Value()).first;
        return items[static_cast<size_t>(at - begin())].second;
    }

private:
    size_t lowerBound(Key const& key) const
    {
        auto at = std::lower_bound(items.begin(), items.end(), key,
                                   [](value_type const& e, Key const& k) { return std::less<Key>()(e.first, k); });
        return static_cast<size_t>(at - items.begin());
    }

    std::vector<value_type> items;
};

// Writing: object to its index among the saved records, as an open-addressing hash table
// (linear probing, at most half full): numbering a save's objects is one insert each and a
// reference one probe, with no sort. Null is never numbered.
class ObjectNumbering {
public:
    typedef std::pair<MapObject const*, unsigned short> value_type;
    typedef value_type const* const_iterator;

    ObjectNumbering() {}
    ObjectNumbering(std::initializer_list<value_type> entries)
    {
        reserve(entries.size());
        for (value_type const& e : entries) {
            emplace(e.first, e.second);
        }
    }

    // Not an entry: what find answers for an object without a number.
    const_iterator end() const { return nullptr; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear()
    {
        std::fill(slots.begin(), slots.end(), value_type(nullptr, 0));
        count_ = 0;
    }
    // Room for `n` entries without a rehash.
    void reserve(size_t n)
    {
        if (2 * n > slots.size()) {
            rehash(2 * n);
        }
    }

    const_iterator find(MapObject const* object) const
    {
        if (!object || slots.empty()) {
            return end();
        }
        for (size_t at = slotOf(object);; at = (at + 1) & mask) {
            value_type const& slot = slots[at];
            if (slot.first == object) {
                return &slot;
            }
            if (!slot.first) {
                return end();
            }
        }
    }
    size_t count(MapObject const* object) const { return find(object) != end() ? 1 : 0; }

    // Adds the entry unless the object has a number: the object's entry and whether it was
    // added (null: end() and false).
    std::pair<const_iterator, bool> emplace(MapObject const* object, unsigned short number)
    {
        if (!object) {
            return {end(), false};
        }
        if (2 * (count_ + 1) > slots.size()) {
            rehash(2 * (count_ + 1));
        }
        size_t at = slotOf(object);
        for (; slots[at].first; at = (at + 1) & mask) {
            if (slots[at].first == object) {
                return {&slots[at], false};
            }
        }
        slots[at] = value_type(object, number);
        ++count_;
        return {&slots[at], true};
    }

    // The object's number, made 0 when it had none (null has a number of its own that no
    // find answers).
    unsigned short& operator[](MapObject const* object)
    {
        const_iterator at = emplace(object, 0).first;
        return at ? slots[static_cast<size_t>(at - slots.data())].second : nullNumber;
    }

private:
    size_t slotOf(MapObject const* object) const
    {
        // Fibonacci hashing of the address; objects are at least 16 bytes apart.
        const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 4;
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    // A table of at least `wanted` slots (a power of two), holding the entries.
    void rehash(size_t wanted)
    {
        size_t capacity = 16;
        int bits = 4;
        while (capacity < wanted) {
            capacity *= 2;
            ++bits;
        }
        std::vector<value_type> old(capacity, value_type(nullptr, 0));
        old.swap(slots);
        mask = capacity - 1;
        shift = 64 - bits;
        count_ = 0;
        for (value_type const& e : old) {
            if (e.first) {
                emplace(e.first, e.second);
            }
        }
    }

    std::vector<value_type> slots;
    unsigned short nullNumber = 0;
    size_t mask = 0;
    int shift = 64;
    size_t count_ = 0;
};

typedef ObjectNumbering ObjectWriteMapping;
// Reading: record index to the object made from it.
typedef SortedMapping<unsigned short, MapObject*> ObjectReadMapping;

// Home and work house references store the plain index; this value means none.
static const uint16_t kNoObjectIndex = 0xFFFF;

// Marks the map load running on this thread as failed and logs the reason. Records that do
// not fit the registered content (unknown keys, ids or indices) report here instead of
// stopping the program; the loader then rejects the whole file.
void failMapLoad(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Whether a failure was reported since the outermost MapLoadScope of this thread began.
bool hasMapLoadFailed();

// Brackets one map load on this thread; nested scopes share the outermost one's flag.
class MapLoadScope {
public:
    MapLoadScope();
    ~MapLoadScope();
    MapLoadScope(MapLoadScope const&) = delete;
    MapLoadScope& operator=(MapLoadScope const&) = delete;
};

}  // namespace map
}  // namespace game
