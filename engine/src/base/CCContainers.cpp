/*
 * Implements a string object, a growable array and a set, with reference counting for the
 * elements. Array and set retain what they store and release it on removal, after the element has
 * left the container, so code run by a destructor sees a consistent state. The array looks
 * elements up by pointer, not by content. The static factories return autoreleased objects, while
 * copies belong to the caller.
 */
#include <strings.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CCArray.h"
#include "CCSet.h"
#include "CCString.h"

namespace cocos2d {

// ---- CCString ----

CCString* CCString::stringWithCString(const char* str)
{
    auto* s = new CCString(str);
    s->autorelease();
    return s;
}

CCString* CCString::stringWithString(const std::string& str)
{
    auto* s = new CCString(str);
    s->autorelease();
    return s;
}

CCString* CCString::stringWithFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return stringWithString(out);
}

bool CCString::toBool() const
{
    if (strcasecmp(m_sString.c_str(), "true") == 0 || strcasecmp(m_sString.c_str(), "yes") == 0) {
        return true;
    }
    // Other text counts as a number: "2abc" parses as 2 and is true, while "0.0" and "on" both
    // give 0 and are false.
    return std::strtod(m_sString.c_str(), nullptr) != 0.0;
}

bool CCString::isEqual(const CCObject* object) const
{
    // Null and objects of another type fail the cast and compare as unequal.
    const auto* other = dynamic_cast<const CCString*>(object);
    return other && other->m_sString == m_sString;
}

CCObject* CCString::copyWithZone(CCZone*)
{
    return new CCString(m_sString);
}

// ---- CCArray ----

CCArray::~CCArray()
{
    removeAllObjects();
}

CCArray* CCArray::array()
{
    auto* a = new CCArray();
    a->autorelease();
    return a;
}

CCArray* CCArray::arrayWithCapacity(unsigned int capacity)
{
    auto* a = new CCArray(capacity);
    a->autorelease();
    return a;
}

CCArray* CCArray::arrayWithArray(CCArray* other)
{
    auto* a = new CCArray();
    a->addObjectsFromArray(other);
    a->autorelease();
    return a;
}

// Finds the first occurrence. The value for a missing object is -1 as unsigned, the largest index,
// so compare with that and not with "less than zero".
unsigned int CCArray::indexOfObject(const CCObject* object) const
{
    auto it = std::find(m_data.begin(), m_data.end(), object);
    return it == m_data.end() ? static_cast<unsigned int>(-1) : static_cast<unsigned int>(it - m_data.begin());
}

CCObject* CCArray::objectAtIndex(unsigned int index) const
{
    CCAssert(index < m_data.size(), "index out of range in objectAtIndex()");
    return m_data[index];
}

CCObject* CCArray::lastObject() const
{
    return m_data.empty() ? nullptr : m_data.back();
}

CCObject* CCArray::randomObject() const
{
    if (m_data.empty()) {
        return nullptr;
    }
    return m_data[static_cast<size_t>(std::rand()) % m_data.size()];
}

bool CCArray::containsObject(const CCObject* object) const
{
    return indexOfObject(object) != static_cast<unsigned int>(-1);
}

void CCArray::addObject(CCObject* object)
{
    CCAssert(object != nullptr, "object must not be null");
    object->retain();
    m_data.push_back(object);
}

void CCArray::addObjectsFromArray(CCArray* other)
{
    if (!other) {
        return;
    }
    // Working on a copy allows an array to be added to itself, where appending would otherwise
    // invalidate the loop.
    std::vector<CCObject*> copy = other->m_data;
    for (CCObject* o : copy) {
        addObject(o);
    }
}

void CCArray::insertObject(CCObject* object, unsigned int index)
{
    CCAssert(object != nullptr, "object must not be null");
    // An index equal to the count is valid and appends.
    CCAssert(index <= m_data.size(), "index out of range in insertObject()");
    object->retain();
    m_data.insert(m_data.begin() + index, object);
}

