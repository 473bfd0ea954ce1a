#pragma once
// What the map layer's super tiles draw (ground, ambient sprites, streets), kept in a texture
// the size of the window. While the camera and the window stay and the tiles show what they
// showed, a frame copies the texture to the window and draws again only the rectangles where a
// piece changed (animated water, ambient sprites, a street), each cut out with the scissor and
// drawn by every super tile that reaches into it, in their order: the same pixels as drawing all
// of them. A frame whose camera moved draws the tiles as they are; the next still one fills the
// texture.
#include <cstdint>
#include <optional>
#include <vector>

#include "CCWindowMapping.h"
#include "ccTypes.h"

namespace cocos2d {
class CCNode;
class CCSpriteBatchNode;
}  // namespace cocos2d

namespace game {
namespace scenes {
namespace mapscene {

class TileMapBatchNode;
struct TileQuad;

class GroundCache {
public:
    // A rectangle of window pixels: [x0, x1) x [y0, y1).
    struct PixelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
        bool intersects(PixelRect const& o) const
        {
            return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
        }
        void unite(PixelRect const& o);
    };
    // What the frames did (tests and benchmarks).
    struct Counts {
        // Frames drawn without the texture, frames that filled it whole, frames that copied it.
        unsigned direct = 0;
        unsigned filled = 0;
        unsigned reused = 0;
        // Rectangles drawn again, and their pixels.
        unsigned rects = 0;
        unsigned long rectPixels = 0;
    };

    GroundCache() = default;
    ~GroundCache();
    GroundCache(GroundCache const&) = delete;
    GroundCache& operator=(GroundCache const&) = delete;

    // Visits the super tiles in order into the bound framebuffer, the layer's matrices in force.
    void visit(std::vector<cocos2d::CCNode*> const& tiles);
    // The next frame fills the texture afresh.
    void forget();
    // Gives back the GL objects (when a context is current) and forgets.
    void release();

    // On by default; off, every frame draws the tiles (comparisons), and the cache keeps what it
    // held for when it is on again.
    static void setEnabled(bool on);
    static bool isEnabled();
    static Counts& counts();
    // Merges overlapping rectangles until none overlap (tests).
    static void mergeRects(std::vector<PixelRect>* rects);

private:
    // What one batch of a super tile draws, as far as its pixels go.
    struct BatchShot {
        cocos2d::CCNode* node = nullptr;
        int zOrder = 0;
        bool visible = false;
        // The sprite batch's texture and blending; the tile batch's sheets.
        unsigned textures[2] = {0, 0};
        cocos2d::ccBlendFunc blend{0, 0};
        std::vector<TileQuad> tileQuads;
        std::vector<cocos2d::ccV3F_C4B_T2F_Quad> spriteQuads;
    };
    struct TileShot {
        cocos2d::CCNode* tile = nullptr;
        std::vector<BatchShot> batches;
        // Where its pieces reach on the window.
        PixelRect bounds;
    };
    // The quads a batch draws now, where it holds them.
    struct LiveQuads {
        std::vector<TileQuad> const* tiles = nullptr;
        cocos2d::ccV3F_C4B_T2F_Quad const* sprites = nullptr;
        size_t spriteCount = 0;
    };
    // The batch's node, order, visibility, textures and blending into head and its quads into
    // live (its sprites' quads brought up to date); false for a node of another kind or placed
    // apart from its super tile.
    static bool readBatch(cocos2d::CCNode* child, BatchShot* head, LiveQuads* live);
    // The tile's batches as they stand into shot (its quads updated); false when the tile holds
    // something else or is placed in a way the cache does not follow.
    static bool takeShot(cocos2d::CCNode* tile, TileShot* shot);
    // The pixels a quad's corners reach, widened by a pixel.
    PixelRect windowRect(float const* xs, float const* ys, float const* zs) const;
    PixelRect quadRect(TileQuad const& q) const;
    PixelRect quadRect(cocos2d::ccV3F_C4B_T2F_Quad const& q) const;
    void measure(TileShot* shot) const;
    // Compares the tile's batches with its shot: adds the rectangles where quads changed (where
    // they were and where they are) and takes the changes into the shot; false when batches
    // came, went or changed in another way.
    bool refresh(cocos2d::CCNode* tile, TileShot* shot, std::vector<PixelRect>* rects) const;
    // The quads of kept that differ from now (as many) taken over, their rectangles before and
    // after added when the batch is visible.
    template <class Quad>
    void takeChanges(std::vector<Quad>* kept, Quad const* now, bool visible, std::vector<PixelRect>* rects) const;
    bool ensureTarget(int width, int height);
    void drawTiles(std::vector<cocos2d::CCNode*> const& tiles, PixelRect const* only);
    void copyToWindow(int framebuffer);
    PixelRect viewRect() const;

    bool failed = false;
    bool valid = false;
    // The matrices and viewport the texture was filled under.
    std::optional<cocos2d::CCWindowMapping> mapping;
    int framebuffer = 0;
    float fill[4] = {0, 0, 0, 0};
    bool nearest = false;
    std::vector<TileShot> shots;
    unsigned texture = 0;
    unsigned fbo = 0;
    int textureWidth = 0;
    int textureHeight = 0;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
