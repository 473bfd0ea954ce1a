/*
 * Keeps a tree of engine nodes in step with a tree of views and draws it. Before a frame, sync
 * places a node, and when the view's revision or the inherited opacity has changed it copies the
 * colours and border and lets a builder, picked by the view's class, remake the content if its key
 * differs. It then attaches and syncs the subview nodes. While drawing, visit pushes a clip if one
 * is needed, draws the node and its children, adds selection and caret on top, and pops the clip.
 * Views have y down and nodes y up, so placements flip y with a height.
 */
#include "view_node.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCGL.h"
#include "CCLabelTTF.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "engine_bridge.h"
#include "stretchbox/stretchbox.h"
#include "vk/activity_indicator.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/scroll_view.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "vk/view.h"

using namespace cocos2d;

namespace vk {
namespace drawing {

namespace {

// Children are drawn in rising z over the background painted by draw(), so content stays under the
// subviews, and the border and scroll bars stay above them.
const int kContentZ = 0;
const int kSubviewZ = 1;
const int kBorderZ = 2;
const int kIndicatorZ = 3;
const Color kIndicatorColor = Color::black(0.4f);
// Straight pieces in a quarter circle: 8 steps of 11.25 degrees each.
const int kCornerSteps = 8;
const float kPi = 3.14159265f;
const Color kPlaceholder = Color::gray(0.7f);
const Color kCaret = Color::rgb(0x4070f0);
const Color kSelection = Color(0.38f, 0.56f, 1.f, 0.4f);

// Clamps first, so a channel out of range saturates instead of wrapping in the cast: 0.4 gives
// 102, 0.5 gives 128, 1.7 gives 255.
unsigned char byte(float v)
{
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// Vertices are in strip order, for a box lower left, lower right, upper left, upper right. The
// opacity scales alpha alone, since the blend function already multiplies the colour by the source
// alpha.
void quad(CCRenderer* r, ccVertex2F const v[4], Color const& c, float alpha)
{
    ccColor4B const k{byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
    ccColor4B const colors[4] = {k, k, k, k};
    r->drawColorQuad(v, colors, ccBlendFunc{0x0302 /* SRC_ALPHA */, 0x0303 /* ONE_MINUS_SRC_ALPHA */});
}

// A point of a corner's arc: corner centre (cx, cy), angle in radians, in pixels.
ccVertex2F arc(float cx, float cy, float radius, float angle, float s)
{
    return ccVertex2F{(cx + radius * std::cos(angle)) * s, (cy + radius * std::sin(angle)) * s};
}

// An axis-aligned quad from (ax, ay) to (bx, by) in points; nothing when empty.
void box(CCRenderer* r, float ax, float ay, float bx, float by, Color const& c, float alpha)
{
    // The shape functions rely on this test: a rectangle exactly twice its radius tall has side
    // strips of no height, and they drop out here.
    if (bx <= ax || by <= ay) return;
    float const s = CC_CONTENT_SCALE_FACTOR();
    ccVertex2F const v[4] = {{ax * s, ay * s}, {bx * s, ay * s}, {ax * s, by * s}, {bx * s, by * s}};
    quad(r, v, c, alpha);
}

// The centres of a rounded rectangle's corner arcs and the angle each arc starts at,
// anticlockwise from the lower left.
struct Corner {
    float x, y, start;
};
// The radius must be at most half the shorter side, as both callers clamp it. Each arc turns a
// quarter circle from its start: the lower left one from pi (pointing left) to 1.5 pi (pointing
// down).
std::vector<Corner> corners(float x0, float y0, float x1, float y1, float rad)
{
    return {{x0 + rad, y0 + rad, kPi},
            {x1 - rad, y0 + rad, 1.5f * kPi},
            {x1 - rad, y1 - rad, 0},
            {x0 + rad, y1 - rad, 0.5f * kPi}};
}

// The node draws its border above its content and subviews.
class BorderNode : public CCNode {
public:
    // These values are copies made by sync when the view or its opacity changes; draw() has no
    // view to ask.
    Rect rect;
    float radius = 0;
    float width = 0;
    Color color;
    float alpha = 1;
    void draw() override { drawBorder(rect, radius, width, color, alpha); }
};

// A scroll view's indicators, above its content, in the node's space (y up).
class IndicatorNode : public CCNode {
public:
    ScrollView::Indicators bars;
    float alpha = 1;
    void draw() override
    {
        // The height must be the scroll view's own, which showIndicators copies each frame,
        // because the flip below depends on it.
        float const h = getContentSize().height;
        for (Rect const& r : {bars.horizontal, bars.vertical}) {
            if (r.isEmpty()) continue;
            // With h 100, a bar at y 10 and 30 high has its lower edge at 100 - 40 = 60. The
            // radius of half the thinner side gives it round ends.
            Rect const up(r.origin.x, h - r.maxY(), r.size.width, r.size.height);
            drawRoundedRect(up, std::min(r.size.width, r.size.height) / 2, kIndicatorColor, alpha * bars.alpha);
        }
    }
};

// Shared by all view nodes, the outermost clip first, in world space. Each entry is already cut to
// the one before it, so the last one alone is the clip in force.
std::vector<Rect>& clipStack()
{
    static std::vector<Rect> stack;
    return stack;
}

bool g_captureScissor = false;

// Multiplies by the content scale to reach pixels: at scale 2, a clip at x 10 and 50 wide becomes
// 20 and 100. The capture path drops fractions in its casts.
void applyScissor(Rect const& r)
{
    float const f = CC_CONTENT_SCALE_FACTOR();
    if (g_captureScissor) {
        glScissor(static_cast<GLint>(f * r.origin.x), static_cast<GLint>(f * r.origin.y),
                  static_cast<GLsizei>(f * r.size.width), static_cast<GLsizei>(f * r.size.height));
        return;
    }
    CCEGLView::sharedOpenGLView().setScissorInPoints(f * r.origin.x, f * r.origin.y, f * r.size.width,
                                                     f * r.size.height);
}

}  // namespace

// ---- colour quads (node space in points, y up)

void drawRoundedRect(Rect const& rc, float radius, Color const& c, float alpha)
{
    CCRenderer* r = CCRenderer::current();
    if (!r || c.a * alpha <= 0 || rc.isEmpty()) return;
    float const s = CC_CONTENT_SCALE_FACTOR();
    float const x0 = rc.minX(), y0 = rc.minY(), x1 = rc.maxX(), y1 = rc.maxY();
    // A radius too large for the shape is cut to half the shorter side: 30 on a 100 by 40
    // rectangle becomes 20, giving half circles at the ends.
    float const rad = std::clamp(radius, 0.f, std::min(rc.size.width, rc.size.height) / 2);
    if (rad <= 0) {
        box(r, x0, y0, x1, y1, c, alpha);
        return;
    }
    // The pieces meet but do not overlap, since a translucent colour would show darker where it is
    // blended twice. For 100 by 40 with radius 10 they are a middle of 80 by 40, two sides of 10
    // by 20 and four corner fans.
    box(r, x0 + rad, y0, x1 - rad, y1, c, alpha);
    box(r, x0, y0 + rad, x0 + rad, y1 - rad, c, alpha);
    box(r, x1 - rad, y0 + rad, x1, y1 - rad, c, alpha);
    // Each corner a fan of triangles, each triangle a quad with its centre twice.
    for (Corner const& k : corners(x0, y0, x1, y1, rad)) {
        ccVertex2F const centre{k.x * s, k.y * s};
        for (int i = 0; i < kCornerSteps; ++i) {
            float const a0 = k.start + 0.5f * kPi * static_cast<float>(i) / kCornerSteps;
            float const a1 = k.start + 0.5f * kPi * static_cast<float>(i + 1) / kCornerSteps;
            ccVertex2F const v[4] = {centre, arc(k.x, k.y, rad, a0, s), centre, arc(k.x, k.y, rad, a1, s)};
            quad(r, v, c, alpha);
        }
    }
}

void drawBorder(Rect const& rc, float radius, float width, Color const& c, float alpha)
{
    CCRenderer* r = CCRenderer::current();
    if (!r || width <= 0 || c.a * alpha <= 0 || rc.isEmpty()) return;
    float const s = CC_CONTENT_SCALE_FACTOR();
    float const x0 = rc.minX(), y0 = rc.minY(), x1 = rc.maxX(), y1 = rc.maxY();
    // At half the shorter side the opposite edges meet; a wider border would overlap itself.
    float const w = std::min(width, std::min(rc.size.width, rc.size.height) / 2);
    float const rad = std::clamp(radius, 0.f, std::min(rc.size.width, rc.size.height) / 2);
    // Radius of the inner arc: radius 10 and width 3 leave 7. Once the width reaches the radius it
    // is 0, and each ring piece below shrinks to a wedge at the corner's centre.
    float const inner = std::max(rad - w, 0.f);
    float const e = std::max(rad, w);  // the straight edges start past the corners
    box(r, x0 + e, y0, x1 - e, y0 + w, c, alpha);
    box(r, x0 + e, y1 - w, x1 - e, y1, c, alpha);
    box(r, x0, y0 + e, x0 + w, y1 - e, c, alpha);
    box(r, x1 - w, y0 + e, x1, y1 - e, c, alpha);
    // Square corners: the edges above start at w, which leaves a w by w square open at each
    // corner.
    if (rad <= 0) {
        box(r, x0, y0, x0 + w, y0 + w, c, alpha);
        box(r, x1 - w, y0, x1, y0 + w, c, alpha);
        box(r, x0, y1 - w, x0 + w, y1, c, alpha);
        box(r, x1 - w, y1 - w, x1, y1, c, alpha);
        return;
    }
    for (Corner const& k : corners(x0, y0, x1, y1, rad)) {
        for (int i = 0; i < kCornerSteps; ++i) {
            float const a0 = k.start + 0.5f * kPi * static_cast<float>(i) / kCornerSteps;
            float const a1 = k.start + 0.5f * kPi * static_cast<float>(i + 1) / kCornerSteps;
            // One slice of the ring in strip order, two outer points and then the two inner ones
            // at the same angles.
            ccVertex2F const v[4] = {arc(k.x, k.y, rad, a0, s), arc(k.x, k.y, rad, a1, s), arc(k.x, k.y, inner, a0, s),
                                     arc(k.x, k.y, inner, a1, s)};
            quad(r, v, c, alpha);
        }
    }
    // A border wider than the radius fills the square corners past the arcs.
    if (w > rad) {
        // With radius 4 and width 6 the edges start at 6 while the wedges lie in a 4 by 4 square.
        // Two boxes a corner fill the L between them: 6 by 2 beside the square's height and 2 by 4
        // beside its width.
        box(r, x0, y0 + rad, x0 + w, y0 + w, c, alpha);
        box(r, x0 + rad, y0, x0 + w, y0 + rad, c, alpha);
        box(r, x1 - w, y0 + rad, x1, y0 + w, c, alpha);
        box(r, x1 - w, y0, x1 - rad, y0 + rad, c, alpha);
        box(r, x0, y1 - w, x0 + w, y1 - rad, c, alpha);
        box(r, x0 + rad, y1 - rad, x0 + w, y1, c, alpha);
        box(r, x1 - w, y1 - w, x1, y1 - rad, c, alpha);
        box(r, x1 - w, y1 - rad, x1 - rad, y1, c, alpha);
    }
}

// ---- clipping

void setCaptureScissor(bool on)
{
    g_captureScissor = on;
}

// Each push needs one popClip. The stack changes even without a renderer, so pairs stay balanced;
// only the GL calls are left out.
void pushClip(CCNode* node)
{
    CCSize const size = node->getContentSize();
    CCPoint const a = node->convertToWorldSpace(CCPoint(0, 0));
    CCPoint const b = node->convertToWorldSpace(CCPoint(size.width, size.height));
    // The two corners may come out in either order after the transform, so the minimum and the
    // absolute difference give a rectangle with a size that is not negative.
    Rect r(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    auto& stack = clipStack();
    // Cutting to the outer clip keeps a nested view from drawing outside an ancestor that clips.
    if (!stack.empty()) r = stack.back().intersection(r);
    stack.push_back(r);
    if (!CCRenderer::current()) return;
    glEnable(GL_SCISSOR_TEST);
    applyScissor(r);
}

void popClip()
{
    auto& stack = clipStack();
    if (stack.empty()) return;
    stack.pop_back();
    if (!CCRenderer::current()) return;
    // With the last clip gone the test is switched off and the rectangle goes back to the full
    // window, so no old clip remains if something else enables the test. Otherwise the enclosing
    // clip comes back as it was stored.
    if (stack.empty()) {
        glDisable(GL_SCISSOR_TEST);
        CCSize const win = CCDirector::sharedDirector()->getWinSize();
        applyScissor(Rect(0, 0, win.width, win.height));
    } else {
        applyScissor(stack.back());
    }
}

// ---- the node

ViewNode* ViewNode::create(View* view)
{
    auto* n = new ViewNode();
    n->m_view.set(view);
    // The anchor is the middle because sync positions the node by the view's centre, and scale and
    // rotation must turn about that point.
    n->setAnchorPoint(CCPoint(0.5f, 0.5f));
    n->m_content = CCNode::node();
    // The child list keeps the content node alive; m_content is a plain pointer to it for this
    // node's lifetime.
    n->addChild(n->m_content, kContentZ);
    n->autorelease();
    return n;
}

// Geometry is set on every call, while colours and content wait for a new revision or opacity. The
// node's own values must be settled before syncSubviews, which hands m_alpha and the bounds to the
// children.
void ViewNode::sync(View* v, Rect const& parentBounds, float alpha)
{
    Rect const& b = v->bounds();
    setContentSize(CCSize(b.size.width, b.size.height));
    m_content->setContentSize(getContentSize());
    Point const c = v->center();
    // Subtracting the parent's bounds origin is what scrolls the children. With bounds at y 20 and
    // 480 high, a centre at y 100 goes to 480 - (100 - 20) = 400.
    setPosition(CCPoint(c.x - parentBounds.origin.x, parentBounds.size.height - (c.y - parentBounds.origin.y)));
    setScale(v->scale());
    // Clockwise on the screen in both spaces.
    setRotation(v->rotation() * 180.f / kPi);
    setIsVisible(!v->isHidden());
    float const own = alpha * v->alpha();
    // A new node has an m_alpha of -1, which no real opacity equals, so its first sync takes this
    // branch.
    if (v->revision() != m_revision || own != m_alpha) {
        m_revision = v->revision();
        m_background = v->backgroundColor();
        m_radius = v->cornerRadius();
        m_border = v->borderWidth();
        m_borderColor = v->borderColor();
        m_clips = v->clipsToBounds();
        // The builders and draw() use this copy, not the live bounds, so a resize reaches them
        // only through this branch.
        m_size = b.size;
        bool const alphaOnly = own != m_alpha;
        m_alpha = own;
        syncContent(v);
        // The content key holds no inherited opacity, so a builder may return early with the old
        // pieces in place; they need the new value here.
        if (alphaOnly) applyAlpha();
        if (m_border > 0) {
            if (!m_borderNode) {
                m_borderNode = new BorderNode();
                addChild(m_borderNode, kBorderZ);
                // addChild has taken its own reference, so the child list is now the sole owner
                // and m_borderNode a plain pointer.
                m_borderNode->release();
            }
            auto* bn = static_cast<BorderNode*>(m_borderNode);
            bn->rect = Rect(Point(), b.size);
            bn->radius = m_radius;
            bn->width = m_border;
            bn->color = m_borderColor;
            bn->alpha = m_alpha;
        } else if (m_borderNode) {
            removeChild(m_borderNode, true);
            // Removing the child may destroy it, so the pointer must be cleared for the next
            // border to make a new node.
            m_borderNode = nullptr;
        }
    }
    // What moves with the clock alone.
    if (auto* scroll = dynamic_cast<ScrollView*>(v)) showIndicators(scroll);
    if (auto* ind = dynamic_cast<ActivityIndicator*>(v)) {
        // A step is 30 degrees, so 12 steps make a full turn. The content was built earlier in
        // this call, so a new sprite gets its angle at once.
        if (m_indicator) m_indicator->setRotation(30.f * static_cast<float>(ind->step()));
    }
    if (auto* input = dynamic_cast<TextInputView*>(v)) {
        // Blinks with two phases per clock unit: at 3.2 the floor of 6.4 is even and the caret
        // shows, at 3.7 the floor of 7.4 is odd and it does not.
        m_caretOn = input->isFirstResponder() && static_cast<long>(std::floor(Animator::shared().now() * 2)) % 2 == 0;
    }
    // A hidden view's subviews are not brought up to date; visit skips them too, and they catch up
    // when the view is shown again.
    if (!v->isHidden()) syncSubviews(v);
}

// The node is made when bars first show and is later hidden rather than removed, so fading in and
// out does not change the child list.
void ViewNode::showIndicators(ScrollView* v)
{
    ScrollView::Indicators const bars = v->indicators();
    if (bars.alpha <= 0 || (bars.horizontal.isEmpty() && bars.vertical.isEmpty())) {
        if (m_indicatorNode) m_indicatorNode->setIsVisible(false);
        return;
    }
    if (!m_indicatorNode) {
        m_indicatorNode = new IndicatorNode();
        addChild(m_indicatorNode, kIndicatorZ);
        m_indicatorNode->release();
    }
    auto* node = static_cast<IndicatorNode*>(m_indicatorNode);
    node->setIsVisible(true);
    node->setContentSize(getContentSize());
    node->bars = bars;
    node->alpha = m_alpha;
}

// Makes the child nodes match the subviews in order, then syncs each one. Order matters because
// siblings at the same z are drawn in the order they were added.
void ViewNode::syncSubviews(View* v)
{
    Rect const& b = v->bounds();
    std::vector<ViewNode*> wanted;
    for (View* s : v->subviews()) {
        // The view carries its node, so a view moved to another superview keeps its node and built
        // content.
        auto* node = dynamic_cast<ViewNode*>(s->drawing());
        if (!node) {
            node = ViewNode::create(s);
            s->setDrawing(node);
        }
        wanted.push_back(node);
    }
    // The subview nodes present now, in order; those of views gone or moved elsewhere leave.
    std::vector<ViewNode*> present;
    if (CCArray* children = getChildren()) {
        for (unsigned i = 0; i < children->count(); ++i) {
            // Content, border and scroll bar nodes are not view nodes, so they are passed over and
            // keep their places.
            if (auto* n = dynamic_cast<ViewNode*>(children->objectAtIndex(i))) present.push_back(n);
        }
    }
    if (present != wanted) {
        // No cleanup, as the same nodes may be added back just below. A change of order alone also
        // takes this path, since the lists are compared element by element.
        for (ViewNode* n : present) removeChild(n, false);
        for (ViewNode* n : wanted) {
            // A node can have one parent at a time, so one still under its former superview is
            // detached first.
            if (n->getParent()) n->getParent()->removeChild(n, false);
            addChild(n, kSubviewZ);
        }
    }
    float const alpha = m_alpha;
    for (View* s : v->subviews()) {
        static_cast<ViewNode*>(s->drawing())->sync(s, b, alpha);
    }
}

// The pieces and the turning sprite are owned by the content node, so the plain pointers to them
// must go in the same step.
void ViewNode::clearContent()
{
    m_content->removeAllChildrenWithCleanup(true);
    m_pieces.clear();
    m_indicator = nullptr;
}

// Records the factor without applying it: a builder calls applyAlpha once its pieces are in place.
void ViewNode::addPiece(CCNode* piece, float alphaFactor)
{
    m_content->addChild(piece);
    m_pieces.push_back(Piece{piece, alphaFactor});
}

// Opacity is the piece's own factor times the node's: 0.5 and 0.5 give 64 of 255. Labels are
// covered by the sprite case.
void ViewNode::applyAlpha()
{
    for (Piece const& p : m_pieces) {
        unsigned char const o = byte(p.alpha * m_alpha);
        if (auto* sprite = dynamic_cast<CCSprite*>(p.node)) {
            sprite->setOpacity(o);
        } else if (auto* box = dynamic_cast<util::StretchBox*>(p.node)) {
            box->setOpacity(o);
        }
    }
}

// The first matching class wins, and a view of another class gets no content, just its background
// and border.
void ViewNode::syncContent(View* v)
{
    if (auto* iv = dynamic_cast<ImageView*>(v)) {
        showImage(iv);
    } else if (auto* label = dynamic_cast<Label*>(v)) {
        showLabel(label);
    } else if (auto* input = dynamic_cast<TextInputView*>(v)) {
        showTextInput(input);
    } else if (auto* ind = dynamic_cast<ActivityIndicator*>(v)) {
        showIndicator(ind);
    }
}

void ViewNode::showImage(ImageView* v)
{
    Image* image = v->image();
    Rect const r = v->imageRect();
    std::ostringstream key;
    // The height is in the key because the y flip uses it; the rest of the placement comes from
    // the rectangle.
    key << "image " << image << ' ' << (image ? image->name() : "") << ' ' << r.origin.x << ' ' << r.origin.y << ' '
        << r.size.width << ' ' << r.size.height << ' ' << v->isNineSlice() << ' ' << m_size.height;
    if (key.str() == m_contentKey) return;
    // Stored before building, so a build that ends early is not tried again until the key changes.
    m_contentKey = key.str();
    clearContent();
    CCSpriteFrame* frame = spriteFrameFor(image, v->isNineSlice());
    if (!frame || r.isEmpty()) return;
    float const h = m_size.height;
    if (v->isNineSlice()) {
        // The box draws the frame's pixels one to one at the content scale; an image of
        // another scale is drawn scaled to keep its size in points.
        float const s = CC_CONTENT_SCALE_FACTOR();
        // At content scale 2, an image of scale 1 has k = 2: for a width of 100 the box is made 50
        // wide and drawn doubled, so its corners keep their size in points.
        float const k = s / image->scale();
        EdgeInsets const caps = image->capInsets();
        float const px = image->scale();
        util::StretchBox* box = util::StretchBox::create(frame, r.size.width / k, r.size.height / k);
        if (!box) return;
        // Insets are in points of the image, so its scale turns them into pixels: 5 points at
        // scale 2 are 10.
        box->setCapInsetsInPixels(caps.left * px, caps.top * px, caps.right * px, caps.bottom * px);
        box->setAnchorPoint(CCPoint(0, 0));
        box->setPosition(CCPoint(r.origin.x, h - r.maxY()));
        box->setScale(k);
        addPiece(box, 1);
    } else {
        CCSprite* sprite = CCSprite::spriteWithSpriteFrame(frame);
        if (!sprite) return;
        CCSize const cs = sprite->getContentSize();
        // An empty frame would make the scale factors below divide by zero.
        if (cs.width <= 0 || cs.height <= 0) return;
        sprite->setAnchorPoint(CCPoint(0, 0));
        sprite->setPosition(CCPoint(r.origin.x, h - r.maxY()));
        sprite->setScaleX(r.size.width / cs.width);
        sprite->setScaleY(r.size.height / cs.height);
        addPiece(sprite, 1);
    }
    applyAlpha();
}

// A wrap width above 0 makes a box with height 0, left open for the text; otherwise the label
// takes its natural width and the alignment is not used. The colour's alpha goes into the piece's
// factor, as setColor takes no alpha. The result belongs to the content node, and null means
// nothing was added.
CCLabelTTF* ViewNode::addLabel(std::string const& text, Font const& font, float wrapWidth, Color const& color,
                               int alignment, float alphaFactor)
{
    std::string const name = engineFontName(font);
    CCLabelTTF* label =
        wrapWidth > 0 ? CCLabelTTF::labelWithString(text.c_str(), CCSize(wrapWidth, 0),
                                                    static_cast<CCTextAlignment>(alignment), name.c_str(), font.size)
                      : CCLabelTTF::labelWithString(text.c_str(), name.c_str(), font.size);
    if (!label) return nullptr;
    label->setAnchorPoint(CCPoint(0, 0));
    label->setColor(ccc3(byte(color.r), byte(color.g), byte(color.b)));
    addPiece(label, color.a * alphaFactor);
    return label;
}

namespace {

CCTextAlignment engineAlignment(TextAlignment a)
{
    switch (a) {
    case TextAlignment_Left: return CCTextAlignmentLeft;
    case TextAlignment_Center: return CCTextAlignmentCenter;
    case TextAlignment_Right: break;
    }
    return CCTextAlignmentRight;
}

// x of a text of width `w` in a box from x0, `width` wide.
float alignedX(TextAlignment a, float x0, float width, float w)
{
    switch (a) {
    case TextAlignment_Left: return x0;
    case TextAlignment_Center: return x0 + (width - w) / 2;
    case TextAlignment_Right: break;
    }
    return x0 + width - w;
}

// Shows the top `maxHeight` points of a label only.
void cutLabel(CCLabelTTF* label, float maxHeight)
{
    CCSize const cs = label->getContentSize();
    if (maxHeight > 0 && cs.height > maxHeight) label->setTextureRect(CCRect(0, 0, cs.width, maxHeight));
}

}  // namespace

void ViewNode::showLabel(Label* v)
{
    Label::Layout const layout = v->layoutText();
    std::ostringstream key;
    Color const tc = v->textColor(), sc = v->shadowColor();
    key << "label " << layout.text << '\x1f' << layout.font.family << layout.font.name << ' ' << layout.font.size << ' '
        << layout.wrapWidth << ' ' << layout.maxHeight << ' ' << m_size.width << ' ' << m_size.height << ' '
        << v->textAlignment() << ' ' << tc.r << tc.g << tc.b << tc.a << ' ' << sc.r << sc.g << sc.b << sc.a << ' '
        << v->shadowOffset().width << ' ' << v->shadowOffset().height;
    // Everything the placement below reads is part of the key, or a change to it would not show.
    if (key.str() == m_contentKey) return;
    m_contentKey = key.str();
    clearContent();
    if (layout.text.empty()) return;
    Size const shadowOffset = v->shadowOffset();
    bool const shadow = sc.a > 0;
    auto place = [&](CCLabelTTF* label, float dx, float dy) {
        // Must come before the size is read, as the cut changes the height used for centring.
        cutLabel(label, layout.maxHeight);
        CCSize const cs = label->getContentSize();
        // A wrapped label is as wide as its wrap width and aligns the lines itself, so it starts
        // at 0.
        float const x = layout.wrapWidth > 0 ? 0 : alignedX(v->textAlignment(), 0, m_size.width, cs.width);
        // The shadow offset has y down, so it is subtracted. A label 18 high in a view 40 high
        // sits at 11, and its shadow with dy 1 at 10.
        label->setPosition(CCPoint(std::round(x + dx), std::round((m_size.height - cs.height) / 2 - dy)));
    };
    int const align = engineAlignment(v->textAlignment());
    // Added before the text, so that it is drawn underneath.
    if (shadow) {
        if (CCLabelTTF* s = addLabel(layout.text, layout.font, layout.wrapWidth, sc, align, 1)) {
            place(s, shadowOffset.width, shadowOffset.height);
        }
    }
    if (CCLabelTTF* l = addLabel(layout.text, layout.font, layout.wrapWidth, tc, align, 1)) place(l, 0, 0);
    applyAlpha();
}

// Places the text and works out the caret and selection rectangles, which visit draws. Whether the
// view has the focus is left out of the key, because sync and visit test it on each frame.
void ViewNode::showTextInput(TextInputView* v)
{
    bool const field = dynamic_cast<TextField*>(v) != nullptr;
    EdgeInsets const insets = field ? static_cast<TextField*>(v)->textInsets() : EdgeInsets(8, 8, 8, 8);
    Rect const box = Rect(Point(), m_size).inset(insets);
    std::string const text = v->displayText();
    Color const color = v->showsPlaceholder() ? kPlaceholder : v->textColor();
    std::ostringstream key;
    // Caret position and selection are in the key because their rectangles are computed here and
    // nowhere else.
    key << "input " << text << '\x1f' << v->font().family << v->font().name << ' ' << v->font().size << ' '
        << m_size.width << ' ' << m_size.height << ' ' << v->textAlignment() << ' ' << color.r << color.g << color.b
        << color.a << ' ' << v->caret() << ' ' << v->isAllSelected();
    if (key.str() == m_contentKey) return;
    m_contentKey = key.str();
    clearContent();
    float const lineHeight = measureText("Ag", v->font(), 0).height;
    m_caretColor = kCaret;
    // Width 0 gives the caret's place in an empty text: the left edge, the middle or the right
    // edge by alignment. A placeholder leaves it there.
    float caretX = alignedX(v->textAlignment(), box.minX(), box.size.width, 0);
    float caretTop = field ? (m_size.height - lineHeight) / 2 : box.minY();
    if (!text.empty() && box.size.width > 0) {
        if (field) {
            CCLabelTTF* l = addLabel(text, v->font(), 0, color, CCTextAlignmentLeft, 1);
            if (l) {
                CCSize const cs = l->getContentSize();
                // A text longer than the field shows its end.
                float x = alignedX(v->textAlignment(), box.minX(), box.size.width, cs.width);
                // Box from 10 to 110 and text 150 wide: x becomes -40, so the last character ends
                // at 110. Any part outside the node is cut by the clip in visit.
                if (cs.width > box.size.width) x = box.maxX() - cs.width;
                l->setPosition(CCPoint(std::round(x), std::round((m_size.height - cs.height) / 2)));
                if (!v->showsPlaceholder()) caretX = std::min(std::round(v->caretX(v->caret())), box.maxX());
            }
        } else {
            CCLabelTTF* l = addLabel(text, v->font(), box.size.width, color, engineAlignment(v->textAlignment()), 1);
            if (l) {
                CCSize const cs = l->getContentSize();
                l->setPosition(CCPoint(box.minX(), std::round(m_size.height - box.minY() - cs.height)));
                if (!v->showsPlaceholder() && v->caret() > 0) {
                    // The caret after the last line of the text before it.
                    Point const spot = v->textCaretSpot(v->caret());
                    caretX = spot.x;
                    // Kept at or above the label's last line, so the caret does not drop below the
                    // drawn text.
                    caretTop = std::min(spot.y, box.minY() + cs.height - lineHeight);
                }
            }
        }
    }
    m_caret = Rect(caretX, m_size.height - caretTop - lineHeight, 2, lineHeight);
    m_selection.clear();
    if (v->isAllSelected() && !v->showsPlaceholder()) {
        if (field) {
            // Held inside the text box, since a long text begins left of it.
            float const left = std::max(box.minX(), std::round(v->caretX(0)));
            float const right = std::min(box.maxX(), std::round(v->caretX(v->length())));
            m_selection.push_back(Rect(left, m_size.height - caretTop - lineHeight, right - left, lineHeight));
        } else {
            // Whole lines from the first to the one before the last, then the last up to the end.
            Point const first = v->textCaretSpot(0), last = v->textCaretSpot(v->length());
            // The half point absorbs rounding in the line positions. With lines of 20, first y 8
            // and last y 48, the bands start at 8, 28 and 48, and the last one ends at last.x.
            for (float top = first.y; top <= last.y + 0.5f; top += lineHeight) {
                bool const final = top + lineHeight > last.y + 0.5f;
                float const right = final ? last.x : box.maxX();
                m_selection.push_back(
                    Rect(box.minX(), m_size.height - top - lineHeight, right - box.minX(), lineHeight));
            }
        }
    }
    applyAlpha();
}

void ViewNode::showIndicator(ActivityIndicator* v)
{
    std::ostringstream key;
    key << "indicator " << v->frameName() << ' ' << m_size.width << ' ' << m_size.height;
    if (key.str() == m_contentKey) return;
    m_contentKey = key.str();
    clearContent();
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(v->frameName());
    if (!frame) return;
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(frame);
    if (!sprite) return;
    // A sprite's anchor is its middle by default, so placing it at the centre lets sync turn it on
    // the spot.
    sprite->setPosition(CCPoint(m_size.width / 2, m_size.height / 2));
    CCSize const cs = sprite->getContentSize();
    if (cs.width > 0 && cs.height > 0) {
        sprite->setScaleX(m_size.width / cs.width);
        sprite->setScaleY(m_size.height / cs.height);
    }
    m_indicator = sprite;
    addPiece(sprite, 1);
    applyAlpha();
}

// Runs inside CCNode::visit, before the children, none of which has a negative z.
void ViewNode::draw()
{
    drawRoundedRect(Rect(Point(), m_size), m_radius, m_background, m_alpha);
}

// The visibility test comes before the push, so an early return leaves the clip stack balanced.
void ViewNode::visit()
{
    if (!getIsVisible()) return;
    // Text inputs clip whatever the view says, because a long text is placed so that it overhangs
    // the box.
    bool const clip = m_clips || dynamic_cast<TextInputView*>(m_view.get()) != nullptr;
    if (clip) pushClip(this);
    CCNode::visit();
    auto* input = dynamic_cast<TextInputView*>(m_view.get());
    if (input && input->isFirstResponder() && !m_selection.empty() && CCRenderer::current()) {
        CCRenderer::current()->pushMatrix();
        // CCNode::visit has already restored the parent's matrix, so the node's transform is
        // applied again for what is drawn over the children.
        transform();
        // Drawn over the text; the colour's alpha of 0.4 lets the letters show through.
        for (Rect const& band : m_selection) drawRoundedRect(band, 0, kSelection, m_alpha);
        CCRenderer::current()->popMatrix();
    }
    if (m_caretOn && CCRenderer::current()) {
        CCRenderer::current()->pushMatrix();
        transform();
        drawRoundedRect(m_caret, 0, m_caretColor, m_alpha);
        CCRenderer::current()->popMatrix();
    }
    // Comes after the selection and caret so that they are clipped as well.
    if (clip) popClip();
}

}  // namespace drawing
}  // namespace vk
