/*
 * Draws a tree of nodes in few draw calls while keeping the painting order wherever quads overlap.
 * collect walks the tree and queues plain sprites as quads already transformed on the CPU; a node
 * that must draw itself first forces a flush and is then visited. flush sorts the queue by overlap
 * level, texture and blend function, and passes runs of matching quads to drawRun. Quads stay
 * queued after collect returns, so a flush has to follow before they appear. The index and vertex
 * vectors are members so that their storage is reused between flushes.
 */
#include "CCOrderedQuadBatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "CCGL.h"
#include "CCNode.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCWindowMapping.h"

namespace cocos2d {

namespace {

// Quads whose boxes come this close (pixels) count as overlapping.
const float kTouch = 1.f;
// At most this many cells a side in the overlap grid.
const int kGridSide = 64;
// 16-bit indices: quads per draw call.
const size_t kMaxQuadsPerCall = 16384;

// Node transforms are in points but sprite quads are in pixels, so just the translation is scaled;
// a to d are ratios and hold in either unit. At factor 2 a tx of 10 becomes 20.
CCAffineTransform pixelTransform(CCNode* node)
{
    CCAffineTransform t = node->nodeToParentTransform();
    const float f = CC_CONTENT_SCALE_FACTOR();
    t.tx *= f;
    t.ty *= f;
    return t;
}

bool sameKey(unsigned int texA, const ccBlendFunc& a, unsigned int texB, const ccBlendFunc& b)
{
    return texA == texB && a.src == b.src && a.dst == b.dst;
}

}  // namespace

void CCOrderedQuadBatch::collect(CCNode* node)
{
    collectUnder(node, CCAffineTransformIdentity);
}

void CCOrderedQuadBatch::collectUnder(CCNode* node, const CCAffineTransform& parent)
{
    const CCNode::BatchRole role = node->batchRole();
    // Drops the node together with everything below it.
    if (role == CCNode::kBatchSkip) return;
    if (role == CCNode::kBatchOwn) {
        // What was queued so far lies beneath this node, so it must reach the screen before the
        // node draws.
        flush();
        CCRenderer* renderer = CCRenderer::current();
        if (renderer) {
            renderer->pushMatrix();
            // Ancestor transforms exist here just as CPU values, so they are put on the matrix
            // stack for the visit. It is parent and not t, because visit applies the node's own
            // transform itself.
            renderer->multiplyMatrix(parent, 0.f);
        }
        node->visit();
        if (renderer) renderer->popMatrix();
        return;
    }
    const CCAffineTransform t = CCAffineTransformConcat(pixelTransform(node), parent);
    CCArray* children = node->getChildren();
    unsigned int i = 0;
    const unsigned int n = children ? children->count() : 0;
    // Children are expected in ascending z order: those below zero go behind the node, and i
    // carries over so the later loop continues with the rest in front of it.
    for (; i < n; ++i) {
        CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->getZOrder() >= 0) break;
        collectUnder(child, t);
    }
    if (role == CCNode::kBatchQuad) {
        // The cast relies on kBatchQuad being returned for real sprites; CCSprite::batchRole
        // checks the exact type.
        auto* sprite = static_cast<CCSprite*>(node);
        CCTexture2D* texture = sprite->getTexture();
        addQuad(sprite->getQuad(), texture, sprite->getBlendFunc(), t);
    }
    for (; i < n; ++i) collectUnder(static_cast<CCNode*>(children->objectAtIndex(i)), t);
}

