/*
 * Keeps one reference for each value in a std::map. setObject is the one place that stores
 * entries, and it refuses null, which is why a null from objectForKey means "no such key" and a
 * null from next() means "finished". Iteration state lives in the dictionary itself (m_iter), so
 * two begin()/next() loops over the same dictionary cannot be nested; map() or allKeys() serve
 * that case.
 */
#pragma once
#include <map>
#include <string>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// A map from string or integer keys to retained engine objects; keys iterate in sorted order.
template <class K = std::string, class V = CCObject*>
class CCMutableDictionary : public CCObject {
public:
    typedef std::map<K, V> CCObjectMap;
    typedef typename CCObjectMap::iterator CCObjectMapIter;

    CCMutableDictionary() = default;
    ~CCMutableDictionary() override { removeAllObjects(); }

    unsigned int count() const { return static_cast<unsigned int>(m_Map.size()); }

    std::vector<K> allKeys() const
    {
        std::vector<K> keys;
        keys.reserve(m_Map.size());
        for (const auto& kv : m_Map) keys.push_back(kv.first);
        return keys;
    }
    std::vector<K> allKeysForObject(V object) const
    {
        std::vector<K> keys;
        // Matches by pointer, not isEqual, and visits the whole map, so the cost grows with the
        // number of entries.
        for (const auto& kv : m_Map)
            if (kv.second == object) keys.push_back(kv.first);
        return keys;
    }

    V objectForKey(const K& key) const
    {
        auto it = m_Map.find(key);
        return it == m_Map.end() ? nullptr : it->second;
    }

    // Stores the object (retained); an existing entry under the key is released.
    // Returns false for a null object.
    bool setObject(V object, const K& key)
    {
        if (!object) return false;
        // Retained before the old value is released: storing the same object again under its key
        // then leaves its count unchanged instead of possibly deleting it.
        object->retain();
        auto it = m_Map.find(key);
        if (it != m_Map.end()) {
            V old = it->second;
            it->second = object;
            if (old) old->release();
        } else {
            m_Map.emplace(key, object);
        }
        return true;
    }

    void removeObjectForKey(const K& key)
    {
        auto it = m_Map.find(key);
        if (it == m_Map.end()) return;
        V old = it->second;
        // Erased before the release, so a destructor that looks up this key no longer finds the
        // dying object.
        m_Map.erase(it);
        if (old) old->release();
    }

    void removeAllObjects()
    {
        CCObjectMap old;
        old.swap(m_Map);
        for (auto& kv : old)
            if (kv.second) kv.second->release();
        // The entries m_iter could refer to are gone with the old map, so the cursor is set to the
        // end and next() returns null.
        m_iter = m_Map.end();
    }

    // Engine-style iteration: begin(), then next(&key) until it returns null.
    bool begin()
    {
        m_iter = m_Map.begin();
        return m_iter != m_Map.end();
    }
    V next(K* key = nullptr)
    {
        // Also the answer before any begin(), because m_iter starts at the end.
        if (m_iter == m_Map.end()) return nullptr;
        V value = m_iter->second;
        if (key) *key = m_iter->first;
        // The cursor moves on before the value is returned, so the caller may remove the entry it
        // has just received and continue.
        ++m_iter;
        return value;
    }
    void end() { m_iter = m_Map.end(); }

    const CCObjectMap& map() const { return m_Map; }

    static CCMutableDictionary<K, V>* dictionaryWithDictionary(CCMutableDictionary<K, V>* other)
    {
        auto* d = new CCMutableDictionary<K, V>();
        if (other)
            for (auto& kv : other->m_Map) d->setObject(kv.second, kv.first);
        d->autorelease();
        return d;
    }

    CCObject* copyWithZone(CCZone*) override
    {
        // Shallow copy: keys are copied, values are shared and retained once more. The zone is not
        // used, and the caller owns the result.
        auto* d = new CCMutableDictionary<K, V>();
        for (auto& kv : m_Map) d->setObject(kv.second, kv.first);
        return d;
    }

private:
    CCObjectMap m_Map;
    // Must stay declared after m_Map, since members are initialised in declaration order and this
    // one reads the map.
    CCObjectMapIter m_iter = m_Map.end();
};

// The engine's usual dictionary of property lists.
typedef CCMutableDictionary<std::string, CCObject*> CCDictionary;

}  // namespace cocos2d
