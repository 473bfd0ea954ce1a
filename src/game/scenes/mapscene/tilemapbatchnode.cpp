/*
 * Collects ground and street pieces as quads in memory and draws them from one vertex and one
 * index buffer. addTileFrame places a picture through a scratch sprite of its sheet, keeps the
 * whole rectangle in quads and a trimmed shape in vertices, and asks for a full upload; animate
 * overwrites both copies of a changed piece and widens a range that draw sends alone. Sheets have
 * to be assigned, and the quad cache set, before the pieces that need them are added. quads and
 * spans share their index, which ties animations, partial uploads and sheet runs together.
 */
#include "game/scenes/mapscene/tilemapbatchnode.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "CCAffineTransform.h"
#include "CCAnimation.h"
#include "CCCommon.h"
#include "CCGL.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCTexture2D.h"
#include "CCWindowMapping.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
constexpr GLsizei kStride = sizeof(TileVertex);
// draw addresses the coordinate pairs at bytes 0, 8 and 16, which holds while a vertex is six
// packed floats.
static_assert(sizeof(TileVertex) == 24, "24-byte vertices");
// Without padding, quad q begins at vertex 4 * q, the number addTileFrame builds its indices from.
static_assert(sizeof(TileQuad) == 96, "96-byte quads");

// How far a ground tile's texels reach beyond the edges of its corners' diamond, in texels:
// the art's seams bleed a little outwards and are smoothed, and linear sampling reads a texel
// on either side.
constexpr float kOutlineMargin = 4.f;