void CCOrderedQuadBatch::addQuad(const ccV3F_C4B_T2F_Quad& quad, CCTexture2D* texture, const ccBlendFunc& blend,
                                 const CCAffineTransform& t)
{
    Item item;
    item.quad = quad;
    item.texture = texture ? texture->getName() : 0;
    item.texWidth = texture ? static_cast<float>(texture->getPixelsWide()) : 0.f;
    item.texHeight = texture ? static_cast<float>(texture->getPixelsHigh()) : 0.f;
    item.blend = blend;
    item.level = 0;
    // An inverted, empty box, so that the first corner sets both limits.
    item.x0 = item.y0 = INFINITY;
    item.x1 = item.y1 = -INFINITY;
    for (ccV3F_C4B_T2F* v : {&item.quad.tl, &item.quad.bl, &item.quad.tr, &item.quad.br}) {
        // Both old coordinates are copied first, because the new x is written before y is computed
        // from the old x.
        const float x = v->vertices.x, y = v->vertices.y;
        v->vertices.x = t.a * x + t.c * y + t.tx;
        v->vertices.y = t.b * x + t.d * y + t.ty;
        item.x0 = std::min(item.x0, v->vertices.x);
        item.x1 = std::max(item.x1, v->vertices.x);
        item.y0 = std::min(item.y0, v->vertices.y);
        item.y1 = std::max(item.y1, v->vertices.y);
    }
    m_items.push_back(item);
    ++m_quadCount;
    // In this mode the queue never holds more than one quad, so drawing follows the tree order
    // exactly.
    if (m_oneCallAQuad) flush();
}

// An item's level is the number of texture changes it must wait for: one more than an earlier
// overlapping item of another key, the same as one of its own key. Items of one level and key
// draw together; levels draw in order.
void CCOrderedQuadBatch::assignLevels()
{
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Item const& it : m_items) {
        x0 = std::min(x0, it.x0);
        y0 = std::min(y0, it.y0);
        x1 = std::max(x1, it.x1);
        y1 = std::max(y1, it.y1);
    }
    // Cells are at least 64 pixels and grow with the covered area to respect kGridSide: a width of
    // 6400 gives a cell of 101 and 63 + 1 = 64 columns.
    const float cell = std::max({64.f, (x1 - x0) / kGridSide + 1.f, (y1 - y0) / kGridSide + 1.f});
    const int cols = static_cast<int>((x1 - x0) / cell) + 1;
    const int rows = static_cast<int>((y1 - y0) / cell) + 1;
    if (m_cells.size() < static_cast<size_t>(cols * rows)) m_cells.resize(static_cast<size_t>(cols * rows));
    // Cells hold indices into m_items, so entries from the previous flush would point at the wrong
    // quads.
    for (auto& c : m_cells) c.clear();
    auto cellOf = [&](float v, float origin, int count) {
        // Clamping is needed because boxes widened by kTouch can reach past the grid's outer
        // edges.
        return std::min(count - 1, std::max(0, static_cast<int>((v - origin) / cell)));
    };
    for (size_t k = 0; k < m_items.size(); ++k) {
        Item& q = m_items[k];
        const int cx0 = cellOf(q.x0 - kTouch, x0, cols), cx1 = cellOf(q.x1 + kTouch, x0, cols);
        const int cy0 = cellOf(q.y0 - kTouch, y0, rows), cy1 = cellOf(q.y1 + kTouch, y0, rows);
        int level = 0;
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                for (int j : m_cells[static_cast<size_t>(cx + cols * cy)]) {
                    Item const& p = m_items[static_cast<size_t>(j)];
                    // Sharing a cell is just a coarse hint, so the boxes are compared exactly.
                    // With p ending at 10 and q starting at 10.5, 10.5 > 11 is false and they
                    // count as overlapping.
                    if (p.x0 > q.x1 + kTouch || q.x0 > p.x1 + kTouch || p.y0 > q.y1 + kTouch || q.y0 > p.y1 + kTouch) {
                        continue;
                    }
                    // Say A uses texture 1, B with texture 2 covers A, and C with texture 1 covers
                    // B: the levels are 0, 1 and 2. A further quad of texture 1 touching A alone
                    // stays at level 0 and shares A's call.
                    const int need = p.level + (sameKey(p.texture, p.blend, q.texture, q.blend) ? 0 : 1);
                    level = std::max(level, need);
                }
            }
        }
        q.level = level;
        // Entered after its own search, so a quad is compared with earlier ones and never with
        // itself.
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx)
                m_cells[static_cast<size_t>(cx + cols * cy)].push_back(static_cast<int>(k));
        }
    }
}

