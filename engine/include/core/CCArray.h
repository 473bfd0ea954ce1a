/*
 * Wraps a vector of CCObject pointers as an engine object, so an array can itself be an element of
 * another array. Callers use the index and object methods, or reach the vector through data(),
 * begin() and end(). CCARRAY_FOREACH walks by index, reads count() again before each pass and
 * stops early at a null element.
 */
#pragma once
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// An array of engine objects that retains its elements (node children, JSON arrays).
class CCArray : public CCObject {
public:
    CCArray() = default;
    // Reserves storage only: CCArray(8) has room for eight pointers, yet count() is 0.
    explicit CCArray(unsigned int capacity) { m_data.reserve(capacity); }
    ~CCArray() override;

    static CCArray* array();
    static CCArray* arrayWithCapacity(unsigned int capacity);
    static CCArray* arrayWithArray(CCArray* other);

    bool init() { return true; }
    bool initWithCapacity(unsigned int capacity)
    {
        // Existing elements stay, and a capacity below the current one changes nothing, so this
        // does not reset a filled array.
        m_data.reserve(capacity);
        return true;
    }

    unsigned int count() const { return static_cast<unsigned int>(m_data.size()); }
    unsigned int capacity() const { return static_cast<unsigned int>(m_data.capacity()); }
    // Index of the object or UINT_MAX.
    unsigned int indexOfObject(const CCObject* object) const;
    CCObject* objectAtIndex(unsigned int index) const;
    CCObject* lastObject() const;
    CCObject* randomObject() const;
    bool containsObject(const CCObject* object) const;

    void addObject(CCObject* object);
    void addObjectsFromArray(CCArray* other);
    void insertObject(CCObject* object, unsigned int index);
    void removeLastObject();
    void removeObject(CCObject* object);
    void removeObjectAtIndex(unsigned int index);
    void removeObjectsInArray(CCArray* other);
    void removeAllObjects();
    void fastRemoveObject(CCObject* object);
    void fastRemoveObjectAtIndex(unsigned int index);
    void exchangeObjectAtIndex(unsigned int index1, unsigned int index2);
    void replaceObjectAtIndex(unsigned int index, CCObject* object);
    void reverseObjects();

    // Direct storage access for code that arranges elements itself.
    std::vector<CCObject*>& data() { return m_data; }
    const std::vector<CCObject*>& data() const { return m_data; }
    // Vector iterators for range-based for; growth of the storage invalidates them.
    std::vector<CCObject*>::iterator begin() { return m_data.begin(); }
    std::vector<CCObject*>::iterator end() { return m_data.end(); }

    CCObject* copyWithZone(CCZone* zone) override;

private:
    // The vector copies bare pointers and never touches reference counts, so code that writes
    // through data() must keep retains and releases balanced itself.
    std::vector<CCObject*> m_data;
};

// Iterates an array that may be null; the body must not change the array.
#define CCARRAY_FOREACH(__array__, __object__)                                              \
    if ((__array__) && (__array__)->count() > 0)                                            \
        for (unsigned int __idx__##__object__ = 0;                                          \
             __idx__##__object__ < (__array__)->count() &&                                  \
             (((__object__) = (__array__)->objectAtIndex(__idx__##__object__)) != nullptr); \
             ++__idx__##__object__)

}  // namespace cocos2d