// Twice the signed area of the triangle o, a, b: positive for a left turn with y up, zero for
// collinear points. For (0, 0), (1, 0), (1, 1) it is 1 * 1 - 0 * 1 = 1.
float cross(CCPoint const& o, CCPoint const& a, CCPoint const& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The index of the sheet a piece shows: the other sheet's coordinates are all zero.
int sheetOf(TileQuad const& q)
{
    // A piece of sheet 1 may have one corner at (0, 0) of its texture, so the other corners are
    // looked at before sheet 0 is concluded.
    for (TileVertex const& v : q.v) {
        if (v.u1 != 0 || v.v1 != 0) return 1;
    }
    return 0;
}

// Andrew's monotone chain; collinear points dropped.
std::vector<CCPoint> convexHull(std::vector<CCPoint> points)
{
    // Both sweeps below rely on this order. The list must not be empty, because points.size() - 1
    // would wrap; tileOutline passes 32 points.
    std::sort(points.begin(), points.end(),
              [](CCPoint const& a, CCPoint const& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<CCPoint> hull(2 * points.size());
    size_t k = 0;
    // First chain, from the smallest point to the largest: the last point is popped while it makes
    // no left turn, which also drops repeated points.
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The way back along the other side; t keeps the end of the first chain from being popped.
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
        hull[k++] = points[i - 1];
    }
    // The second chain ends on the starting point again, so that repeat is cut off.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// The part of a convex polygon where inside(p) >= 0, for a linear inside().
template <class F>
std::vector<CCPoint> clip(std::vector<CCPoint> const& polygon, F inside)
{
    // One half-plane step of polygon clipping: corners inside are kept, and a new point is added
    // where an edge crosses the border. An empty polygon gives an empty result.
    std::vector<CCPoint> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        CCPoint const& a = polygon[i];
        CCPoint const& b = polygon[(i + 1) % polygon.size()];
        const float da = inside(a), db = inside(b);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            // The signs differ here, so the divisor is never zero. With da = 3 and db = -1, t is
            // 0.75: the border lies three quarters of the way from a to b.
            const float t = da / (da - db);
            out.push_back(CCPoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
        }
    }
    return out;
}
}  // namespace

// Builds the swept diamond in texels of the untrimmed picture, cuts it to the trimmed rectangle
// and rescales the rest to fractions. The result goes to appendPiece, which needs a convex shape
// in order around its edge.
std::vector<CCPoint> tileOutline(TileFrame const* frame, CCSpriteFrame const* picture)
{
    const std::vector<CCPoint> whole = {CCPoint(0, 0), CCPoint(1, 0), CCPoint(1, 1), CCPoint(0, 1)};
    if (!frame || !picture || frame->streetType || frame->corners.empty() || frame->name.compare(0, 5, "tile_") != 0) {
        return whole;
    }
    // In texels of the untrimmed picture, y down. A w x h frame's art is (w + h) * 32 units
    // wide, its corners' diamond at height 0 sits at the bottom, and everything above it is
    // the rise of its highest corner.
    const CCSize full = picture->getOriginalSizeInPixels();
    const CCSize size = picture->getRectInPixels().size;
    const CCPoint offset = picture->getOffsetInPixels();
    const int w = frame->width, h = frame->height;
    // Texels per art unit. A 1x1 frame with a 128 x 80 picture gives 128 / 64 = 2, and its diamond
    // is 32 * 2 = 64 texels high, which leaves a rise of 16.
    const float unit = full.width / static_cast<float>((w + h) * 32);
    const float rise = full.height - static_cast<float>((w + h) * 16) * unit;
    // A picture lower than its own diamond, or one without area, does not follow this geometry and
    // keeps its rectangle.
    if (unit <= 0 || rise < 0 || size.width <= 0 || size.height <= 0) return whole;
    std::vector<CCPoint> points;
    for (int i : {0, w}) {
        for (int j : {0, h}) {
            // In the 128 x 80 example corner (0, 0) lands at (64, 16), (1, 0) at (128, 48), (0, 1)
            // at (0, 48) and (1, 1) at (64, 80). Each is also taken lifted by the rise, so the
            // hull covers the corner at any height between.
            const float x = static_cast<float>(32 * (i - j + h)) * unit;
            const float y = full.height - static_cast<float>(16 * ((w - i) + (h - j))) * unit;
            for (float lift : {0.f, rise}) {
                for (float dx : {-kOutlineMargin, kOutlineMargin}) {
                    for (float dy : {-kOutlineMargin, kOutlineMargin}) points.push_back(CCPoint(x + dx, y - lift + dy));
                }
            }
        }
    }
    std::vector<CCPoint> shape = convexHull(points);
    // The offset is measured between the centres of the trimmed and the untrimmed picture. For
    // widths 128 and 100 and an offset of 4, left is 14 + 4 = 18. Its y points up while this space
    // has y down, hence the minus in top.
    const float left = (full.width - size.width) / 2 + offset.x;
    const float top = (full.height - size.height) / 2 - offset.y;
    // The margin and the sweep can reach past the trimmed rectangle, where the sheet holds other
    // texels. Each function is the distance to one edge, positive on the inner side.
    shape = clip(shape, [left](CCPoint const& p) { return p.x - left; });
    shape = clip(shape, [left, size](CCPoint const& p) { return left + size.width - p.x; });
    shape = clip(shape, [top](CCPoint const& p) { return p.y - top; });
    shape = clip(shape, [top, size](CCPoint const& p) { return top + size.height - p.y; });
    if (shape.size() < 3) return whole;
    // y turns over here: the top edge becomes 1 and the bottom edge 0. The clamp takes off
    // rounding errors that would sample just outside the picture.
    for (CCPoint& p : shape) {
        p = CCPoint(std::min(1.f, std::max(0.f, (p.x - left) / size.width)),
                    std::min(1.f, std::max(0.f, 1 - (p.y - top) / size.height)));
    }
    return shape;
}

// ---- buffers ----

SharedTileMapVertexBuffer::~SharedTileMapVertexBuffer()
{
    release();
}

// Needs the GL context that made the buffers to be current. Zeroing the names makes a second call
// harmless and tells draw to generate new ones.
void SharedTileMapVertexBuffer::release()
{
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    vertexBuffer = indexBuffer = 0;
}

// ---- batch ----

TileMapBatchNode::UploadCounts& TileMapBatchNode::uploadCounts()
{
    static UploadCounts counts;
    return counts;
}

TileMapBatchNode* TileMapBatchNode::create(std::vector<CCTexture2D*> const& list, int capacity)
{
    // The capacity is a reservation, not a limit, and a negative one counts as 0. Outlines with
    // more than four corners take more than the six indices reserved for a piece.
    TileMapBatchNode* node = new TileMapBatchNode();
    node->quads.reserve(static_cast<size_t>(std::max(0, capacity)));
    node->indices.reserve(static_cast<size_t>(std::max(0, capacity)) * 6);
    for (CCTexture2D* t : list) node->assignTexture(t);
    node->autorelease();
    return node;
}

TileMapBatchNode::~TileMapBatchNode()
{
    for (auto& kv : scratch) {
        // The sprite is a child of its batch and goes with it; this gives back the retain of
        // assignTexture.
        kv.second.first->release();
    }
    delete buffers;
}

bool TileMapBatchNode::containsTexture(CCTexture2D* texture) const
{
    return textureInfo.count(texture) != 0;
}

// The position in textures is the sheet's index: it selects the coordinate pair quadFromCC fills
// and the texture draw binds, so the order of the calls matters. The sprite sits in a batch
// because quadFor reads the quad the sprite computes there.
void TileMapBatchNode::assignTexture(CCTexture2D* texture)
{
    if (!texture) {
        return;
    }
    CCAssert(!containsTexture(texture), "!containsTexture(texture)");
    CCAssert(textures.size() < 2, "textures.size() < 2");
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(texture, 1);
    batch->retain();
    CCSprite* sprite = CCSprite::spriteWithTexture(texture, CCRect(0, 0, 1, 1));
    batch->addChild(sprite);
    scratch[texture] = std::make_pair(batch, sprite);
    TextureInfo info;
    info.index = static_cast<int>(textures.size());
    textureInfo[texture] = info;
    textures.push_back(texture);
    texture->setAliasTexParameters();
}

// Borrows the sheet's scratch sprite, so the result must be copied before the next call, as
// returning by value does. The picture's texture must have been assigned first. Position is given
// in points, while the quad comes out in pixels.
TileQuad TileMapBatchNode::quadFor(CCSpriteFrame* picture, CCPoint const& p)
{
    auto it = scratch.find(picture->getTexture());
    CCAssert(it != scratch.end(), "batch_node");
    auto infoIt = textureInfo.find(picture->getTexture());
    CCAssert(infoIt != textureInfo.end(), "tex_info_it != textures_info.end()");
    CCSprite* sprite = it->second.second;
    sprite->setDisplayFrame(picture);
    sprite->setAnchorPoint(CCPoint(0.5f, 0.0f));
    sprite->setScale(kTileArtScale);
    sprite->setPosition(p);
    // The quad is computed here, so frame, anchor, scale and position have to be set before.
    sprite->updateTransform();
    return quadFromCC(sprite->getQuad(), infoIt->second.index);
}

TileQuad TileMapBatchNode::quadFromCC(ccV3F_C4B_T2F_Quad const& quad, int textureIndex)
{
    CCAssert(textureIndex == 0 || textureIndex == 1, "texture index 0 or 1");
    const bool second = textureIndex == 1;
    auto vertex = [second](ccV3F_C4B_T2F const& c) {
        // The pair left at zero is what sheetOf later recognises the sheet by.
        TileVertex v{c.vertices.x, c.vertices.y, 0, 0, 0, 0};
        (second ? v.u1 : v.u0) = c.texCoords.u;
        (second ? v.v1 : v.v0) = c.texCoords.v;
        return v;
    };
    // This corner order matches the index pattern 0, 1, 2, 3, 2, 1 used for rectangles, and
    // appendPiece takes entries 0 to 2 as origin, right and up.
    TileQuad out;
    out.v[0] = vertex(quad.bl);
    out.v[1] = vertex(quad.br);
    out.v[2] = vertex(quad.tl);
    out.v[3] = vertex(quad.tr);
    return out;
}

// Must be called once for each quad pushed, in the same order, so that spans[i] describes
// quads[i].
void TileMapBatchNode::appendPiece(TileQuad const& quad, std::vector<CCPoint> const* outline)
{
    Span span;
    span.first = static_cast<int>(vertices.size());
    // An outline that would run past the 16-bit range gives way to the rectangle's four vertices.
    const bool rectangle = !outline || outline->size() < 3 || vertices.size() + outline->size() > 0xffff;
    span.count = rectangle ? 4 : static_cast<int>(outline->size());
    CCAssert(vertices.size() + static_cast<size_t>(span.count) <= 0x10000, "vertices fit 16-bit indices");
    const unsigned short b = static_cast<unsigned short>(span.first);
    if (rectangle) {
        vertices.insert(vertices.end(), quad.v, quad.v + 4);
        for (int i : {0, 1, 2, 3, 2, 1}) indices.push_back(static_cast<unsigned short>(b + i));
    } else {
        // bl + s (br - bl) + t (tl - bl): positions and both units' coordinates alike.
        TileVertex const &bl = quad.v[0], &br = quad.v[1], &tl = quad.v[2];
        for (CCPoint const& f : *outline) {
            // An affine blend from the bottom left corner. With o = 0, right = 64, up = 40 and f =
            // (0.5, 0.25) it gives 32 + 10 = 42. Texture coordinates blend alike, so each texel
            // keeps its place.
            auto at = [&f](float o, float right, float up) { return o + f.x * (right - o) + f.y * (up - o); };
            vertices.push_back(TileVertex{at(bl.x, br.x, tl.x), at(bl.y, br.y, tl.y), at(bl.u0, br.u0, tl.u0),
                                          at(bl.v0, br.v0, tl.v0), at(bl.u1, br.u1, tl.u1), at(bl.v1, br.v1, tl.v1)});
        }
        // A fan around the first vertex, valid because the outline is convex: six vertices give
        // four triangles, 12 indices. findSheetRuns counts on these 3 * (count - 2) indices.
        for (int i = 1; i + 1 < span.count; ++i) {
            indices.push_back(b);
            indices.push_back(static_cast<unsigned short>(b + i));
            indices.push_back(static_cast<unsigned short>(b + i + 1));
        }
    }
    spans.push_back(span);
}

// Keeps one range rather than a list: after an upload, changes to quads 5 and 2 give 2 to 5, and
// the untouched ones between are sent too.
void TileMapBatchNode::markChanged(int quad)
{
    if (clean) {
        changedFirst = changedLast = quad;
    } else {
        changedFirst = std::min(changedFirst, quad);
        changedLast = std::max(changedLast, quad);
    }
    clean = false;
}

void TileMapBatchNode::addTileFrame(TileFrame* frame, map::TileMap*, CCPoint const& p, int zOrder)
{
    addTileFrame(frame, p, zOrder);
}

// A frame without a picture at index 0 adds nothing, even if later pictures exist.
void TileMapBatchNode::addTileFrame(TileFrame* frame, CCPoint const& p, int)
{
    CCSpriteFrame* picture = frame->spriteFrames.empty() ? nullptr : frame->spriteFrames[0];
    if (!picture) {
        return;
    }
    CCAssert(static_cast<int>(quads.size()) < kMaxQuads, "quads.size() < kMaxQuads");
    const int q = static_cast<int>(quads.size());
    quads.push_back(quadFor(picture, p));
    TextureInfo& info = textureInfo[picture->getTexture()];
    info.firstQuad = std::min(info.firstQuad, q);
    info.lastQuad = std::max(info.lastQuad, q);
    // Counts from the start of the quads' part of the buffer, not of the whole buffer. The largest
    // q, 16383, gives 65532, and its last corner 65535 still fits 16 bits.
    const unsigned short b = static_cast<unsigned short>(4 * q);
    for (int i : {0, 1, 2, 3, 2, 1}) quadIndices.push_back(static_cast<unsigned short>(b + i));
    // Animated pieces keep their rectangles: their pictures differ in size.
    if (frame->getFrameCount() >= 2) {
        // animate copies exactly four vertices over this span, so an animated piece must not get
        // an outline.
        appendPiece(quads.back(), nullptr);
    } else {
        const std::vector<CCPoint> outline = tileOutline(frame, picture);
        appendPiece(quads.back(), &outline);
    }
    if (frame->getFrameCount() >= 2) {
        // Made once and kept on the frame, which other batches may share. Gaps show the first
        // picture.
        if (!frame->animation) {
            std::vector<CCSpriteFrame*> pictures;
            for (CCSpriteFrame* f : frame->spriteFrames) pictures.push_back(f ? f : picture);
            frame->animation = zkutil::makeAnimation(pictures, frame->frameDelay);
            if (frame->animation) frame->animation->retain();
        }
        // The cached quads carry sheet indices of the batch that fills the entry, so batches
        // sharing a cache need their sheets in the same order. Without a cache the piece stays on
        // its first picture.
        if (quadCache && !quadCache->count(frame)) {
            std::vector<TileQuad>& cached = (*quadCache)[frame];
            for (CCSpriteFrame* f : frame->spriteFrames) cached.push_back(quadFor(f ? f : picture, CCPoint(0, 0)));
        }
        if (quadCache) {
            auto cached = quadCache->find(frame);
            CCAssert(cached != quadCache->end(), "quads_it != shared_animation_quads->end()");
            Animation a;
            a.frame = frame;
            // Map entries do not move when others are inserted, so the pointer holds as long as
            // the cache keeps this entry.
            a.quads = &cached->second;
            // Four pictures at 0.1 s make a cycle of 0.4 s.
            a.cycle = frame->getFrameCount() * frame->frameDelay;
            a.quad = q;
            a.offset = p;
            animations.push_back(a);
        }
    }
    // The buffers must grow, and the quads' part moves behind the longer outline part, so a
    // partial upload would not do.
    dirty = true;
    clean = false;
    changedFirst = 0;
    changedLast = q;
}

// Advances each animated piece and rewrites it when its picture index changes. No GL call is made
// here; the next draw uploads the range. current starts at -1, so the first call writes the piece
// in any case.
void TileMapBatchNode::animate(float dt)
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    for (Animation& a : animations) {
        a.elapsed += dt;
        if (a.elapsed >= a.cycle) a.elapsed -= a.cycle;
        // With a delay of 0.1 and 0.25 s elapsed the index is 2. At most one cycle is taken off
        // per call, and an index past the list shows picture 0.
        const int frameIndex = static_cast<int>(a.elapsed / a.frame->frameDelay);
        if (frameIndex == a.current) continue;
        a.current = frameIndex;
        const size_t n = static_cast<size_t>(frameIndex) < a.quads->size() ? static_cast<size_t>(frameIndex) : 0;
        TileQuad q = (*a.quads)[n];
        for (TileVertex& v : q.v) {
            // Cached quads are in pixels around (0, 0) and the offset is in points: at a scale of
            // 2, an offset of 10 moves them by 20.
            v.x += a.offset.x * scale;
            v.y += a.offset.y * scale;
        }
        quads[static_cast<size_t>(a.quad)] = q;
        // draw chooses between the outlines and the whole quads from one frame to the next, so
        // both copies have to show the same picture.
        std::copy(q.v, q.v + 4, vertices.begin() + spans[static_cast<size_t>(a.quad)].first);
        markChanged(a.quad);
    }
}

