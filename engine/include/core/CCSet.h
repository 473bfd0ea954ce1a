#pragma once
#include <algorithm>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

typedef std::vector<CCObject*>::iterator CCSetIterator;

// A set of retained engine objects (touch sets). Iterates in insertion order,
// so runs are repeatable.
class CCSet : public CCObject {
public:
    CCSet() = default;
    CCSet(const CCSet& other);
    ~CCSet() override;

    CCSet* copy();
    CCSet* mutableCopy() { return copy(); }
    unsigned int count() const { return static_cast<unsigned int>(m_set.size()); }
    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    void removeAllObjects();
    bool containsObject(CCObject* object) const { return std::find(m_set.begin(), m_set.end(), object) != m_set.end(); }
    CCObject* anyObject() const { return m_set.empty() ? nullptr : m_set.front(); }
    CCSetIterator begin() { return m_set.begin(); }
    CCSetIterator end() { return m_set.end(); }

private:
    std::vector<CCObject*> m_set;
};

}  // namespace cocos2d
