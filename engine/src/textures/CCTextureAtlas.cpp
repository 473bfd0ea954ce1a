/*
 * Keeps an array of textured quads in client memory and draws a run of them with one GL call.
 * Quads live in m_quads, of which the first m_uTotalQuads are in use, and m_indices holds six
 * matching indices for each slot up to m_uCapacity. Since the indices depend only on the slot
 * number, inserting, moving and removing quads shifts vertex data alone, and the indices are
 * rebuilt only when the capacity changes.
 */
#include "CCTextureAtlas.h"

#include <algorithm>
#include <cstring>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCTextureCache.h"

namespace cocos2d {

namespace {
// Quads are addressed with 16-bit indices.
const unsigned int kMaxQuads = 65536 / 4;
}  // namespace

CCTextureAtlas::CCTextureAtlas() : m_uTotalQuads(0), m_uCapacity(0), m_pTexture(nullptr)
{
}

CCTextureAtlas::~CCTextureAtlas()
{
    CC_SAFE_RELEASE(m_pTexture);
}

// The result is autoreleased, so a caller that keeps it must retain it; null when the texture or
// capacity is refused.
CCTextureAtlas* CCTextureAtlas::textureAtlasWithFile(const char* file, unsigned int capacity)
{
    auto* atlas = new CCTextureAtlas();
    if (atlas->initWithFile(file, capacity)) return static_cast<CCTextureAtlas*>(atlas->autorelease());
    atlas->release();
    return nullptr;
}

CCTextureAtlas* CCTextureAtlas::textureAtlasWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    auto* atlas = new CCTextureAtlas();
    if (atlas->initWithTexture(texture, capacity)) return static_cast<CCTextureAtlas*>(atlas->autorelease());
    atlas->release();
    return nullptr;
}

bool CCTextureAtlas::initWithFile(const char* file, unsigned int capacity)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
    if (!texture) {
        CCLog("CCTextureAtlas: could not open file %s", file ? file : "(null)");
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    setTexture(texture);
    m_uTotalQuads = 0;
    // Zeroing the capacity also empties an atlas that is initialised again, because
    // resizeCapacity() cuts the count to it.
    m_uCapacity = 0;
    return resizeCapacity(capacity);
}

void CCTextureAtlas::setTexture(CCTexture2D* texture)
{
    // Retaining before releasing keeps the texture alive when the same one is set again.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
}

void CCTextureAtlas::initIndices()
{
    m_indices.resize(static_cast<size_t>(m_uCapacity) * 6);
    // Quad corners in memory: tl 0, bl 1, tr 2, br 3.
    for (unsigned int i = 0; i < m_uCapacity; ++i) {
        const unsigned short b = static_cast<unsigned short>(i * 4);
        unsigned short* p = &m_indices[static_cast<size_t>(i) * 6];
        // Two triangles share the bl-tr edge: slot 2 has b = 8 and gets 8, 9, 10 and 11, 10, 9.
        p[0] = b;
        p[1] = static_cast<unsigned short>(b + 1);
        p[2] = static_cast<unsigned short>(b + 2);
        p[3] = static_cast<unsigned short>(b + 3);
        p[4] = static_cast<unsigned short>(b + 2);
        p[5] = static_cast<unsigned short>(b + 1);
    }
}

bool CCTextureAtlas::resizeCapacity(unsigned int capacity)
{
    // At the limit of 16384 quads the last corner is 16383 * 4 + 3 = 65535, the highest 16-bit
    // index.
    if (capacity > kMaxQuads) {
        CCLog("CCTextureAtlas: capacity %u is above %u quads", capacity, kMaxQuads);
        return false;
    }
    if (capacity == m_uCapacity && !m_indices.empty()) return true;
    // Shrinking drops the quads past the new end, so the count never exceeds the capacity.
    m_uTotalQuads = std::min(m_uTotalQuads, capacity);
    m_uCapacity = capacity;
    m_quads.resize(capacity);
    initIndices();
    return true;
}

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index)
{
    CCAssert(index < m_uCapacity, "updateQuadWithTexture: Invalid index");
    // Writing past the end extends the count: index 5 in an atlas of 2 quads makes it 6, and slots
    // 2 to 4 are drawn with whatever they hold.
    m_uTotalQuads = std::max(index + 1, m_uTotalQuads);
    m_quads[index] = *quad;
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index)
{
    CCAssert(index < m_uCapacity, "insertQuadWithTexture: Invalid index");
    CCAssert(m_uTotalQuads < m_uCapacity, "insertQuadWithTexture: atlas is full");
    // An index past the last quad appends, leaving no gap. Inserting at 1 among 3 quads raises the
    // count to 4 and moves 4 - 1 - 1 = 2 quads up.
    index = std::min(index, m_uTotalQuads);
    ++m_uTotalQuads;
    std::memmove(&m_quads[index + 1], &m_quads[index], sizeof(ccV3F_C4B_T2F_Quad) * (m_uTotalQuads - 1 - index));
    m_quads[index] = *quad;
}

void CCTextureAtlas::insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex)
{
    CCAssert(oldIndex < m_uTotalQuads && newIndex < m_uTotalQuads, "insertQuadFromIndex: Invalid index");
    if (oldIndex == newIndex) return;
    // The copy is needed because the shift overwrites the old slot. Moving 1 to 3 slides quads 2
    // and 3 down to 1 and 2.
    ccV3F_C4B_T2F_Quad moved = m_quads[oldIndex];
    if (oldIndex < newIndex) {
        std::memmove(&m_quads[oldIndex], &m_quads[oldIndex + 1], sizeof(moved) * (newIndex - oldIndex));
    } else {
        std::memmove(&m_quads[newIndex + 1], &m_quads[newIndex], sizeof(moved) * (oldIndex - newIndex));
    }
    m_quads[newIndex] = moved;
}

void CCTextureAtlas::removeQuadAtIndex(unsigned int index)
{
    CCAssert(index < m_uTotalQuads, "removeQuadAtIndex: Invalid index");
    std::memmove(&m_quads[index], &m_quads[index + 1], sizeof(ccV3F_C4B_T2F_Quad) * (m_uTotalQuads - index - 1));
    --m_uTotalQuads;
}

void CCTextureAtlas::removeAllQuads()
{
    m_uTotalQuads = 0;
}

void CCTextureAtlas::setQuads(ccV3F_C4B_T2F_Quad* quads)
{
    if (!quads) return;
    // Copies a full capacity of quads, so the source must hold that many; the count to draw stays
    // as it was.
    std::memcpy(m_quads.data(), quads, sizeof(ccV3F_C4B_T2F_Quad) * m_uCapacity);
}

void CCTextureAtlas::drawQuads()
{
    drawNumberOfQuads(m_uTotalQuads, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n)
{
    drawNumberOfQuads(n, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n, unsigned int start)
{
    if (start >= m_uTotalQuads) return;
    // With 10 quads, asking for 8 from 6 draws 4.
    n = std::min(n, m_uTotalQuads - start);
    if (n == 0) return;
    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(m_quads.data());
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, texCoords));
    // The vertex pointers stay at quad 0 because the indices count from there; only the index list
    // is advanced, by 6 for each skipped quad.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT,
                   &m_indices[static_cast<size_t>(start) * 6]);
    ccCountDrawCall();
}

}  // namespace cocos2d
