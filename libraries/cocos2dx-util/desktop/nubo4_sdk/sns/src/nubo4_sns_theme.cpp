/*
 * Supplies the theme's numbers, colours and fonts, and builds the container, buttons, title and
 * panels that the sharing screens have in common. Theme state sits in one static object that is
 * filled on the first read through values() and reset by purge(). Fonts use the configured family
 * if it is available and the built-in ones otherwise. The view helpers mostly take theme values as
 * an argument, but title fonts and panel sizes come from the shared state. A separate weak
 * reference remembers the container made here, so that it can be removed later. Neither static has
 * a lock, so calls belong on one thread.
 */
#include "nubo4/nubo4_sns_theme.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cmath>

#include "CCWeakRef.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_records.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/view.h"
#include "vk/window.h"

namespace nubo4 {

namespace {

// The loaded flag is kept apart from values so that a theme that turns out empty is not loaded
// again on each read. When familyCheck is set, it replaces the fontconfig lookup.
struct ThemeState {
    bool loaded = false;
    Json::Value values{Json::objectValue};
    std::string fontName;
    std::function<bool(const std::string&)> familyCheck;
};

ThemeState& state()
{
    static ThemeState s;
    return s;
}

// An installed family named exactly so (case aside).
bool fontconfigHasFamily(const std::string& family)
{
    if (family.empty() || !FcInit()) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    // Fontconfig copies the string, so the pattern does not depend on family staying alive.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    // The returned set stands on its own, so the query objects can be freed before it is read.
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    bool found = false;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcChar8* value = nullptr;
        // A font can carry several family names, for instance in different languages, so k walks
        // through them until one matches or none is left. The string belongs to the font's pattern
        // and must not be freed here.
        for (int k = 0; !found && FcPatternGetString(set->fonts[i], FC_FAMILY, k, &value) == FcResultMatch; ++k) {
            found = value && strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0;
        }
    }
    if (set) {
        FcFontSetDestroy(set);
    }
    return found;
}

vk::Image* snsImage(const std::string& name)
{
    return Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature(name, Nubo4SDKFeatures::kSns);
}

int themeInt(const Json::Value& values, const char* key)
{
    return snsInt(values, key);
}

// The bold flag matters only for the built-in font; an available named family is used at the given
// size without it. A missing size key gives size 0. The availability check runs on each request,
// so a costly familyCheck slows down every themed label.
vk::Font themedFont(const std::string& key, bool bold)
{
    const float size = static_cast<float>(Nubo4SNSTheme::intValue(key));
    const std::string& family = state().fontName;
    if (!family.empty()) {
        const auto& check = state().familyCheck;
        if (check ? check(family) : fontconfigHasFamily(family)) {
            return vk::Font::named(family, size);
        }
    }
    return bold ? vk::Font::bold(size) : vk::Font::system(size);
}

}  // namespace

const Json::Value& Nubo4SNSTheme::values()
{
    ThemeState& s = state();
    if (!s.loaded) {
        s.values = Nubo4SDKUtils::loadSNSThemeValues();
        s.loaded = true;
    }
    return s.values;
}

int Nubo4SNSTheme::intValue(const std::string& key)
{
    return snsInt(values(), key.c_str());
}

// Alpha is in the top byte, followed by red, green and blue. 0xFF3366CC gives red 51/255 = 0.2,
// green 0.4, blue 0.8 and alpha 1. The masks make the same colour stored as the negative 32-bit
// number -13408564 come out equal.
vk::Color Nubo4SNSTheme::colorFromInt(long long argb)
{
    const auto byte = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.f; };
    return vk::Color(byte(16), byte(8), byte(0), byte(24));
}

std::optional<vk::Color> Nubo4SNSTheme::color(const std::string& key)
{
    const long long argb = snsInt64(values(), key.c_str());
    // Zero stands for "not set", which also covers a missing key, so a theme cannot ask for fully
    // transparent black through this call.
    if (argb == 0) {
        return std::nullopt;
    }
    return colorFromInt(argb);
}

vk::Font Nubo4SNSTheme::font(const std::string& key)
{
    return themedFont(key, false);
}

vk::Font Nubo4SNSTheme::boldFont(const std::string& key)
{
    return themedFont(key, true);
}

// An empty name goes back to the built-in fonts.
void Nubo4SNSTheme::setFontName(const std::string& name)
{
    state().fontName = name;
}

const std::string& Nubo4SNSTheme::fontName()
{
    return state().fontName;
}

// Passing an empty function restores the fontconfig lookup.
void Nubo4SNSTheme::setFamilyCheck(std::function<bool(const std::string&)> check)
{
    state().familyCheck = std::move(check);
}

