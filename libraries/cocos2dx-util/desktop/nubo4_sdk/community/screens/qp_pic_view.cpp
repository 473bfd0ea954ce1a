/*
 * Shows one picture over the whole stage, zoomable, until a touch closes it. Both showPhotoZoom
 * overloads go through zoomFrom, which has the matching initWithFrame build the viewer, starts it
 * at the thumbnail's place and animates it to the stage's bounds. Inside, a scroll view holds the
 * image view, and the image view holds the button that removes the viewer.
 */
#include "qp/qp_pic_view.h"

#include <functional>

#include "qp/qp_image_pool.h"
#include "qp/qp_utils.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"

namespace qp {

PicView* PicView::initWithFrame(const vk::Rect& frame, const std::string& fileKey)
{
    auto* view = new PicView();
    view->setFrame(frame);
    // build comes before the load because it creates m_imgView, the view the picture is loaded
    // into.
    view->build(true);
    QPImagePool::shareImagePool()->loadImage(fileKey, view->m_imgView);
    view->autorelease();
    return view;
}

PicView* PicView::initWithFrame(const vk::Rect& frame, vk::Image* img)
{
    auto* view = new PicView();
    view->setFrame(frame);
    view->build(false);
    view->m_imgView->setImage(img);
    view->autorelease();
    return view;
}

void PicView::build(bool clips)
{
    setBackgroundColor(vk::Color::black());
    if (clips) setClipsToBounds(true);
    const vk::Rect area(0, 0, bounds().size.width, bounds().size.height);

    m_scrollView = vk::ScrollView::create(area);
    m_scrollView->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    m_scrollView->setMinimumZoomScale(kMinimumZoom);
    m_scrollView->setMaximumZoomScale(kMaximumZoom);
    m_scrollView->setDelegate(this);
    addSubview(m_scrollView);

    m_imgView = vk::ImageView::create(area);
    m_imgView->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    // The closing button is a child of the image view, so touches have to be let through here to
    // reach it.
    m_imgView->setUserInteractionEnabled(true);
    m_imgView->setContentMode(vk::ContentMode_ScaleAspectFit);
    m_scrollView->addSubview(m_imgView);

    // A plain control over everything: the first touch closes the viewer.
    vk::Button* closer = vk::Button::create(area);
    closer->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    closer->addTarget(this, menu_selector(PicView::clickScreen), vk::ControlEvent_TouchDown);
    closer->setAnswersBack(true);
    m_imgView->addSubview(closer);
}

void PicView::clickScreen(cocos2d::CCObject*)
{
    removeFromSuperview();
}

vk::View* PicView::viewForZooming(vk::ScrollView*)
{
    return m_imgView;
}

namespace {

// Returns nullptr when there is no stage to show on; a null thumbnail makes the viewer start at
// full size.
PicView* zoomFrom(vk::View* thumbnail, const std::function<PicView*(const vk::Rect& frame)>& make)
{
    vk::View* stage = QPUtils::parentView();
    if (!stage) return nullptr;
    const vk::Rect whole(0, 0, stage->bounds().size.width, stage->bounds().size.height);
    const vk::Rect start = thumbnail ? thumbnail->convertRect(thumbnail->bounds(), stage) : whole;
    PicView* view = make(stage->bounds());
    // The factory receives the full bounds; this puts the viewer back to the starting frame so the
    // animation has a distance to grow.
    view->setFrame(start);
    stage->addSubview(view);
    vk::animate(kPhotoZoomSeconds, [view, stage] { view->setFrame(stage->bounds()); });
    return view;
}

}  // namespace

PicView* showPhotoZoom(const std::string& url, vk::View* thumbnail)
{
    // Capturing by reference holds because zoomFrom calls the factory before it returns.
    return zoomFrom(thumbnail, [&](const vk::Rect& frame) { return PicView::initWithFrame(frame, url); });
}

PicView* showPhotoZoom(vk::Image* image, vk::View* thumbnail)
{
    return zoomFrom(thumbnail, [&](const vk::Rect& frame) { return PicView::initWithFrame(frame, image); });
}

}  // namespace qp
