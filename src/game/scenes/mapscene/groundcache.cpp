/*
 * Keeps the drawn ground in a texture and copies it to the window while the camera stands still,
 * drawing again only the rectangles whose quads changed. Each frame enters through visit, which
 * compares the window state with the last frame's, then compares every tile's quads with the
 * copies kept from the last drawing. The first frame after a move draws directly, the next still
 * one fills the texture, and later ones patch it. Anything the cache cannot follow drops the kept
 * state and draws the tiles directly. The texture uses the window's own pixel coordinates, so
 * rectangles, scissor and copy share one system.
 */
#include "game/scenes/mapscene/groundcache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CCGL.h"
#include "CCGLRenderer.h"
#include "CCNode.h"
#include "CCSpriteBatchNode.h"
#include "CCTexture2D.h"
#include "CCTextureAtlas.h"
#include "game/scenes/mapscene/tilemapbatchnode.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Shared by all caches; switching it does not touch what they hold.
bool g_enabled = true;

// Where the rectangles to draw again cover more than 1 / this of the window, it is filled whole.
constexpr long kMostRedrawnShare = 2;

// True only for a node that leaves its parent's coordinates unchanged. The quads' vertices are
// projected without the node's own transform, so a moved, scaled or turned node would give wrong
// rectangles.
bool placedAsParent(CCNode* node)
{
    if (node->getVertexZ() != 0.0f || node->getRotation() != 0.0f) return false;
    const CCAffineTransform t = node->nodeToParentTransform();
    return t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f && t.tx == 0.0f && t.ty == 0.0f;
}

// Compares bytes, so 0.0 and -0.0 count as different; that costs a redraw but misses no change.
template <class Quad>
bool sameQuad(Quad const& a, Quad const& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class Quad>
bool sameQuads(std::vector<Quad> const& a, Quad const* b, size_t n)
{
    // The test for n == 0 keeps memcmp from being handed the null pointers of empty arrays.
    return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n * sizeof(Quad)) == 0);
}

}  // namespace

// Empty rectangles are left out, since their corners would stretch the result. (0, 0)-(10, 10)
// with (20, 5)-(30, 8) gives (0, 0)-(30, 10), including the gap between them.
void GroundCache::PixelRect::unite(PixelRect const& o)
{
    if (o.empty()) return;
    if (empty()) {
        *this = o;
        return;
    }
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

GroundCache::~GroundCache()
{
    release();
}

void GroundCache::setEnabled(bool on)
{
    g_enabled = on;
}

bool GroundCache::isEnabled()
{
    return g_enabled;
}

GroundCache::Counts& GroundCache::counts()
{
    static Counts c;
    return c;
}

// Drops the contents but keeps the texture and framebuffer for the next fill. With the mapping
// gone, the next frame cannot count as still, so it draws directly.
void GroundCache::forget()
{
    valid = false;
    mapping.reset();
    shots.clear();
}

void GroundCache::release()
{
    // Without a current context no GL call may be made; the names are then just cleared.
    if (ccGLHasCurrentContext()) {
        if (fbo && ccglDeleteFramebuffers) ccglDeleteFramebuffers(1, &fbo);
        if (texture) ccGLDeleteTexture(texture);
    }
    fbo = 0;
    texture = 0;
    textureWidth = textureHeight = 0;
    forget();
}

// Leaves rectangles that do not intersect, so the sum of their areas counts no pixel twice and no
// region is drawn twice.
void GroundCache::mergeRects(std::vector<PixelRect>* rects)
{
    std::vector<PixelRect>& r = *rects;
    r.erase(std::remove_if(r.begin(), r.end(), [](PixelRect const& p) { return p.empty(); }), r.end());
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < r.size() && !merged; ++i) {
            for (size_t j = i + 1; j < r.size(); ++j) {
                if (r[i].intersects(r[j])) {
                    r[i].unite(r[j]);
                    r.erase(r.begin() + static_cast<std::ptrdiff_t>(j));
                    // The search restarts, because the grown rectangle may now reach one that was
                    // passed over. With x ranges 0-10, 20-30 and 8-22, the first joins the third
                    // to 0-22, and only then meets the second, giving 0-30. Each merge removes one
                    // entry, so the loop ends.
                    merged = true;
                    break;
                }
            }
        }
    }
}