// Drops the font name and the family check along with the values, so both have to be set again
// afterwards. The next read reloads the theme. References to single members taken from values()
// earlier are no longer valid.
void Nubo4SNSTheme::purge()
{
    state() = ThemeState();
}

// ---- Nubo4SNSUtils ----

namespace {

// The container made for a key window without subviews: it spans the window and lets every
// touch that meets none of its subviews through to the game.
class SnsRootView : public vk::View {
public:
    // The view is autoreleased, so the caller owns no reference and should put it into a superview
    // right away.
    static SnsRootView* create(const vk::Rect& frame)
    {
        auto* view = new SnsRootView();
        view->setFrame(frame);
        view->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
        view->autorelease();
        return view;
    }
    const char* className() const override { return "SnsRootView"; }
    vk::View* hitTest(vk::Point p) override
    {
        vk::View* hit = vk::View::hitTest(p);
        return hit == this ? nullptr : hit;
    }
};

// Being weak, this reference does not keep the container alive, so get() has to be checked for
// null.
cocos2d::CCWeakRef<vk::View>& madeContainer()
{
    static cocos2d::CCWeakRef<vk::View> container;
    return container;
}

}  // namespace

// Touches only a container that snsContainerView made; a root view that it reused stays in place.
// Calling this with nothing made does no harm.
void Nubo4SNSUtils::removeMadeContainerView()
{
    if (vk::View* container = madeContainer().get()) container->removeFromSuperview();
    madeContainer().set(nullptr);
}

vk::View* Nubo4SNSUtils::snsContainerView()
{
    vk::View* root = Nubo4SDKUtils::rootView();
    vk::Window* window = vk::Window::key();
    // Without a key window there is nothing to measure or insert into, so the caller gets the root
    // as it is, possibly null.
    if (!window) return root;
    // A first subview that is hidden or smaller than the window (a banner) holds no screens.
    const vk::Size screen = window->bounds().size;
    // Both sides must reach the window's size. In a 960 by 640 window, a 960 by 90 banner passes
    // on width, fails on height, and leads to a new container.
    if (root && !root->isHidden() && root->frame().size.width >= screen.width &&
        root->frame().size.height >= screen.height) {
        return root;
    }
    vk::View* container = SnsRootView::create(window->bounds());
    // Index 0 places the container ahead of the existing subviews in the window's list instead of
    // appending it after them.
    window->insertSubview(container, 0);
    madeContainer().set(container);
    return container;
}

std::string Nubo4SNSUtils::getSnsName(const std::string& snsType)
{
    // The network id becomes part of the string key: "tencent_weibo" looks up
    // "nubo4_string_tencent_weibo".
    return Nubo4SDKUtils::loadString("nubo4_string_" + snsType);
}

// Excludes a single network, so an unknown or empty id also answers true.
bool Nubo4SNSUtils::isSnsCanAtFriend(const std::string& snsType)
{
    return snsType != "tencent_qzone";
}

bool Nubo4SNSUtils::isSnsCanCreateFriendship(const std::string& snsType)
{
    return snsType != "tencent_qzone";
}

void Nubo4SNSUtils::setBackButton(vk::Button* button, const Json::Value& themeValues)
{
    if (!button) {
        return;
    }
    vk::Image* normal = snsImage("nubo4_back_normal");
    button->setImage(normal);
    if (vk::Image* pressed = snsImage("nubo4_back_pressed")) {
        button->setImage(pressed, vk::ControlState_Highlighted);
    }
    // The frame takes its size from the normal image alone. A pressed image of another size does
    // not change the button's bounds, and without a normal image a default size is used.
    const vk::Size size = normal ? Nubo4SDKUtils::imageSizeByScreenScale(normal->size()) : vk::Size();
    button->setFrame(vk::Rect(static_cast<float>(themeInt(themeValues, "nubo4_sns_titlebutton_hpadding")),
                              static_cast<float>(themeInt(themeValues, "nubo4_sns_titlebutton_y")), size.width,
                              size.height));
}

void Nubo4SNSUtils::setShareButton(vk::Button* button, const std::string& snsType, const Json::Value& themeValues)
{
    if (!button) {
        return;
    }
    // Art made for the network is tried first, then the common image. Normal and pressed fall back
    // separately, so a network may supply just one of them.
    vk::Image* normal = snsImage("nubo4_send_" + snsType + "_normal");
    if (!normal) {
        normal = snsImage("nubo4_send_normal");
    }
    vk::Image* pressed = snsImage("nubo4_send_" + snsType + "_pressed");
    if (!pressed) {
        pressed = snsImage("nubo4_send_pressed");
    }
    button->setImage(normal);
    if (pressed) {
        button->setImage(pressed, vk::ControlState_Highlighted);
    }
    const vk::Size size = normal ? Nubo4SDKUtils::imageSizeByScreenScale(normal->size()) : vk::Size();
    // The button must already be in its parent, because it is placed from the right edge. With a
    // parent 320 wide, padding 10 and an image 50 wide, x is 260; without a parent it would be
    // -60.
    const float parentWidth = button->superview() ? button->superview()->bounds().size.width : 0;
    const float padding = static_cast<float>(themeInt(themeValues, "nubo4_sns_titlebutton_hpadding"));
    button->setFrame(vk::Rect(parentWidth - padding - size.width,
                              static_cast<float>(themeInt(themeValues, "nubo4_sns_titlebutton_y")), size.width,
                              size.height));
}

