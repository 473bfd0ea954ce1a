// XML documents held in memory through CCSAXParser; the delegate touches every event's data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cocos2d.h"

namespace {

class Toucher : public cocos2d::CCSAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        sum += std::strlen(name);
        // The list ends at a null pointer, and a null list is taken too, so an element without
        // attributes adds only its name.
        for (const char** a = atts; a && *a; ++a) sum += std::strlen(*a);
    }
    void endElement(void*, const char* name) override { sum += std::strlen(name); }
    void textHandler(void*, const char* s, int len) override
    {
        // Text is read by its length, without relying on a terminator; a length of zero or less
        // reads nothing.
        for (int i = 0; i < len; ++i) sum += static_cast<unsigned char>(s[i]);
    }
    size_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser takes an unsigned int length, so a larger size would be narrowed by the cast
    // below: 0x100000001 would become 1.
    if (size > 0xFFFFFFFFu) return 0;
    Toucher toucher;
    cocos2d::CCSAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(&toucher);
    parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    return 0;
}
