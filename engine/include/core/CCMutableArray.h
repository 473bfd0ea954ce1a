/*
 * Stores pointers in a std::vector and holds one reference for each stored entry. Adding retains
 * before storing, and removal takes the pointer out before releasing it, so a destructor that runs
 * during the release finds the entry already gone. Lookups compare pointers, not contents, and the
 * getters return pointers without an extra retain. Where a removal takes a release flag, false
 * drops the entry but leaves its reference for the caller to release.
 */
#pragma once
#include <algorithm>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// A growable array that retains its elements. T is a pointer to a CCObject subclass.
template <class T = CCObject*>
class CCMutableArray : public CCObject {
public:
    typedef typename std::vector<T>::iterator CCMutableArrayIterator;
    typedef typename std::vector<T>::reverse_iterator CCMutableArrayRevIterator;

    // Reserves memory only: count() is still 0 afterwards.
    explicit CCMutableArray(unsigned int capacity = 0) { m_array.reserve(capacity); }
    ~CCMutableArray() override { removeAllObjects(); }

    static CCMutableArray<T>* arrayWithArray(CCMutableArray<T>* other)
    {
        // A null source gives an empty array. Both branches yield a new object handed to the
        // autorelease pool, so a caller that keeps it must retain it.
        CCMutableArray<T>* a = other ? other->copy() : new CCMutableArray<T>();
        a->autorelease();
        return a;
    }

    unsigned int count() const { return static_cast<unsigned int>(m_array.size()); }
    unsigned int capacity() const { return static_cast<unsigned int>(m_array.capacity()); }
    bool containsObject(T object) const { return std::find(m_array.begin(), m_array.end(), object) != m_array.end(); }
    // Index of the object or -1 (as unsigned, 0xffffffff).
    unsigned int getIndexOfObject(T object) const
    {
        auto it = std::find(m_array.begin(), m_array.end(), object);
        return it == m_array.end() ? static_cast<unsigned int>(-1) : static_cast<unsigned int>(it - m_array.begin());
    }
    // An index past the end gives null, so the -1 of a failed getIndexOfObject also ends up as
    // null here.
    T getObjectAtIndex(unsigned int index) const { return index < m_array.size() ? m_array[index] : nullptr; }
    T getLastObject() const { return m_array.empty() ? nullptr : m_array.back(); }

    void addObject(T object)
    {
        if (!object) return;
        object->retain();
        m_array.push_back(object);
    }
    void addObjectsFromArray(CCMutableArray<T>* other)
    {
        if (!other) return;
        // The snapshot allows an array to be appended to itself: addObject may reallocate m_array,
        // which would invalidate a loop running over it.
        std::vector<T> copy = other->m_array;
        for (T o : copy) addObject(o);
    }
    void insertObjectAtIndex(T object, unsigned int index)
    {
        if (!object) return;
        object->retain();
        // An index at or past the end appends: with 3 elements, index 7 stores the object at
        // position 3.
        if (index >= m_array.size())
            m_array.push_back(object);
        else
            m_array.insert(m_array.begin() + index, object);
    }
    void replaceObjectAtIndex(unsigned int index, T object, bool release = true)
    {
        if (!object || index >= m_array.size()) return;
        // Retained before the old entry is released, because both may be the same object and the
        // release could otherwise drop its last reference.
        object->retain();
        T old = m_array[index];
        m_array[index] = object;
        if (release && old) old->release();
    }
    void removeLastObject(bool release = true)
    {
        if (m_array.empty()) return;
        T o = m_array.back();
        m_array.pop_back();
        if (release && o) o->release();
    }
    void removeObject(T object, bool release = true)
    {
        // Only the first match goes; further entries of the same object keep their place and their
        // reference.
        auto it = std::find(m_array.begin(), m_array.end(), object);
        if (it == m_array.end()) return;
        m_array.erase(it);
        if (release && object) object->release();
    }
    void removeObjectsInArray(CCMutableArray<T>* other)
    {
        if (!other) return;
        // A snapshot again, since other may be this array. Each listed object removes one
        // occurrence: [a, b, a] minus [a] leaves [b, a].
        std::vector<T> copy = other->m_array;
        for (T o : copy) removeObject(o);
    }
    void removeObjectAtIndex(unsigned int index, bool release = true)
    {
        if (index >= m_array.size()) return;
        T o = m_array[index];
        m_array.erase(m_array.begin() + index);
        if (release && o) o->release();
    }
    void removeAllObjects(bool release = true)
    {
        std::vector<T> old;
        // After the swap m_array is empty, so code reached from a destructor can change this array
        // without disturbing the loop below.
        old.swap(m_array);
        if (release) {
            for (T o : old)
                if (o) o->release();
        }
    }

    CCMutableArrayIterator begin() { return m_array.begin(); }
    CCMutableArrayIterator end() { return m_array.end(); }
    CCMutableArrayRevIterator rbegin() { return m_array.rbegin(); }
    CCMutableArrayRevIterator rend() { return m_array.rend(); }
    const std::vector<T>& items() const { return m_array; }

    // Shallow copy: the new array retains the same objects. It is not autoreleased, so the caller
    // owns the result.
    CCMutableArray<T>* copy()
    {
        CCMutableArray<T>* a = new CCMutableArray<T>(count());
        for (T o : m_array) a->addObject(o);
        return a;
    }
    CCObject* copyWithZone(CCZone*) override { return copy(); }

private:
    std::vector<T> m_array;
};

}  // namespace cocos2d
