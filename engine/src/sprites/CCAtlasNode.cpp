/*
 * Draws tiles cut from one texture, with a text label built on top that picks a tile for each byte
 * of its string. Loading fixes the tile size in pixels and the number of tiles that fit the image;
 * changes of string, colour or opacity then rebuild the quads through updateAtlasValues, and draw
 * submits what is already in the texture atlas. Colour is stored both as given and as scaled by
 * opacity, so opacity can change repeatedly without rounding loss building up. The label computes
 * no quads until the tile counts are known.
 */
#include "CCAtlasNode.h"

#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCLabelAtlas.h"
#include "CCRenderer.h"
#include "CCTexture2D.h"
#include "CCTextureAtlas.h"

namespace cocos2d {

// ---- CCAtlasNode ----

CCAtlasNode::CCAtlasNode()
    : m_uItemsPerRow(0), m_uItemsPerColumn(0), m_uItemWidth(0), m_uItemHeight(0), m_tColorUnmodified(ccWHITE),
      m_tColor(ccWHITE), m_cOpacity(255), m_bIsOpacityModifyRGB(true), m_tBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      m_pTextureAtlas(nullptr), m_uQuadsToDraw(0)
{
}

CCAtlasNode::~CCAtlasNode()
{
    CC_SAFE_RELEASE(m_pTextureAtlas);
}

CCAtlasNode* CCAtlasNode::atlasWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                            unsigned int itemsToRender)
{
    auto* node = new CCAtlasNode();
    if (node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
        return static_cast<CCAtlasNode*>(node->autorelease());
    }
    // Init failed, so the reference held since construction is given up here and the caller gets
    // nullptr instead of a half-built node.
    node->release();
    return nullptr;
}

bool CCAtlasNode::initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                   unsigned int itemsToRender)
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    // The cast truncates: a 9 point tile at scale 1.5 is 13 pixels wide, not 13.5.
    m_uItemWidth = static_cast<unsigned int>(tileWidth * scale);
    m_uItemHeight = static_cast<unsigned int>(tileHeight * scale);
    // Must come before the grid counts below, which divide by these sizes.
    if (m_uItemWidth == 0 || m_uItemHeight == 0) {
        CCLog("CCAtlasNode: empty tile size");
        return false;
    }
    m_cOpacity = 255;
    m_tColor = m_tColorUnmodified = ccWHITE;
    m_bIsOpacityModifyRGB = true;
    CCTextureAtlas* atlas = CCTextureAtlas::textureAtlasWithFile(tile, itemsToRender);
    if (!atlas) {
        CCLog("CCAtlasNode: could not open file %s", tile ? tile : "(null)");
        return false;
    }
    setTextureAtlas(atlas);
    // Can reach updateAtlasValues through setColor while the tile counts of a new node are still
    // zero; the label's version returns early in that case.
    updateBlendFunc();
    const CCSize px = atlas->getTexture()->getContentSizeInPixels();
    // Whole tiles are counted: an image 100 pixels wide with 16 pixel tiles gives 6 a row, and the
    // last 4 pixels go unused.
    m_uItemsPerRow = static_cast<unsigned int>(px.width) / m_uItemWidth;
    m_uItemsPerColumn = static_cast<unsigned int>(px.height) / m_uItemHeight;
    if (m_uItemsPerRow == 0 || m_uItemsPerColumn == 0) {
        CCLog("CCAtlasNode: tiles of %ux%u do not fit the image %s", tileWidth, tileHeight, tile);
        return false;
    }
    m_uQuadsToDraw = itemsToRender;
    return true;
}

void CCAtlasNode::setTextureAtlas(CCTextureAtlas* atlas)
{
    // Retaining before releasing keeps the atlas alive when the same one is set again.
    CC_SAFE_RETAIN(atlas);
    CC_SAFE_RELEASE(m_pTextureAtlas);
    m_pTextureAtlas = atlas;
}

CCTexture2D* CCAtlasNode::getTexture()
{
    return m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
}

void CCAtlasNode::setTexture(CCTexture2D* texture)
{
    if (!m_pTextureAtlas) return;
    m_pTextureAtlas->setTexture(texture);
    updateBlendFunc();
}

void CCAtlasNode::updateBlendFunc()
{
    CCTexture2D* t = getTexture();
    const bool premultiplied = !t || t->getHasPremultipliedAlpha();
    m_tBlendFunc =
        premultiplied ? ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    // The colour mode must match the blend function: with premultiplied blending the RGB has to
    // fade along with alpha. A change of mode also recolours the quads.
    setIsOpacityModifyRGB(premultiplied);
}

ccColor4B CCAtlasNode::quadColor() const
{
    return ccColor4B{m_tColor.r, m_tColor.g, m_tColor.b, m_cOpacity};
}

void CCAtlasNode::setColor(const ccColor3B& color)
{
    // The scaled copy is derived from the unscaled one each time. A red of 200 at opacity 128 is
    // stored as 200 * 128 / 255 = 100, while 200 stays available for the next opacity change.
    m_tColor = m_tColorUnmodified = color;
    if (m_bIsOpacityModifyRGB) {
        m_tColor.r = static_cast<uint8_t>(color.r * m_cOpacity / 255);
        m_tColor.g = static_cast<uint8_t>(color.g * m_cOpacity / 255);
        m_tColor.b = static_cast<uint8_t>(color.b * m_cOpacity / 255);
    }
    updateAtlasValues();
}

void CCAtlasNode::setOpacity(unsigned char opacity)
{
    m_cOpacity = opacity;
    // Recomputes from the unscaled colour, so going to opacity 0 and back to 255 restores it
    // exactly.
    setColor(m_tColorUnmodified);
}