// Returns the logo view it added, or null when there is no label, logo or parent; in the last two
// cases the title is still styled. Put the label into its parent first, since centring uses the
// parent's width.
vk::ImageView* Nubo4SNSUtils::setTitleView(vk::Label* label, const std::string& snsType, const std::string& text,
                                           const Json::Value& themeValues)
{
    if (!label) {
        return nullptr;
    }
    const float titleY = static_cast<float>(themeInt(themeValues, "nubo4_sns_title_y"));
    vk::View* parent = label->superview();
    const float parentWidth = parent ? parent->bounds().size.width : 0;
    label->setFont(Nubo4SNSTheme::font("nubo4_sns_title_fontsize"));
    label->setFrame(vk::Rect(0, titleY, 240, 30));
    // The 15 is half the label's height of 30, so the top edge stays at titleY.
    label->setCenter(vk::Point(std::floor(parentWidth / 2), titleY + 15));
    label->setTextAlignment(vk::TextAlignment_Center);
    const long long titleColor = snsInt64(themeValues, "nubo4_sns_titlecolor");
    // A zero or missing colour leaves the label's current one untouched; the shadow below follows
    // the same rule.
    if (titleColor != 0) {
        label->setTextColor(Nubo4SNSTheme::colorFromInt(titleColor));
    }
    const long long shadow = snsInt64(themeValues, "nubo4_sns_titlecolor_shadow");
    if (shadow != 0) {
        label->setShadowColor(Nubo4SNSTheme::colorFromInt(shadow));
        label->setShadowOffset(vk::Size(1.5f, 1.5f));
    }
    label->setBackgroundColor(vk::Color::clear());
    label->setText(text);
    vk::Image* logo = snsImage("nubo4_sns_logo_" + snsType);
    if (!logo || !parent) {
        return nullptr;
    }
    // Must come after the font and text are set, because the fitted width decides where logo and
    // title go.
    label->sizeToFit();
    const vk::Size logoSize = Nubo4SDKUtils::imageSizeByScreenScale(logo->size());
    const vk::Rect labelFrame = label->frame();
    // Centres logo, gap of 4 and title as one block. With a parent 320 wide, a logo of 24 and a
    // title of 100, the block is 128 wide, so the logo starts at 96 and the title at 124.
    const float logoX = std::floor((parentWidth - std::floor(logoSize.width + 4 + labelFrame.size.width)) / 2);
    const float logoY = std::floor(titleY + (labelFrame.size.height - logoSize.height) / 2);
    vk::ImageView* logoView = vk::ImageView::create(vk::Rect(logoX, logoY, logoSize.width, logoSize.height), logo);
    // Each call that gets this far adds another logo view, so a caller that sets the title again
    // has to remove the one returned before.
    parent->addSubview(logoView);
    label->setFrame(
        vk::Rect(logoX + logoSize.width + 4, labelFrame.origin.y, labelFrame.size.width, labelFrame.size.height));
    return logoView;
}

vk::Image* Nubo4SNSUtils::image(const std::string& name)
{
    return snsImage(name);
}

vk::View* Nubo4SNSUtils::createPanel(const vk::Size& size)
{
    vk::View* panel = vk::View::create(vk::Rect(vk::Point(0, 0), size));
    vk::ImageView* background = vk::ImageView::create(
        panel->bounds(), Nubo4SDKUtils::createResizeableImageFromSourceImage(snsImage("nubo4_background_commons")));
    // Lets the background follow later size changes of the panel. It is added first, so content
    // added afterwards lies above it.
    background->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    panel->addSubview(background);
    return panel;
}

vk::View* Nubo4SNSUtils::createSharePanel(bool landscape)
{
    // Landscape has its own pair of keys with no fallback to the portrait ones; a missing key
    // makes that side 0.
    return createPanel(
        vk::Size(Nubo4SNSTheme::intValue(landscape ? "nubo4_sns_share_panel_w_landscape" : "nubo4_sns_share_panel_w"),
                 Nubo4SNSTheme::intValue(landscape ? "nubo4_sns_share_panel_h_landscape" : "nubo4_sns_share_panel_h")));
}

}  // namespace nubo4
