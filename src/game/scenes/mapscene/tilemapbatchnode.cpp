#include "game/scenes/mapscene/tilemapbatchnode.h"

#include <algorithm>
#include <climits>

#include "CCAnimation.h"
#include "CCCommon.h"
#include "CCGL.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCTexture2D.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
constexpr GLsizei kStride = sizeof(TileVertex);
static_assert(sizeof(TileVertex) == 24, "24-byte vertices");
static_assert(sizeof(TileQuad) == 96, "96-byte quads");
}  // namespace

// ---- buffers ----

SharedTileMapVertexBuffer::~SharedTileMapVertexBuffer()
{
    release();
}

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
        kv.second.first->release();
    }
    delete buffers;
}

bool TileMapBatchNode::containsTexture(CCTexture2D* texture) const
{
    return textureInfo.count(texture) != 0;
}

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
    sprite->updateTransform();
    ccV3F_C4B_T2F_Quad const& q = sprite->getQuad();
    const bool second = infoIt->second.index == 1;
    auto vertex = [second](ccV3F_C4B_T2F const& c) {
        TileVertex v{c.vertices.x, c.vertices.y, 0, 0, 0, 0};
        (second ? v.u1 : v.u0) = c.texCoords.u;
        (second ? v.v1 : v.v0) = c.texCoords.v;
        return v;
    };
    TileQuad out;
    out.v[0] = vertex(q.bl);
    out.v[1] = vertex(q.br);
    out.v[2] = vertex(q.tl);
    out.v[3] = vertex(q.tr);
    return out;
}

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
    const unsigned short b = static_cast<unsigned short>(4 * q);
    for (unsigned short i :
         {b, static_cast<unsigned short>(b + 1), static_cast<unsigned short>(b + 2), static_cast<unsigned short>(b + 3),
          static_cast<unsigned short>(b + 2), static_cast<unsigned short>(b + 1)}) {
        indices.push_back(i);
    }
    if (frame->getFrameCount() >= 2) {
        if (!frame->animation) {
            std::vector<CCSpriteFrame*> pictures;
            for (CCSpriteFrame* f : frame->spriteFrames) pictures.push_back(f ? f : picture);
            frame->animation = zkutil::makeAnimation(pictures, frame->frameDelay);
            if (frame->animation) frame->animation->retain();
        }
        if (quadCache && !quadCache->count(frame)) {
            std::vector<TileQuad>& cached = (*quadCache)[frame];
            for (CCSpriteFrame* f : frame->spriteFrames) cached.push_back(quadFor(f ? f : picture, CCPoint(0, 0)));
        }
        if (quadCache) {
            auto cached = quadCache->find(frame);
            CCAssert(cached != quadCache->end(), "quads_it != shared_animation_quads->end()");
            Animation a;
            a.frame = frame;
            a.quads = &cached->second;
            a.cycle = frame->getFrameCount() * frame->frameDelay;
            a.quad = q;
            a.offset = p;
            animations.push_back(a);
        }
    }
    dirty = true;
    clean = false;
    changedFirst = 0;
    changedLast = q;
}

void TileMapBatchNode::animate(float dt)
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    for (Animation& a : animations) {
        a.elapsed += dt;
        if (a.elapsed >= a.cycle) a.elapsed -= a.cycle;
        const int frameIndex = static_cast<int>(a.elapsed / a.frame->frameDelay);
        if (frameIndex == a.current) continue;
        a.current = frameIndex;
        const size_t n = static_cast<size_t>(frameIndex) < a.quads->size() ? static_cast<size_t>(frameIndex) : 0;
        TileQuad q = (*a.quads)[n];
        for (TileVertex& v : q.v) {
            v.x += a.offset.x * scale;
            v.y += a.offset.y * scale;
        }
        quads[static_cast<size_t>(a.quad)] = q;
        markChanged(a.quad);
    }
}

void TileMapBatchNode::clear()
{
    removeAllChildrenWithCleanup(true);
    quads.clear();
    indices.clear();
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

void TileMapBatchNode::draw()
{
    if (quads.empty() || textures.empty()) {
        return;
    }
    if (!buffers) buffers = new SharedTileMapVertexBuffer();
    if (!buffers->vertexBuffer) {
        glGenBuffers(1, &buffers->vertexBuffer);
        glGenBuffers(1, &buffers->indexBuffer);
        dirty = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers->vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->indexBuffer);
    if (dirty) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(TileQuad)), quads.data(),
                     GL_DYNAMIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
                     indices.data(), GL_STATIC_DRAW);
        ++uploadCounts().fullUploads;
        dirty = false;
        clean = true;
    } else if (!clean) {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>((changedLast - changedFirst + 1) * sizeof(TileQuad));
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(changedFirst * sizeof(TileQuad)), bytes,
                        &quads[static_cast<size_t>(changedFirst)]);
        ++uploadCounts().partialUploads;
        uploadCounts().partialBytes += static_cast<unsigned long>(bytes);
        clean = true;
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glVertexPointer(2, GL_FLOAT, kStride, reinterpret_cast<void*>(0));

    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    ccGLBindTexture2D(textures[0]->getName());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The texture as it is: the same as modulating it by the white colour set above, and the
    // rasteriser's cheaper path.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<void*>(8));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The second unit only when some quad shows the second sheet.
    const bool two = textures.size() > 1 && textureInfo[textures[1]].lastQuad >= 0;
    if (two) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[1]->getName());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<void*>(16));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, reinterpret_cast<void*>(0));
    ccCountDrawCall();
    if (two) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
