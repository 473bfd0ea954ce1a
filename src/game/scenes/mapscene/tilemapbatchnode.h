#pragma once
// The ground and street pieces of one super tile: every quad in one vertex buffer, up to two
// tile-set textures, one draw call for each run of consecutive pieces of one sheet (each
// fragment samples only its own sheet), animated pieces rewritten in place and uploaded
// alone. While the batch lands on the window unscaled and on whole pixels, a still ground
// tile draws only the part of its rectangle its art can reach (the diamond of its corners
// swept up by its height, widened by a few texels), not the transparent corners around it:
// the same pixels, half the fill. Scaled or between pixels, other triangles would round the
// texture coordinates differently, and whole rectangles draw. The sheets are sampled linearly, or nearest where every
// piece puts one texel on one pixel, centre on centre (the same colours for half the rasteriser's work).
#include <map>
#include <vector>

#include "CCNode.h"
#include "CCSprite.h"
#include "zkutil/application_events.h"

namespace cocos2d {
class CCAnimation;
class CCSpriteBatchNode;
class CCTexture2D;
}  // namespace cocos2d

namespace game {
namespace map {
class TileMap;
}
namespace scenes {
namespace mapscene {

class TileFrame;

struct TileVertex {
    float x, y;    // pixels
    float u0, v0;  // texture unit 0
    float u1, v1;  // texture unit 1
};

// Bottom left, bottom right, top left, top right.
struct TileQuad {
    TileVertex v[4];
};

// One quad per animation frame of a tile frame, placed at (0, 0); shared by the batches of a map.
typedef std::map<TileFrame const*, std::vector<TileQuad>> TileQuadCache;

// The convex part of a ground tile's picture that can show, as fractions of its trimmed
// rectangle (x from the left, y from the bottom), in order around it; the whole rectangle
// for pictures of other kinds or sizes it cannot place.
std::vector<cocos2d::CCPoint> tileOutline(TileFrame const* frame, cocos2d::CCSpriteFrame const* picture);

// The GL buffers of a batch; deleted with it or when the batch goes out of view.
class SharedTileMapVertexBuffer {
public:
    SharedTileMapVertexBuffer() = default;
    ~SharedTileMapVertexBuffer();
    SharedTileMapVertexBuffer(SharedTileMapVertexBuffer const&) = delete;
    SharedTileMapVertexBuffer& operator=(SharedTileMapVertexBuffer const&) = delete;
    void release();
    unsigned int vertexBuffer = 0;
    unsigned int indexBuffer = 0;
};

class TileMapBatchNode : public cocos2d::CCNode, public zkutil::ApplicationEventListener {
public:
    // A batch holds at most this many quads (16-bit indices).
    static constexpr int kMaxQuads = 16384;

    // Autoreleased; the textures in order (at most two, null ones skipped).
    static TileMapBatchNode* create(std::vector<cocos2d::CCTexture2D*> const& textures, int capacity);
    ~TileMapBatchNode() override;

    void assignTexture(cocos2d::CCTexture2D* texture);
    bool containsTexture(cocos2d::CCTexture2D* texture) const;
    void setQuadCache(TileQuadCache* cache) { quadCache = cache; }
    // The frame's first picture with its bottom centre at p (points); quads draw in the order added.
    void addTileFrame(TileFrame* frame, cocos2d::CCPoint const& p, int zOrder);
    // The same; the map does not change what is drawn.
    void addTileFrame(TileFrame* frame, map::TileMap* map, cocos2d::CCPoint const& p, int zOrder);
    // An engine quad as a piece of the sheet of that index (0 or 1): x and y of its corners,
    // their texture coordinates in that sheet's unit and (0, 0) in the other's.
    static TileQuad quadFromCC(cocos2d::ccV3F_C4B_T2F_Quad const& quad, int textureIndex);
    void clear();
    // Inactive batches give their GL buffers back.
    void setActive(bool active);
    void animate(float dt);
    // Everything is uploaded again before the next draw.
    virtual void invalidate();
    void onApplicationEvent() override { invalidate(); }
    void draw() override;

    int getQuadCount() const { return static_cast<int>(quads.size()); }
    std::vector<cocos2d::CCTexture2D*> const& getTextures() const { return textures; }
    // Every piece's whole rectangle.
    std::vector<TileQuad> const& getQuads() const { return quads; }
    // The vertices of every piece's outline, and their triangles.
    std::vector<TileVertex> const& getVertices() const { return vertices; }
    std::vector<unsigned short> const& getIndices() const { return indices; }
    // The last draw drew the outlines.
    bool drewOutlines() const { return outlinesDrawn; }
    // The last draw sampled its sheets nearest: every pixel's centre fell on a texel's centre.
    bool drewNearest() const { return nearestDrawn; }
    bool hasBuffers() const { return buffers && buffers->vertexBuffer != 0; }
    // Draw calls of the last draw: one a run of consecutive pieces of one sheet.
    int getLastDrawCalls() const { return lastDrawCalls; }

    // Uploads made by all batches (tests and benchmarks): whole buffers, and partial quad
    // ranges with the bytes they carried.
    struct UploadCounts {
        unsigned fullUploads = 0;
        unsigned partialUploads = 0;
        unsigned long partialBytes = 0;
    };
    static UploadCounts& uploadCounts();

private:
    struct TextureInfo {
        int index = 0;
        int firstQuad = 0x7fffffff;
        int lastQuad = -1;
    };
    struct Animation {
        TileFrame* frame = nullptr;
        std::vector<TileQuad> const* quads = nullptr;
        float cycle = 0;
        float elapsed = 0;
        int current = -1;
        int quad = 0;
        cocos2d::CCPoint offset;
    };
    // Vertices of a piece in the vertex buffer.
    struct Span {
        int first = 0;
        int count = 4;
    };
    // Consecutive pieces of one sheet: their indices among the outlines' and among the quads'.
    struct SheetRun {
        int sheet = 0;
        int firstOutlineIndex = 0;
        int outlineIndices = 0;
        int firstQuadIndex = 0;
        int quadIndices = 0;
    };
    TileQuad quadFor(cocos2d::CCSpriteFrame* picture, cocos2d::CCPoint const& p);
    void markChanged(int quad);
    // The piece's outline (or its rectangle) and its triangles.
    void appendPiece(TileQuad const& quad, std::vector<cocos2d::CCPoint> const* outline);
    // Under the current matrices every piece puts one texel on one pixel, centre on centre.
    bool texelsLandOnPixels() const;
    // The runs of pieces of one sheet, from the pieces as they stand.
    void findSheetRuns();

    std::vector<Animation> animations;
    std::vector<cocos2d::CCTexture2D*> textures;
    std::map<cocos2d::CCTexture2D*, TextureInfo> textureInfo;
    // Capacity-1 batches whose sprites compute the quads.
    std::map<cocos2d::CCTexture2D*, std::pair<cocos2d::CCSpriteBatchNode*, cocos2d::CCSprite*>> scratch;
    TileQuadCache* quadCache = nullptr;
    SharedTileMapVertexBuffer* buffers = nullptr;
    bool dirty = true;
    bool clean = false;
    int changedFirst = 0;
    int changedLast = -1;
    std::vector<TileQuad> quads;
    std::vector<Span> spans;
    std::vector<TileVertex> vertices;
    std::vector<unsigned short> indices;
    // Two triangles a quad, for the quads after the outlines in the vertex buffer.
    std::vector<unsigned short> quadIndices;
    std::vector<SheetRun> sheetRuns;
    bool outlinesDrawn = false;
    bool nearestDrawn = false;
    int lastDrawCalls = 0;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
