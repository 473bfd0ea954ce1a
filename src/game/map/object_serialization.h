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

// A map from keys to values kept as one vector sorted by key: saves and loads add their
// entries in rising key order, which costs a push at the end, and look them up by binary
// search without a node per entry. Small integer keys that sit at their own position (record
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

// Writing: object to its index among the saved records.
typedef SortedMapping<MapObject const*, unsigned short> ObjectWriteMapping;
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