// Sheets, scratch sprites and GL buffers stay, so new pieces can be added without assigning
// textures again.
void TileMapBatchNode::clear()
{
    removeAllChildrenWithCleanup(true);
    quads.clear();
    spans.clear();
    vertices.clear();
    indices.clear();
    quadIndices.clear();
    animations.clear();
    for (auto& kv : textureInfo) {
        kv.second.firstQuad = INT_MAX;
        kv.second.lastQuad = -1;
    }
    dirty = true;
    clean = false;
}

void TileMapBatchNode::setActive(bool active)
{
    // The pieces stay in memory, and the next draw generates buffers and fills them. Activation
    // needs no work of its own.
    if (!active && buffers) {
        buffers->release();
        dirty = true;
    }
}

void TileMapBatchNode::invalidate()
{
    dirty = true;
    clean = false;
}

bool TileMapBatchNode::texelsLandOnPixels() const
{
    const CCWindowMapping mapping;
    for (TileQuad const& q : quads) {
        // One piece off the grid decides for the whole batch, since the filter is set per sheet
        // and not per piece.
        const bool second = sheetOf(q) == 1;
        if (second && textures.size() < 2) return false;
        CCTexture2D* texture = textures[second ? 1 : 0];
        const float w = static_cast<float>(texture->getPixelsWide()), h = static_cast<float>(texture->getPixelsHigh());
        // Three corners fix an affine mapping, so the fourth needs no test. Texture coordinates
        // are scaled by the sheet's size to count in texels.
        CCPoint corners[3], texels[3];
        for (int i = 0; i < 3; ++i) {
            TileVertex const& v = q.v[i];
            corners[i] = CCPoint(v.x, v.y);
            texels[i] = CCPoint((second ? v.u1 : v.u0) * w, (second ? v.v1 : v.v0) * h);
        }
        if (!mapping.texelsOnPixelCentres(corners, 0, texels)) return false;
    }
    return true;
}

