#pragma once
// A view showing an image: stretched to fill, fitted or filled keeping its aspect, or at its
// own size; an image with cap insets stretched to fill keeps its borders (nine slices).
#include "vk/image.h"
#include "vk/view.h"

namespace vk {

enum ContentMode {
    ContentMode_ScaleToFill,
    ContentMode_ScaleAspectFit,
    ContentMode_ScaleAspectFill,
    ContentMode_Center,
    ContentMode_TopLeft,
};

class ImageView : public View {
public:
    // Autoreleased; the frame takes the image's size.
    static ImageView* create(Image* image);
    static ImageView* create(Rect const& frame, Image* image = nullptr);
    ~ImageView() override;
    const char* className() const override { return "ImageView"; }
    void describe(ViewDescription& out) const override;

    Image* image() const { return m_image; }
    void setImage(Image* image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);
    // Nine slices: the image has cap insets and is stretched to fill.
    bool isNineSlice() const;
    // Where the image is drawn in the bounds' space (may reach beyond them); empty without an
    // image or when either size is zero.
    Rect imageRect() const;
    Size sizeThatFits(Size size) const override;

protected:
    ImageView();

private:
    Image* m_image = nullptr;  // retained
    ContentMode m_mode = ContentMode_ScaleToFill;
};

}  // namespace vk