void CCAtlasNode::setIsOpacityModifyRGB(bool value)
{
    if (m_bIsOpacityModifyRGB == value) return;
    m_bIsOpacityModifyRGB = value;
    setColor(m_tColorUnmodified);
}

void CCAtlasNode::draw()
{
    if (!CCRenderer::current() || !m_pTextureAtlas) return;
    // Premultiplied blending is treated as the standing GL state: it is changed just when this
    // node differs, and put back after the draw.
    const bool newBlend = m_tBlendFunc.src != GL_ONE || m_tBlendFunc.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    // Cells are whole pixels: drawn unscaled and unturned, the label moves onto the pixel grid
    // (a centred label of odd width would sample its glyphs half a pixel off and blur them).
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    auto near = [](GLfloat a, GLfloat b) { return std::fabs(a - b) < 1e-4f; };
    // Elements 0 and 5 hold the x and y scale, 1 and 4 the rotation and skew terms. A scaled or
    // turned node keeps its exact position, since rounding would not line its texels up anyway.
    const bool plain = near(matrix[0], 1) && near(matrix[5], 1) && near(matrix[1], 0) && near(matrix[4], 0);
    if (plain) {
        GLfloat snapped[16];
        std::copy(matrix, matrix + 16, snapped);
        // A translation of 10.5 becomes 11, and -10.5 becomes -11, since std::round goes away from
        // zero at halves.
        snapped[12] = std::round(matrix[12]);
        snapped[13] = std::round(matrix[13]);
        glLoadMatrixf(snapped);
    }
    m_pTextureAtlas->drawNumberOfQuads(m_uQuadsToDraw, 0);
    // Restores the unrounded matrix, so the shift of under a pixel does not reach whatever is
    // drawn next with it.
    if (plain) glLoadMatrixf(matrix);
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- CCLabelAtlas ----

CCLabelAtlas* CCLabelAtlas::labelWithString(const char* label, const char* charMapFile, unsigned int itemWidth,
                                            unsigned int itemHeight, unsigned char startCharMap)
{
    auto* l = new CCLabelAtlas();
    if (l->initWithString(label, charMapFile, itemWidth, itemHeight, startCharMap)) {
        return static_cast<CCLabelAtlas*>(l->autorelease());
    }
    l->release();
    return nullptr;
}

bool CCLabelAtlas::initWithString(const char* label, const char* charMapFile, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned char startCharMap)
{
    const std::string text = label ? label : "";
    if (!initWithTileFile(charMapFile, itemWidth, itemHeight, static_cast<unsigned int>(text.size()))) return false;
    // Has to be set before setString, which computes the tile indices from it.
    m_cMapStartChar = startCharMap;
    setString(text.c_str());
    return true;
}

void CCLabelAtlas::updateAtlasValues()
{
    // Besides a missing atlas, this guards the division and modulo by the row length below.
    if (!m_pTextureAtlas || m_uItemsPerRow == 0) return;
    CCTexture2D* texture = m_pTextureAtlas->getTexture();
    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    const ccColor4B color = quadColor();
    // Counts bytes, not characters: a two-byte UTF-8 character takes two tile positions.
    const unsigned int n = static_cast<unsigned int>(m_sString.size());
    const unsigned int tiles = m_uItemsPerRow * m_uItemsPerColumn;
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(m_sString[i]);
        // Characters outside the map show as nothing.
        const int index = static_cast<int>(c) - static_cast<int>(m_cMapStartChar);
        // A zeroed quad has its corners in one point and covers nothing, yet keeps quad i matched
        // to byte i.
        ccV3F_C4B_T2F_Quad quad{};
        if (index >= 0 && static_cast<unsigned int>(index) < tiles) {
            // With 8 tiles a row and a start character of 48, byte 58 has index 10, which is row
            // 1, column 2.
            const unsigned int row = static_cast<unsigned int>(index) / m_uItemsPerRow;
            const unsigned int col = static_cast<unsigned int>(index) % m_uItemsPerRow;
            const float left = col * m_uItemWidth / texW, right = left + m_uItemWidth / texW;
            // Rows count down from the top of the image while vertex y goes up, so the lower
            // corners take the larger texture coordinate.
            const float top = row * m_uItemHeight / texH, bottom = top + m_uItemHeight / texH;
            const float x1 = static_cast<float>(i * m_uItemWidth), x2 = x1 + m_uItemWidth;
            const float y2 = static_cast<float>(m_uItemHeight);
            quad.bl = {{x1, 0, 0}, color, {left, bottom}};
            quad.br = {{x2, 0, 0}, color, {right, bottom}};
            quad.tl = {{x1, y2, 0}, color, {left, top}};
            quad.tr = {{x2, y2, 0}, color, {right, top}};
        }
        m_pTextureAtlas->updateQuad(&quad, i);
    }
}

void CCLabelAtlas::setString(const char* label)
{
    const std::string text = label ? label : "";
    const unsigned int n = static_cast<unsigned int>(text.size());
    // Room is made before updateAtlasValues writes quads up to n - 1. The atlas is never shrunk
    // here.
    if (m_pTextureAtlas && n > m_pTextureAtlas->getCapacity()) m_pTextureAtlas->resizeCapacity(n);
    m_sString = text;
    if (m_pTextureAtlas) m_pTextureAtlas->removeAllQuads();
    updateAtlasValues();
    const float scale = CC_CONTENT_SCALE_FACTOR();
    setContentSize(CCSize(n * m_uItemWidth / scale, m_uItemHeight / scale));
    // Limits drawing to the new length, so quads of an earlier, longer string are not submitted.
    m_uQuadsToDraw = n;
}

}  // namespace cocos2d