// Pieces on sheets 0, 0, 1, 0 give three runs; merging the last with the first would change which
// piece covers which. Must run again whenever quads or spans change.
void TileMapBatchNode::findSheetRuns()
{
    sheetRuns.clear();
    int outlineIndex = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
        const int sheet = sheetOf(quads[i]);
        if (sheetRuns.empty() || sheetRuns.back().sheet != sheet) {
            SheetRun run;
            run.sheet = sheet;
            run.firstOutlineIndex = outlineIndex;
            run.firstQuadIndex = static_cast<int>(6 * i);
            sheetRuns.push_back(run);
        }
        // Outline offsets add up because pieces differ: spans of 6, 4 and 6 vertices start at
        // indices 0, 12 and 18, while rectangles start at 6 * i.
        const int pieceIndices = 3 * (spans[i].count - 2);
        sheetRuns.back().outlineIndices += pieceIndices;
        sheetRuns.back().quadIndices += 6;
        outlineIndex += pieceIndices;
    }
}

void TileMapBatchNode::draw()
{
    if (quads.empty() || textures.empty()) {
        return;
    }
    if (!buffers) buffers = new SharedTileMapVertexBuffer();
    if (!buffers->vertexBuffer) {
        glGenBuffers(1, &buffers->vertexBuffer);
        glGenBuffers(1, &buffers->indexBuffer);
        // Fresh buffer names have no storage yet, so a partial upload into them would fail.
        dirty = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers->vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->indexBuffer);
    // The outlines' vertices, then the quads'; the outlines' triangles, then the quads'.
    const size_t outlineBytes = vertices.size() * sizeof(TileVertex);
    const size_t outlineIndexBytes = indices.size() * sizeof(unsigned short);
    if (dirty) {
        // Passing null reserves the space; the two parts are then filled one after the other.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(outlineBytes + quads.size() * sizeof(TileQuad)), nullptr,
                     GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(outlineBytes), vertices.data());
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(outlineBytes),
                        static_cast<GLsizeiptr>(quads.size() * sizeof(TileQuad)), quads.data());
        // Animation changes vertices but not triangles, so the indices go up with full uploads
        // alone.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(outlineIndexBytes + quadIndices.size() * sizeof(unsigned short)), nullptr,
                     GL_STATIC_DRAW);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(outlineIndexBytes), indices.data());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(outlineIndexBytes),
                        static_cast<GLsizeiptr>(quadIndices.size() * sizeof(unsigned short)), quadIndices.data());
        ++uploadCounts().fullUploads;
        findSheetRuns();
        dirty = false;
        clean = true;
    } else if (!clean) {
        // Changed pieces are rectangles in both parts.
        Span const& first = spans[static_cast<size_t>(changedFirst)];
        Span const& last = spans[static_cast<size_t>(changedLast)];
        // From the start of the first changed span to the end of the last. With spans starting at
        // 0, 6 and 10 and counting 6, 4 and 4, changes to pieces 1 and 2 send 14 - 6 = 8 vertices,
        // 192 bytes.
        const GLsizeiptr bytes = static_cast<GLsizeiptr>((last.first + last.count - first.first) * sizeof(TileVertex));
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first.first * sizeof(TileVertex)), bytes,
                        &vertices[static_cast<size_t>(first.first)]);
        const GLsizeiptr quadBytes = static_cast<GLsizeiptr>((changedLast - changedFirst + 1) * sizeof(TileQuad));
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(outlineBytes + changedFirst * sizeof(TileQuad)),
                        quadBytes, &quads[static_cast<size_t>(changedFirst)]);
        ++uploadCounts().partialUploads;
        uploadCounts().partialBytes += static_cast<unsigned long>(bytes + quadBytes);
        // An animation's next picture may lie on the other sheet, which moves the borders of the
        // runs.
        findSheetRuns();
        clean = true;
    }
    // Outlines only where their vertices land on the window as exactly as the quads' corners.
    const CCAffineTransform t = nodeToWorldTransform();
    const float pixels = CC_CONTENT_SCALE_FACTOR();
    // At a scale factor of 2, a shift of 10.5 points is 21 pixels and passes; 10.25 gives 20.5 and
    // falls back to whole quads.
    outlinesDrawn = t.a == 1 && t.d == 1 && t.b == 0 && t.c == 0 && std::floor(t.tx * pixels) == t.tx * pixels &&
                    std::floor(t.ty * pixels) == t.ty * pixels;
    // Both sets of indices count from 0, so the start of the vertex data is shifted instead. After
    // 100 outline vertices the quads begin at byte 2400.
    const size_t base = outlinesDrawn ? 0 : outlineBytes;
    // TileVertex carries no colour, so the colour array must not be read during these draws.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glVertexPointer(2, GL_FLOAT, kStride, reinterpret_cast<void*>(base));

    // The art is sampled linearly; where every pixel samples a texel's centre, nearest
    // sampling reads the same colours for half the rasteriser's work.
    nearestDrawn = CCNearestSampling::isAllowed() && texelsLandOnPixels();
    const GLint filter = nearestDrawn ? GL_NEAREST : GL_LINEAR;
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    // The texture as it is: the same as modulating it by the white colour set above, and the
    // rasteriser's cheaper path.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const size_t sheets = std::min<size_t>(textures.size(), 2);
    // The filter belongs to the texture object, so setting it once per sheet covers the runs
    // below.
    for (size_t i = 0; i < sheets; ++i) {
        ccGLBindTexture2D(textures[i]->getName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    // Each run with its own sheet on the first unit, in the order added: the pieces blend over
    // each other as they did.
    lastDrawCalls = 0;
    for (SheetRun const& run : sheetRuns) {
        if (static_cast<size_t>(run.sheet) >= sheets) continue;
        ccGLBindTexture2D(textures[static_cast<size_t>(run.sheet)]->getName());
        // With a buffer bound, the pointer is a byte offset: u0 lies 8 bytes into a vertex and u1
        // 16.
        glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<void*>(base + (run.sheet ? 16 : 8)));
        if (outlinesDrawn) {
            glDrawElements(GL_TRIANGLES, run.outlineIndices, GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(run.firstOutlineIndex * sizeof(unsigned short)));
        } else {
            // The quads' indices lie behind the outlines' in the same buffer, hence the added byte
            // count.
            glDrawElements(GL_TRIANGLES, run.quadIndices, GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(outlineIndexBytes + run.firstQuadIndex * sizeof(unsigned short)));
        }
        ccCountDrawCall();
        ++lastDrawCalls;
    }
    // The sheets are left filtering linearly, as other users of them find them.
    if (nearestDrawn) {
        for (size_t i = 0; i < sheets; ++i) {
            ccGLBindTexture2D(textures[i]->getName());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }
    // Texture mode and colour array go back to what ordinary sprite drawing expects. The buffers
    // are unbound because arrays in client memory would otherwise be read as offsets into them.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
