/*
 * Shows one image, which the view retains, and works out where it is drawn for the current content
 * mode. It starts with user interaction off.
 */
#include "vk/image_view.h"

#include <algorithm>

namespace vk {

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
}

ImageView* ImageView::create(Image* image)
{
    auto* v = new ImageView();
    v->setImage(image);
    // Without an image the frame is left as it was.
    if (image) v->setFrame(Rect(Point(), image->size()));
    v->autorelease();
    return v;
}

ImageView* ImageView::create(Rect const& frame, Image* image)
{
    auto* v = new ImageView();
    v->setFrame(frame);
    v->setImage(image);
    v->autorelease();
    return v;
}

ImageView::~ImageView()
{
    if (m_image) m_image->release();
}

void ImageView::describe(ViewDescription& out) const
{
    View::describe(out);
    if (m_image) out.imageName = m_image->name();
}

void ImageView::setImage(Image* image)
{
    if (image == m_image) return;
    // The new image is retained before the old one is released, so the view never holds a pointer
    // without a reference.
    if (image) image->retain();
    if (m_image) m_image->release();
    m_image = image;
    changed();
}

void ImageView::setContentMode(ContentMode mode)
{
    assign(m_mode, mode);
}

bool ImageView::isNineSlice() const
{
    // Cap insets count only when the image is stretched to fill; the other modes draw it whole.
    return m_image && !m_image->capInsets().isZero() && m_mode == ContentMode_ScaleToFill;
}

Rect ImageView::imageRect() const
{
    if (!m_image) return Rect();
    Size const img = m_image->size();
    Rect const b(Point(), bounds().size);
    // Also keeps the divisions below from meeting a zero image size.
    if (img.isEmpty() || b.size.isEmpty()) return Rect();
    switch (m_mode) {
    case ContentMode_ScaleToFill: return b;
    case ContentMode_ScaleAspectFit:
    case ContentMode_ScaleAspectFill: {
        float const sx = b.size.width / img.width;
        float const sy = b.size.height / img.height;
        // A 100 by 50 image in a 200 by 200 view has factors 2 and 4. Fit takes 2 and gives 200 by
        // 100 at (0, 50); fill takes 4 and gives 400 by 200 at (-100, 0), past the view's edges.
        float const s = m_mode == ContentMode_ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        Size const drawn(img.width * s, img.height * s);
        return Rect(b.midX() - drawn.width / 2, b.midY() - drawn.height / 2, drawn.width, drawn.height);
    }
    // Drawn at its own size, so a larger image gets a negative origin.
    case ContentMode_Center: return Rect(b.midX() - img.width / 2, b.midY() - img.height / 2, img.width, img.height);
    case ContentMode_TopLeft: return Rect(0, 0, img.width, img.height);
    }
    return b;
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size();
}

}  // namespace vk
