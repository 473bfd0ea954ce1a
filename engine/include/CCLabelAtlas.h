#pragma once
#include <string>

#include "CCAtlasNode.h"

namespace cocos2d {

// Text from a character map image: character c uses tile (c - startCharMap).
// Content size: (length x item width, item height) in points.
class CCLabelAtlas : public CCAtlasNode {
public:
    static CCLabelAtlas* labelWithString(const char* label, const char* charMapFile, unsigned int itemWidth,
                                         unsigned int itemHeight, unsigned char startCharMap);
    bool initWithString(const char* label, const char* charMapFile, unsigned int itemWidth, unsigned int itemHeight,
                        unsigned char startCharMap);

    void updateAtlasValues() override;
    void setString(const char* label);
    const char* getString() const { return m_sString.c_str(); }

private:
    std::string m_sString;
    unsigned char m_cMapStartChar = 0;
};

}  // namespace cocos2d
