#pragma once
// What the player pages share: bundle images, text measures and a member's place.
#include <optional>
#include <string>

#include "qp/qp_account_fields.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_models.h"
#include "vk/font.h"
#include "vk/image.h"

namespace qp {

inline vk::Image* bundleImage(const char* name)
{
    return QPImagePool::shareImagePool()->DOVAVImageForName(name);
}

inline vk::Size sizeOf(const vk::Image* image)
{
    return image ? image->size() : vk::Size();
}

// The height of one line of a text in the font (the system font when the theme gives none).
inline float textHeight(const std::string& text, const std::optional<vk::Font>& font)
{
    return vk::measureText(text, font.value_or(vk::Font::system(17))).height;
}

inline float lineHeightOf(const std::optional<vk::Font>& font)
{
    return textHeight("Xg", font);
}

// The member's place; "" when none came (a missing or null "city" reads "(null)", "<null>").
inline std::string placeOf(const QPUser& user)
{
    if (user.address == "(null)" || user.address == "<null>") return "";
    return user.address;
}

}  // namespace qp
