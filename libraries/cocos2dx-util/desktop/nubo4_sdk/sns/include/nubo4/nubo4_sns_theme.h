#pragma once
// The look shared by the social-network screens: theme values merged from the core bundle's
// common theme and the SNS bundle's themes (the tablet's own on a tablet), colours, fonts, and
// the title bar's back button, send button and logo with title; the SNS names and which SNS
// allow mentions and friendships; the view every SNS screen is shown on. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <json/value.h>

#include "vk/font.h"
#include "vk/geometry.h"

namespace vk {
class Button;
class Image;
class ImageView;
class Label;
class View;
}  // namespace vk

namespace nubo4 {

class Nubo4SNSTheme {
public:
    // "nubo4_theme_commons" of the core bundle, then "nubo4_theme_sns_commons" and
    // "nubo4_theme_sns" ("nubo4_theme_sns_ipad" on a tablet) of the SNS bundle, later keys
    // replacing earlier ones; read on first use and kept.
    static const Json::Value& values();
    // The value's integer (0 when absent or no number).
    static int intValue(const std::string& key);
    // 0xAARRGGBB; none for 0 (callers keep their default).
    static std::optional<vk::Color> color(const std::string& key);
    static vk::Color colorFromInt(long long argb);
    // The set family at the key's size when it is installed, else the system font.
    static vk::Font font(const std::string& key);
    static vk::Font boldFont(const std::string& key);
    static void setFontName(const std::string& name);
    static const std::string& fontName();
    // Whether a font family is installed (fontconfig unless replaced, tests).
    static void setFamilyCheck(std::function<bool(const std::string& family)> check);
    // Forgets the values and the family name (tests, a new device profile).
    static void purge();
};

class Nubo4SNSUtils {
public:
    // The view the SNS screens are shown on: the key window's first subview; a key window
    // without one gets a full-size container that passes touches outside its subviews on.
    static vk::View* snsContainerView();
    // Takes the container made above (and the screens on it) out of the window (shutdown).
    static void removeMadeContainerView();
    // The text of "nubo4_string_" + the SNS type.
    static std::string getSnsName(const std::string& snsType);
    // False for "tencent_qzone", true for every other SNS.
    static bool isSnsCanAtFriend(const std::string& snsType);
    static bool isSnsCanCreateFriendship(const std::string& snsType);
    // "nubo4_back_normal" (highlighted "nubo4_back_pressed" when present) at
    // ("nubo4_sns_titlebutton_hpadding", "nubo4_sns_titlebutton_y"), sized by the image.
    static void setBackButton(vk::Button* button, const Json::Value& themeValues);
    // "nubo4_send_<type>_normal", else "nubo4_send_normal" (pressed likewise), at the right
    // edge of the button's superview less the padding.
    static void setShareButton(vk::Button* button, const std::string& snsType, const Json::Value& themeValues);
    // The centred title ("nubo4_sns_title_fontsize", "nubo4_sns_title_y", "nubo4_sns_titlecolor",
    // "nubo4_sns_titlecolor_shadow"); with the logo "nubo4_sns_logo_<type>" logo and text are
    // centred as one. Returns the logo's view (added to the label's superview), or null.
    static vk::ImageView* setTitleView(vk::Label* label, const std::string& snsType, const std::string& text,
                                       const Json::Value& themeValues);
    // An image of the SNS bundle at the screen's quality, or null.
    static vk::Image* image(const std::string& name);
    // A panel of the size filled by the stretched "nubo4_background_commons".
    static vk::View* createPanel(const vk::Size& size);
    // The share panel of the compose view and the friend picker: "nubo4_sns_share_panel_w/h"
    // ("_landscape" when so) with the stretched "nubo4_background_commons" filling it.
    static vk::View* createSharePanel(bool landscape);
};

}  // namespace nubo4