GroundCache::PixelRect GroundCache::viewRect() const
{
    PixelRect v;
    if (!mapping) return v;
    v.x0 = mapping->viewX();
    v.y0 = mapping->viewY();
    v.x1 = v.x0 + mapping->viewWidth();
    v.y1 = v.y0 + mapping->viewHeight();
    return v;
}

// Projects the four corners and takes the box around them, clipped to the view. A null zs means a
// height of 0. A corner that cannot be projected gives the whole view: too much is redrawn rather
// than too little.
GroundCache::PixelRect GroundCache::windowRect(float const* xs, float const* ys, float const* zs) const
{
    const PixelRect view = viewRect();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        CCPoint p;
        if (!mapping->toWindow(xs[i], ys[i], zs ? zs[i] : 0.0f, &p) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
            return view;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // A pixel past the corners either way: the pixels whose centres the quad covers lie within.
    constexpr float kLimit = 1e6f;
    PixelRect r;
    // Corners from x = 10.3 to 20.2 give 9 to 22, the upper end exclusive.
    r.x0 = static_cast<int>(std::floor(std::max(x0, -kLimit))) - 1;
    r.y0 = static_cast<int>(std::floor(std::max(y0, -kLimit))) - 1;
    r.x1 = static_cast<int>(std::ceil(std::min(x1, kLimit))) + 1;
    r.y1 = static_cast<int>(std::ceil(std::min(y1, kLimit))) + 1;
    r.x0 = std::max(r.x0, view.x0);
    r.y0 = std::max(r.y0, view.y0);
    r.x1 = std::min(r.x1, view.x1);
    r.y1 = std::min(r.y1, view.y1);
    return r;
}

GroundCache::PixelRect GroundCache::quadRect(TileQuad const& q) const
{
    const float xs[4] = {q.v[0].x, q.v[1].x, q.v[2].x, q.v[3].x};
    const float ys[4] = {q.v[0].y, q.v[1].y, q.v[2].y, q.v[3].y};
    return windowRect(xs, ys, nullptr);
}

GroundCache::PixelRect GroundCache::quadRect(ccV3F_C4B_T2F_Quad const& q) const
{
    const float xs[4] = {q.bl.vertices.x, q.br.vertices.x, q.tl.vertices.x, q.tr.vertices.x};
    const float ys[4] = {q.bl.vertices.y, q.br.vertices.y, q.tl.vertices.y, q.tr.vertices.y};
    const float zs[4] = {q.bl.vertices.z, q.br.vertices.z, q.tl.vertices.z, q.tr.vertices.z};
    return windowRect(xs, ys, zs);
}

// Fills head with what identifies the batch and points live at the node's own quads without
// copying them, so live must be used before the node changes. False means that the child is of a
// kind, or placed in a way, that the cache cannot follow.
bool GroundCache::readBatch(CCNode* child, BatchShot* head, LiveQuads* live)
{
    head->node = child;
    head->zOrder = child->getZOrder();
    head->visible = child->getIsVisible();
    if (!placedAsParent(child)) return false;
    if (auto* tiles = dynamic_cast<TileMapBatchNode*>(child)) {
        // Children would draw quads of their own that getQuads is not asked for here.
        if (tiles->getChildrenCount() != 0) return false;
        std::vector<CCTexture2D*> const& sheets = tiles->getTextures();
        for (size_t s = 0; s < 2; ++s) head->textures[s] = s < sheets.size() && sheets[s] ? sheets[s]->getName() : 0;
        live->tiles = &tiles->getQuads();
        return true;
    }
    if (auto* sprites = dynamic_cast<CCSpriteBatchNode*>(child)) {
        // Brings the sprites' quads up to date, as drawing would first.
        sprites->getDescendants();
        CCTextureAtlas* atlas = sprites->getTextureAtlas();
        head->textures[0] = atlas && atlas->getTexture() ? atlas->getTexture()->getName() : 0;
        head->blend = sprites->getBlendFunc();
        live->spriteCount = atlas ? atlas->getTotalQuads() : 0;
        live->sprites = live->spriteCount ? atlas->getQuads() : nullptr;
        return true;
    }
    return false;
}

// Copies the tile's quads, to be compared in later frames. On false the shot may be half filled,
// and visit then forgets them all. The bounds stay empty until measure is called.
bool GroundCache::takeShot(CCNode* tile, TileShot* shot)
{
    shot->tile = tile;
    shot->batches.clear();
    shot->bounds = PixelRect();
    if (!tile->getIsVisible() || !placedAsParent(tile)) return false;
    CCArray* children = tile->getChildren();
    const unsigned count = children ? children->count() : 0;
    shot->batches.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        BatchShot& b = shot->batches[i];
        LiveQuads live;
        if (!readBatch(static_cast<CCNode*>(children->objectAtIndex(i)), &b, &live)) return false;
        if (live.tiles) b.tileQuads = *live.tiles;
        b.spriteQuads.assign(live.sprites, live.sprites + live.spriteCount);
    }
    return true;
}

