#pragma once
// A canonical text of engine values: {key=value,...} for dictionaries (keys sorted),
// [a,b] for arrays, "text" for strings, null, and ? for any other object.
#include <string>

#include "CCArray.h"
#include "CCMutableDictionary.h"
#include "CCString.h"

namespace testsupport {

inline std::string dumpObject(cocos2d::CCObject* o)
{
    using namespace cocos2d;
    if (!o) return "null";
    if (auto* s = dynamic_cast<CCString*>(o)) return "\"" + s->m_sString + "\"";
    if (auto* a = dynamic_cast<CCArray*>(o)) {
        std::string out = "[";
        for (unsigned i = 0; i < a->count(); ++i) out += (i ? "," : "") + dumpObject(a->objectAtIndex(i));
        return out + "]";
    }
    if (auto* d = dynamic_cast<CCDictionary*>(o)) {
        std::string out = "{";
        bool first = true;
        for (const auto& kv : d->map()) {
            out += (first ? "" : ",") + kv.first + "=" + dumpObject(kv.second);
            first = false;
        }
        return out + "}";
    }
    return "?";
}

}  // namespace testsupport
