#pragma once
// The community's theme: every measure, font and colour of the panel and its pages, read from
// "QPTheme/config/<phone|pad>/<layout|fontsize|color>_property.plist" of the community bundle.
// Layout measures are read once, when the theme is made; fonts and colours at every request.
// An entry that is missing or no number reads as missing: a measure 0, a colour black, no font.
// GL-free.
#include <optional>
#include <string>
#include <vector>

#include "CCMutableDictionary.h"
#include "qp/qp_theme_keys.h"
#include "vk/font.h"
#include "vk/geometry.h"

namespace cocos2d {
class CCObject;
}

namespace qp {

class QPUIProperty {
public:
    // The font family of every community text (fonts-wqy-zenhei; it carries the Chinese texts).
    static constexpr const char* kSystemFontName = "WenQuanYi Zen Hei";

    // The one theme, made (and its layout file read) on first use.
    static QPUIProperty* shareUIProperty();
    // Drops the theme; the next shareUIProperty reads the layout file again.
    static void destoryShareUIProperty();

#define QP_DECLARE_LAYOUT(key) \
    int key() const            \
    {                          \
        return m_##key;        \
    }
    QP_LAYOUT_KEYS(QP_DECLARE_LAYOUT)
#undef QP_DECLARE_LAYOUT

#define QP_DECLARE_FONT(key) std::optional<vk::Font> key() const;
    QP_FONT_KEYS(QP_DECLARE_FONT)
#undef QP_DECLARE_FONT

#define QP_DECLARE_COLOR(key) vk::Color key() const;
    QP_COLOR_KEYS(QP_DECLARE_COLOR)
#undef QP_DECLARE_COLOR

    // A grey of 0.4; read from no file.
    vk::Color sheet_cancel_btn_fontcolor() const;

    // A family for every community text; empty (the default) uses kSystemFontName.
    const std::string& fontName() const
    {
        return m_fontName;
    }
    void setFontName(const std::string& name)
    {
        m_fontName = name;
    }

    // ---- the steps behind the getters ----
    // "phone", or "pad" on a tablet (asked at every read).
    static std::string deviceKind();
    // The path of a role's file ("layout", "fontsize", "color"); "" without a bundle.
    static std::string configPath(const std::string& role);
    // The file of a role as a dictionary (autoreleased); null when missing or unreadable.
    static cocos2d::CCDictionary* forConfigFileName(const std::string& role);
    // The entry of a font key: its size and bold flag; none when missing or not a size.
    std::optional<vk::Font> getFontWithConfig(const std::string& key) const;
    // The entry of a colour key; black when missing or not a number.
    vk::Color getColorWithConfig(const std::string& key) const;
    // fontName at the size when set; else the system family, or the kit's bold font when bold.
    vk::Font genQPFontWithSize(int size, bool isBold) const;

    static const std::vector<std::string>& layoutKeys();
    static const std::vector<std::string>& fontKeys();
    static const std::vector<std::string>& colorKeys();

    // ---- entry forms, shared with the fuzz target ----
    // An integer from a property-list value: a number or decimal text ("14", "-3", "12.7"
    // gives 12), within the range of int. None for anything else ("abc", "", "1e400", a
    // dictionary, "true").
    static std::optional<int> integerValue(const cocos2d::CCObject* value);
    // A font entry "size" or "size,flag": bold when the flag reads as exactly 1. None when the
    // size is no number or lies outside 1 to 200.
    struct FontEntry {
        int size = 0;
        bool bold = false;
    };
    static std::optional<FontEntry> parseFontEntry(const std::string& text);
    // 0xRRGGBB with alpha 1.
    static vk::Color colorFromValue(int value);

private:
    QPUIProperty();
    void parseLayout();

#define QP_LAYOUT_FIELD(key) int m_##key = 0;
    QP_LAYOUT_KEYS(QP_LAYOUT_FIELD)
#undef QP_LAYOUT_FIELD
    std::string m_fontName;
};

}  // namespace qp
