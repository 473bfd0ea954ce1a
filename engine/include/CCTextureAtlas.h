#pragma once
#include <vector>

#include "CCObject.h"
#include "CCTexture2D.h"
#include "ccTypes.h"

namespace cocos2d {

// A run of textured quads of one texture, drawn with one draw call from client memory.
class CCTextureAtlas : public CCObject {
public:
    CCTextureAtlas();
    ~CCTextureAtlas() override;

    static CCTextureAtlas* textureAtlasWithFile(const char* file, unsigned int capacity);
    static CCTextureAtlas* textureAtlasWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* file, unsigned int capacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);

    // Writes the quad at index (0 <= index < capacity); the total grows to index + 1.
    void updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index);
    // Inserts before index (index <= total < capacity), moving the later quads up.
    void insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index);
    // Moves the quad at oldIndex to newIndex, shifting the quads between.
    void insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex);
    void removeQuadAtIndex(unsigned int index);
    void removeAllQuads();
    // New capacity (quads beyond it are dropped). False when the capacity cannot be had.
    bool resizeCapacity(unsigned int capacity);

    void drawQuads();
    void drawNumberOfQuads(unsigned int n);
    void drawNumberOfQuads(unsigned int n, unsigned int start);

    unsigned int getTotalQuads() const { return m_uTotalQuads; }
    unsigned int getCapacity() const { return m_uCapacity; }
    CCTexture2D* getTexture() { return m_pTexture; }
    void setTexture(CCTexture2D* texture);
    ccV3F_C4B_T2F_Quad* getQuads() { return m_quads.empty() ? nullptr : m_quads.data(); }
    void setQuads(ccV3F_C4B_T2F_Quad* quads);

private:
    void initIndices();

    unsigned int m_uTotalQuads;
    unsigned int m_uCapacity;
    CCTexture2D* m_pTexture;
    std::vector<ccV3F_C4B_T2F_Quad> m_quads;
    std::vector<unsigned short> m_indices;
};

}  // namespace cocos2d