void GroundCache::measure(TileShot* shot) const
{
    shot->bounds = PixelRect();
    for (BatchShot const& b : shot->batches) {
        // A hidden batch draws nothing, so it adds nothing to the area; its quads are still kept
        // for comparison.
        if (!b.visible) continue;
        for (TileQuad const& q : b.tileQuads) shot->bounds.unite(quadRect(q));
        for (ccV3F_C4B_T2F_Quad const& q : b.spriteQuads) shot->bounds.unite(quadRect(q));
    }
}

// Updates the kept quads in place and lists the pixels affected. Needs now to hold as many quads
// as kept, which refresh checks first. One comparison of the whole block settles the common case
// of no change.
template <class Quad>
void GroundCache::takeChanges(std::vector<Quad>* kept, Quad const* now, bool visible,
                              std::vector<PixelRect>* rects) const
{
    if (sameQuads(*kept, now, kept->size())) return;
    for (size_t q = 0; q < kept->size(); ++q) {
        if (sameQuad((*kept)[q], now[q])) continue;
        if (visible) {
            // Both places are needed: the old one to wipe the piece, the new one to draw it. A
            // quad moved from x 10-20 to 30-40 lists both ranges.
            rects->push_back(quadRect((*kept)[q]));
            rects->push_back(quadRect(now[q]));
        }
        (*kept)[q] = now[q];
    }
}

// Handles changes of quads within unchanged batches. False means that the set of batches, their
// order, visibility, textures, blending or sizes differ, and the tile needs a new shot. Rectangles
// and quads of earlier batches may already have been updated by then, but the bounds are still the
// old ones, which visit relies on.
bool GroundCache::refresh(CCNode* tile, TileShot* shot, std::vector<PixelRect>* rects) const
{
    if (!tile->getIsVisible() || !placedAsParent(tile)) return false;
    CCArray* children = tile->getChildren();
    const unsigned count = children ? children->count() : 0;
    if (count != shot->batches.size()) return false;
    const size_t before = rects->size();
    for (unsigned i = 0; i < count; ++i) {
        BatchShot& b = shot->batches[i];
        BatchShot head;
        LiveQuads live;
        if (!readBatch(static_cast<CCNode*>(children->objectAtIndex(i)), &head, &live) || head.node != b.node ||
            head.zOrder != b.zOrder || head.visible != b.visible || head.textures[0] != b.textures[0] ||
            head.textures[1] != b.textures[1] || head.blend.src != b.blend.src || head.blend.dst != b.blend.dst ||
            (live.tiles ? live.tiles->size() : 0) != b.tileQuads.size() || live.spriteCount != b.spriteQuads.size()) {
            return false;
        }
        if (live.tiles) takeChanges(&b.tileQuads, live.tiles->data(), b.visible, rects);
        if (live.sprites) takeChanges(&b.spriteQuads, live.sprites, b.visible, rects);
    }
    // Pieces that moved may reach elsewhere.
    if (rects->size() > before) measure(shot);
    return true;
}

