#pragma once
// The full-screen picture over the game: black, the photo fitted and zoomable from 1x to 2x,
// gone at the first touch. The photo zoom opens one on the panel's parent view, growing from a
// thumbnail. Used by the discussion list, the writing pages and the thread. GL-free.
#include <string>

#include "vk/geometry.h"
#include "vk/scroll_view.h"

namespace vk {
class Image;
class ImageView;
}  // namespace vk

namespace qp {

class PicView : public vk::View, public vk::ScrollViewDelegate {
public:
    static constexpr float kMinimumZoom = 1.0f;
    static constexpr float kMaximumZoom = 2.0f;

    // Autoreleased. The picture of a URL comes through the image pool (the view starts empty);
    // the URL variant clips to its bounds.
    static PicView* initWithFrame(const vk::Rect& frame, const std::string& fileKey);
    static PicView* initWithFrame(const vk::Rect& frame, vk::Image* img);
    const char* className() const override { return "PicView"; }

    // Leaves its superview (a touch-down anywhere on it sends this).
    void clickScreen(cocos2d::CCObject* sender = nullptr);

    vk::ImageView* imgView() const { return m_imgView; }
    vk::ScrollView* scrollView() const { return m_scrollView; }

    bool implements(vk::ScrollViewDelegate::Op op) const override { return op == Op_ViewForZooming; }
    vk::View* viewForZooming(vk::ScrollView* scrollView) override;

private:
    PicView() = default;
    void build(bool clips);

    vk::ScrollView* m_scrollView = nullptr;  // subviews
    vk::ImageView* m_imgView = nullptr;
};

// Seconds the photo zoom takes to grow from the thumbnail to the whole stage.
constexpr double kPhotoZoomSeconds = 0.3;

// The photo zoom: a PicView on the stage (QPUtils::parentView), starting on the thumbnail's
// rectangle and growing to the stage's bounds. Null (nothing shown) without a stage.
PicView* showPhotoZoom(const std::string& url, vk::View* thumbnail);
PicView* showPhotoZoom(vk::Image* image, vk::View* thumbnail);

}  // namespace qp