void CCOrderedQuadBatch::flush()
{
    if (m_items.empty()) return;
    if (!CCRenderer::current()) {
        // Nothing can be drawn without a renderer; the queue is emptied so it does not carry over
        // into a later flush.
        m_items.clear();
        return;
    }
    if (m_items.size() == 1) {
        m_run.assign(1, 0);
        drawRun(m_run);
        m_items.clear();
        return;
    }
    assignLevels();
    // Keys numbered by first appearance; runs sorted by level, then key, keeping collection
    // order inside a run.
    std::vector<int>& keyOf = m_keyOf;
    // Holds, for each distinct key, the index of the first item that has it; a key's number is its
    // position here.
    std::vector<size_t>& firsts = m_firsts;
    keyOf.assign(m_items.size(), 0);
    firsts.clear();
    for (size_t k = 0; k < m_items.size(); ++k) {
        int key = -1;
        for (size_t f = 0; f < firsts.size(); ++f) {
            Item const& a = m_items[firsts[f]];
            if (sameKey(a.texture, a.blend, m_items[k].texture, m_items[k].blend)) {
                key = static_cast<int>(f);
                break;
            }
        }
        if (key < 0) {
            key = static_cast<int>(firsts.size());
            firsts.push_back(k);
        }
        keyOf[k] = key;
    }
    std::vector<int>& order = m_order;
    order.resize(m_items.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        Item const& ia = m_items[static_cast<size_t>(a)];
        Item const& ib = m_items[static_cast<size_t>(b)];
        if (ia.level != ib.level) return ia.level < ib.level;
        if (keyOf[static_cast<size_t>(a)] != keyOf[static_cast<size_t>(b)])
            return keyOf[static_cast<size_t>(a)] < keyOf[static_cast<size_t>(b)];
        // std::sort is not stable, so the index decides ties. Overlapping quads of one key share a
        // level and depend on this to keep their painting order.
        return a < b;
    });
    std::vector<int>& run = m_run;
    run.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t idx = static_cast<size_t>(order[k]);
        if (!run.empty()) {
            const size_t last = static_cast<size_t>(run.back());
            if (m_items[last].level != m_items[idx].level || keyOf[last] != keyOf[idx] ||
                run.size() == kMaxQuadsPerCall) {
                drawRun(run);
                run.clear();
            }
        }
        run.push_back(static_cast<int>(idx));
    }
    // The loop draws a run when the next one starts, so the last run is still pending here.
    drawRun(run);
    m_items.clear();
}

void CCOrderedQuadBatch::drawRun(const std::vector<int>& items)
{
    if (items.empty()) return;
    // Texture and blend function are the same throughout a run, so its first item stands for the
    // rest.
    Item const& first = m_items[static_cast<size_t>(items.front())];
    m_vertices.clear();
    m_indices.clear();
    for (int idx : items) {
        Item const& it = m_items[static_cast<size_t>(idx)];
        // A full run has 16384 quads: the last base is 65532 and the last index 65535, the largest
        // a uint16_t can hold.
        const uint16_t base = static_cast<uint16_t>(m_vertices.size());
        m_vertices.push_back(it.quad.tl);
        m_vertices.push_back(it.quad.bl);
        m_vertices.push_back(it.quad.tr);
        m_vertices.push_back(it.quad.br);
        // The two triangles a strip of tl, bl, tr, br makes, in the strip's vertex order.
        for (int v : {0, 1, 2, 2, 1, 3}) m_indices.push_back(static_cast<uint16_t>(base + v));
    }
    const bool newBlend = first.blend.src != GL_ONE || first.blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(first.blend.src, first.blend.dst);
    ccGLBindTexture2D(first.texture);
    // Nearest sampling where it reads what the texture's own filter reads.
    CCNearestSampling sampling;
    if (sampling.worthIt()) {
        const CCWindowMapping mapping;
        // The filter applies to the whole draw call, so a single quad off the pixel grid rules
        // nearest sampling out for the run.
        bool exact = true;
        for (size_t k = 0; exact && k < items.size(); ++k) {
            Item const& it = m_items[static_cast<size_t>(items[k])];
            exact = mapping.texelsOnPixelCentres(it.quad, it.texWidth, it.texHeight);
        }
        if (exact) {
            sampling.begin();
            ++m_nearestCalls;
        }
    }
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    // GL reads straight from this vector's memory, so m_vertices must not change until
    // glDrawElements has returned.
    const char* base = reinterpret_cast<const char*>(m_vertices.data());
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, texCoords));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_SHORT, m_indices.data());
    ccCountDrawCall();
    ++m_drawCalls;
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace cocos2d