// Reuses the target while it is big enough, so it only grows. Sizes go up to powers of two: 1280 x
// 720 becomes 2048 x 1024. False leaves the caller to draw without the cache.
bool GroundCache::ensureTarget(int width, int height)
{
    if (fbo && width <= textureWidth && height <= textureHeight) return true;
    if (!ccglGenFramebuffers || !ccglBindFramebuffer || !ccglFramebufferTexture2D || !ccglCheckFramebufferStatus) {
        return false;
    }
    const int w = static_cast<int>(CCTexture2D::ccNextPOT(static_cast<unsigned>(std::max(width, 1))));
    const int h = static_cast<int>(CCTexture2D::ccNextPOT(static_cast<unsigned>(std::max(height, 1))));
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // Checked before the old target is deleted, so a size that is too large leaves that one alone.
    if (w > most || h > most) return false;
    if (fbo && ccglDeleteFramebuffers) ccglDeleteFramebuffers(1, &fbo);
    if (texture) ccGLDeleteTexture(texture);
    fbo = 0;
    texture = 0;
    GLint boundTexture = 0, boundFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &boundFramebuffer);
    GLuint name = 0;
    glGenTextures(1, &name);
    ccGLBindTexture2D(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebufferName = 0;
    ccglGenFramebuffers(1, &framebufferName);
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, framebufferName);
    ccglFramebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, name, 0);
    const GLenum status = ccglCheckFramebufferStatus(GL_FRAMEBUFFER_OES);
    // The caller's bindings are put back before the status is judged, so they are restored on
    // failure too.
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(boundFramebuffer));
    ccGLBindTexture2D(static_cast<GLuint>(boundTexture));
    // Stored even when the framebuffer turns out incomplete, so that release can delete both
    // names.
    texture = name;
    fbo = framebufferName;
    if (status != GL_FRAMEBUFFER_COMPLETE_OES || glGetError() != GL_NO_ERROR) {
        CCLog("ground cache: no %dx%d framebuffer (0x%x); the ground draws without it", w, h, status);
        return false;
    }
    textureWidth = w;
    textureHeight = h;
    return true;
}

// Keeps the order of the tiles, as later ones draw over earlier ones. With a rectangle given,
// tiles whose bounds miss it are skipped, so shots must match tiles index by index and be measured
// already.
void GroundCache::drawTiles(std::vector<CCNode*> const& tiles, PixelRect const* only)
{
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (only && !shots[i].bounds.intersects(*only)) continue;
        tiles[i]->visit();
    }
}

