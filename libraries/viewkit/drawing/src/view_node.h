#pragma once
// The engine node under one view: it draws the view's colour (rounded corners and border as
// colour quads through the engine renderer), holds the engine objects of its content (sprites,
// stretch boxes, labels) and clips its subviews with the scissor. Synchronised with its view
// before every frame.
#include <string>
#include <vector>

#include "CCNode.h"
#include "CCWeakRef.h"
#include "vk/font.h"
#include "vk/geometry.h"

namespace cocos2d {
class CCLabelTTF;
class CCSprite;
}  // namespace cocos2d

namespace vk {

class Image;
class ImageView;
class Label;
class TextInputView;
class ActivityIndicator;
class ScrollView;
class View;

namespace drawing {

class ViewNode : public cocos2d::CCNode {
public:
    // Autoreleased.
    static ViewNode* create(View* view);
    View* view() const { return m_view.get(); }

    // Brings this node and the nodes of the subviews in line with the views; `parentBounds`
    // is the superview's bounds, `alpha` the product of the ancestors' alphas.
    void sync(View* v, Rect const& parentBounds, float alpha);

    void draw() override;
    void visit() override;

private:
    ViewNode() = default;
    void syncSubviews(View* v);
    void syncContent(View* v);
    void applyAlpha();
    void clearContent();
    // Content of each kind; a key describes what is shown, so a change of position alone
    // rebuilds nothing.
    void showImage(ImageView* v);
    void showLabel(Label* v);
    void showTextInput(TextInputView* v);
    void showIndicator(ActivityIndicator* v);
    // A scroll view's indicators, every frame (they fade with the clock).
    void showIndicators(ScrollView* v);
    cocos2d::CCLabelTTF* addLabel(std::string const& text, Font const& font, float wrapWidth, Color const& color,
                                  int alignment, float alphaFactor);
    void addPiece(cocos2d::CCNode* piece, float alphaFactor);

    cocos2d::CCWeakRef<View> m_view;
    unsigned m_revision = ~0u;
    float m_alpha = -1;
    Size m_size;
    Color m_background;
    Color m_borderColor;
    float m_radius = 0;
    float m_border = 0;
    bool m_clips = false;
    std::string m_contentKey;
    cocos2d::CCNode* m_content = nullptr;        // child at z 0
    cocos2d::CCNode* m_borderNode = nullptr;     // child at z 2
    cocos2d::CCNode* m_indicatorNode = nullptr;  // child at z 3
    struct Piece {
        cocos2d::CCNode* node;
        float alpha;
    };
    std::vector<Piece> m_pieces;
    // Drawn per frame: the caret of a text view, the turning indicator.
    cocos2d::CCSprite* m_indicator = nullptr;
    Rect m_caret;
    bool m_caretOn = false;
    // A selected text's band, one rectangle a line.
    std::vector<Rect> m_selection;
    Color m_caretColor;
};

// Clipping rectangles in design units, nested: each is cut to the one outside it.
void pushClip(cocos2d::CCNode* node);
void popClip();
// While a render texture captures, the scissor is set in its pixels directly.
void setCaptureScissor(bool on);

// Colour quads in a node's space (points), as the renderer takes them.
void drawRoundedRect(Rect const& r, float radius, Color const& c, float alpha);
void drawBorder(Rect const& r, float radius, float width, Color const& c, float alpha);

}  // namespace drawing
}  // namespace vk
