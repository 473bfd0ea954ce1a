#pragma once
// Draws subtrees of plain sprites with few draw calls and the same pixels as visit().
//
// collect() walks a node as visit() would and keeps the quad of every plain sprite (see
// CCNode::batchRole) in the collecting node's space; flush() draws them one call per run of
// texture and blend function. A quad may move before quads of other textures that come
// earlier only when their boxes do not meet, so whatever overlaps keeps its order and every
// pixel blends as before. A node that draws itself in another way ends the run: what was
// collected is drawn first, then the node through its own visit(). A run whose every quad puts
// one texel on one pixel, centre on centre, samples nearest: the same pixels for less work.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CCAffineTransform.h"
#include "ccTypes.h"

namespace cocos2d {

class CCNode;
class CCTexture2D;

class CCOrderedQuadBatch {
public:
    // Collects node (its own transform included) and its subtree under the transform of the
    // node whose visit() is running.
    void collect(CCNode* node);
    // Draws what was collected and forgets it.
    void flush();
    // Quads collected so far and the draw calls flushes made, since the last resetCounts().
    unsigned int quadsCollected() const { return m_quadCount; }
    unsigned int drawCalls() const { return m_drawCalls; }
    // Of those, the calls that sampled nearest.
    unsigned int nearestCalls() const { return m_nearestCalls; }
    void resetCounts() { m_quadCount = m_drawCalls = m_nearestCalls = 0; }
    // One call a quad, in the order collected: the corners placed as in a batch, so the two
    // draw the same pixels whatever the quads' positions.
    void setOneCallAQuad(bool on) { m_oneCallAQuad = on; }
    bool isOneCallAQuad() const { return m_oneCallAQuad; }

private:
    struct Item {
        ccV3F_C4B_T2F_Quad quad;
        unsigned int texture;
        // The texture's size in texels.
        float texWidth, texHeight;
        ccBlendFunc blend;
        float x0, y0, x1, y1;
        int level;
    };
    void collectUnder(CCNode* node, const CCAffineTransform& parent);
    void addQuad(const ccV3F_C4B_T2F_Quad& quad, CCTexture2D* texture, const ccBlendFunc& blend,
                 const CCAffineTransform& t);
    void assignLevels();
    void drawRun(const std::vector<int>& items);

    std::vector<Item> m_items;
    std::vector<std::vector<int>> m_cells;
    std::vector<ccV3F_C4B_T2F> m_vertices;
    std::vector<uint16_t> m_indices;
    // Scratch of flush(), kept to spare allocations every frame.
    std::vector<int> m_keyOf;
    std::vector<size_t> m_firsts;
    std::vector<int> m_order;
    std::vector<int> m_run;
    unsigned int m_quadCount = 0;
    unsigned int m_drawCalls = 0;
    unsigned int m_nearestCalls = 0;
    bool m_oneCallAQuad = false;
};

}  // namespace cocos2d