void CCArray::removeLastObject()
{
    if (m_data.empty()) {
        return;
    }
    CCObject* o = m_data.back();
    m_data.pop_back();
    o->release();
}

// Drops one occurrence only; an object stored twice stays in the array once.
void CCArray::removeObject(CCObject* object)
{
    unsigned int index = indexOfObject(object);
    if (index != static_cast<unsigned int>(-1)) {
        removeObjectAtIndex(index);
    }
}

void CCArray::removeObjectAtIndex(unsigned int index)
{
    if (index >= m_data.size()) {
        return;
    }
    CCObject* o = m_data[index];
    m_data.erase(m_data.begin() + index);
    o->release();
}

void CCArray::removeObjectsInArray(CCArray* other)
{
    if (!other) {
        return;
    }
    // Each entry of the other array removes one occurrence here. The copy keeps the loop valid
    // when both are the same array.
    std::vector<CCObject*> copy = other->m_data;
    for (CCObject* o : copy) {
        removeObject(o);
    }
}

void CCArray::removeAllObjects()
{
    // Swapping empties the array before the first release, so objects added by a destructor
    // meanwhile are kept and not released by this loop.
    std::vector<CCObject*> old;
    old.swap(m_data);
    for (CCObject* o : old) {
        o->release();
    }
}

void CCArray::fastRemoveObject(CCObject* object)
{
    unsigned int index = indexOfObject(object);
    if (index != static_cast<unsigned int>(-1)) {
        fastRemoveObjectAtIndex(index);
    }
}

void CCArray::fastRemoveObjectAtIndex(unsigned int index)
{
    if (index >= m_data.size()) {
        return;
    }
    CCObject* o = m_data[index];
    // Fills the gap with the last element and moves nothing else, at the price of the order:
    // removing index 1 from a, b, c, d leaves a, d, c.
    m_data[index] = m_data.back();
    m_data.pop_back();
    o->release();
}

void CCArray::exchangeObjectAtIndex(unsigned int index1, unsigned int index2)
{
    if (index1 < m_data.size() && index2 < m_data.size()) {
        std::swap(m_data[index1], m_data[index2]);
    }
}

void CCArray::replaceObjectAtIndex(unsigned int index, CCObject* object)
{
    if (index >= m_data.size() || !object) {
        return;
    }
    // Retained before the old object is released, which matters when the slot already holds this
    // same object.
    object->retain();
    CCObject* old = m_data[index];
    m_data[index] = object;
    old->release();
}

void CCArray::reverseObjects()
{
    std::reverse(m_data.begin(), m_data.end());
}

// A shallow copy: the new array retains the same elements and does not duplicate them.
CCObject* CCArray::copyWithZone(CCZone*)
{
    auto* a = new CCArray(count());
    a->addObjectsFromArray(this);
    return a;
}

// ---- CCSet ----

CCSet::CCSet(const CCSet& other) : CCObject()
{
    for (CCObject* o : other.m_set) {
        addObject(o);
    }
}

CCSet::~CCSet()
{
    removeAllObjects();
}

CCSet* CCSet::copy()
{
    return new CCSet(*this);
}

void CCSet::addObject(CCObject* object)
{
    // Keeps elements unique. A second add takes no further reference, so one removeObject() is
    // enough to undo any number of adds.
    if (!object || containsObject(object)) {
        return;
    }
    object->retain();
    m_set.push_back(object);
}

void CCSet::removeObject(CCObject* object)
{
    // An object that is not in the set is left alone, since the set holds no reference to give
    // back.
    auto it = std::find(m_set.begin(), m_set.end(), object);
    if (it == m_set.end()) {
        return;
    }
    m_set.erase(it);
    object->release();
}

void CCSet::removeAllObjects()
{
    std::vector<CCObject*> old;
    old.swap(m_set);
    for (CCObject* o : old) {
        o->release();
    }
}

}  // namespace cocos2d
