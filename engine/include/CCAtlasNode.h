#pragma once
#include "CCNode.h"
#include "CCProtocols.h"
#include "ccTypes.h"

namespace cocos2d {

class CCTextureAtlas;
class CCTexture2D;

// A node drawing equal-sized tiles of one image through a texture atlas. Tiles are
// numbered row by row across the image.
class CCAtlasNode : public CCNode, public CCRGBAProtocol {
public:
    CCAtlasNode();
    ~CCAtlasNode() override;

    static CCAtlasNode* atlasWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                          unsigned int itemsToRender);
    // Tile size in points.
    bool initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                          unsigned int itemsToRender);
    // Fills the atlas' quads.
    virtual void updateAtlasValues() {}

    void draw() override;

    CCTextureAtlas* getTextureAtlas() { return m_pTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* atlas);
    CCTexture2D* getTexture();
    void setTexture(CCTexture2D* texture);
    const ccBlendFunc& getBlendFunc() const { return m_tBlendFunc; }
    void setBlendFunc(const ccBlendFunc& blend) { m_tBlendFunc = blend; }
    unsigned int getQuadsToDraw() const { return m_uQuadsToDraw; }
    void setQuadsToDraw(unsigned int n) { m_uQuadsToDraw = n; }

    // CCRGBAProtocol
    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColorUnmodified; }
    unsigned char getOpacity() override { return m_cOpacity; }
    void setOpacity(unsigned char opacity) override;
    void setIsOpacityModifyRGB(bool value) override;
    bool getIsOpacityModifyRGB() override { return m_bIsOpacityModifyRGB; }

protected:
    // The vertex colour of every quad.
    ccColor4B quadColor() const;
    void updateBlendFunc();

    unsigned int m_uItemsPerRow;
    unsigned int m_uItemsPerColumn;
    unsigned int m_uItemWidth;   // pixels
    unsigned int m_uItemHeight;  // pixels
    ccColor3B m_tColorUnmodified;
    ccColor3B m_tColor;
    unsigned char m_cOpacity;
    bool m_bIsOpacityModifyRGB;
    ccBlendFunc m_tBlendFunc;
    CCTextureAtlas* m_pTextureAtlas;
    unsigned int m_uQuadsToDraw;
};

}  // namespace cocos2d