// Draws the view's part of the texture over the whole viewport. With both matrices at identity the
// corners are plain -1 to 1, and one texel falls on one pixel. For a 1280 x 720 view at the origin
// in a 2048 x 1024 texture, u ends at 0.625 and v at 0.703125.
void GroundCache::copyToWindow(int target)
{
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(target));
    const PixelRect view = viewRect();
    const float u0 = static_cast<float>(view.x0) / static_cast<float>(textureWidth);
    const float u1 = static_cast<float>(view.x1) / static_cast<float>(textureWidth);
    const float v0 = static_cast<float>(view.y0) / static_cast<float>(textureHeight);
    const float v1 = static_cast<float>(view.y1) / static_cast<float>(textureHeight);
    // The viewport's corners, bottom left, bottom right, top left, top right.
    const GLfloat corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat texels[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    const bool blending = glIsEnabled(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The texture already holds the finished colours over the fill, so they replace the window's
    // pixels; blending would apply alpha a second time.
    if (blending) glDisable(GL_BLEND);
    // The two arrays below lie in client memory; with a buffer bound, their pointers would be read
    // as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ccGLBindTexture2D(texture);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texels);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_COLOR_ARRAY);
    if (blending) glEnable(GL_BLEND);
    ccGLBindTexture2D(static_cast<GLuint>(boundTexture));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void GroundCache::visit(std::vector<CCNode*> const& tiles)
{
    auto drawDirect = [&tiles] {
        for (CCNode* tile : tiles) tile->visit();
        ++counts().direct;
    };
    // Switched off for a while, the texture and the shots stay as they were: the next frame
    // with it finds what changed in between.
    if (!g_enabled) {
        drawDirect();
        return;
    }
    CCGLRenderer* gl = CCGLRenderer::sharedRenderer();
    float nowFill[4];
    // The cache needs a background of one colour, which a clear can reproduce. It also switches
    // the scissor test on and off itself, and its framebuffer has only a colour attachment, so
    // depth testing could not work there.
    if (failed || tiles.empty() || CCRenderer::current() != gl || !gl->uniformFill(nowFill) ||
        glIsEnabled(GL_SCISSOR_TEST) || glIsEnabled(GL_DEPTH_TEST)) {
        forget();
        drawDirect();
        return;
    }
    GLint nowFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &nowFramebuffer);
    const CCWindowMapping now;
    const bool nowNearest = CCNearestSampling::isAllowed();
    // The texture can stand in for the tiles only if mapping, target framebuffer, fill colour and
    // sampling are those of the last frame.
    const bool still = mapping && mapping->sameAs(now) && framebuffer == nowFramebuffer &&
                       std::memcmp(fill, nowFill, sizeof fill) == 0 && nearest == nowNearest;
    if (!still) {
        // The camera moved or the window changed: drawn as it is; a frame that stays fills the
        // texture.
        forget();
        mapping = now;
        framebuffer = nowFramebuffer;
        std::memcpy(fill, nowFill, sizeof fill);
        nearest = nowNearest;
        drawDirect();
        return;
    }
    // The texture holds 8 bits a channel: a window of fewer would round each blend of the
    // tiles, not once at the copy.
    GLint bits[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || (bits[3] != 8 && bits[3] != 0)) {
        forget();
        drawDirect();
        return;
    }
    const PixelRect view = viewRect();
    // Asks for the view's far edges, not its size, as the texture keeps window coordinates: a view
    // 1280 wide starting at x = 100 needs 1380.
    if (view.empty() || !ensureTarget(view.x1, view.y1)) {
        // An empty view is no failure and may be tried again. A failed target sends later frames
        // to direct drawing at the top instead of trying again each time.
        failed = !view.empty();
        forget();
        drawDirect();
        return;
    }

    // Without valid contents, or with tiles added, removed or reordered, the shots no longer match
    // by index and everything is taken anew.
    bool whole = !valid || shots.size() != tiles.size();
    for (size_t i = 0; i < tiles.size() && !whole; ++i) whole = shots[i].tile != tiles[i];
    std::vector<PixelRect> rects;
    if (whole) {
        shots.assign(tiles.size(), TileShot());
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (!takeShot(tiles[i], &shots[i])) {
                forget();
                drawDirect();
                return;
            }
            measure(&shots[i]);
        }
    } else {
        for (size_t i = 0; i < tiles.size(); ++i) {
            // The old bounds go in before takeShot resets them; otherwise the pixels the tile used
            // to cover would stay in the texture.
            if (refresh(tiles[i], &shots[i], &rects)) continue;
            // Batches came, went or changed: the whole tile, where it was and where it is.
            rects.push_back(shots[i].bounds);
            if (!takeShot(tiles[i], &shots[i])) {
                forget();
                drawDirect();
                return;
            }
            measure(&shots[i]);
            rects.push_back(shots[i].bounds);
        }
        mergeRects(&rects);
        long area = 0;
        for (PixelRect const& r : rects) area += r.area();
        // A view of 1280 x 720 has 921600 pixels, so redrawing more than 460800 turns into a whole
        // fill. Merging first keeps overlaps from counting twice.
        whole = area * kMostRedrawnShare > view.area();
    }

    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, fbo);
    GLfloat oldClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
    // The tiles blend over the same colour here as they would in the window.
    glClearColor(fill[0], fill[1], fill[2], fill[3]);
    if (whole) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawTiles(tiles, nullptr);
        ++counts().filled;
    } else {
        // The scissor limits both the clear and the tiles to the rectangle, so the pixels around
        // it survive even where a redrawn tile reaches beyond. With no rectangles the texture is
        // copied as it is.
        if (!rects.empty()) glEnable(GL_SCISSOR_TEST);
        for (PixelRect const& r : rects) {
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            glClear(GL_COLOR_BUFFER_BIT);
            drawTiles(tiles, &r);
            ++counts().rects;
            counts().rectPixels += static_cast<unsigned long>(r.area());
        }
        if (!rects.empty()) glDisable(GL_SCISSOR_TEST);
        ++counts().reused;
    }
    glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
    // Set only after the drawing, so each early return above leaves the contents marked as
    // unusable through forget.
    valid = true;
    copyToWindow(nowFramebuffer);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
