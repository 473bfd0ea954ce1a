/*
 * Lays a sprite frame over a box as nine cells in one triangle strip. A change of size, cap insets
 * or opacity computes all the vertices again and commits them, so draw has only to bind the
 * texture and issue the strip. Positions and texture coordinates come from the same grid lines,
 * set in the untrimmed frame and then corrected for trimming and rotation. Without a mesh, a frame
 * or its texture, rebuilding and drawing do nothing.
 */
#include "stretchbox/stretchbox.h"

#include <algorithm>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSpriteFrame.h"
#include "CCTexture2D.h"
#include "stretchbox/mesh.h"

namespace util {

namespace {
// (column, row) of each strip vertex; columns from the left, rows from the top, 0 to 3.
const int kStrip[StretchBox::kVertexCount][2] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {2, 1}, {2, 2},
    {1, 1}, {1, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {3, 3},
};
}  // namespace

StretchBox* StretchBox::create(cocos2d::CCSpriteFrame* frame, float width, float height)
{
    if (!frame) {
        return nullptr;
    }
    auto* box = new StretchBox();
    // Held: a purge of the sprite-frame cache must not leave the box with a freed frame.
    box->frame = frame;
    frame->retain();
    box->mesh = Mesh::create(kVertexCount, true, true, false);
    if (!box->mesh) {
        // The destructor gives back the frame retained above and skips the null mesh.
        delete box;
        return nullptr;
    }
    // The mesh comes autoreleased and would go with the pool without this hold.
    box->mesh->retain();
    // Comes after the mesh is in place, because this call leads to the first rebuild, which fills
    // it.
    box->setContentSize(cocos2d::CCSize(width, height));
    box->autorelease();
    return box;
}

StretchBox::~StretchBox()
{
    if (frame) {
        frame->release();
    }
    if (mesh) {
        mesh->release();
    }
}

void StretchBox::setContentSize(cocos2d::CCSize const& size)
{
    // The base class stores the size first; rebuild reads it back through getContentSize.
    cocos2d::CCNode::setContentSize(size);
    rebuild();
}

void StretchBox::setCapInsetsInPixels(float left, float top, float right, float bottom)
{
    caps[0] = left;
    caps[1] = top;
    caps[2] = right;
    caps[3] = bottom;
    rebuild();
}

void StretchBox::setOpacity(unsigned char value)
{
    opacity = static_cast<float>(value) / 255.0f;
    rebuild();
}

void StretchBox::rebuild()
{
    if (!mesh || !frame || !frame->getTexture()) {
        return;
    }
    float const s = CC_CONTENT_SCALE_FACTOR();
    // Points become pixels, the unit of the frame's rectangle and margins.
    float const W = s * getContentSize().width;
    float const H = s * getContentSize().height;
    cocos2d::CCRect const& r = frame->getRectInPixels();
    float const rx = r.origin.x, ry = r.origin.y, rw = r.size.width, rh = r.size.height;
    cocos2d::CCSize const& original = frame->getOriginalSizeInPixels();
    float const ow = original.width, oh = original.height;
    cocos2d::CCPoint const& offset = frame->getOffsetInPixels();
    float const tw = static_cast<float>(frame->getTexture()->getPixelsWide());
    float const th = static_cast<float>(frame->getTexture()->getPixelsHigh());
    bool const rotated = frame->isRotated();
    // Margins that trimming took away (y of the offset counts upwards). The rectangle has the
    // frame's own orientation; a rotated frame covers rh x rw texels.
    float const ml = (ow - rw) / 2 + offset.x;
    // A frame 100 wide trimmed to 80 with an offset of 4 lost 10 + 4 = 14 on the left and 10 - 4 =
    // 6 on the right.
    float const mr = (ow - rw) / 2 - offset.x;
    float const mt = (oh - rh) / 2 - offset.y;
    float const mb = (oh - rh) / 2 + offset.y;
    // The grid lines in the untrimmed frame, from its left and top edges.
    auto cap = [](float v, float fallback, float limit) { return v < 0 ? fallback : std::clamp(v, 0.0f, limit); };
    float const left = cap(caps[0], ow / 3, ow);
    // A given right inset gets at most what the left one leaves: 70 and 50 on a frame 100 wide
    // become 70 and 30, with an empty centre.
    float const right = cap(caps[2], ow / 3, ow - left);
    float const top = cap(caps[1], oh / 3, oh);
    float const bottom = cap(caps[3], oh / 3, oh - top);
    float const cols[4] = {0, left, ow - right, ow};
    float const rows[4] = {0, top, oh - bottom, oh};

    // The strip runs right along the top cells, back left along the middle ones and right again
    // along the bottom. At each turn three vertices share a column, as (3,0), (3,1), (3,2) do, and
    // that triangle has no area.
    for (auto const& cell : kStrip) {
        int const c = cell[0];
        int const row = cell[1];
        float x = c < 2 ? cols[c] : W - ow + cols[c];
        if (c == 0) {
            x += ml;
        } else if (c == 3) {
            x -= mr;
        }
        // Rows count down while y counts up: rows 0 and 1 hang from H, row 2 lies `bottom` above 0
        // and row 3 on 0.
        float y = row < 2 ? H - rows[row] : oh - rows[row];
        if (row == 0) {
            y -= mt;
        } else if (row == 3) {
            y += mb;
        }
        float u, v;
        if (!rotated) {
            // The outer lines fall in the trimmed margin, outside the rectangle; clamping brings
            // them to its edge, as the margin did for x, and keeps neighbours in the sheet out.
            u = std::clamp(rx + cols[c] - ml, rx, rx + rw) / tw;
            v = std::clamp(ry + rows[row] - mt, ry, ry + rh) / th;
        } else {
            // A rotated frame has its rows along u, from the far end back, and its columns along
            // v. Row 0 comes to rx + rh after the clamp, row 3 to rx.
            u = std::clamp(rx + oh - rows[row] - mb, rx, rx + rh) / tw;
            v = std::clamp(ry + cols[c] - ml, ry, ry + rw) / th;
        }
        mesh->setTexCoord(u, v);
        float const f = colourFactor * opacity;
        // Premultiplied colour has to fall with alpha: an opacity of 128 gives about 0.502 in all
        // four channels.
        mesh->setColor(f, f, f, opacity);
        mesh->addVertex(x, y, 0.0f);
    }
    // Uploads at once, so the setters that lead here need the GL context as much as draw does.
    mesh->commit();
}

void StretchBox::draw()
{
    if (!mesh || !frame || !frame->getTexture() || !cocos2d::CCRenderer::current()) {
        return;
    }
    cocos2d::ccGLBindTexture2D(frame->getTexture()->getName());
    mesh->draw(GL_TRIANGLE_STRIP);
}

}  // namespace util
